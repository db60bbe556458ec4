/*
 * Implements the POSIX side of the test helpers: environment and time zone, TCP sockets on the
 * loopback address, and the thin calls:: wrappers that the shared socket helpers run on.
 * Descriptors from connectLoopback and bindLoopback belong to the caller until closeSocket; when a
 * step fails, the half-made descriptor is closed here and -1 returned.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "support/socket_calls.h"
#include "support/system.h"

namespace ovk::testing {

const char* const kHomeVariable = "HOME";

void setEnv(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }
void setTimeZone(const std::string& tz) {
  setEnv("TZ", tz);
  ::tzset();
}
bool ignoresPermissions() { return ::geteuid() == 0; }
bool hasPermissionBits() { return true; }

static sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  auto addr = loopback(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

int bindLoopback(int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the kernel pick a free port, which localPort can read back.
  auto addr = loopback(0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      (backlog > 0 && ::listen(fd, backlog) != 0)) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

int localPort(int socket) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // A descriptor that is no socket also ends here with 0; widenListenBacklog counts on that as it
  // tries its descriptors in turn.
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

int calls::waitReadable(int socket, std::chrono::milliseconds wait) {
  // A hang-up or socket error counts as ready too, so the accept or receive that follows reports
  // it.
  pollfd p{socket, POLLIN, 0};
  return ::poll(&p, 1, int(wait.count()));
}
int calls::accept(int socket) { return ::accept(socket, nullptr, nullptr); }
long calls::send(int socket, const char* data, size_t size) { return long(::send(socket, data, size, MSG_NOSIGNAL)); }
long calls::receive(int socket, char* buffer, size_t size) { return long(::recv(socket, buffer, size, 0)); }

void setReceiveBuffer(int socket, int bytes) { ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }
void closeSocket(int socket) { ::close(socket); }

// Listening again on the same socket raises its backlog; the socket is found among this
// process's descriptors.
void widenListenBacklog(int port) {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    int fd = std::atoi(e->d_name);
    int listening = 0;
    socklen_t optlen = sizeof listening;
    // Above 2 skips the standard streams, and also "." and "..", which atoi turns into 0. Accepted
    // connections share the listener's local port, so SO_ACCEPTCONN is what tells the listener
    // from them.
    if (fd > 2 && localPort(fd) == port &&
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optlen) == 0 && listening)
      ::listen(fd, 256);
  }
  ::closedir(d);
}

}  // namespace ovk::testing
