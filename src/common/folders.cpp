#include "common/folders.h"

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

}  // namespace ovk
