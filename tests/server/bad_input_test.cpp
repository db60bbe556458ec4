// Malformed and hostile requests on the wire.
#include <gtest/gtest.h>

#include "support.h"

namespace ovk::server::testing {
namespace {

// Requests go out either through the normal client helpers or through raw(), which sends a request
// line exactly as given, including ones a proper client would not produce.
class BadInput : public ::testing::Test {
 protected:
  void SetUp() override { dir.addSimpleRun("alpha", "11111111-1111-1111-1111-111111111111", "r", "2024-01-02T03:04:05Z"); }
  LogDir dir;
  // Declared after dir because its initializer reads dir. It is also built before SetUp runs, so
  // the run is added under an existing server.
  RunningServer srv{dir.str(), testWebAssets()};
  int port() { return srv.port(); }
  HttpResponse raw(const std::string& requestLine) {
    return rawExchange(port(), requestLine + "\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  }
};

TEST_F(BadInput, MalformedEscapesInThePath) {
  // Covers wrong digits, a bare percent sign and a single digit, spread over API, dashboard and
  // asset paths: the answer is the same 400 on each.
  for (const char* target : {"/api/v1/runs/%zz", "/api/v1/runs/abc/metrics/%", "/%E", "/assets/%g1.js"}) {
    auto r = raw(std::string("GET ") + target + " HTTP/1.1");
    EXPECT_EQ(r.status, 400) << target;
    EXPECT_EQ(r.body, "400 Bad Request\n") << target;
  }
}

TEST_F(BadInput, UnknownAndUnusualMethods) {
  // An unknown method is a bad request, while a known one on an existing path gives 405 and on an
  // unknown path 404.
  EXPECT_EQ(raw("FOO /health HTTP/1.1").status, 400);
  auto head = raw("HEAD /health HTTP/1.1");
  EXPECT_EQ(head.status, 405);
  // Comparing the whole list also rules out a second Allow header.
  EXPECT_EQ(head.headerValues("allow"), std::vector<std::string>{"GET"});
  auto trace = raw("TRACE /health HTTP/1.1");
  EXPECT_EQ(trace.status, 405);
  EXPECT_EQ(trace.header("allow"), "GET");
  EXPECT_EQ(raw("PATCH /api/v1/active-run HTTP/1.1").status, 405);
  EXPECT_EQ(raw("DELETE /api/v1/nothing HTTP/1.1").status, 404);
  EXPECT_EQ(raw("GARBAGE").status, 400);
  EXPECT_EQ(raw("GET").status, 400);
  EXPECT_EQ(raw("GET http://localhost/health HTTP/1.1").status, 400);
}

TEST_F(BadInput, HugeTargetsAndValues) {
  EXPECT_EQ(raw("GET /health?" + std::string(9000, 'a') + " HTTP/1.1").status, 414);
  std::string big(2500, '9');
  // The target is about 7,590 characters, under the length that gave 414 above, so the values do
  // get parsed. 2,500 digits overflow every integer type and a double too.
  auto r = get(port(), "/api/v1/runs/11111111-1111-1111-1111-111111111111/metrics/x?max_points=" + big + "&limit=-" + big +
                           "&min_step=" + big);
  EXPECT_EQ(r.status, 500);  // the run has no database; the values were read without harm
  // A folder name the file system cannot hold is a failed listing, not a crash.
  EXPECT_EQ(get(port(), "/api/v1/projects/" + std::string(7000, 'p') + "/runs").body,
            "{\"error\":\"Failed to list runs\"}\n");
  EXPECT_EQ(get(port(), "/" + std::string(7000, 'x')).status, 200);  // the dashboard's index
}

TEST_F(BadInput, HugeBodiesAreRefused) {
  // 5 MiB of spaces is not valid JSON either, so 413 and not 400 shows that size is judged first.
  std::string body(5 << 20, ' ');
  auto r = request(port(), "POST", "/api/v1/active-run", {}, body);
  EXPECT_EQ(r.status, 413);
  // Small enough to be read, but nested 10,000 deep: the parser must reject it without exhausting
  // the stack.
  EXPECT_EQ(request(port(), "POST", "/api/v1/active-run", {}, std::string(10000, '[')).status, 400);
}

TEST_F(BadInput, DotSegmentsStayInsideTheirSegment) {
  // Collapsing the dots would give /api/v1/config, which exists. The 404 shows that ".." was taken
  // as a run id.
  EXPECT_EQ(get(port(), "/api/v1/runs/../config").status, 404);
  EXPECT_EQ(get(port(), "/api/v1/projects/../runs").body, "[]\n");
  EXPECT_EQ(get(port(), "/api/v1/projects/%2E%2E/runs").body, "[]\n");
  EXPECT_EQ(get(port(), "/api/v1/sweeps/..%2F..%2Fetc").status, 404);
  EXPECT_EQ(get(port(), "/api/v1/runs/..%2F..%2Fetc/continuations").status, 404);
}

TEST_F(BadInput, PipelinedRequestsOnOneConnection) {
  // Only the second request asks to close, so the connection has to survive the first answer.
  std::string two = "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\nGET /api/v1/active-run HTTP/1.1\r\nHost: "
                    "localhost\r\nConnection: close\r\n\r\n";
  std::string all = rawConversation(port(), two);
  size_t first = all.find("\r\n\r\nok");
  // Starting at 1 skips the status line of the first response at position 0. Its body must end
  // before the second status line begins.
  size_t second = all.find("HTTP/1.1 200 OK\r\n", 1);
  ASSERT_NE(first, std::string::npos) << all;
  ASSERT_NE(second, std::string::npos) << all;
  EXPECT_LT(first, second);
  const std::string tail = "\r\n\r\n{\"run_id\":\"\"}\n";
  EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
}

}  // namespace
}  // namespace ovk::server::testing
