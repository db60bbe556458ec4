#pragma once
// The HTTP listener. One thread, the loop, owns every connection while it waits for a
// request: it accepts, reads whatever has arrived without blocking, closes connections
// whose time-out passed and applies the framing rules of framing.h. Only once a request's
// head and body are all in does the connection go to a worker thread, where httplib
// parses those bytes, the dispatcher answers and the answer is written. The worker then
// waits a moment (a few milliseconds) for the connection's next request, which a busy
// client sends at once, and otherwise gives the connection back to the loop. Idle, silent
// and slow clients so hold no worker.
//
// Time-outs: a new connection has `read` to begin its first request; a request has `read`
// from its first byte to its last; an answer has `write` from its first byte; between
// requests a connection may stay idle for `idle`. A body streamed from a content provider
// (httplib's set_chunked_content_provider) has `write` for each piece, and stops between
// pieces when the client has gone or the listener stops. Stopping is graceful: no new
// connections, waiting ones closed at once, requests in flight allowed to finish within
// the caller's deadline. When the process runs out of descriptors, accepting pauses
// briefly and everything else goes on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <httplib.h>

#include "common/deadline.h"
#include "common/error.h"
#include "server/net.h"
#include "server/worker_pool.h"

namespace ovk::server {

struct ListenerTimeouts {
  std::chrono::milliseconds read{std::chrono::seconds(15)};
  std::chrono::milliseconds write{std::chrono::seconds(15)};
  std::chrono::milliseconds idle{std::chrono::seconds(60)};
};

class Listener : private httplib::Server {
 public:
  // `dispatch` answers every request (any method, any path).
  using Dispatch = std::function<void(const httplib::Request&, httplib::Response&)>;
  Listener(Dispatch dispatch, ListenerTimeouts timeouts);
  ~Listener() override;

  // Binds "host:port" (port 0 picks a free one). Returns the bound port.
  Result<int> bind(const std::string& addr);
  // Serves until stop(); succeeds when stopped that way. Returns once the requests in
  // flight have finished.
  Status serve();
  // Stops accepting, closes idle connections and lets requests in flight finish; waits for
  // them until `deadline`, then fails with the deadline's error.
  Status stop(const Deadline& deadline);

  // True when bound to a loopback address (127.0.0.0/8, ::1).
  bool loopback() const { return loopback_; }
  // True once stop() was called.
  bool stopped();
  int port() const { return port_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection;
  using Owned = std::unique_ptr<Connection>;

  // The loop's side, on the thread that called serve().
  Status loop();
  Status acceptWaiting();
  void adopt(net::Socket sock);
  static net::IoStatus receiveMore(Connection& c, std::span<char> buffer);
  void readFrom(Connection* c);
  void advance(Connection* c);
  void hold(Owned c);
  Owned release(Connection* c);
  void closeHeld(Connection* c);
  void setDeadline(Connection* c, Clock::time_point when);
  void closeExpired();
  std::chrono::milliseconds nextTimeout() const;
  bool takeReturned();
  void closeAllHeld();

  // The workers' side.
  void handle(const httplib::Request& req, httplib::Response& res);
  bool beginRequest();
  bool endRequest(bool keepOpen);
  void work(Owned c);
  bool answer(Connection& c);
  bool awaitNext(Connection& c);
  void giveBack(Owned c);

  Dispatch dispatch_;
  ListenerTimeouts timeouts_;
  net::Socket listening_ = net::kNoSocket;
  net::Poller poller_;
  WorkerPool workers_;
  bool loopback_ = false;
  int port_ = 0;

  // Loop state.
  std::unordered_map<Connection*, Owned> held_;
  std::set<std::pair<Clock::time_point, Connection*>> deadlines_;
  std::vector<char> readBuffer_;
  Clock::time_point acceptPausedUntil_{};
  bool acceptPaused_ = false;

  // Shared state.
  std::atomic<int> lingering_{0};  // workers waiting for a connection's next request
  std::mutex mu_;
  std::condition_variable idleCv_;
  bool stopping_ = false;
  int inFlight_ = 0;
  std::vector<Owned> returned_;  // connections the workers gave back
};

}  // namespace ovk::server
