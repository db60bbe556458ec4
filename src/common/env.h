#pragma once
// The process environment and the folders derived from it, each rule once: the value of a
// variable, the home folder, and "~" at the start of a path.
#include <optional>
#include <string>
#include <string_view>

namespace ovk {

// The variable's value; "" when it is unset.
std::string envValue(const char* name);
// The home folder: $HOME, else the user database's entry; "" when neither is known.
std::string homeDir();
// `path` with a leading "~" replaced by the home folder ("~/logs" and "~logs" both name
// "logs" inside it); nothing when the path starts with "~" and no home folder is known.
std::optional<std::string> expandHome(std::string_view path);

}  // namespace ovk
