#include "server/listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <malloc.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>

namespace ovk::server {

namespace {

using Clock = std::chrono::steady_clock;

// Set while a request of this connection thread reached the dispatcher; a request the
// library had to answer itself (malformed, too long, unreadable) leaves it false, and
// such a connection is closed rather than read further out of step.
thread_local bool dispatched = false;

// Requests on one connection before it is closed (the client then opens a new one).
constexpr int kMaxRequestsPerConnection = 1000;
constexpr size_t kTrimAfterBytes = 4 << 20;

int msUntil(Clock::time_point t) {
  auto d = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return d < 0 ? 0 : d > INT32_MAX ? INT32_MAX : int(d);
}

void describe(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int rc = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                : getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  if (rc != 0) return;
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(serv);
  }
}

// A socket stream with a read buffer (httplib reads request lines byte by byte), a read
// deadline per request and a write deadline per response.
class ConnStream final : public httplib::Stream {
 public:
  ConnStream(int sock, const ListenerTimeouts& t) : sock_(sock), t_(t) {
    describe(sock, true, remoteIp_, remotePort_);
    describe(sock, false, localIp_, localPort_);
  }

  void beginRequest() {
    readDeadline_ = Clock::now() + t_.read;
    writeDeadline_.reset();
    written_ = 0;
  }
  size_t written() const { return written_; }
  bool buffered() const { return pos_ < len_; }

  bool is_readable() const override {
    if (buffered()) return true;
    pollfd p{sock_, POLLIN, 0};
    return ::poll(&p, 1, msUntil(readDeadline_)) > 0;
  }
  bool is_writable() const override {
    pollfd p{sock_, POLLOUT, 0};
    return ::poll(&p, 1, msUntil(writeDeadlineOrStart())) > 0 && !(p.revents & (POLLERR | POLLHUP));
  }
  ssize_t read(char* ptr, size_t size) override {
    if (!buffered()) {
      // Whatever was written so far is due before we wait for the peer (an interim
      // "100 Continue", say).
      if (!flush()) return -1;
      while (true) {
        ssize_t n = ::recv(sock_, buf_, sizeof buf_, MSG_DONTWAIT);
        if (n > 0) {
          pos_ = 0;
          len_ = size_t(n);
          break;
        }
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        pollfd p{sock_, POLLIN, 0};
        if (::poll(&p, 1, msUntil(readDeadline_)) <= 0) return -1;
      }
    }
    size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buf_ + pos_, n);
    pos_ += n;
    return ssize_t(n);
  }
  // Small writes (status line and headers, short bodies) are gathered and sent together
  // by flush(); long bodies go out directly.
  ssize_t write(const char* ptr, size_t size) override {
    if (out_.size() + size > kWriteBuffer) {
      if (!flush()) return -1;
      if (size > kWriteBuffer) {
        if (!sendAll(ptr, size)) return -1;
        written_ += size;
        return ssize_t(size);
      }
    }
    out_.append(ptr, size);
    written_ += size;
    return ssize_t(size);
  }
  bool flush() {
    if (out_.empty()) return true;
    bool ok = sendAll(out_.data(), out_.size());
    out_.clear();
    return ok;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = remoteIp_;
    port = remotePort_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = localIp_;
    port = localPort_;
  }
  socket_t socket() const override { return sock_; }

 private:
  static constexpr size_t kWriteBuffer = 64 * 1024;

  bool sendAll(const char* ptr, size_t size) {
    auto deadline = writeDeadlineOrStart();
    size_t done = 0;
    while (done < size) {
      // Bounded pieces, so that the deadline is checked while a long body drains.
      ssize_t n = ::send(sock_, ptr + done, std::min<size_t>(size - done, 256 * 1024), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += size_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
      pollfd p{sock_, POLLOUT, 0};
      if (::poll(&p, 1, msUntil(deadline)) <= 0) return false;
    }
    return true;
  }
  Clock::time_point writeDeadlineOrStart() const {
    if (!writeDeadline_) writeDeadline_ = Clock::now() + t_.write;
    return *writeDeadline_;
  }
  int sock_;
  const ListenerTimeouts& t_;
  char buf_[16 * 1024];
  size_t pos_ = 0, len_ = 0;
  size_t written_ = 0;
  std::string out_;
  Clock::time_point readDeadline_{};
  mutable std::optional<Clock::time_point> writeDeadline_;
  std::string remoteIp_, localIp_;
  int remotePort_ = -1, localPort_ = -1;
};

// Connection threads: started on demand up to a cap, ended after a while without work, so
// that many idle keep-alive connections never block new ones and a quiet server holds few
// threads.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  static constexpr size_t kMaxThreads = 512;
  static constexpr auto kIdleExit = std::chrono::seconds(30);

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mu_);
    jobs_.push_back(std::move(fn));
    if (idle_ >= jobs_.size() || threads_ >= kMaxThreads) {
      cv_.notify_one();
      return;
    }
    threads_++;
    std::thread([this] { work(); }).detach();
  }

  void shutdown() override {
    std::unique_lock lock(mu_);
    shutdown_ = true;
    cv_.notify_all();
    doneCv_.wait(lock, [&] { return threads_ == 0; });
  }

 private:
  void work() {
    std::unique_lock lock(mu_);
    while (true) {
      if (jobs_.empty()) {
        if (shutdown_) break;
        idle_++;
        bool woke = cv_.wait_for(lock, kIdleExit, [&] { return !jobs_.empty() || shutdown_; });
        idle_--;
        if (!woke) break;
        continue;
      }
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
    threads_--;
    doneCv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_, doneCv_;
  std::deque<std::function<void()>> jobs_;
  size_t threads_ = 0, idle_ = 0;
  bool shutdown_ = false;
};

bool isLoopbackAddr(const sockaddr_storage& a) {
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

}  // namespace

Listener::Listener(Dispatch dispatch, ListenerTimeouts timeouts)
    : dispatch_(std::move(dispatch)), timeouts_(timeouts) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  new_task_queue = [] { return new ConnectionThreads(); };
  // Only SO_REUSEADDR: the library default also sets SO_REUSEPORT, which would let a second
  // server bind a port that is already in use.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  set_payload_max_length(4 << 20);
  // What the Keep-Alive header announces; the idle limit itself is enforced below.
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(timeouts.idle).count());
  set_keep_alive_max_count(kMaxRequestsPerConnection);
  set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(timeouts.read).count() + 1);
  set_write_timeout(std::chrono::duration_cast<std::chrono::seconds>(timeouts.write).count() + 1);
  // Every method without a body is answered before the library's own routing; methods
  // with a body come through the catch-all handlers once the body has been read.
  set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const auto& m = req.method;
    if (m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE" || m == "PRI") return HandlerResponse::Unhandled;
    dispatched = true;
    dispatch_(req, res);
    return HandlerResponse::Handled;
  });
  auto all = [this](const httplib::Request& req, httplib::Response& res) {
    dispatched = true;
    dispatch_(req, res);
  };
  const std::string any = "[\\s\\S]*";
  Post(any, all);
  Put(any, all);
  Patch(any, all);
  Delete(any, all);
}

Listener::~Listener() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

Result<int> Listener::bind(const std::string& addr) {
  size_t colon = addr.rfind(':');
  if (colon == std::string::npos) return fail("listen tcp " + addr + ": address " + addr + ": missing port in address");
  std::string host = addr.substr(0, colon);
  std::string portText = addr.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  char* end = nullptr;
  long port = std::strtol(portText.c_str(), &end, 10);
  if (portText.empty() || *end || port < 0 || port > 65535)
    return fail("listen tcp " + addr + ": address " + portText + ": invalid port");
  // "localhost" means the IPv4 loopback, as browsers fall back to it; "" means every
  // interface.
  std::string bindHost = host.empty() ? "0.0.0.0" : host == "localhost" ? "127.0.0.1" : host;
  {
    std::lock_guard lock(mu_);
    if (stopping_) return fail("http: Server closed");
  }
  bool ok = port == 0 ? bind_to_any_port(bindHost) > 0 : bind_to_port(bindHost, int(port));
  if (!ok) {
    // Ask the system for the reason with a plain socket of the same kind.
    std::string reason = "cannot bind";
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* res = nullptr;
    int gai = getaddrinfo(bindHost.c_str(), portText.c_str(), &hints, &res);
    if (gai != 0) {
      reason = std::string("lookup ") + host + ": " + gai_strerror(gai);
    } else {
      int fd = ::socket(res->ai_family, res->ai_socktype, res->ai_protocol);
      int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      if (fd >= 0 && ::bind(fd, res->ai_addr, res->ai_addrlen) != 0) {
        reason = std::string("bind: ") + std::strerror(errno);
        for (auto& c : reason) c = char(std::tolower(static_cast<unsigned char>(c)));
      }
      if (fd >= 0) ::close(fd);
      freeaddrinfo(res);
    }
    return fail("listen tcp " + addr + ": " + reason, ErrorKind::Io);
  }
  // The library listens with a backlog of 5; a browser alone opens six connections at
  // once, and connections beyond the backlog wait for SYN retries (seconds).
  ::listen(svr_sock_, SOMAXCONN);
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(svr_sock_, reinterpret_cast<sockaddr*>(&bound), &len);
  loopback_ = isLoopbackAddr(bound);
  port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return port_;
}

bool Listener::stopped() {
  std::lock_guard lock(mu_);
  return stopping_;
}

Status Listener::serve() {
  {
    std::lock_guard lock(mu_);
    if (stopping_) {
      // Closed before serving started: give the socket back.
      socket_t s = svr_sock_.exchange(INVALID_SOCKET);
      if (s != INVALID_SOCKET) ::close(s);
      return {};
    }
  }
  if (svr_sock_ == INVALID_SOCKET) return fail("listener not bound");
  bool ok = listen_after_bind();
  std::lock_guard lock(mu_);
  if (stopping_) return {};
  if (!ok) return fail("accept failed", ErrorKind::Io);
  return {};
}

Status Listener::stop(const Deadline& deadline) {
  std::unique_lock lock(mu_);
  if (!stopping_) {
    stopping_ = true;
    socket_t s = svr_sock_.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) {
      ::shutdown(s, SHUT_RDWR);
      ::close(s);
    }
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
  }
  auto done = [&] { return inFlight_ == 0; };
  if (deadline.bounded()) {
    if (!idleCv_.wait_until(lock, deadline.when(), done)) return std::unexpected(deadline.error());
  } else {
    idleCv_.wait(lock, done);
  }
  return {};
}

bool Listener::waitForRequest(int sock, std::chrono::milliseconds timeout, bool buffered) {
  if (buffered) return true;
  pollfd fds[2] = {{sock, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  auto until = Clock::now() + timeout;
  while (true) {
    int rc = ::poll(fds, 2, msUntil(until));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;  // idle time-out
    if (fds[1].revents) return false;  // stopping
    return (fds[0].revents & POLLIN) != 0;
  }
}

bool Listener::process_and_close_socket(socket_t sock) {
  ConnStream strm(sock, timeouts_);
  int tcpNoDelay = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &tcpNoDelay, sizeof tcpNoDelay);
  bool first = true;
  bool ok = true;
  int served = 0;
  while (true) {
    if (!waitForRequest(sock, first ? timeouts_.read : timeouts_.idle, strm.buffered())) break;
    first = false;
    {
      std::lock_guard lock(mu_);
      if (stopping_) break;
      inFlight_++;
    }
    strm.beginRequest();
    dispatched = false;
    bool closed = false;
    ok = process_request(strm, served + 1 >= kMaxRequestsPerConnection, closed, [](httplib::Request& req) {
      // Answers are sent whole: no ranges and no compression.
      req.ranges.clear();
      req.headers.erase("Accept-Encoding");
      // A request without Content-Length or chunked encoding has no body; the library
      // would otherwise read until the peer closes.
      if (!req.has_header("Content-Length") && req.get_header_value("Transfer-Encoding").empty())
        req.set_header("Content-Length", "0");
    });
    if (!strm.flush()) ok = false;
    // A large answer (a long metric series) leaves megabytes of freed heap behind in this
    // thread's arena; give them back so that memory stays flat under load.
    if (strm.written() >= kTrimAfterBytes) ::malloc_trim(0);
    bool stop;
    {
      std::lock_guard lock(mu_);
      inFlight_--;
      stop = stopping_;
      if (inFlight_ == 0) idleCv_.notify_all();
    }
    if (!ok || closed || stop || !dispatched || ++served >= kMaxRequestsPerConnection) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace ovk::server
