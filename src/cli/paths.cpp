#include "cli/paths.h"

#include <algorithm>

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

std::string platform::tempNameBase(std::string_view name, size_t suffixBytes) {
  constexpr size_t kMaxNameBytes = 255;
  size_t keep = std::min(name.size(), kMaxNameBytes - 1 - suffixBytes);
  // Back to the first byte of a character (UTF-8 continuation bytes are 10xxxxxx).
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) keep--;
  return "." + std::string(name.substr(0, keep));
}

}  // namespace ovk::cli
