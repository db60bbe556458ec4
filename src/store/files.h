#pragma once
// Read-only access to the log directory's folders and files, with errors phrased as
// "<op> <path>: <reason>" and a NotFound kind for missing paths (so callers can tell a
// missing folder from an unreadable one).
#include <array>
#include <cstdint>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
// The state of a run database on disk, read without a connection: the file's identity, the
// writer's last commit as the database header records it (rollback-journal writers: the
// change counter and page count), and the WAL file's size, time and header (WAL writers:
// each commit grows the file until a checkpoint restarts it with new salts). Two equal
// signatures taken at different times mean no commit happened in between, but for two
// commits within one file-time tick right after a restart of the WAL, which the next
// commit reveals. A signature torn by a concurrent commit only ever reads as a change.
// Read by readDbSignature (run_db.h).
struct DbSignature {
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtimeNs = 0;
  std::array<unsigned char, 100> header{};  // the database header
  bool walMode = false;                     // the header says the database is in WAL mode
  bool hasWal = false, hasShm = false;      // "-wal" and "-shm" files exist beside it
  int64_t walSize = 0, walMtimeNs = 0;
  std::array<unsigned char, 32> walHeader{};
  bool operator==(const DbSignature&) const = default;
  bool sameFile(const DbSignature& o) const { return dev == o.dev && ino == o.ino; }
};


// The size and modification time (nanoseconds) of a file, or nothing when it cannot be read
// (errno then tells why).
struct FileStat {
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtimeNs = 0;
};
std::optional<FileStat> statFile(const std::string& path);

// The path with links and "." and ".." resolved; the path itself when it cannot be resolved.
std::string absolutePath(const std::string& path);
// Removes a file, ignoring failures.
void removeFile(const std::string& path);
// True when the folder `path` (links followed) belongs to the current user and neither
// its group nor others may write to it, as ssh asks of its files: what another user can
// write into is not trusted. On Windows always true (see platform_windows.cpp).
bool isPrivateFolder(const std::string& path);
// True when `path` itself is a symbolic link (on Windows, a reparse point).
bool isLink(const std::string& path);

// Replaces the content of the file `file` in the folder `folders` below `root` (at `path`,
// for messages) without a moment where it is partial: the new bytes go to the folder's one
// temporary file `temp`, which takes the old file's owner, group and permission bits and is
// renamed over it. Writers of one folder take turns on a lock of it, so a crash leaves at
// most that one temporary file behind, and the next writer removes it. No symbolic link
// below `root` is followed, and a file that is a link or anything but a regular file, or
// that the user cannot write, stays untouched.
Status replaceFileBelow(const std::string& root, std::initializer_list<std::string_view> folders, const char* file,
                        const char* temp, std::string_view bytes, const std::string& path);

// True where a file kept open cannot be removed, renamed or replaced by others (Windows):
// there the store keeps no database connection open between queries, so that the SDK can
// replace a run.db and users can delete runs while a viewer runs.
extern const bool kOpenFilesPinThem;
// How much of a run.db a connection reads through a memory map instead of a system call per
// page; 0 for none. On Windows each read is a costly call (under Wine several times the
// whole query), and connections live for one query only, so a map never outlives it.
extern const int64_t kMappedReadBytes;

// Descriptor relief. Opening a file or folder that fails for want of descriptors (EMFILE,
// ENFILE) first asks every registered owner to close what it keeps open but idle, then
// tries once more; a second failure is an Exhausted error, never a missing file. Owners
// register while they live; their relief runs without any lock of the opener held.
class DescriptorRelief {
 public:
  static void add(const void* owner, std::function<void()> relieve);
  static void remove(const void* owner);
  // Runs every owner's relief; true when there was one to run.
  static bool relieve();
};
// Runs `open` (returning a descriptor, or -1 with errno set); on EMFILE or ENFILE runs the
// relief and tries once more.
inline bool openFailed(int fd) { return fd < 0; }
inline bool openFailed(const void* handle) { return handle == nullptr; }
template <class F>
auto openWithRelief(F&& open) -> decltype(open()) {
  auto r = open();
  if (openFailed(r) && (errno == EMFILE || errno == ENFILE) && DescriptorRelief::relieve()) r = open();
  return r;
}

using ovk::osError;
using ovk::makeDirs;

}  // namespace ovk::store::detail
