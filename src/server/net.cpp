/*
 * Wraps the POSIX socket calls and turns their outcomes into small status values, so that callers
 * never read errno themselves. listenTcp and acceptConnection hand out sockets that are
 * non-blocking and close-on-exec; when receive or sendSome answers WouldBlock, the caller waits
 * for one socket with waitReadable or waitWritable, or for many with a Poller. The Poller joins an
 * epoll set and an eventfd: sockets are registered under a tag and reported once per arming, and
 * wake writes to the eventfd to end a wait.
 */
#include "server/net.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace ovk::server::net {

namespace {

// The system's text for an error number, in lower case as in "bind: address already in use".
std::string reason(int err) {
  std::string text = std::strerror(err);
  for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One socket bound to `ai` and listening; the error number when that fails.
std::expected<Socket, int> bindOne(const addrinfo& ai) {
  Socket s = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (s < 0) return std::unexpected(errno);
  int yes = 1, no = 0;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // "::" takes IPv4 clients too.
  if (ai.ai_family == AF_INET6) ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
  if (::bind(s, ai.ai_addr, ai.ai_addrlen) != 0 || ::listen(s, SOMAXCONN) != 0) {
    // Saved before close, which may overwrite errno.
    int err = errno;
    ::close(s);
    return std::unexpected(err);
  }
  return s;
}

bool isLoopback(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (a.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) return v6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

// The fields are filled only after both system calls succeed, so a failure yields the defaults:
// empty ip, port -1, not loopback.
Endpoint endpoint(Socket s, bool peer) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* sa = reinterpret_cast<sockaddr*>(&addr);
  Endpoint e;
  if ((peer ? ::getpeername(s, sa, &len) : ::getsockname(s, sa, &len)) != 0) return e;
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (::getnameinfo(sa, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return e;
  e.ip = host;
  e.port = std::atoi(serv);
  e.loopback = isLoopback(addr);
  return e;
}

}  // namespace

// Tries the resolver's addresses in order and keeps the first that binds; the rest are not opened.
Result<Socket> listenTcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); gai != 0)
    return fail("lookup " + host + ": " + ::gai_strerror(gai), ErrorKind::Io);
  // Reported only if the list is empty; otherwise the error of the last address tried replaces it.
  int err = EADDRNOTAVAIL;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    auto s = bindOne(*ai);
    if (s) {
      ::freeaddrinfo(list);
      return *s;
    }
    err = s.error();
  }
  ::freeaddrinfo(list);
  return fail("bind: " + reason(err), ErrorKind::Io);
}

Address parseAddress(const std::string& text) {
  Address a;
  if (inet_pton(AF_INET, text.c_str(), a.bytes.data()) == 1)
    a.family = 4;
  else if (inet_pton(AF_INET6, text.c_str(), a.bytes.data()) == 1)
    a.family = 6;
  return a;
}

void stopListening(Socket listening) { ::shutdown(listening, SHUT_RDWR); }

Endpoint localEndpoint(Socket s) { return endpoint(s, false); }
Endpoint peerEndpoint(Socket s) { return endpoint(s, true); }

Accepted acceptConnection(Socket listening) {
  while (true) {
    Socket s = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s >= 0) {
      int yes = 1;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      return {AcceptStatus::Accepted, s};
    }
    switch (errno) {
      case EINTR:
        continue;
      // The waiting connection stays in the backlog in these cases, so the listening socket goes
      // on polling as readable.
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        return {AcceptStatus::OutOfDescriptors};
      case EBADF:
      case EINVAL:
      case ENOTSOCK:
        return {AcceptStatus::Failed};
      default:
        // EAGAIN, and the errors of a connection that broke while it waited (ECONNABORTED,
        // EPROTO, network errors), which leave the listening socket as it was.
        return {AcceptStatus::NoneWaiting};
    }
  }
}

Io receive(Socket s, char* buf, size_t size) {
  while (true) {
    ssize_t n = ::recv(s, buf, size, 0);
    if (n > 0) return {IoStatus::Done, size_t(n)};
    // A read with `size` 0 would also return 0 and look like the peer's end, so `size` must be at
    // least 1.
    if (n == 0) return {IoStatus::Closed};
    if (errno == EINTR) continue;
    return {errno == EAGAIN || errno == EWOULDBLOCK ? IoStatus::WouldBlock : IoStatus::Failed};
  }
}

Io sendSome(Socket s, const char* data, size_t size) {
  while (true) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed raises SIGPIPE, which ends
    // the process by default.
    ssize_t n = ::send(s, data, size, MSG_NOSIGNAL);
    if (n > 0) return {IoStatus::Done, size_t(n)};
    if (n < 0 && errno == EINTR) continue;
    return {n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? IoStatus::WouldBlock : IoStatus::Failed};
  }
}

namespace {

// The events of `s` among `events` before `deadline`; 0 when it passed.
short pollUntil(Socket s, short events, Clock::time_point deadline) {
  while (true) {
    // Computed again each round, so an interrupted poll does not extend the wait. Rounding up
    // turns 0.4 ms left into 1 ms; rounding down would give 0 and end the wait early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{s, events, 0};
    // A passed deadline gives a negative count, which poll takes as no limit; clamped to 0 it
    // becomes a single check without waiting.
    int rc = ::poll(&p, 1, int(std::clamp<long long>(left, 0, INT32_MAX)));
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0 ? p.revents : 0;
  }
}

}  // namespace

// poll reports errors and hang-ups unasked, so a broken connection counts as readable and the next
// receive tells what happened.
bool waitReadable(Socket s, Clock::time_point deadline) { return pollUntil(s, POLLIN, deadline) != 0; }

bool waitWritable(Socket s, Clock::time_point deadline) {
  short revents = pollUntil(s, POLLOUT, deadline);
  return revents != 0 && !(revents & (POLLERR | POLLHUP | POLLNVAL));
}

void closeSocket(Socket s) {
  ::shutdown(s, SHUT_RDWR);
  ::close(s);
}

struct Poller::State {
  int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  // Non-blocking, so that neither the read in wait nor the write in wake can hang.
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ~State() {
    if (epoll >= 0) ::close(epoll);
    if (wake >= 0) ::close(wake);
  }
};

Poller::Poller() : state_(std::make_unique<State>()) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  // wait tells the eventfd from a socket by this null pointer, so a socket must not be watched
  // with a null tag.
  ev.data.ptr = nullptr;  // the wake-up
  if (valid()) ::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, state_->wake, &ev);
}

Poller::~Poller() = default;

bool Poller::valid() const { return state_->epoll >= 0 && state_->wake >= 0; }

bool Poller::watch(Socket s, void* tag) {
  epoll_event ev{};
  // EPOLLONESHOT disarms the socket after one report, so it is not reported again while its tag is
  // being handled.
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.ptr = tag;
  return ::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, s, &ev) == 0;
}

// EPOLL_CTL_MOD checks readiness afresh, so bytes that arrived while the socket was disarmed are
// still reported.
void Poller::rearm(Socket s, void* tag) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.ptr = tag;
  ::epoll_ctl(state_->epoll, EPOLL_CTL_MOD, s, &ev);
}

void Poller::forget(Socket s) { ::epoll_ctl(state_->epoll, EPOLL_CTL_DEL, s, nullptr); }

// The result refers to `ready_`, which the next wait clears, so the caller must be done with it by
// then.
const std::vector<void*>& Poller::wait(std::chrono::milliseconds timeout) {
  epoll_event events[256];
  // At most 256 events come back per call; further ready sockets stay queued in epoll for the next
  // one. An interrupted wait returns -1, which skips the loop and gives an empty list.
  int n = ::epoll_wait(state_->epoll, events, 256, timeout.count() < 0 ? -1 : int(std::min<long long>(timeout.count(), INT32_MAX)));
  ready_.clear();
  for (int i = 0; i < n; i++) {
    if (events[i].data.ptr) {
      ready_.push_back(events[i].data.ptr);
      continue;
    }
    // Reading resets the eventfd's counter to 0, so several wakes before this point count as one.
    // Left unread, it would end every later wait at once.
    uint64_t count;
    [[maybe_unused]] auto got = ::read(state_->wake, &count, sizeof count);
  }
  return ready_;
}

void Poller::wake() {
  uint64_t one = 1;
  [[maybe_unused]] auto put = ::write(state_->wake, &one, sizeof one);
}

Status raiseDescriptorLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return fail("descriptor limit: " + reason(errno), ErrorKind::Io);
  // Nothing to raise when both limits are equal. Lifting the soft limit up to the hard one needs
  // no privilege.
  if (lim.rlim_cur == lim.rlim_max) return {};
  lim.rlim_cur = lim.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return fail("descriptor limit: " + reason(errno), ErrorKind::Io);
  return {};
}

void releaseFreedMemory() { ::malloc_trim(0); }

}  // namespace ovk::server::net
