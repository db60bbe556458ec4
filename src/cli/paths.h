#pragma once
// Default folders shared by the commands.
#include <string>
#include <string_view>

namespace ovk::cli {

std::string defaultLogDir();                   // ~/.orvik/logs
std::string expandPath(std::string_view path); // leading "~" becomes the home folder
// The log directory of a command: the option when not empty, else the default; expanded.
std::string resolveLogDir(std::string_view option);
// The folder of the metrics index cache of `ls` and `show`: $XDG_CACHE_HOME/orvik, else
// ~/.cache/orvik (on Windows %LOCALAPPDATA%\orvik\cache, else the profile's
// AppData\Local\orvik\cache); "" (no cache) with `disabled`, with ORVIK_NO_CACHE set to
// anything but "" or "0", or when no home folder is known.
std::string indexCacheDir(bool disabled);

}  // namespace ovk::cli
