// Starting, stopping with requests in flight, idle connections, bind failures, and the
// crash guard and request deadline layers.

#include <algorithm>
#include <future>

#include <gtest/gtest.h>

#include "common/log.h"
#include "server/middleware.h"
#include "server/response.h"
#include "support.h"
#include "support/system.h"

namespace ovk::server::testing {
namespace {

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.addSimpleRun("alpha", "11111111-1111-1111-1111-111111111111", "r", "2024-01-02T03:04:05Z");
    // The answer is held back until release(), which lets a test keep a proxied request in flight
    // for as long as it needs.
    cloud.on("GET /api/v1/teams/t/apps/alpha/runs", cloud.hold("[\"late\"]"));
  }
  LogDir dir;
  FakeCloud cloud;
};

TEST_F(Lifecycle, ShutdownLetsRequestsInFlightFinish) {
  RunningServer srv(dir.str(), nullptr, cloud.url(), "");
  auto inFlight = std::async(std::launch::async, [&] { return get(srv.port(), "/api/v1/projects/alpha/runs?source=remote&team=t"); });
  // Waits until the request has reached the cloud. Stopping earlier could turn the connection away
  // before there is anything in flight.
  ASSERT_TRUE(eventually([&] { return cloud.holding() == 1; }));
  // Runs on its own thread because shutdown waits for the held request, which only the release()
  // further down lets finish.
  auto stopped = std::async(std::launch::async, [&] { return srv.shutdown(std::chrono::seconds(20)); });
  // No new connections once stopping.
  EXPECT_TRUE(eventually([&] {
    int fd = openConnection(srv.port());
    if (fd >= 0) closeConnection(fd);
    return fd < 0;
  }));
  // Released only after new connections have failed, which proves that the listener closed while
  // the old request was still running.
  cloud.release();
  auto r = inFlight.get();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "[\"late\"]");
  EXPECT_TRUE(stopped.get());
  EXPECT_TRUE(srv.joinServe());
}

TEST_F(Lifecycle, ShutdownGivesUpAtItsDeadline) {
  RunningServer srv(dir.str(), nullptr, cloud.url(), "");
  auto inFlight = std::async(std::launch::async, [&] { return get(srv.port(), "/api/v1/projects/alpha/runs?source=remote&team=t"); });
  ASSERT_TRUE(eventually([&] { return cloud.holding() == 1; }));
  // The cloud still holds its answer, so the 100 ms must run out.
  auto st = srv.shutdown(std::chrono::milliseconds(100));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "context deadline exceeded");
  cloud.release();
  // Giving up ends only the wait: the request is not cut off and still gets its full answer, after
  // which Serve returns normally.
  EXPECT_EQ(inFlight.get().status, 200);
  EXPECT_TRUE(srv.joinServe());
}

TEST_F(Lifecycle, IdleConnectionsNeitherBlockNewOnesNorShutdown) {
  RunningServer srv(dir.str());
  std::vector<int> idle;
  for (int i = 0; i < 40; i++) {
    int fd = openConnection(srv.port());
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // One finished keep-alive exchange on the first, then silence.
  ASSERT_TRUE(sendAll(idle[0], "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  ASSERT_EQ(readResponse(idle[0]).body, "ok");

  EXPECT_EQ(get(srv.port(), "/health").body, "ok");
  EXPECT_TRUE(srv.shutdown());
  EXPECT_TRUE(srv.joinServe());
  for (int fd : idle) {
    EXPECT_TRUE(closedByPeer(fd));
    closeConnection(fd);
  }
}

TEST_F(Lifecycle, IdleAndSilentConnectionsAreClosedAtTheirTimeouts) {
  ServerOptions opts;
  // Both limits are shortened because one socket below falls silent after an answer and the other
  // before its first request.
  opts.listener.read = std::chrono::milliseconds(300);
  opts.listener.idle = std::chrono::milliseconds(300);
  RunningServer srv(dir.str(), nullptr, "", "", opts);
  int idle = openConnection(srv.port());
  ASSERT_TRUE(sendAll(idle, "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  ASSERT_EQ(readResponse(idle).body, "ok");
  int silent = openConnection(srv.port());
  EXPECT_TRUE(closedByPeer(idle));
  EXPECT_TRUE(closedByPeer(silent));
  closeConnection(idle);
  closeConnection(silent);
}

TEST_F(Lifecycle, SlowClientIsCutOffByTheReadTimeout) {
  ServerOptions opts;
  opts.listener.read = std::chrono::milliseconds(300);
  RunningServer srv(dir.str(), nullptr, "", "", opts);
  int fd = openConnection(srv.port());
  // The head breaks off inside the Host line, so the request never becomes complete and only the
  // time limit can end it.
  ASSERT_TRUE(sendAll(fd, "GET /health HTTP/1.1\r\nHost: local"));
  EXPECT_TRUE(closedByPeer(fd));
  closeConnection(fd);
  EXPECT_EQ(get(srv.port(), "/health").body, "ok");
}

// A run whose export (about 14 MB of CSV) is far more than the socket buffers hold.
const std::string kBig = "22222222-2222-2222-2222-222222222222";
// Writes 200000 samples one second apart. The export test counts its lines against this number, so
// change both together.
void addBigRun(LogDir& dir) {
  auto run = dir.addSimpleRun("big", kBig, "big", "2024-01-02T03:04:05Z");
  std::vector<LogDir::Sample> samples;
  for (int i = 0; i < 200000; i++) samples.push_back({"m", i, i * 0.5, 1704164645.0 + i});
  dir.addMetrics(run, samples);
}

// Sends an export request on a connection that reads nothing after the head.
int stalledExport(int port) {
  int fd = openConnection(port);
  // A small receive buffer, set before the request goes out, soon makes the server's writes block.
  // The caller owns the returned descriptor and has to close it.
  ovk::testing::setReceiveBuffer(fd, 4096);
  sendAll(fd, "GET /api/v1/runs/" + kBig + "/export HTTP/1.1\r\nHost: localhost\r\n\r\n");
  return fd;
}

// Reads no further than the head of an answer (and what came in the same piece).
std::string readHead(int fd) {
  // A piece may run past the blank line into the body; that part is cut off at the end. If the
  // connection ends or times out first, whatever came is returned, so a failed check can print it.
  std::string data;
  char buf[1024];
  while (data.find("\r\n\r\n") == std::string::npos) {
    long n = ovk::testing::receiveSome(fd, buf, sizeof buf, std::chrono::seconds(20));
    if (n <= 0) break;
    data.append(buf, size_t(n));
  }
  return data.substr(0, data.find("\r\n\r\n"));
}

TEST_F(Lifecycle, ReaderThatStallsIsCutOffByTheWriteTimeout) {
  addBigRun(dir);
  ServerOptions opts;
  opts.listener.write = std::chrono::milliseconds(300);
  RunningServer srv(dir.str(), nullptr, "", "", opts);
  // The client never reads, so shutdown can succeed within its 20 seconds only if the 300 ms write
  // limit has ended the export.
  int fd = stalledExport(srv.port());
  // Never read: the server gives up on the answer, and nothing is left in flight.
  EXPECT_TRUE(srv.shutdown(std::chrono::seconds(20)));
  EXPECT_TRUE(srv.joinServe());
  closeConnection(fd);
}

TEST_F(Lifecycle, ExportsStreamTwoAtOnceAndEndWhenTheClientLeaves) {
  addBigRun(dir);
  RunningServer srv(dir.str());
  int first = stalledExport(srv.port());
  int second = stalledExport(srv.port());
  // Each answer has begun (its head is out) and waits for its reader, holding its slot.
  for (int fd : {first, second}) {
    std::string head = readHead(fd);
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_NE(head.find("\r\nTransfer-Encoding: chunked"), std::string::npos) << head;
  }
  auto third = get(srv.port(), "/api/v1/runs/" + kBig + "/export");
  EXPECT_EQ(third.status, 503);
  EXPECT_EQ(third.header("retry-after"), "5");
  EXPECT_EQ(third.body, "{\"error\":\"Too many exports at once\"}\n");
  // A client that hangs up frees its slot at the next chunk, long before its body is built.
  closeConnection(first);
  HttpResponse next;
  // Polled because the slot is freed only when the server next writes to the closed connection.
  // Until then the answer may still be 503; `next` keeps the body of the attempt that succeeded.
  EXPECT_TRUE(eventually([&] { return (next = get(srv.port(), "/api/v1/runs/" + kBig + "/export")).status == 200; }));
  // One header line and 200000 samples.
  EXPECT_EQ(std::count(next.body.begin(), next.body.end(), '\n'), 200001);
  closeConnection(second);
}

TEST_F(Lifecycle, RequestDeadlineStopsStoreQueries) {
  auto run = dir.addSimpleRun("big", "22222222-2222-2222-2222-222222222222", "big", "2024-01-02T03:04:05Z");
  std::vector<LogDir::Sample> samples;
  for (int i = 0; i < 100000; i++) samples.push_back({"m", i, i * 0.5, 1704164645.0 + i});
  dir.addMetrics(run, samples);
  std::vector<std::string> logged;
  std::mutex mu;
  log::setSink([&](std::string_view line) {
    // The sink may be called from the server's threads, so the list needs a lock while the server
    // is running.
    std::lock_guard lock(mu);
    logged.emplace_back(line);
  });
  ServerOptions opts;
  opts.requestTimeout = std::chrono::milliseconds(0);  // already past when the query starts
  {
    // The inner block destroys the server before the sink is removed and `logged` is read without
    // the lock.
    RunningServer srv(dir.str(), nullptr, "", "", opts);
    auto r = get(srv.port(), "/api/v1/runs/22222222-2222-2222-2222-222222222222/metrics/m?limit=0");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "{\"error\":\"Failed to get metric series\"}\n");
  }
  log::setSink(nullptr);
  // The client gets only the general message; the cause, the passed deadline, goes to the log, and
  // just once.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(" Error getting metric series: context deadline exceeded\n"), std::string::npos) << logged[0];
}

TEST_F(Lifecycle, PortInUse) {
  RunningServer first(dir.str());
  auto second = Server::New(dir.str(), nullptr, "", "");
  ASSERT_TRUE(second);
  // New does not bind an address, so the clash with the first server's port shows only in Start.
  auto st = (*second)->Start("127.0.0.1:" + std::to_string(first.port()));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "listen tcp 127.0.0.1:" + std::to_string(first.port()) + ": bind: address already in use");
  // 99999 is beyond the largest port, 65535, and the next address has no port at all. Both must
  // come back as errors.
  EXPECT_FALSE((*second)->Start("127.0.0.1:99999"));
  EXPECT_FALSE((*second)->Start("no-port"));
}

TEST_F(Lifecycle, ShutdownBeforeServing) {
  auto s = Server::New(dir.str(), nullptr, "", "");
  ASSERT_TRUE(s);
  auto port = (*s)->Listen("127.0.0.1:0");
  ASSERT_TRUE(port);
  EXPECT_TRUE((*s)->Shutdown(Deadline::after(std::chrono::seconds(1))));
  // Having been stopped already, Serve returns success at once instead of blocking, and the bound
  // port is given up.
  EXPECT_TRUE((*s)->Serve());
  EXPECT_LT(openConnection(*port), 0);
  // Start after Shutdown ends at once, as a normal stop.
  EXPECT_TRUE((*s)->Start("127.0.0.1:0"));
}

TEST(Layers, CrashGuardAnswers500WithEmptyBody) {
  // The handler throws after writing half an answer. The guard has to drop both body and header,
  // or the 500 would carry "partial" labelled as JSON.
  Chain chain({crashGuardLayer()}, [](Request&, Response& res) {
    setHeader(res, "Content-Type", "application/json");
    res.body = "partial";
    throw std::runtime_error("boom");
  });
  httplib::Request http;
  http.method = "GET";
  http.target = "/x";
  auto req = makeRequest(http);
  Response res;
  chain(*req, res);
  EXPECT_EQ(res.status, 500);
  EXPECT_EQ(res.body, "");
  EXPECT_FALSE(res.has_header("Content-Type"));
}

TEST(Layers, DeadlineAnswers504OnlyWhenNothingWasWritten) {
  httplib::Request http;
  http.method = "GET";
  http.target = "/x";
  bool sawBounded = false;
  // The handler runs even though the deadline has passed; the layer only hands it the deadline,
  // and noticing it is the handler's part. The 504 is filled in afterwards, when nothing was
  // written.
  Chain silent({deadlineLayer(std::chrono::milliseconds(0))}, [&](Request& req, Response&) {
    sawBounded = req.deadline.bounded() && req.deadline.expired();
  });
  auto req = makeRequest(http);
  Response res;
  silent(*req, res);
  EXPECT_TRUE(sawBounded);
  EXPECT_EQ(res.status, 504);

  // An answer written late is kept, so a handler's own error is not replaced by the 504.
  Chain answered({deadlineLayer(std::chrono::milliseconds(0))}, [](Request&, Response& res) { writeError(res, 500, "x"); });
  Response res2;
  answered(*req, res2);
  EXPECT_EQ(res2.status, 500);

  Chain fast({deadlineLayer(std::chrono::seconds(60))}, [](Request&, Response&) {});
  Response res3;
  fast(*req, res3);
  // -1 is the status of an untouched httplib response: within its time, a handler that writes
  // nothing is left as it is.
  EXPECT_EQ(res3.status, -1);
}

TEST(Layers, ClientAddressAndRequestId) {
  httplib::Request http;
  http.method = "GET";
  http.target = "/x";
  http.remote_addr = "127.0.0.1";
  http.headers.emplace("X-Forwarded-For", "10.1.2.3, 10.0.0.1");
  std::string addr, id;
  Chain chain({requestIdLayer(), clientAddressLayer()}, [&](Request& req, Response&) {
    addr = req.remoteAddr;
    id = req.requestId;
  });
  auto req = makeRequest(http);
  Response res;
  chain(*req, res);
  EXPECT_EQ(addr, "10.1.2.3");
  EXPECT_FALSE(id.empty());
  // X-Forwarded-For is still present, yet the result is the socket's address. X-Real-IP therefore
  // takes precedence, and an unusable value in it does not lead back to the other header.
  http.headers.emplace("X-Real-IP", "not an ip");
  // A request id from the client is kept; one is generated only when none came, as in the first
  // call.
  http.headers.emplace("X-Request-Id", "given");
  auto req2 = makeRequest(http);
  chain(*req2, res);
  EXPECT_EQ(addr, "127.0.0.1");
  EXPECT_EQ(id, "given");
}

}  // namespace
}  // namespace ovk::server::testing
