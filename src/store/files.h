#pragma once
// Read-only access to the log directory's folders and files, with errors phrased as
// "<op> <path>: <reason>" and a NotFound kind for missing paths (so callers can tell a
// missing folder from an unreadable one).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/time.h"

namespace ovk::store::detail {

struct DirEntry {
  std::string name;
  bool isDir = false;  // a real directory; symbolic links are not followed
};

// The entries of a folder in ascending byte order of their names ("." and ".." left out).
Result<std::vector<DirEntry>> readDir(const std::string& path);
// The whole content of a file.
Result<std::string> readFile(const std::string& path);
// The modification time of a path in the local time zone, or nothing when it cannot be read.
std::optional<Time> modTime(const std::string& path);
// "a/b" without doubling separators.
std::string joinPath(std::string_view a, std::string_view b);
// True when `name` can stand as one folder name: not empty, not "." or "..", no separator.
bool isSingleFolderName(std::string_view name);
// An error for a failed system call on a path, from errno.
Error osError(std::string_view op, std::string_view path, int err);

}  // namespace ovk::store::detail
