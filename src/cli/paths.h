#pragma once
// Default folders and the desktop browser opener shared by the commands.
#include <string>
#include <string_view>

namespace ovk::cli {

std::string homeDir();                         // "" when it cannot be determined
std::string defaultLogDir();                   // ~/.orvik/logs
std::string expandPath(std::string_view path); // leading "~" becomes the home folder
// The log directory of a command: the option when not empty, else the default; expanded.
std::string resolveLogDir(std::string_view option);
// Shows the URL in the desktop's browser (xdg-open), detached; failures are ignored.
void openURL(const std::string& url);

}  // namespace ovk::cli
