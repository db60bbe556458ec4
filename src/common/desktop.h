#pragma once
// The desktop around the program.
#include <string>

namespace ovk {

// Shows the URL in the desktop's browser (xdg-open) without waiting for it: the opener runs
// in its own session with no terminal input or output (it would disturb a full-screen
// display), and its exit is collected in the background. Failures are ignored.
void openURL(const std::string& url);

}  // namespace ovk
