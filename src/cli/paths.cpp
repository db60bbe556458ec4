#include "cli/paths.h"

#include <cstdlib>

#include "cli/platform.h"

namespace ovk::cli {

std::string homeDir() { return platform::homeDir(); }

std::string defaultLogDir() { return homeDir() + "/.orvik/logs"; }

std::string expandPath(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  std::string rest(path.substr(1));
  std::string home = homeDir();
  // Join as a path: "~/logs" and "~logs" both name "logs" inside the home folder.
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  if (rest.empty()) return home.empty() ? "." : home;
  if (home.empty()) return rest;
  return home + (home.back() == '/' ? "" : "/") + rest;
}

std::string resolveLogDir(std::string_view option) {
  return expandPath(option.empty() ? defaultLogDir() : std::string(option));
}

std::string indexCacheDir(bool disabled) {
  const char* off = std::getenv("ORVIK_NO_CACHE");
  if (disabled || (off && *off && std::string_view(off) != "0")) return "";
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) return std::string(x) + "/orvik";
  std::string home = homeDir();
  if (home.empty()) return "";
  return home + (home.back() == '/' ? "" : "/") + ".cache/orvik";
}

void openURL(const std::string& url) { platform::startDetached({"xdg-open", url}); }

}  // namespace ovk::cli
