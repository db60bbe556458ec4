/*
 * Turns errno values into worded errors and decides whether one path lies inside another.
 */
#include "common/folders.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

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

namespace {

std::filesystem::path resolved(const std::string& path) {
  std::error_code ec;
  // Both paths go through here, so links and relative parts are compared in the same form. If
  // resolving fails, the path is only tidied as text.
  auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? std::filesystem::path(path).lexically_normal() : p;
}

}  // namespace

bool isWithinFolder(const std::string& path, const std::string& folder) {
  auto rel = resolved(path).lexically_relative(resolved(folder));
  // For folder "/data/logs", the path "/data/logs-old" gives "../logs-old" and is outside, while
  // the folder itself gives "." and counts as inside.
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace ovk
