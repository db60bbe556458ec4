#pragma once
// The system's network calls, and only they: a listening socket, accepting, reads and
// writes that never block, waiting until a socket takes more bytes, readiness of many
// sockets at once, and the process's descriptor limit. The rest of the server speaks of
// sockets through this file alone: net.cpp on POSIX systems, platform_windows.cpp on
// Windows (Winsock).
//
// Threading: every function may be called from any thread. A Poller is waited on by one
// thread; watch, rearm and wake may come from others.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"

namespace ovk::server::net {

// A socket as the system names it, in an integer wide enough for every system's name: a
// descriptor on POSIX, a SOCKET handle on Windows (whose INVALID_SOCKET, all bits set, is
// kNoSocket here too). Only the platform files convert it to the system's own type.
using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;
using Clock = std::chrono::steady_clock;

// Opens a TCP socket listening on a numeric address (or a name the resolver knows) and a
// port (0: a free one), with the system's largest backlog. Address reuse is on for
// sockets in TIME_WAIT only, so a second server cannot bind a port in use. Errors (kind
// Io): "lookup HOST: REASON" when the name does not resolve, "bind: REASON" otherwise.
Result<Socket> listenTcp(const std::string& host, int port);
// Makes the listening socket refuse new connections at once; close it with closeSocket.
void stopListening(Socket listening);

struct Endpoint {
  std::string ip;  // numeric
  int port = -1;
  bool loopback = false;  // 127.0.0.0/8 or ::1 (also IPv4-mapped)
};
// A numeric address: family 4 or 6 with its 4 or 16 bytes; family 0 for any other text.
struct Address {
  int family = 0;
  std::array<unsigned char, 16> bytes{};
};
Address parseAddress(const std::string& text);

// The local or remote end of a socket; an empty ip when the system cannot tell.
Endpoint localEndpoint(Socket s);
Endpoint peerEndpoint(Socket s);

enum class AcceptStatus {
  Accepted,
  NoneWaiting,       // nothing left in the backlog (or a connection gone before it was taken)
  OutOfDescriptors,  // the process or the system has no descriptor (or buffer) to spare
  Failed,            // the listening socket is broken or closed
};
struct Accepted {
  AcceptStatus status;
  Socket sock = kNoSocket;
};
// Takes one waiting connection without blocking. The socket never blocks either, is not
// inherited by child processes, and sends small writes at once (no Nagle delay).
Accepted acceptConnection(Socket listening);

enum class IoStatus {
  Done,        // `bytes` moved (at least one)
  WouldBlock,  // nothing can move now
  Closed,      // the peer ended its side (reads only)
  Failed,      // the connection is broken
};
struct Io {
  IoStatus status;
  size_t bytes = 0;
};
// Reads what is there, at most `size` bytes.
Io receive(Socket s, char* buf, size_t size);
// Writes what the socket takes now, at most `size` bytes.
Io sendSome(Socket s, const char* data, size_t size);
// Waits until bytes (or the peer's end) arrive on `s`; false when `deadline` passed.
bool waitReadable(Socket s, Clock::time_point deadline);
// Waits until `s` takes more bytes; false when `deadline` passed or the connection broke.
bool waitWritable(Socket s, Clock::time_point deadline);
// Ends both directions and releases the socket.
void closeSocket(Socket s);

// Readiness of many sockets. A watched socket is reported once, when bytes (or the peer's
// end) arrive, and then not again until it is rearmed; each report carries the tag given
// with the socket.
class Poller {
 public:
  Poller();
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;
  // False when the system gave no poller.
  bool valid() const;

  // Starts watching `s`; false when the system refuses (the caller then closes it).
  bool watch(Socket s, void* tag);
  // Reports `s` once more when it is (or becomes) readable.
  void rearm(Socket s, void* tag);
  // Stops watching `s`; call it before closing a socket that may be armed.
  void forget(Socket s);
  // Waits until a watched socket is ready, wake() is called or `timeout` passed (negative:
  // no limit). Returns the tags of the ready sockets; possibly none.
  const std::vector<void*>& wait(std::chrono::milliseconds timeout);
  // Ends a wait of another thread now, or the next one when none is in progress.
  void wake();

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::vector<void*> ready_;
};

// Raises the soft limit of open descriptors to the hard limit.
Status raiseDescriptorLimit();
// Gives the heap's freed memory back to the system (after a large answer).
void releaseFreedMemory();

}  // namespace ovk::server::net
