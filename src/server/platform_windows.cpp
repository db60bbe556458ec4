// The server's network calls (net.h) on Winsock. Readiness comes from WSAPoll over the
// armed sockets and a loopback datagram socket that wake() writes to.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>

#include "common/windows_text.h"
#include "server/net.h"

namespace ovk::server::net {

namespace {

// Winsock must be started before sockets can be used. call_once makes the first caller do it and
// any concurrent caller wait until it is done.
void startWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// The system's text for a Winsock error, in lower case as in "bind: address already in use".
std::string reason(int err) {
  // Fixed texts for these three, so they match the POSIX wording and do not vary with the system's
  // language.
  switch (err) {
    case WSAEADDRINUSE: return "address already in use";
    case WSAEADDRNOTAVAIL: return "cannot assign requested address";
    case WSAEACCES: return "permission denied";
    default: break;
  }
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // `text`, hence the cast of a pointer to the pointer; LocalFree releases it below. Inserts such
  // as %1 are left as they are, because no arguments are passed.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, DWORD(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n ? windows::narrow(std::wstring_view(text, n)) : "winsock error " + std::to_string(err);
  LocalFree(text);
  // System messages usually end in a full stop and a line break, which would spoil a one-line
  // error such as "bind: REASON".
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
    out.pop_back();
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool setNonBlocking(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}

// One socket bound to `ai` and listening; the error number when that fails.
std::expected<Socket, int> bindOne(const addrinfo& ai) {
  // The handle is created non-inheritable, so there is no moment at which a new child process
  // could receive it.
  SOCKET s = WSASocketW(ai.ai_family, ai.ai_socktype, ai.ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return std::unexpected(WSAGetLastError());
  // No other socket may bind this port while this one has it.
  BOOL yes = TRUE;
  DWORD no = 0;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  // "::" takes IPv4 clients too.
  if (ai.ai_family == AF_INET6) setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&no), sizeof no);
  // Winsock sockets start out blocking, so switching the mode is part of the setup and its failure
  // discards the socket too.
  if (bind(s, ai.ai_addr, int(ai.ai_addrlen)) != 0 || listen(s, SOMAXCONN) != 0 || !setNonBlocking(s)) {
    // Read before closesocket, which may replace the last error.
    int err = WSAGetLastError();
    closesocket(s);
    return std::unexpected(err);
  }
  return Socket(s);
}

bool isLoopback(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (a.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return true;
    // Byte 12 is the first octet of the mapped IPv4 address.
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) return v6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

// Any failure returns the default Endpoint, with an empty ip and port -1.
Endpoint endpoint(Socket s, bool peer) {
  sockaddr_storage addr{};
  int len = sizeof addr;
  auto* sa = reinterpret_cast<sockaddr*>(&addr);
  Endpoint e;
  if ((peer ? getpeername(SOCKET(s), sa, &len) : getsockname(SOCKET(s), sa, &len)) != 0) return e;
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (getnameinfo(sa, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return e;
  e.ip = host;
  e.port = std::atoi(serv);
  e.loopback = isLoopback(addr);
  return e;
}

// The events of `s` among `events` before `deadline`; 0 when it passed.
short pollUntil(Socket s, short events, Clock::time_point deadline) {
  // Rounded up so that a wait with a fraction of a millisecond left does not end early; a deadline
  // already passed is clamped to 0 below and makes one check without waiting.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  WSAPOLLFD p{SOCKET(s), events, 0};
  int rc = WSAPoll(&p, 1, int(std::clamp<long long>(left, 0, INT32_MAX)));
  return rc > 0 ? p.revents : 0;
}

}  // namespace

Result<Socket> listenTcp(const std::string& host, int port) {
  startWinsock();
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  // Winsock's getaddrinfo returns Winsock error codes, so reason can word them as well.
  if (int gai = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); gai != 0)
    return fail("lookup " + host + ": " + reason(gai), ErrorKind::Io);
  // Stands only if the list is empty; otherwise the last address tried supplies the error.
  int err = WSAEADDRNOTAVAIL;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    auto s = bindOne(*ai);
    if (s) {
      freeaddrinfo(list);
      return *s;
    }
    err = s.error();
  }
  freeaddrinfo(list);
  return fail("bind: " + reason(err), ErrorKind::Io);
}

Address parseAddress(const std::string& text) {
  startWinsock();
  Address a;
  if (inet_pton(AF_INET, text.c_str(), a.bytes.data()) == 1)
    a.family = 4;
  else if (inet_pton(AF_INET6, text.c_str(), a.bytes.data()) == 1)
    a.family = 6;
  return a;
}

// A listening socket cannot be shut down on Windows; the loop closes it as it stops, which
// follows at once (the stopper wakes the loop).
void stopListening(Socket) {}

Endpoint localEndpoint(Socket s) { return endpoint(s, false); }
Endpoint peerEndpoint(Socket s) { return endpoint(s, true); }

Accepted acceptConnection(Socket listening) {
  SOCKET s = accept(SOCKET(listening), nullptr, nullptr);
  if (s != INVALID_SOCKET) {
    // accept has no flag for this, unlike WSASocketW, so inheritance is turned off afterwards.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    setNonBlocking(s);
    BOOL yes = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    return {AcceptStatus::Accepted, Socket(s)};
  }
  switch (WSAGetLastError()) {
    case WSAEMFILE:
    case WSAENOBUFS:
      return {AcceptStatus::OutOfDescriptors};
    case WSAENOTSOCK:
    case WSAEINVAL:
    case WSAEBADF:
    case WSANOTINITIALISED:
      return {AcceptStatus::Failed};
    default:
      // WSAEWOULDBLOCK, and a connection reset while it waited.
      return {AcceptStatus::NoneWaiting};
  }
}

Io receive(Socket s, char* buf, size_t size) {
  // Winsock takes the length as an int, so a larger `size` is cut to INT32_MAX and the caller gets
  // a partial count. A `size` of 0 would read as Closed.
  int n = recv(SOCKET(s), buf, int(std::min<size_t>(size, INT32_MAX)), 0);
  if (n > 0) return {IoStatus::Done, size_t(n)};
  if (n == 0) return {IoStatus::Closed};
  return {WSAGetLastError() == WSAEWOULDBLOCK ? IoStatus::WouldBlock : IoStatus::Failed};
}

Io sendSome(Socket s, const char* data, size_t size) {
  // May send less than `size`; the caller goes on from the returned count.
  int n = send(SOCKET(s), data, int(std::min<size_t>(size, INT32_MAX)), 0);
  if (n > 0) return {IoStatus::Done, size_t(n)};
  return {n < 0 && WSAGetLastError() == WSAEWOULDBLOCK ? IoStatus::WouldBlock : IoStatus::Failed};
}

bool waitReadable(Socket s, Clock::time_point deadline) { return pollUntil(s, POLLRDNORM, deadline) != 0; }

bool waitWritable(Socket s, Clock::time_point deadline) {
  short revents = pollUntil(s, POLLWRNORM, deadline);
  return revents != 0 && !(revents & (POLLERR | POLLHUP | POLLNVAL));
}

void closeSocket(Socket s) {
  shutdown(SOCKET(s), SD_BOTH);
  closesocket(SOCKET(s));
}

// `watched` is guarded by `mu`. A reported socket keeps its entry with the armed flag off, until
// it is armed again or forgotten.
struct Poller::State {
  SOCKET wake = INVALID_SOCKET;  // a datagram socket connected to itself
  std::mutex mu;
  std::map<Socket, std::pair<void*, bool>> watched;  // tag, armed
  std::atomic<bool> waiting{false};

  State() {
    startWinsock();
    wake = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    // Port 0 lets the system choose. getsockname then reads the chosen port back into `a`, and
    // connecting to that address makes the socket its own peer: what it sends, it receives, and
    // datagrams from other addresses are not delivered. The steps depend on this order.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    if (wake == INVALID_SOCKET || bind(wake, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        getsockname(wake, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        connect(wake, reinterpret_cast<sockaddr*>(&a), len) != 0 || !setNonBlocking(wake)) {
      // A half-made socket is closed and marked invalid, which is what valid() tests and what
      // keeps the destructor from closing it twice.
      if (wake != INVALID_SOCKET) closesocket(wake);
      wake = INVALID_SOCKET;
    }
  }
  ~State() {
    if (wake != INVALID_SOCKET) closesocket(wake);
  }
  // Adds a new entry or replaces the tag and flag of an existing one, so watch and rearm can share
  // it.
  void arm(Socket s, void* tag) {
    {
      std::lock_guard lock(mu);
      watched[s] = {tag, true};
    }
    // A wait in progress on another thread takes the socket in from its next round.
    if (waiting) send(wake, "w", 1, 0);
  }
};

Poller::Poller() : state_(std::make_unique<State>()) {}
Poller::~Poller() = default;

bool Poller::valid() const { return state_->wake != INVALID_SOCKET; }

// Only a map entry is made here, with no system call that could refuse the socket.
bool Poller::watch(Socket s, void* tag) {
  state_->arm(s, tag);
  return true;
}

void Poller::rearm(Socket s, void* tag) { state_->arm(s, tag); }

// wait looks each socket up again after polling, so one forgotten in the meantime is not reported.
void Poller::forget(Socket s) {
  std::lock_guard lock(state_->mu);
  state_->watched.erase(s);
}

// Polls a copy of the armed sockets, so `mu` is free for watch, rearm and forget while WSAPoll
// blocks. The returned list is reused by the next call.
const std::vector<void*>& Poller::wait(std::chrono::milliseconds timeout) {
  // Index 0 is the wake-up socket; watched sockets start at index 1.
  std::vector<WSAPOLLFD> fds{{state_->wake, POLLRDNORM, 0}};
  {
    std::lock_guard lock(state_->mu);
    for (auto& [s, w] : state_->watched)
      if (w.second) fds.push_back({SOCKET(s), POLLRDNORM, 0});
  }
  state_->waiting = true;
  int n = WSAPoll(fds.data(), ULONG(fds.size()), timeout.count() < 0 ? -1 : int(std::min<long long>(timeout.count(), INT32_MAX)));
  state_->waiting = false;
  ready_.clear();
  // 0 means the timeout passed, a negative value that the poll failed; both give an empty list.
  if (n <= 0) return ready_;
  if (fds[0].revents) {
    // Takes all queued wake-up datagrams, so several wakes count as one. The socket is
    // non-blocking, so recv fails once the queue is empty and the loop ends; a datagram left
    // behind would end the next wait at once.
    char drain[64];
    while (recv(state_->wake, drain, sizeof drain, 0) > 0) {
    }
  }
  std::lock_guard lock(state_->mu);
  for (size_t i = 1; i < fds.size(); i++) {
    if (!fds[i].revents) continue;
    // The entry may have been erased or given a new tag while the lock was free, so the current
    // one decides.
    auto it = state_->watched.find(Socket(fds[i].fd));
    if (it == state_->watched.end() || !it->second.second) continue;
    it->second.second = false;  // reported once until rearmed
    ready_.push_back(it->second.first);
  }
  return ready_;
}

// With no wait in progress the datagram stays queued and ends the next one.
void Poller::wake() { send(state_->wake, "w", 1, 0); }

// Windows has no per-process descriptor limit to raise.
Status raiseDescriptorLimit() { return {}; }

void releaseFreedMemory() { _heapmin(); }

}  // namespace ovk::server::net
