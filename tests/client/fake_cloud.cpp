#include "fake_cloud.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "support/system.h"

namespace ovk::testing {

FakeCloud::FakeCloud() : server_(std::make_unique<httplib::Server>()) {
  server_->set_keep_alive_max_count(1000);
  server_->set_tcp_nodelay(true);
  // Each keep-alive connection holds a worker; leave room for many concurrent clients.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  // Catch-all routes (not the pre-routing hook, which runs before the body is read).
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    SeenRequest s;
    s.method = req.method;
    s.target = req.target;
    auto q = s.target.find('?');
    s.path = s.target.substr(0, q);
    if (q != std::string::npos) {
      s.hasQuery = true;
      s.query = s.target.substr(q + 1);
    }
    s.hasAuthorization = req.has_header("Authorization");
    s.authorization = req.get_header_value("Authorization");
    s.contentType = req.get_header_value("Content-Type");
    s.body = req.body;
    s.remotePort = req.remote_port;
    Handler h;
    {
      std::lock_guard lock(mu_);
      seen_.push_back(s);
      h = handler_;
    }
    Reply r = h ? h(s) : Reply{404, "404 page not found\n", "text/plain"};
    if (r.hang) {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return released_; });
    }
    res.status = r.status;
    if (!r.location.empty()) res.set_header("Location", r.location);
    res.set_content(r.body, r.contentType.c_str());
  };
  // stop() waits for kept-alive connections to go idle this long, and Wine's WinHTTP keeps
  // its connections open after their handles are closed.
  server_->set_keep_alive_timeout(1);
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Delete(".*", handle);
  server_->Patch(".*", handle);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake cloud: cannot bind a loopback port");
  widenListenBacklog(port_);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs; wait for it so destruction cannot hang.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeCloud::~FakeCloud() {
  release();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeCloud::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeCloud::setHandler(Handler h) {
  std::lock_guard lock(mu_);
  handler_ = std::move(h);
}

void FakeCloud::answer(int status, std::string body) {
  setHandler([status, body](const SeenRequest&) { return Reply{status, body}; });
}

std::vector<SeenRequest> FakeCloud::requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

SeenRequest FakeCloud::last() const {
  std::lock_guard lock(mu_);
  return seen_.empty() ? SeenRequest{} : seen_.back();
}

void FakeCloud::clear() {
  std::lock_guard lock(mu_);
  seen_.clear();
}

void FakeCloud::release() {
  {
    std::lock_guard lock(mu_);
    released_ = true;
  }
  cv_.notify_all();
}

}  // namespace ovk::testing
