#include "store/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace ovk::store::detail {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

Result<std::vector<DirEntry>> readDir(const std::string& path) {
  DIR* d = openWithRelief([&] { return ::opendir(path.c_str()); });
  if (!d) return fail(osError("open", path, errno));
  std::vector<DirEntry> out;
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = false;
    if (e->d_type == DT_DIR) {
      isDir = true;
    } else if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) isDir = S_ISDIR(st.st_mode);
    }
    out.push_back({std::string(name), isDir});
    errno = 0;
  }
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

std::optional<Time> modTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Time::fromUnixLocal(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

std::string joinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

bool isSingleFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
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

namespace {

struct ReliefOwners {
  std::mutex mu;
  std::vector<std::pair<const void*, std::function<void()>>> owners;
};

ReliefOwners& reliefOwners() {
  static ReliefOwners r;
  return r;
}

}  // namespace

void DescriptorRelief::add(const void* owner, std::function<void()> relieve) {
  auto& r = reliefOwners();
  std::lock_guard lock(r.mu);
  r.owners.emplace_back(owner, std::move(relieve));
}

void DescriptorRelief::remove(const void* owner) {
  auto& r = reliefOwners();
  std::lock_guard lock(r.mu);
  std::erase_if(r.owners, [&](const auto& o) { return o.first == owner; });
}

bool DescriptorRelief::relieve() {
  auto& r = reliefOwners();
  std::lock_guard lock(r.mu);
  for (auto& [owner, relieve] : r.owners) relieve();
  return !r.owners.empty();
}

}  // namespace ovk::store::detail
