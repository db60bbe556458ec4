/*
 * Gives the tests their Windows environment settings and loopback TCP sockets. Sockets are created
 * through one helper that starts Winsock first, then handed around as plain ints, with -1 for
 * failure, and turned back into SOCKET at each system call. A test server binds to a port the
 * system picks, and the port is read back afterwards so that a client can connect to it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <ctime>

#include "support/socket_calls.h"
#include "support/system.h"

namespace ovk::testing {

const char* const kHomeVariable = "USERPROFILE";

void setEnv(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }
// On Windows, setting a variable to an empty value removes it.
void unsetEnv(const std::string& name) { ::_putenv_s(name.c_str(), ""); }
void setTimeZone(const std::string& tz) {
  // The C runtime keeps the zone it has already read until _tzset reads TZ again.
  setEnv("TZ", tz);
  ::_tzset();
}
bool ignoresPermissions() { return true; }
bool hasPermissionBits() { return false; }

// Winsock is started once, before the first socket.
static SOCKET newSocket() {
  // A function-local static is initialized once, even with several threads. If startup fails,
  // every later call returns INVALID_SOCKET.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
}

static sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

int connectLoopback(int port) {
  SOCKET s = newSocket();
  auto addr = loopback(port);
  if (s != INVALID_SOCKET && ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // Windows takes this timeout as a DWORD in milliseconds, so a blocked send gives up after 20
    // seconds.
    DWORD limit = 20000;
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    return int(s);
  }
  if (s != INVALID_SOCKET) ::closesocket(s);
  return -1;
}

int bindLoopback(int backlog) {
  SOCKET s = newSocket();
  // Port 0 asks the system for a free port.
  auto addr = loopback(0);
  // A backlog of 0 leaves the socket bound but not listening.
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      (backlog > 0 && ::listen(s, backlog) != 0)) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    return -1;
  }
  return int(s);
}

int localPort(int socket) {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (::getsockname(SOCKET(socket), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

int calls::waitReadable(int socket, std::chrono::milliseconds wait) {
  WSAPOLLFD p{SOCKET(socket), POLLRDNORM, 0};
  // Gives 1 when ready, 0 on timeout and a negative number on error.
  return ::WSAPoll(&p, 1, int(wait.count()));
}
int calls::accept(int socket) {
  SOCKET s = ::accept(SOCKET(socket), nullptr, nullptr);
  return s == INVALID_SOCKET ? -1 : int(s);
}
long calls::send(int socket, const char* data, size_t size) {
  int n = ::send(SOCKET(socket), data, int(size), 0);
  return n < 0 ? -1 : long(n);
}
long calls::receive(int socket, char* buffer, size_t size) {
  int n = ::recv(SOCKET(socket), buffer, int(size), 0);
  // A result of 0 means the peer closed the connection and is passed on as it is.
  return n < 0 ? -1 : long(n);
}

void setReceiveBuffer(int socket, int bytes) {
  ::setsockopt(SOCKET(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}
void closeSocket(int socket) { ::closesocket(SOCKET(socket)); }
void widenListenBacklog(int) {}

}  // namespace ovk::testing
