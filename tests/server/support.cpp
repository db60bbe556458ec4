/*
 * Implements the fixtures and the byte-level HTTP client that the server tests share. Client calls
 * build on one another: request formats the bytes, rawExchange sends them over a new connection,
 * readResponse collects the reply and parseResponse splits it. The server fixtures each run a
 * thread that their destructor stops and joins. FakeCloud's handlers run on httplib's threads, so
 * its routes, recorded requests and hold counters are shared under one mutex.
 */
#include "support.h"

#include <sqlite3.h>

#include <charconv>
#include <fstream>
#include <stdexcept>

#include "support/system.h"

namespace ovk::server::testing {

LogDir::LogDir() : root_(ovk::testing::makeTempDir("ovk-server-test-")) {}

// Owner rights are added back to the root first, because a test may have taken them away and the
// folder could then not be emptied. The error_code overloads keep a failure from throwing out of a
// destructor.
LogDir::~LogDir() {
  std::error_code ec;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

void LogDir::writeFile(const fs::path& rel, const std::string& content) {
  // rel has to be relative: joining an absolute path would replace root_ and write outside the
  // temporary folder.
  fs::path p = root_ / rel;
  fs::create_directories(p.parent_path());
  // Binary mode keeps line endings as given, and trunc makes a second write replace the file.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

fs::path LogDir::addRun(const std::string& project, const std::string& id, const std::string& metaJson,
                        const std::string& folder) {
  // id serves only as the default folder name. It is not put into metaJson, so the two can differ
  // on purpose.
  fs::path dir = fs::path(project) / (folder.empty() ? id : folder);
  writeFile(dir / "meta.json", metaJson);
  return root_ / dir;
}

fs::path LogDir::addSimpleRun(const std::string& project, const std::string& id, const std::string& name,
                              const std::string& startedAt, const std::string& status) {
  // The values are pasted in without JSON escaping, so they must not contain quotes or
  // backslashes.
  return addRun(project, id,
                R"({"id":")" + id + R"(","name":")" + name + R"(","project":")" + project + R"(","status":")" + status +
                    R"(","started_at":")" + startedAt + R"("})");
}

void LogDir::addMetrics(const fs::path& runDir, const std::vector<Sample>& samples) {
  sqlite3* db = nullptr;
  if (sqlite3_open((runDir / "run.db").string().c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite open");
  // BEGIN leaves a transaction open that the COMMIT below closes, so the samples are written in
  // one go. IF NOT EXISTS lets a second call add samples to the same database.
  sqlite3_exec(db,
               "CREATE TABLE IF NOT EXISTS metrics (id INTEGER PRIMARY KEY, name TEXT NOT NULL, step INTEGER NOT "
               "NULL, value REAL NOT NULL, time REAL NOT NULL); CREATE INDEX IF NOT EXISTS idx_metrics_name_step ON "
               "metrics(name, step); BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO metrics (name, step, value, time) VALUES (?, ?, ?, ?)", -1, &st, nullptr);
  for (const auto& s : samples) {
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    sqlite3_bind_text(st, 1, s.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, s.step);
    sqlite3_bind_double(st, 3, s.value);
    sqlite3_bind_double(st, 4, s.time);
    sqlite3_step(st);
    // A stepped statement must be reset before it can be bound and run again for the next sample.
    sqlite3_reset(st);
  }
  // Has to come before the close, since sqlite3_close refuses a connection that still has open
  // statements.
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

std::string HttpResponse::header(const std::string& name) const {
  // Looks up the exact key, so name must be lower case as parseResponse stores it. An absent
  // header and an empty one both give an empty string.
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

std::vector<std::string> HttpResponse::headerValues(const std::string& name) const {
  std::vector<std::string> out;
  auto [a, b] = headers.equal_range(name);
  for (; a != b; ++a) out.push_back(a->second);
  return out;
}

int openConnection(int port) { return ovk::testing::connectLoopback(port); }

bool sendAll(int fd, const std::string& bytes) { return ovk::testing::sendAll(fd, bytes); }

void closeConnection(int fd) { ovk::testing::closeSocket(fd); }

// The payload of a chunked body (extensions and trailers ignored); what follows a malformed
// or missing size line is left out.
static std::string unchunk(std::string_view body) {
  std::string out;
  // For 5 CRLF hello CRLF 0 CRLF CRLF, eol is 1 and size 5, so five bytes are taken from offset 3
  // and pos moves to 10, where the zero size ends the loop.
  for (size_t pos = 0;;) {
    size_t eol = body.find("\r\n", pos);
    if (eol == std::string_view::npos) return out;
    size_t size = 0;
    // Parsing stops at the first character that is not a hex digit, which is how an extension
    // after the size is skipped.
    auto [ptr, ec] = std::from_chars(body.data() + pos, body.data() + eol, size, 16);
    // A chunk that is not completely there is left out as a whole, not copied in part.
    if (ec != std::errc() || size == 0 || eol + 2 + size > body.size()) return out;
    out.append(body.substr(eol + 2, size));
    // Skips the CRLF after the data. If the body stops before it, pos lies past the end and the
    // next find reports npos.
    pos = eol + 2 + size + 2;
  }
}

static HttpResponse parseResponse(std::string data) {
  HttpResponse r;
  r.raw = data;
  size_t e = data.find("\r\n\r\n");
  // Without a complete header block, status stays 0 and only raw is filled.
  if (e == std::string::npos) return r;
  std::string head = data.substr(0, e);
  r.body = data.substr(e + 4);
  size_t lineEnd = head.find("\r\n");
  std::string statusLine = head.substr(0, lineEnd);
  // In HTTP/1.1 200 OK the code is the three characters from offset 9, so the line needs at least
  // 12.
  if (statusLine.size() >= 12) r.status = std::stoi(statusLine.substr(9, 3));
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    std::string line = head.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      // The cast matters because tolower is undefined for negative char values.
      for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      r.headers.emplace(name, value);
    }
    if (next == std::string::npos) break;
    pos = next + 2;
  }
  // Only body is unwrapped; raw keeps the chunk framing for tests that look at it.
  if (r.header("transfer-encoding") == "chunked") r.body = unchunk(r.body);
  return r;
}

HttpResponse readResponse(int fd, std::chrono::milliseconds limit) {
  // Read until the headers are complete and Content-Length bytes followed, or EOF.
  auto end = std::chrono::steady_clock::now() + limit;
  std::string data;
  char buf[65536];
  // npos stands for not known yet. want stays npos when there is no Content-Length, and reading
  // then ends at a final chunk, the peer's close or the time limit.
  size_t headerEnd = std::string::npos, want = std::string::npos;
  while (true) {
    if (headerEnd != std::string::npos && want != std::string::npos && data.size() >= headerEnd + want) break;
    if (headerEnd != std::string::npos && data.ends_with("\r\n0\r\n\r\n")) break;  // a chunked body's end
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    long n = ovk::testing::receiveSome(fd, buf, sizeof buf, left);
    // Whatever arrived before a close, an error or a timeout is still parsed below.
    if (n <= 0) break;
    data.append(buf, size_t(n));
    if (headerEnd == std::string::npos) {
      size_t e = data.find("\r\n\r\n");
      if (e != std::string::npos) {
        headerEnd = e + 4;
        std::string head = data.substr(0, e);
        for (auto& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
        // The leading CRLF ties the match to the start of a line, so X-Content-Length is not taken
        // for it. The pattern is 17 characters long, hence the offset, and stoul skips the space
        // before the number.
        size_t cl = head.find("\r\ncontent-length:");
        if (cl != std::string::npos) want = std::stoul(head.substr(cl + 17));
      }
    }
  }
  return parseResponse(std::move(data));
}

bool closedByPeer(int fd, std::chrono::milliseconds limit) {
  char buf[4096];
  auto end = std::chrono::steady_clock::now() + limit;
  // Waits in slices of 100 ms and throws received bytes away. Only 0 and -1 count as closed; other
  // results keep the loop going until limit.
  while (std::chrono::steady_clock::now() < end) {
    long n = ovk::testing::receiveSome(fd, buf, sizeof buf, std::chrono::milliseconds(100));
    if (n == 0 || n == -1) return true;
  }
  return false;
}

HttpResponse rawExchange(int port, const std::string& req) {
  int fd = openConnection(port);
  if (fd < 0) return {};
  // The result is not checked, so a reply from a server that stopped reading early is still
  // collected.
  sendAll(fd, req);
  auto r = readResponse(fd, std::chrono::seconds(60));
  closeConnection(fd);
  return r;
}

std::string rawConversation(int port, const std::string& bytes) {
  int fd = openConnection(port);
  if (fd < 0) return {};
  sendAll(fd, bytes);
  std::string data;
  char buf[65536];
  // The 60 seconds apply to each receive and not to the whole conversation. The request has to
  // make the server close the connection, or the last receive waits its time out.
  for (long n; (n = ovk::testing::receiveSome(fd, buf, sizeof buf, std::chrono::seconds(60))) > 0;) data.append(buf, size_t(n));
  closeConnection(fd);
  return data;
}

HttpResponse request(int port, const std::string& method, const std::string& target,
                     const std::vector<std::string>& extra, const std::string& body) {
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\n";
  for (const auto& h : extra) req += h + "\r\n";
  // POST and PUT state a length of 0 for an empty body too. The extra lines above are passed
  // without CRLF, which is added there.
  if (!body.empty() || method == "POST" || method == "PUT") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n" + body;
  return rawExchange(port, req);
}

RunningServer::RunningServer(const std::string& logdir, const AssetTree* web, const std::string& remoteURL,
                             const std::string& apiKey, ServerOptions options) {
  auto s = Server::New(logdir, web, remoteURL, apiKey, options);
  if (!s) throw std::runtime_error("Server::New: " + s.error().message());
  server_ = std::move(*s);
  auto port = server_->Listen("127.0.0.1:0");
  if (!port) throw std::runtime_error("Listen: " + port.error().message());
  port_ = *port;
  // Started last: if a step above throws, no joinable thread is left behind, and port_ is already
  // set. served_ is written on this thread, so it may be read only after a join.
  thread_ = std::thread([this] { served_ = server_->Serve(); });
}

RunningServer::~RunningServer() {
  // Shutdown makes Serve return so that the join can finish. Destroying a joinable std::thread
  // would terminate the process.
  shutdown();
  if (thread_.joinable()) thread_.join();
}

Status RunningServer::shutdown(std::chrono::milliseconds limit) {
  // A later call returns a default Status and not the first call's result.
  if (shut_) return {};
  shut_ = true;
  return server_->Shutdown(Deadline::after(limit));
}

Status RunningServer::joinServe() {
  // Blocks until Serve returns, so shutdown has to be called first.
  if (thread_.joinable()) thread_.join();
  return served_;
}

FakeCloud::FakeCloud() {
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
    // The script is copied under the lock but runs after it is released. hold() locks mu_ itself
    // and would deadlock otherwise.
    Script script;
    {
      std::lock_guard lock(mu_);
      seen_.push_back({req.method, req.target, req.get_header_value("Authorization"),
                       req.get_header_value("Content-Type"), req.body});
      // For /a?x=1 this gives /a. Without a question mark find returns npos and the whole target
      // is kept.
      std::string path = req.target.substr(0, req.target.find('?'));
      auto it = routes_.find(req.method + " " + path);
      if (it != routes_.end()) script = it->second;
    }
    if (script) {
      script(req, res);
    } else {
      res.status = 404;
      res.set_content(R"({"detail":"not found"})", "application/json");
    }
  };
  srv_.set_keep_alive_timeout(1);  // how long stop() waits for an idle kept-alive connection
  // The class matches line breaks as well, which a plain dot would not.
  srv_.Get("[\\s\\S]*", dispatch);
  srv_.Post("[\\s\\S]*", dispatch);
  // Binding happens before the thread starts, so port_ is final when the constructor returns.
  port_ = srv_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { srv_.listen_after_bind(); });
  eventually([this] { return srv_.is_running(); });
}

FakeCloud::~FakeCloud() {
  // Frees requests still blocked in hold(), which could otherwise delay the join by up to 30
  // seconds.
  release();
  srv_.stop();
  if (thread_.joinable()) thread_.join();
}

void FakeCloud::on(const std::string& key, int status, const std::string& body) {
  on(key, [status, body](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, "application/json");
  });
}

void FakeCloud::on(const std::string& key, Script script) {
  std::lock_guard lock(mu_);
  routes_[key] = std::move(script);
}

std::vector<FakeCloud::Seen> FakeCloud::seen() {
  std::lock_guard lock(mu_);
  return seen_;
}

void FakeCloud::clearSeen() {
  std::lock_guard lock(mu_);
  seen_.clear();
}

void FakeCloud::release() {
  std::lock_guard lock(mu_);
  // Nothing sets this back, so a hold() script that runs after release() answers at once.
  released_ = true;
  cv_.notify_all();
}

FakeCloud::Script FakeCloud::hold(const std::string& body) {
  return [this, body](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mu_);
    holding_++;
    // Waiting gives up mu_, so other requests, holding() and release() can go on meanwhile.
    cv_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
    holding_--;
    res.status = 200;
    res.set_content(body, "application/json");
  };
}

int FakeCloud::holding() {
  std::lock_guard lock(mu_);
  return holding_;
}

GarbageServer::GarbageServer(std::string reply)
    : fd_(ovk::testing::bindLoopback(16)), port_(ovk::testing::localPort(fd_)), reply_(std::move(reply)) {
  thread_ = std::thread([this] {
    while (!stop_) {
      // The short accept timeout lets the loop notice stop_ about every 50 ms.
      int c = ovk::testing::acceptConnection(fd_, std::chrono::milliseconds(50));
      if (c < 0) continue;
      char buf[4096];
      // Takes in one piece of the request before replying, since closing a socket with unread
      // input can reset the connection and lose the reply.
      ovk::testing::receiveSome(c, buf, sizeof buf, std::chrono::seconds(2));
      ovk::testing::sendAll(c, reply_);
      closeConnection(c);
    }
  });
}

GarbageServer::~GarbageServer() {
  stop_ = true;
  // The thread still uses fd_, so it is joined before the socket is closed.
  if (thread_.joinable()) thread_.join();
  closeConnection(fd_);
}

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last check after the deadline, so a condition that came true during the final sleep counts
  // and a limit of zero still tests once.
  return cond();
}

}  // namespace ovk::server::testing
