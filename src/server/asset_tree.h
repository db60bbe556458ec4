#pragma once
// A read-only file tree compiled into the executable (the built dashboard). Names are
// slash-separated paths relative to the tree's root, as in "assets/app.js".
#include <optional>
#include <string_view>
#include <vector>

namespace ovk::server {

struct AssetFile {
  std::string_view name;
  std::string_view data;
};

class AssetTree {
 public:
  // `files` must stay valid for the tree's life (static data of the executable).
  explicit AssetTree(std::vector<AssetFile> files);

  // A valid name is "." (the root) or non-empty path elements separated by single "/",
  // none of them "." or "..", with no leading or trailing "/".
  static bool validName(std::string_view name);

  enum class Kind { Missing, File, Folder };
  Kind stat(std::string_view name) const;
  // The bytes of a file; nullopt for a missing, invalid or folder name.
  std::optional<std::string_view> read(std::string_view name) const;
  const std::vector<AssetFile>& files() const { return files_; }

 private:
  std::vector<AssetFile> files_;  // sorted by name
};

// The dashboard built into this executable, or nullptr when the build embedded none.
const AssetTree* embeddedWebAssets();

}  // namespace ovk::server
