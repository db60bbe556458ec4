#pragma once
// Reading the log directory's folders and files, with errors phrased as "<op> <path>: <reason>"
// and a NotFound kind for missing paths (so callers can tell a missing folder from an
// unreadable one). Opening goes through descriptor relief (descriptor_relief.h). The writes
// are in file_writes.h, what the store knows of run databases on disk in db_files.h.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/folders.h"
#include "common/time.h"

namespace ovk::store::detail {

struct DirEntry {
  std::string name;
  bool isDir = false;  // a real directory; symbolic links are not followed
};

// The entries of a folder in ascending byte order of their names ("." and ".." left out).
Result<std::vector<DirEntry>> readDir(const std::string& path);
// The largest file readFile reads; the log directory's JSON files are far smaller.
inline constexpr int64_t kMaxFileSize = int64_t(64) << 20;

// The whole content of a regular file (a symbolic link to one is followed). Anything else
// (a FIFO, a device, a folder) and a file larger than kMaxFileSize are Invalid errors,
// found without waiting on the file and without reading past the limit.
Result<std::string> readFile(const std::string& path);
// The modification time of a path in the local time zone, or nothing when it cannot be read.
std::optional<Time> modTime(const std::string& path);
// "a/b" without doubling separators.
std::string joinPath(std::string_view a, std::string_view b);
// The characters that end a folder's name in a path: "/" (on Windows also "\\" and ":").
extern const std::string_view kFolderSeparators;
// True when `name` can stand as one folder name: not empty, not "." or "..", no separator.
bool isSingleFolderName(std::string_view name);
// The first out.size() bytes of a file; false (and `out` left as zeros from there) when it
// cannot be opened or is shorter.
bool readFileStart(const std::string& path, std::span<unsigned char> out);
// The identity, size and modification time (nanoseconds) of a file, or nothing when it cannot
// be read (errno then tells why).
struct FileStat {
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtimeNs = 0;
};
std::optional<FileStat> statFile(const std::string& path);

// The path with links and "." and ".." resolved; the path itself when it cannot be resolved.
std::string absolutePath(const std::string& path);
// True when the folder `path` (links followed) belongs to the current user and neither
// its group nor others may write to it, as ssh asks of its files: what another user can
// write into is not trusted. On Windows always true (see platform_windows.cpp).
bool isPrivateFolder(const std::string& path);
// True when `path` itself is a symbolic link (on Windows, a reparse point).
bool isLink(const std::string& path);

using ovk::osError;
using ovk::makeDirs;

}  // namespace ovk::store::detail
