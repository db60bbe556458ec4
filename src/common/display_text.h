#pragma once
// Text from the log directory or a server made safe to print on a terminal: a control
// character could move the cursor, clear the screen, set the window title or write the
// clipboard, so each one is shown as "?". Control characters are C0 (U+0000..U+001F), DEL
// and C1 (U+0080..U+009F, written in UTF-8 or as a single stray byte). An escape sequence
// thus loses its ESC and prints as plain text. Everything else, invalid UTF-8 included,
// is kept byte for byte.
#include <string>
#include <string_view>

namespace ovk {

// Running text (a line of a report): tabs are kept.
std::string displayText(std::string_view text);
// One cell of a table or screen row, where a tab would break the columns: tabs too are "?".
std::string displayCell(std::string_view text);

}  // namespace ovk
