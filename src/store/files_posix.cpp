// The log directory's files through POSIX calls (files.h); platform_windows.cpp holds the
// same on Windows.
#include "store/files.h"
#include "store/db_files.h"
#include "store/file_writes.h"
#include "store/descriptor_relief.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace ovk::store::detail {

const std::string_view kFolderSeparators = "/";

namespace {

// An open file descriptor, closed when the holder goes; -1 holds nothing.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  // Closes the descriptor held so far before taking over the other's; openFolderBelow relies on
  // this to drop each parent folder as it descends.
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  // Gives up the descriptor without closing it.
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

const bool kOpenFilesPinThem = false;
const int64_t kMappedReadBytes = 0;

Result<std::vector<DirEntry>> readDir(const std::string& path) {
  DIR* d = openWithRelief([&] { return ::opendir(path.c_str()); });
  if (!d) return fail(osError("open", path, errno));
  std::vector<DirEntry> out;
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // is zeroed before the loop and again once an entry is stored, since the calls in the body may
  // set it.
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = false;
    if (e->d_type == DT_DIR) {
      isDir = true;
    } else if (e->d_type == DT_UNKNOWN) {
      // Some file systems leave the type unknown. An entry that vanished before this lookup stays
      // in the list as a non-folder.
      struct stat st;
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) isDir = S_ISDIR(st.st_mode);
    }
    out.push_back({std::string(name), isDir});
    errno = 0;
  }
  // Saved first because closedir may overwrite errno. An error drops the whole listing, so a
  // partial one is never returned.
  int err = errno;
  ::closedir(d);
  if (err != 0) return fail(osError("readdirent", path, err));
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

Result<std::string> readFile(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  UniqueFd fd(openWithRelief([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
  if (!fd) return fail(osError("open", path, errno));
  struct stat st;
  // Checks the opened descriptor, not the path, so the file tested is the one read even if the
  // path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return fail(osError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return fail(Error(fmt::format("read {}: not a regular file", path), ErrorKind::Invalid));
  auto tooLarge = [&] {
    return fail(Error(fmt::format("read {}: larger than {} bytes", path, kMaxFileSize), ErrorKind::Invalid));
  };
  if (st.st_size > kMaxFileSize) return tooLarge();
  std::string out;
  out.reserve(size_t(st.st_size));
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(osError("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
    if (out.size() > size_t(kMaxFileSize)) return tooLarge();  // grown since fstat
  }
  return out;
}

// Zeros the whole span first, so a 40-byte file read into 100 bytes yields false with 40 bytes of
// content and 60 zeros. An empty span succeeds once the file opens.
bool readFileStart(const std::string& path, std::span<unsigned char> out) {
  std::fill(out.begin(), out.end(), 0);
  UniqueFd fd(openWithRelief([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
  if (!fd) return false;
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

std::optional<Time> modTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Time::fromUnixLocal(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

std::optional<FileStat> statFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStat{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                  int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::string absolutePath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

// Mode 0755 passes, 0775 fails on the group's write bit, and a path that cannot be read counts as
// not private.
bool isPrivateFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// The folder, opened without following a symbolic link anywhere below `root`, so that
// nothing is written outside it.
Result<UniqueFd> openFolderBelow(const std::string& root, std::initializer_list<std::string_view> folders) {
  UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(osError("open", root, errno));
  std::string path = root;
  for (std::string_view name : folders) {
    path = joinPath(path, name);
    // O_NOFOLLOW guards just the last component of a path, so folders are opened one name at a
    // time, each relative to the descriptor of its parent. Swapping a parent for a link midway
    // then cannot redirect the walk.
    UniqueFd next(
        ::openat(dir.get(), std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(osError("open", path, errno));
    dir = std::move(next);
  }
  return dir;
}

// Writes the folder's temporary file anew with `bytes`, flushed to disk, with the owner,
// group and permission bits of `like`. On failure the temporary file is removed.
Status writeTemp(int dir, const char* temp, const struct stat& like, std::string_view bytes, const std::string& path) {
  ::unlinkat(dir, temp, 0);  // left behind by a writer that crashed
  // O_EXCL makes the open fail rather than reuse a file or link that reappears under the name;
  // 0600 keeps other users out until the old file's owner and mode are applied.
  UniqueFd fd(::openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail(osError("open", path, errno));
  auto abandon = [&](std::string_view op, int err) {
    ::unlinkat(dir, temp, 0);
    return fail(osError(op, path, err));
  };
  // The owner first: changing it clears set-id bits that the mode then restores.
  if (::fchown(fd.get(), like.st_uid, like.st_gid) != 0) return abandon("chown", errno);
  if (::fchmod(fd.get(), like.st_mode & 07777) != 0) return abandon("chmod", errno);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("write", errno);
    }
    done += size_t(n);
  }
  // Must precede the rename: otherwise a crash could leave the final name on a file whose data
  // never reached the disk.
  if (::fsync(fd.get()) != 0) return abandon("sync", errno);
  // release() stops the destructor from closing the number a second time, when it may already
  // belong to another file; close is checked since some file systems report write errors only
  // here.
  if (::close(fd.release()) != 0) return abandon("close", errno);
  return {};
}

}  // namespace

Status replaceFileBelow(const std::string& root, std::initializer_list<std::string_view> folders, const char* file,
                        const char* temp, std::string_view bytes, const std::string& path) {
  auto dir = openFolderBelow(root, folders);
  if (!dir) return fail(dir.error());
  // Taken before writeTemp, whose first step would otherwise delete the temporary file another
  // writer is still filling. The lock ends when `dir` closes on return, after the rename.
  if (::flock(dir->get(), LOCK_EX) != 0) return fail(osError("lock", path, errno));
  struct stat st;
  // The file must exist already: a missing one is an error, never created. Looked up without
  // following links, a link shows as itself and fails the next check.
  if (::fstatat(dir->get(), file, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(osError("stat", path, errno));
  if (!S_ISREG(st.st_mode))
    return fail(Error(fmt::format("write {}: not a regular file", path), ErrorKind::Invalid));
  // rename needs write permission on the folder alone, so a read-only file would be replaced
  // without this test.
  if (::faccessat(dir->get(), file, W_OK, 0) != 0) return fail(osError("open", path, errno));
  if (auto s = writeTemp(dir->get(), temp, st, bytes, path); !s) return s;
  if (::renameat(dir->get(), temp, dir->get(), file) != 0) {
    int err = errno;
    ::unlinkat(dir->get(), temp, 0);
    return fail(osError("rename", path, err));
  }
  ::fsync(dir->get());  // make the rename itself durable; failure here loses nothing written
  return {};
}

}  // namespace ovk::store::detail
