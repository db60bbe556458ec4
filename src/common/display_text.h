#pragma once
// Text from the log directory or a server made safe to print on a terminal: a control
// character could move the cursor, clear the screen, set the window title or write the
// clipboard, so each one is shown as "?". Control characters are C0 (U+0000..U+001F), DEL
// and C1 (U+0080..U+009F, written in UTF-8 or as a single stray byte). An escape sequence
// thus loses its ESC and prints as plain text. Invisible characters that reorder or hide
// text are "?" too, so that a name cannot show as another or shift the columns after it:
// bidirectional marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069), zero-width characters (U+200B..U+200D, U+2060..U+2064,
// U+FEFF). Each "?" takes one column, as the widths of tables and screens count it.
// Everything else, invalid UTF-8 included, is kept byte for byte.
#include <string>
#include <string_view>

namespace ovk {

// Running text (a line of a report): tabs are kept.
std::string displayText(std::string_view text);
// One cell of a table or screen row, where a tab would break the columns: tabs too are "?".
std::string displayCell(std::string_view text);

}  // namespace ovk
