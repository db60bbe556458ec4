#include "server/listener.h"


#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "server/framing.h"

namespace ovk::server {

namespace {

// Set while a request of this worker reached the dispatcher; a request the library had to
// answer itself (malformed, too long) leaves it false, and such a connection is closed
// rather than read further out of step.
thread_local bool dispatched = false;
// Set while the answer of this worker's request streams its body from a content provider:
// its write time-out then counts from each piece rather than from the first byte.
thread_local bool streamed = false;

// Requests on one connection before it is closed (the client then opens a new one).
constexpr int kMaxRequestsPerConnection = 1000;
constexpr size_t kTrimAfterBytes = 4 << 20;
// How long accepting pauses once no descriptor is left. The listening socket is not
// watched meanwhile, so the loop neither spins on it nor stops serving the others.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Connections taken from the backlog, and bytes read from one connection, per turn of the
// loop: a flood on one socket does not hold up the others.
constexpr int kAcceptBatch = 64;
constexpr size_t kReadChunk = 64 << 10;
// How long a worker waits for the next request of a connection it has answered before it
// gives the connection back to the loop, and how many workers may wait so at once. A
// client in a hurry is served without a round through the loop; an idle one holds a
// worker no longer than this; many busy ones go through the loop rather than each keeping
// a thread of its own.
constexpr auto kLinger = std::chrono::milliseconds(2);
constexpr int kMaxLingering = 64;

// The answer to a request refused by its framing; the connection is closed after it.
std::string refusal(int status) {
  const char* reason = status == 413   ? "Payload Too Large"
                       : status == 414 ? "URI Too Long"
                       : status == 431 ? "Request Header Fields Too Large"
                                       : "Bad Request";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// What httplib parses one request from and writes its answer to. Reads come from the
// request's bytes, all received already; small writes (status line and headers, short
// bodies) are gathered and sent together by flush(), long bodies go out directly, all
// within the write time-out counted from the answer's first byte.
class AnswerStream final : public httplib::Stream {
 public:
  AnswerStream(net::Socket sock, std::string_view request, std::chrono::milliseconds writeLimit,
               const net::Endpoint& peer, const net::Endpoint& local)
      : sock_(sock), request_(request), writeLimit_(writeLimit), peer_(peer), local_(local) {}

  size_t written() const { return written_; }

  bool is_readable() const override { return pos_ < request_.size(); }
  bool is_writable() const override { return net::waitWritable(sock_, writeDeadline()); }
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, request_.size() - pos_);
    std::memcpy(ptr, request_.data() + pos_, n);
    pos_ += n;
    return ssize_t(n);
  }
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
    ip = peer_.ip;
    port = peer_.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = local_.ip;
    port = local_.port;
  }
  socket_t socket() const override { return sock_; }

 private:
  static constexpr size_t kWriteBuffer = 64 * 1024;

  bool sendAll(const char* ptr, size_t size) {
    auto deadline = writeDeadline();
    for (size_t done = 0; done < size;) {
      // Bounded pieces, so that the deadline is checked while a long body drains.
      auto io = net::sendSome(sock_, ptr + done, std::min<size_t>(size - done, 256 * 1024));
      if (io.status == net::IoStatus::Done) {
        done += io.bytes;
      } else if (io.status != net::IoStatus::WouldBlock || !net::waitWritable(sock_, deadline)) {
        return false;
      }
    }
    return true;
  }
  net::Clock::time_point writeDeadline() const {
    if (streamed) return net::Clock::now() + writeLimit_;
    if (!writeDeadline_) writeDeadline_ = net::Clock::now() + writeLimit_;
    return *writeDeadline_;
  }

  net::Socket sock_;
  std::string_view request_;
  size_t pos_ = 0;
  std::chrono::milliseconds writeLimit_;
  mutable std::optional<net::Clock::time_point> writeDeadline_;
  std::string out_;
  size_t written_ = 0;
  const net::Endpoint& peer_;
  const net::Endpoint& local_;
};

}  // namespace

struct Listener::Connection {
  explicit Connection(net::Socket s) : sock(s) {}
  net::Socket sock;
  std::string in;          // received and not answered yet; begins with a request
  RequestFraming framing;  // of that request
  std::optional<Clock::time_point> deadline;  // while the loop holds the connection
  bool continued = false;  // "100 Continue" sent for that request
  int served = 0;
  std::optional<net::Endpoint> peer, local;  // looked up for the first request
};

Listener::Listener(Dispatch dispatch, ListenerTimeouts timeouts)
    : dispatch_(std::move(dispatch)), timeouts_(timeouts) {
  set_payload_max_length(kMaxBodyBytes);
  // What the Keep-Alive header announces; the loop enforces the idle limit itself.
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(timeouts.idle).count());
  set_keep_alive_max_count(kMaxRequestsPerConnection);
  // Every method without a body is answered before the library's own routing; methods
  // with a body come through the catch-all handlers once the body has been read.
  set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const auto& m = req.method;
    if (m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE" || m == "PRI") return HandlerResponse::Unhandled;
    handle(req, res);
    return HandlerResponse::Handled;
  });
  auto all = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  const std::string any = "[\\s\\S]*";
  Post(any, all);
  Put(any, all);
  Patch(any, all);
  Delete(any, all);
}

void Listener::handle(const httplib::Request& req, httplib::Response& res) {
  dispatched = true;
  dispatch_(req, res);
  streamed = bool(res.content_provider_);
}

Listener::~Listener() {
  if (listening_ != net::kNoSocket) net::closeSocket(listening_);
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
  std::lock_guard lock(mu_);
  if (stopping_) return fail("http: Server closed");
  auto sock = net::listenTcp(bindHost, int(port));
  if (!sock) return fail(Error::wrap("listen tcp " + addr, std::move(sock.error())));
  listening_ = *sock;
  // The library streams a body from a content provider only while this is set, and stops
  // between pieces once it is not.
  svr_sock_ = listening_;
  auto local = net::localEndpoint(listening_);
  loopback_ = local.loopback;
  port_ = local.port;
  return port_;
}

bool Listener::stopped() {
  std::lock_guard lock(mu_);
  return stopping_;
}

Status Listener::serve() {
  {
    std::lock_guard lock(mu_);
    if (listening_ == net::kNoSocket) return stopping_ ? Status{} : fail("listener not bound");
  }
  if (!poller_.valid() || !poller_.watch(listening_, &listening_)) return fail("cannot watch connections", ErrorKind::Io);
  readBuffer_.resize(kReadChunk);
  Status st = loop();
  {
    // After a failure too: nothing more goes to the workers, and what they give back is
    // closed.
    std::lock_guard lock(mu_);
    stopping_ = true;
    svr_sock_ = INVALID_SOCKET;
    net::closeSocket(listening_);
    listening_ = net::kNoSocket;
  }
  closeAllHeld();
  workers_.shutdown();
  return st;
}

Status Listener::stop(const Deadline& deadline) {
  std::unique_lock lock(mu_);
  if (!stopping_) {
    stopping_ = true;
    svr_sock_ = INVALID_SOCKET;
    if (listening_ != net::kNoSocket) net::stopListening(listening_);
    poller_.wake();
  }
  auto done = [&] { return inFlight_ == 0; };
  if (deadline.bounded()) {
    if (!idleCv_.wait_until(lock, deadline.when(), done)) return std::unexpected(deadline.error());
  } else {
    idleCv_.wait(lock, done);
  }
  return {};
}

// ---- The loop

Status Listener::loop() {
  while (takeReturned()) {
    for (void* tag : poller_.wait(nextTimeout())) {
      if (tag != &listening_) {
        readFrom(static_cast<Connection*>(tag));
      } else if (auto st = acceptWaiting(); !st) {
        return stopped() ? Status{} : st;
      }
    }
    closeExpired();
    if (acceptPaused_ && Clock::now() >= acceptPausedUntil_) {
      acceptPaused_ = false;
      poller_.rearm(listening_, &listening_);
    }
  }
  return {};
}

Status Listener::acceptWaiting() {
  for (int i = 0; i < kAcceptBatch; i++) {
    auto accepted = net::acceptConnection(listening_);
    switch (accepted.status) {
      case net::AcceptStatus::Accepted:
        adopt(accepted.sock);
        break;
      case net::AcceptStatus::NoneWaiting:
        poller_.rearm(listening_, &listening_);
        return {};
      case net::AcceptStatus::OutOfDescriptors:
        acceptPaused_ = true;
        acceptPausedUntil_ = Clock::now() + kAcceptPause;
        return {};
      case net::AcceptStatus::Failed:
        return fail("accept failed", ErrorKind::Io);
    }
  }
  poller_.rearm(listening_, &listening_);
  return {};
}

void Listener::adopt(net::Socket sock) {
  auto owned = std::make_unique<Connection>(sock);
  Connection* c = owned.get();
  hold(std::move(owned));
  setDeadline(c, Clock::now() + timeouts_.read);
  if (!poller_.watch(sock, c)) closeHeld(c);
}

// Adds what has arrived on the connection to its bytes.
net::IoStatus Listener::receiveMore(Connection& c, std::span<char> buffer) {
  auto io = net::receive(c.sock, buffer.data(), buffer.size());
  if (io.status == net::IoStatus::Done) c.in.append(buffer.data(), io.bytes);
  return io.status;
}

void Listener::readFrom(Connection* c) {
  bool begins = c->in.empty();
  switch (receiveMore(*c, readBuffer_)) {
    case net::IoStatus::Done:
      if (begins) setDeadline(c, Clock::now() + timeouts_.read);
      advance(c);
      return;
    case net::IoStatus::WouldBlock:
      poller_.rearm(c->sock, c);
      return;
    default:
      // The peer left (or broke the connection) before its request was whole.
      closeHeld(c);
  }
}

// Hands a whole request to a worker, refuses a malformed one, or waits for more bytes.
void Listener::advance(Connection* c) {
  switch (c->framing.advance(c->in)) {
    case RequestFraming::Verdict::Complete: {
      Owned owned = release(c);
      if (!beginRequest()) {
        net::closeSocket(owned->sock);
        return;
      }
      workers_.run([this, raw = owned.release()] { work(Owned(raw)); });
      return;
    }
    case RequestFraming::Verdict::Refused: {
      // The connection is new or its last answer went out whole: these few bytes fit.
      std::string answer = refusal(c->framing.refusal());
      net::sendSome(c->sock, answer.data(), answer.size());
      closeHeld(c);
      return;
    }
    case RequestFraming::Verdict::NeedMore:
      if (c->framing.awaitsContinue() && !c->continued) {
        c->continued = true;
        net::sendSome(c->sock, kContinue.data(), kContinue.size());
      }
      poller_.rearm(c->sock, c);
      return;
  }
}

void Listener::hold(Owned c) {
  Connection* key = c.get();
  held_.emplace(key, std::move(c));
}

Listener::Owned Listener::release(Connection* c) {
  if (c->deadline) deadlines_.erase({*c->deadline, c});
  c->deadline.reset();
  auto it = held_.find(c);
  Owned owned = std::move(it->second);
  held_.erase(it);
  return owned;
}

void Listener::closeHeld(Connection* c) {
  // Explicitly, since a closed socket stays watched while a child process, between fork
  // and exec, still has it open.
  poller_.forget(c->sock);
  net::closeSocket(release(c)->sock);
}

void Listener::setDeadline(Connection* c, Clock::time_point when) {
  if (c->deadline) deadlines_.erase({*c->deadline, c});
  c->deadline = when;
  deadlines_.emplace(when, c);
}

void Listener::closeExpired() {
  auto now = Clock::now();
  while (!deadlines_.empty() && deadlines_.begin()->first <= now) closeHeld(deadlines_.begin()->second);
}

std::chrono::milliseconds Listener::nextTimeout() const {
  std::optional<Clock::time_point> next;
  if (!deadlines_.empty()) next = deadlines_.begin()->first;
  if (acceptPaused_ && (!next || acceptPausedUntil_ < *next)) next = acceptPausedUntil_;
  if (!next) return std::chrono::milliseconds(-1);
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()));
}

// Takes back the connections the workers are done with; false once stopping.
bool Listener::takeReturned() {
  std::vector<Owned> back;
  bool stopping;
  {
    std::lock_guard lock(mu_);
    back.swap(returned_);
    stopping = stopping_;
  }
  for (auto& owned : back) {
    Connection* c = owned.get();
    hold(std::move(owned));
    // Bytes of the next request may have come with the last one.
    setDeadline(c, Clock::now() + (c->in.empty() ? timeouts_.idle : timeouts_.read));
    if (!stopping) advance(c);
  }
  return !stopping;
}

void Listener::closeAllHeld() {
  takeReturned();
  for (auto& [c, owned] : held_) net::closeSocket(owned->sock);
  held_.clear();
  deadlines_.clear();
}

// ---- The workers

bool Listener::beginRequest() {
  std::lock_guard lock(mu_);
  if (stopping_) return false;
  inFlight_++;
  return true;
}

bool Listener::endRequest(bool keepOpen) {
  std::lock_guard lock(mu_);
  if (--inFlight_ == 0) idleCv_.notify_all();
  return keepOpen && !stopping_;
}

void Listener::work(Owned c) {
  while (endRequest(answer(*c))) {
    if (!awaitNext(*c)) {
      giveBack(std::move(c));
      return;
    }
    if (!beginRequest()) break;
  }
  net::closeSocket(c->sock);
}

// Waits a moment for the connection's next request, which a busy client sends at once;
// true when it is whole. Anything else (a pause, a partial or malformed request, the
// peer's end) is for the loop.
bool Listener::awaitNext(Connection& c) {
  auto verdict = c.framing.advance(c.in);
  if (verdict != RequestFraming::Verdict::NeedMore) return verdict == RequestFraming::Verdict::Complete;
  if (lingering_.fetch_add(1) >= kMaxLingering) {
    lingering_--;
    return false;
  }
  char buffer[16 << 10];
  auto until = Clock::now() + kLinger;
  while (verdict == RequestFraming::Verdict::NeedMore && net::waitReadable(c.sock, until) &&
         receiveMore(c, buffer) == net::IoStatus::Done)
    verdict = c.framing.advance(c.in);
  lingering_--;
  return verdict == RequestFraming::Verdict::Complete;
}

// Answers the request at the front of the connection's bytes; true when the connection
// may carry another.
bool Listener::answer(Connection& c) {
  if (!c.peer) {
    c.peer = net::peerEndpoint(c.sock);
    c.local = net::localEndpoint(c.sock);
  }
  size_t length = c.framing.length();
  AnswerStream strm(c.sock, std::string_view(c.in).substr(0, length), timeouts_.write, *c.peer, *c.local);
  dispatched = false;
  streamed = false;
  bool closed = false;
  bool last = c.served + 1 >= kMaxRequestsPerConnection;
  bool ok = process_request(strm, last, closed, [](httplib::Request& req) {
    // Answers are sent whole: no ranges and no compression.
    req.ranges.clear();
    req.headers.erase("Accept-Encoding");
    // The loop has told the client to go on, and framed the body: a request without
    // Content-Length or chunked encoding has none.
    req.headers.erase("Expect");
    if (!req.has_header("Content-Length") && req.get_header_value("Transfer-Encoding").empty())
      req.set_header("Content-Length", "0");
  });
  ok = strm.flush() && ok;
  // A large answer (a long metric series) leaves megabytes of freed heap behind in this
  // thread's arena; give them back so that memory stays flat under load.
  if (strm.written() >= kTrimAfterBytes) net::releaseFreedMemory();
  c.in.erase(0, length);
  c.framing = {};
  c.continued = false;
  c.served++;
  return ok && !closed && dispatched && !last;
}

void Listener::giveBack(Owned c) {
  // An idle connection keeps no buffer.
  if (c->in.empty()) c->in.shrink_to_fit();
  {
    std::lock_guard lock(mu_);
    if (!stopping_) {
      bool wake = returned_.empty();
      returned_.push_back(std::move(c));
      if (wake) poller_.wake();
      return;
    }
  }
  net::closeSocket(c->sock);
}

}  // namespace ovk::server
