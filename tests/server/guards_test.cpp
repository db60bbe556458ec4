// The cross-origin layer and the two guards (foreign origins, DNS rebinding) on the wire.
#include <gtest/gtest.h>

#include "support.h"

namespace ovk::server::testing {
namespace {

using Strings = std::vector<std::string>;

// Every test gets a fresh directory and server, so an active run set by one test is not there in
// the next.
class Guards : public ::testing::Test {
 protected:
  LogDir dir;
  RunningServer srv{dir.str()};
  int port() { return srv.port(); }
};

TEST_F(Guards, SimpleRequestFromAllowedOrigin) {
  for (const char* origin : {"http://localhost:5173", "http://127.0.0.1:6767", "https://[::1]"}) {
    auto r = get(port(), "/api/v1/config", {std::string("Origin: ") + origin});
    EXPECT_EQ(r.status, 200);
    // The origin is echoed instead of "*" because browsers reject the wildcard on requests with
    // credentials. Vary then keeps a cache from handing one origin's answer to another.
    EXPECT_EQ(r.header("access-control-allow-origin"), origin);
    EXPECT_EQ(r.header("access-control-expose-headers"), "Link");
    EXPECT_EQ(r.header("access-control-allow-credentials"), "true");
    EXPECT_EQ(r.headerValues("vary"), Strings{"Origin"});
  }
}

TEST_F(Guards, RequestsFromOtherSitesAreRefusedOnEveryEndpoint) {
  dir.addSimpleRun("alpha", "11111111-1111-1111-1111-111111111111", "r", "2024-01-02T03:04:05Z");
  // The guard does not depend on the route: data, exports and even /health must give the same 403
  // and the same body.
  const Strings targets = {"/api/v1/config", "/api/v1/projects", "/api/v1/projects/alpha/runs",
                           "/api/v1/runs/1/export", "/api/v1/runs/1/metrics/m?downsample=minmax",
                           "/api/v1/diff?runs=1,1", "/health"};
  // Browsers send no Origin with a plain image load or a followed link, so in the third and fourth
  // sets Sec-Fetch-Site is the only sign of a foreign page. "Cross-Site" checks that its case does
  // not matter.
  const std::vector<Strings> foreign = {
      {"Origin: http://evil.example"},
      {"Origin: null"},
      {"Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: no-cors", "Sec-Fetch-Dest: image"},
      {"Sec-Fetch-Site: Cross-Site", "Sec-Fetch-Mode: navigate", "Sec-Fetch-Dest: document"},
      {"Origin: http://evil.example", "Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: navigate",
       "Sec-Fetch-Dest: document"},
  };
  for (const auto& target : targets) {
    for (const auto& headers : foreign) {
      auto r = get(port(), target, headers);
      EXPECT_EQ(r.status, 403) << target << " " << headers[0];
      EXPECT_EQ(r.body, "{\"error\":\"Forbidden\"}\n") << target;
      EXPECT_EQ(r.header("access-control-allow-origin"), "");
      // Vary belongs on refusals too, or a cached 403 could be served to an origin that is
      // allowed.
      EXPECT_EQ(r.headerValues("vary"), Strings{"Origin"});
    }
  }
  // Same-origin and same-site pages, loopback origins on another port, curl and the
  // terminal UI (no such headers) are served; so is a link to the dashboard from elsewhere.
  const std::vector<Strings> served = {
      {},
      {"Sec-Fetch-Site: same-origin", "Sec-Fetch-Mode: cors"},
      {"Sec-Fetch-Site: same-site"},
      {"Sec-Fetch-Site: none"},
      {"Origin: http://localhost:5173", "Sec-Fetch-Site: cross-site"},
  };
  for (const auto& headers : served) EXPECT_EQ(get(port(), "/api/v1/projects", headers).status, 200);
  // These are the headers of a followed link, which the API paths above refuse. The exemption
  // therefore hangs on the target "/" as well as on the headers.
  EXPECT_EQ(get(port(), "/", {"Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: navigate", "Sec-Fetch-Dest: document"}).status,
            200);
}

TEST_F(Guards, WritesFromForeignOriginsAreRefused) {
  const std::string body = R"({"run_id":"x"})";
  // The third origin begins with "localhost", so a comparison by prefix would let it in.
  for (const char* origin : {"Origin: http://evil.example", "Origin: null", "Origin: http://localhost.evil.example"}) {
    // The body is one the handler accepts, as the POST after the loop shows, so the 403 can only
    // be due to the origin.
    auto r = request(port(), "POST", "/api/v1/active-run", {origin}, body);
    EXPECT_EQ(r.status, 403) << origin;
    EXPECT_EQ(r.body, "{\"error\":\"Forbidden\"}\n");
    EXPECT_EQ(request(port(), "POST", "/api/v1/sweeps/s/stop", {origin}).status, 403);
    EXPECT_EQ(request(port(), "DELETE", "/api/v1/active-run", {origin}).status, 403);
  }
  // Still empty: the refused POSTs never reached the handler, as a status check alone would not
  // prove.
  EXPECT_EQ(get(port(), "/api/v1/active-run").body, "{\"run_id\":\"\"}\n");
  EXPECT_EQ(request(port(), "POST", "/api/v1/active-run", {"Origin: http://localhost:5173"}, body).status, 200);
  EXPECT_EQ(request(port(), "POST", "/api/v1/active-run", {}, R"({"run_id":"y"})").status, 200);
  EXPECT_EQ(get(port(), "/api/v1/active-run").body, "{\"run_id\":\"y\"}\n");
}

TEST_F(Guards, Preflights) {
  struct Case {
    Strings headers;
    bool allowed;
    std::string allowHeaders;
  };
  // Methods and header names match in any case and are answered in their usual spelling, so
  // "AUTHORIZATION" returns as "Authorization". One header that is not on the list refuses the
  // whole preflight, and so does a missing Origin.
  const Case cases[] = {
      {{"Origin: http://localhost:5173", "Access-Control-Request-Method: delete"}, true, ""},
      {{"Origin: http://localhost:5173", "Access-Control-Request-Method: POST",
        "Access-Control-Request-Headers: content-type, AUTHORIZATION,accept"},
       true, "Content-Type, Authorization, Accept"},
      {{"Origin: http://evil.example", "Access-Control-Request-Method: POST"}, false, ""},
      {{"Origin: http://localhost:5173", "Access-Control-Request-Method: PATCH"}, false, ""},
      {{"Origin: http://localhost:5173", "Access-Control-Request-Method: POST",
        "Access-Control-Request-Headers: x-custom"},
       false, ""},
      {{"Access-Control-Request-Method: POST"}, false, ""},
  };
  for (const auto& c : cases) {
    auto r = request(port(), "OPTIONS", "/api/v1/active-run", c.headers);
    std::string label = c.headers[0] + " / " + c.headers.back();
    // A refused preflight is also a 200 with an empty body. What stops the browser is the absence
    // of the allow headers, so the checks below look at those.
    EXPECT_EQ(r.status, 200) << label;
    EXPECT_EQ(r.body, "") << label;
    // The answer depends on all three request headers, so a cache has to tell requests apart by
    // each of them.
    EXPECT_EQ(r.headerValues("vary"),
              (Strings{"Origin", "Access-Control-Request-Method", "Access-Control-Request-Headers"}))
        << label;
    if (c.allowed) {
      EXPECT_EQ(r.header("access-control-allow-origin"), "http://localhost:5173") << label;
      // Relies on the allowed cases having the method as their second header:
      // "Access-Control-Request-Method: delete" yields "delete", which is then compared as
      // "DELETE".
      std::string method = c.headers[1].substr(c.headers[1].find(": ") + 2);
      // The cast is needed because std::toupper is undefined for negative values, which a plain
      // char can hold.
      for (auto& ch : method) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(r.header("access-control-allow-methods"), method) << label;
      EXPECT_EQ(r.header("access-control-allow-headers"), c.allowHeaders) << label;
      EXPECT_EQ(r.header("access-control-allow-credentials"), "true") << label;
      EXPECT_EQ(r.header("access-control-max-age"), "300") << label;
    } else {
      EXPECT_EQ(r.header("access-control-allow-origin"), "") << label;
      EXPECT_EQ(r.header("access-control-allow-methods"), "") << label;
    }
  }
  // A plain OPTIONS is no preflight: it reaches the routes.
  auto plain = request(port(), "OPTIONS", "/health");
  EXPECT_EQ(plain.status, 405);
  EXPECT_EQ(plain.headerValues("allow"), Strings{"GET"});
}

TEST_F(Guards, ForeignHostNamesAreRefusedOnLoopback) {
  for (const char* host : {"evil.example", "evil.example:6767", "127.0.0.1.nip.io", "10.0.0.2:80"}) {
    std::string req = std::string("GET /health HTTP/1.1\r\nHost: ") + host + "\r\nConnection: close\r\n\r\n";
    auto r = rawExchange(port(), req);
    EXPECT_EQ(r.status, 403) << host;
    EXPECT_EQ(r.body, "{\"error\":\"Forbidden\"}\n") << host;
  }
  // The port in Host is not compared with the listening port: both 6767 and 1 pass on the same
  // server.
  for (const char* host : {"localhost", "localhost:6767", "127.0.0.1", "127.0.0.2:1", "[::1]:6767"}) {
    std::string req = std::string("GET /health HTTP/1.1\r\nHost: ") + host + "\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(rawExchange(port(), req).status, 200) << host;
  }
  auto preflight = rawExchange(port(),
                               "OPTIONS /api/v1/config HTTP/1.1\r\nHost: evil.example\r\nOrigin: http://evil.example\r\n"
                               "Access-Control-Request-Method: GET\r\nConnection: close\r\n\r\n");
  // An ordinary refused preflight gives 200, so the 403 shows that the host guard decides before
  // the cross-origin layer answers.
  EXPECT_EQ(preflight.status, 403);
}

TEST(GuardsOffLoopback, SameOriginAllowedAndHostUnchecked) {
  LogDir dir;
  // Built by hand because this server has to listen on all interfaces. The host check is then off,
  // as the machine may be reached under names it cannot know, such as box.lan.
  auto s = Server::New(dir.str(), nullptr, "", "");
  ASSERT_TRUE(s);
  auto port = (*s)->Listen("0.0.0.0:0");
  ASSERT_TRUE(port) << port.error().message();
  // Serve blocks until Shutdown, hence the thread. From here on only EXPECT is used: an ASSERT
  // would leave the test before join, and destroying a joinable std::thread ends the process.
  std::thread t([&] { (void)(*s)->Serve(); });
  // Port 0 lets the system choose a port, and the origin counts as the same only if host and port
  // both match, so the chosen one has to go into the name.
  std::string host = "box.lan:" + std::to_string(*port);
  auto same = rawExchange(*port, "POST /api/v1/active-run HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                                     "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  EXPECT_EQ(same.status, 200);
  EXPECT_EQ(same.header("access-control-allow-origin"), "http://" + host);
  auto other = rawExchange(*port, "POST /api/v1/active-run HTTP/1.1\r\nHost: " + host +
                                      "\r\nOrigin: http://other.lan\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  EXPECT_EQ(other.status, 403);
  EXPECT_TRUE((*s)->Shutdown(Deadline::after(std::chrono::seconds(5))));
  t.join();
}

}  // namespace
}  // namespace ovk::server::testing
