/*
 * Builds paths by text alone, without touching the disk, and decides whether a name stays one
 * component when joined, which also rules out embedded NUL bytes.
 */
#include "store/files.h"

#include <algorithm>
#include <mutex>

namespace ovk::store::detail {

std::string joinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

bool isSingleFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(kFolderSeparators) == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace ovk::store::detail
