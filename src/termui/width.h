#pragma once
// Display width of terminal text. Every escape sequence (CSI ... final byte, OSC/DCS/APC...
// strings up to BEL or ST, and other ESC sequences) counts zero columns, so invisible markers
// embedded in rendered text (mouse zones) never disturb layout. Wide characters count two
// columns, combining marks and control characters zero (libutf8proc).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ovk::termui {

// Columns taken by one code point (0, 1 or 2).
int runeWidth(char32_t cp);

// Columns of a single line of text; line breaks count zero.
int stringWidth(std::string_view s);

// Length in bytes of the escape sequence starting at s[i] (which must be ESC), or 1 when the
// sequence is cut off (a lone ESC). Strings sequences without terminator run to the end.
std::size_t escapeLength(std::string_view s, std::size_t i);

// Length in bytes of the UTF-8 sequence at s[i] and its code point; an invalid byte decodes
// as itself with length 1 (so it is shown and counted as one column).
std::size_t decodeRune(std::string_view s, std::size_t i, char32_t& cp);

// Appends the UTF-8 form of a code point.
void appendRune(std::string& out, char32_t cp);

// The text without any escape sequence.
std::string stripAnsi(std::string_view s);

// The text split at "\n" (a text without break is one line).
std::vector<std::string_view> splitLines(std::string_view s);

// The text cut to at most `width` columns; escape sequences are kept (they are free), and a
// wide character that would straddle the limit is dropped.
std::string truncateWidth(std::string_view s, int width);

}  // namespace ovk::termui
