/*
 * Looks up environment variables and builds on them to find the home folder and expand paths.
 */
#include "common/env.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ovk {

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string homeDir() {
  // An empty HOME counts as unset.
  if (std::string h = envValue("HOME"); !h.empty()) return h;
  if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

std::optional<std::string> expandHome(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  std::string home = homeDir();
  if (home.empty()) return std::nullopt;
  std::string_view rest = path.substr(1);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return home;
  // With home "/home/u/" and path "~//logs", rest is "logs" and the result "/home/u/logs", without
  // a doubled slash.
  return home + (home.back() == '/' ? "" : "/") + std::string(rest);
}

}  // namespace ovk
