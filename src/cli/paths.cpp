#include "cli/paths.h"

#include "common/env.h"
#include "cli/platform.h"

namespace ovk::cli {

std::string defaultLogDir() { return platform::defaultLogDir(); }

std::string expandPath(std::string_view path) {
  if (auto expanded = expandHome(path)) return std::move(*expanded);
  // No home folder: what follows "~" and its slashes, relative to here.
  std::string_view rest = path.substr(1);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest.empty() ? "." : std::string(rest);
}

std::string resolveLogDir(std::string_view option) {
  return expandPath(option.empty() ? defaultLogDir() : std::string(option));
}

std::string indexCacheDir(bool disabled) {
  std::string off = envValue("ORVIK_NO_CACHE");
  if (disabled || (!off.empty() && off != "0")) return "";
  return platform::defaultCacheDir();
}

}  // namespace ovk::cli
