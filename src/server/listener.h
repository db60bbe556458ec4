#pragma once
// The HTTP listener: httplib parses requests and writes responses, while this class owns
// the connections. It gives each connection a read time-out per request, a write time-out
// per response and an idle time-out between requests, runs connections on a thread pool
// that grows on demand, and stops gracefully: no new connections, idle ones closed at
// once, requests in flight allowed to finish within the caller's deadline.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <httplib.h>

#include "common/deadline.h"
#include "common/error.h"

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
  // Serves until stop(); succeeds when stopped that way.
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
  bool process_and_close_socket(socket_t sock) override;
  bool waitForRequest(int sock, std::chrono::milliseconds timeout, bool buffered);

  Dispatch dispatch_;
  ListenerTimeouts timeouts_;
  int wakeFd_ = -1;  // readable once stopping: wakes idle connections
  std::mutex mu_;
  std::condition_variable idleCv_;
  bool stopping_ = false;
  int inFlight_ = 0;
  bool loopback_ = false;
  int port_ = 0;
};

}  // namespace ovk::server
