#pragma once
// A scriptable HTTP server on 127.0.0.1 standing in for the cloud API in tests. It records
// every request as received (raw target, headers, body) and answers from a handler.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace ovk::testing {

struct SeenRequest {
  std::string method;
  std::string target;  // path and query exactly as sent, escapes kept
  std::string path;    // target without the query
  std::string query;   // text after "?", "" when none
  bool hasQuery = false;
  std::string authorization;  // "" when the header is absent
  bool hasAuthorization = false;
  std::string contentType;
  std::string body;
  int remotePort = 0;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::string location;  // sets the Location header when not empty
  bool hang = false;     // block until the fake is released or destroyed, then answer
};

class FakeCloud {
 public:
  using Handler = std::function<Reply(const SeenRequest&)>;

  // Starts listening on a free loopback port; every request gets 404 until a handler is set.
  FakeCloud();
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:<port>"

  void setHandler(Handler h);
  // Convenience: one fixed answer for every request.
  void answer(int status, std::string body);
  std::vector<SeenRequest> requests() const;
  SeenRequest last() const;
  void clear();
  // Lets hanging handlers finish.
  void release();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  Handler handler_;
  std::vector<SeenRequest> seen_;
};

}  // namespace ovk::testing
