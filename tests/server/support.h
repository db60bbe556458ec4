#pragma once
// Test helpers: a temporary log directory with runs, metrics and sweeps written the way
// the SDK writes them; a real server on 127.0.0.1 with a free port; a raw HTTP/1.1 client
// that sends exactly the bytes it is given; and a fake cloud that records requests and
// answers from a script.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "server/server.h"

namespace ovk::server::testing {

namespace fs = std::filesystem;

// A log directory in a fresh temporary folder, removed on destruction.
class LogDir {
 public:
  LogDir();
  ~LogDir();
  const fs::path& path() const { return root_; }
  std::string str() const { return root_.string(); }

  // Writes <project>/<folder>/meta.json (folder defaults to the id).
  fs::path addRun(const std::string& project, const std::string& id, const std::string& metaJson,
                  const std::string& folder = "");
  // A minimal completed run named `name`, started at `startedAt` (RFC 3339).
  fs::path addSimpleRun(const std::string& project, const std::string& id, const std::string& name,
                        const std::string& startedAt, const std::string& status = "completed");
  struct Sample {
    std::string name;
    int64_t step;
    double value;
    double time;
  };
  // Creates run.db with the SDK's metrics table and the samples.
  void addMetrics(const fs::path& runDir, const std::vector<Sample>& samples);
  void writeFile(const fs::path& rel, const std::string& content);

 private:
  fs::path root_;
};

struct HttpResponse {
  int status = 0;
  std::string raw;  // the whole response as received
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string header(const std::string& lowerName) const;
  std::vector<std::string> headerValues(const std::string& lowerName) const;
};

// Opens a TCP connection to 127.0.0.1:port; -1 when it cannot.
int openConnection(int port);
// Sends all of `bytes`; false when the connection failed first.
bool sendAll(int fd, const std::string& bytes);
void closeConnection(int fd);
// Reads one response from an open connection (until its Content-Length body is in, or the
// peer closes), waiting at most `limit`; status 0 when none came.
HttpResponse readResponse(int fd, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Reads until the peer closes; true when it did within `limit`.
bool closedByPeer(int fd, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Sends `request` verbatim to 127.0.0.1:port and reads one response (Connection: close is
// expected in the request, or the response carries Content-Length).
HttpResponse rawExchange(int port, const std::string& request);
// Sends `bytes` and returns everything received until the server closes the connection.
std::string rawConversation(int port, const std::string& bytes);
// A GET/POST/... with Host 127.0.0.1:port, Connection: close and the extra header lines.
HttpResponse request(int port, const std::string& method, const std::string& target,
                     const std::vector<std::string>& extraHeaders = {}, const std::string& body = "");
inline HttpResponse get(int port, const std::string& target, const std::vector<std::string>& extra = {}) {
  return request(port, "GET", target, extra);
}

// A real Server on 127.0.0.1 with a free port, serving on its own thread.
class RunningServer {
 public:
  RunningServer(const std::string& logdir, const AssetTree* web = nullptr, const std::string& remoteURL = "",
                const std::string& apiKey = "", ServerOptions options = {});
  ~RunningServer();
  Server& server() { return *server_; }
  int port() const { return port_; }
  // Shuts down (idempotent); returns what Shutdown returned.
  Status shutdown(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // What Serve returned, once it has returned.
  Status joinServe();

 private:
  std::unique_ptr<Server> server_;
  int port_ = 0;
  std::thread thread_;
  Status served_;
  bool shut_ = false;
};

// A fake cloud on 127.0.0.1: records every request and answers from routes keyed by
// "METHOD path" (the raw target without query); unknown routes answer 404.
class FakeCloud {
 public:
  struct Seen {
    std::string method;
    std::string target;  // raw, as sent
    std::string authorization;
    std::string contentType;
    std::string body;
  };
  using Script = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeCloud();
  ~FakeCloud();
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  void on(const std::string& methodAndPath, int status, const std::string& body);
  void on(const std::string& methodAndPath, Script script);
  std::vector<Seen> seen();
  void clearSeen();
  // Lets every request blocked in hold() go on.
  void release();
  // A script that blocks until release() (or 30 s), then answers 200 `body`.
  Script hold(const std::string& body);
  // Counts requests currently inside hold().
  int holding();

 private:
  httplib::Server srv_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  int holding_ = 0;
  std::map<std::string, Script> routes_;
  std::vector<Seen> seen_;
};

// A TCP peer that answers every connection with `reply` bytes and closes it.
class GarbageServer {
 public:
  explicit GarbageServer(std::string reply);
  ~GarbageServer();
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string reply_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Polls `cond` every 10 ms for up to `limit`; true when it became true.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(20));

// The test dashboard tree compiled from tests/server/webtree, and one without index.html.
const AssetTree* testWebAssets();

}  // namespace ovk::server::testing
