#include "common/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace ovk {

Error osError(std::string_view op, std::string_view path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = char(reason[0] - 'A' + 'a');
  ErrorKind kind = err == ENOENT                                      ? ErrorKind::NotFound
                   : err == EMFILE || err == ENFILE || err == ENOMEM ? ErrorKind::Exhausted
                                                                     : ErrorKind::Io;
  std::string msg;
  msg.append(op).append(" ").append(path).append(": ").append(reason);
  return Error(std::move(msg), kind);
}

Status makeDirs(const std::string& path, unsigned mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(osError("mkdir", path, ENOTDIR));
  }
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    std::string parent = path.substr(0, slash);
    while (!parent.empty() && parent.back() == '/') parent.pop_back();
    if (!parent.empty())
      if (auto s = makeDirs(parent, mode); !s) return s;
  }
  if (::mkdir(path.c_str(), mode_t(mode)) != 0) {
    int err = errno;
    // Another process may have created it meanwhile.
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(osError("mkdir", path, err));
  }
  return {};
}

}  // namespace ovk
