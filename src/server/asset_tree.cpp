/*
 * Answers lookups in a flat list of files by binary search; folders are not stored but inferred
 * from the names beneath them. The constructor's sort is what makes every later search valid, and
 * both lookups reject malformed names before searching.
 */
#include "server/asset_tree.h"

#include <algorithm>

namespace ovk::server {

AssetTree::AssetTree(std::vector<AssetFile> files) : files_(std::move(files)) {
  std::sort(files_.begin(), files_.end(), [](const AssetFile& a, const AssetFile& b) { return a.name < b.name; });
}

bool AssetTree::validName(std::string_view name) {
  if (name == ".") return true;
  if (name.empty()) return false;
  while (true) {
    size_t slash = name.find('/');
    std::string_view elem = name.substr(0, slash);
    // A leading, trailing or doubled "/" shows up here as an empty element: "a//b" yields "a",
    // then "".
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

AssetTree::Kind AssetTree::stat(std::string_view name) const {
  if (!validName(name)) return Kind::Missing;
  if (name == ".") return Kind::Folder;
  // The first name not below the query is the file itself or where a folder's scan starts. For
  // "assets" that may be "assets-old.js", since "-" sorts before "/", so the scan steps over it to
  // reach "assets/app.js".
  auto it = std::lower_bound(files_.begin(), files_.end(), name,
                             [](const AssetFile& f, std::string_view n) { return f.name < n; });
  if (it != files_.end() && it->name == name) return Kind::File;
  // A folder is a proper prefix of some file name followed by "/"; "name/" sorts right
  // after "name" and before anything else that starts with it.
  for (auto at = it; at != files_.end() && at->name.substr(0, name.size()) == name; ++at)
    if (at->name.size() > name.size() && at->name[name.size()] == '/') return Kind::Folder;
  return Kind::Missing;
}

std::optional<std::string_view> AssetTree::read(std::string_view name) const {
  if (!validName(name)) return std::nullopt;
  auto it = std::lower_bound(files_.begin(), files_.end(), name,
                             [](const AssetFile& f, std::string_view n) { return f.name < n; });
  if (it != files_.end() && it->name == name) return it->data;
  return std::nullopt;
}

}  // namespace ovk::server
