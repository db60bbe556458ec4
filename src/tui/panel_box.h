#pragma once
// Panel frames and the text fitting helpers the panels share.
#include <string>
#include <string_view>

namespace ovk::tui {

// A box with a rounded border in `borderColor`, `title` in the top edge, and `content` laid
// out inside with one column of padding on each side (wrapping at width - 4) and at least
// height - 2 rows. Narrower than 2 columns: the content alone.
std::string renderPanelBox(int width, int height, const std::string& borderColor, std::string_view title,
                           std::string_view content);

// The border colour of a panel: orange when it has the focus, grey otherwise.
std::string panelBorderColor(bool focused);

// The text followed by spaces up to n display columns; wider text is returned whole.
std::string padRight(std::string_view text, int n);

// The text cut to n display columns: whole when it fits; otherwise, for n > 3, the leading
// characters that fit in n - 3 columns followed by "..."; otherwise the leading characters
// that fit in n columns. Never cuts inside a character. Empty for n <= 0.
std::string truncateToWidth(std::string_view text, int n);

// The same rule for names (list rows): cut on character boundaries, measured in columns,
// so ASCII names are cut to n - 3 bytes plus "..." as the row layout expects.
std::string truncateStr(std::string_view text, int n);

}  // namespace ovk::tui
