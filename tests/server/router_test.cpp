/*
 * Builds routers in memory and serves hand-made httplib requests through them, so no socket takes
 * part. makeRouter mounts an API router under a prefix beside a health route, and check turns a
 * table row into a request with makeRequest, serves it and compares status and body. Handlers
 * write their own tag and captured parameters into the body, which shows which route won and what
 * it received. The final tests look at the Allow header and at makeRequest itself.
 */
#include "server/router.h"

#include <gtest/gtest.h>

#include "server/response.h"

namespace ovk::server {
namespace {

// A router with the shapes of the API: literals beside parameters, a mount, a catch-all.
Router makeRouter(bool withCatchAll) {
  // The returned handler keeps its own copy of name, because it runs long after this call has
  // ended. Parameters are printed in the order params yields them, and the table expects path
  // order: runID before metricName.
  auto tag = [](std::string name) {
    return [name](Request& req, Response& res) {
      std::string body = name;
      for (const auto& [k, v] : req.params) body += " " + k + "=" + v;
      res.status = 200;
      res.body = body;
    };
  };
  Router api;
  api.handle("GET", "/runs/{runID}", tag("getRun"));
  api.handle("GET", "/runs/{runID}/metrics", tag("names"));
  // latest and summary also fit the {metricName} pattern below. The table expects the literal
  // route to win for them, while loss goes to series.
  api.handle("GET", "/runs/{runID}/metrics/latest", tag("latest"));
  api.handle("GET", "/runs/{runID}/metrics/summary", tag("summary"));
  api.handle("GET", "/runs/{runID}/metrics/{metricName}", tag("series"));
  api.handle("GET", "/active-run", tag("getActive"));
  api.handle("POST", "/active-run", tag("setActive"));
  Router root;
  root.handle("GET", "/health", tag("health"));
  // api is moved from here, so its routes have to be registered before this line.
  root.mount("/api/v1", std::move(api));
  if (withCatchAll) {
    // Matches every path outside the mount, but only for GET, which is why POST /anything is
    // expected to give 405 and not 404.
    root.handle("GET", "/*", tag("web"));
  } else {
    // Matches the root path alone, so GET /projects is a 404 in this setup.
    root.handle("GET", "/", tag("status"));
  }
  return root;
}

struct Case {
  const char* method;
  const char* rawPath;
  int status;
  const char* body;
};

void check(const Router& r, const Case& c) {
  httplib::Request http;
  http.method = c.method;
  http.target = c.rawPath;
  auto req = makeRequest(http);
  // Guards the dereference below. A failed ASSERT leaves only check, so the caller's loop goes on
  // with the next row.
  ASSERT_TRUE(req) << c.rawPath;
  Response res;
  r.serve(*req, res);
  EXPECT_EQ(res.status, c.status) << c.method << " " << c.rawPath;
  EXPECT_EQ(res.body, c.body) << c.method << " " << c.rawPath;
}

// The mount owns its whole subtree: an unknown path below /api/v1 is a 404 and does not fall
// through to the catch-all. It matches by whole segment, so /api/v1x still reaches web. An empty
// segment or a trailing slash matches no API route, and HEAD is not answered by a GET route.
TEST(Router, RoutesWithDashboardTree) {
  Router r = makeRouter(true);
  const Case cases[] = {
      {"GET", "/health", 200, "health"},
      {"GET", "/api/v1/runs/abc", 200, "getRun runID=abc"},
      {"GET", "/api/v1/runs/abc/metrics", 200, "names runID=abc"},
      {"GET", "/api/v1/runs/abc/metrics/latest", 200, "latest runID=abc"},
      {"GET", "/api/v1/runs/abc/metrics/summary", 200, "summary runID=abc"},
      {"GET", "/api/v1/runs/abc/metrics/loss", 200, "series runID=abc metricName=loss"},
      // An encoded slash stays inside its segment and arrives decoded once.
      {"GET", "/api/v1/runs/abc/metrics/train%2Floss", 200, "series runID=abc metricName=train/loss"},
      {"GET", "/api/v1/runs/abc/metrics/a%20b%25", 200, "series runID=abc metricName=a b%"},
      {"GET", "/api/v1/runs/abc/metrics/train/loss", 404, "404 page not found\n"},
      {"GET", "/api/v1/runs/a%2Fb/metrics", 200, "names runID=a/b"},
      {"GET", "/api/v1/runs//metrics", 404, "404 page not found\n"},
      {"GET", "/api/v1/runs/abc/", 404, "404 page not found\n"},
      {"GET", "/api/v1/nothing", 404, "404 page not found\n"},
      {"GET", "/api/v1", 404, "404 page not found\n"},
      {"GET", "/api/v1/", 404, "404 page not found\n"},
      {"GET", "/api/v1x", 200, "web"},
      {"GET", "/", 200, "web"},
      {"GET", "/projects/p1", 200, "web"},
      {"GET", "/assets/", 200, "web"},
      {"POST", "/api/v1/active-run", 200, "setActive"},
      {"GET", "/api/v1/active-run", 200, "getActive"},
      {"POST", "/api/v1/runs/abc", 405, ""},
      {"HEAD", "/health", 405, ""},
      {"POST", "/anything", 405, ""},
  };
  for (const auto& c : cases) check(r, c);
}

// A known path with the wrong method gives 405 with an empty body, an unknown path gives 404
// whatever the method.
TEST(Router, RoutesWithoutDashboardTree) {
  Router r = makeRouter(false);
  const Case cases[] = {
      {"GET", "/", 200, "status"},
      {"GET", "/projects", 404, "404 page not found\n"},
      {"POST", "/", 405, ""},
      {"POST", "/projects", 404, "404 page not found\n"},
      {"GET", "/health/", 404, "404 page not found\n"},
  };
  for (const auto& c : cases) check(r, c);
}

TEST(Router, MethodNotAllowedListsEveryMethodOfThePath) {
  Router r = makeRouter(true);
  httplib::Request http;
  http.method = "PUT";
  http.target = "/api/v1/active-run";
  auto req = makeRequest(http);
  Response res;
  r.serve(*req, res);
  EXPECT_EQ(res.status, 405);
  std::vector<std::string> allow;
  // Each allowed method is expected as an Allow entry of its own, not as one comma-separated
  // value.
  auto [a, b] = res.headers.equal_range("Allow");
  for (; a != b; ++a) allow.push_back(a->second);
  EXPECT_EQ(allow, (std::vector<std::string>{"GET", "POST"}));
}

TEST(RequestView, RejectsMalformedPathsAndParsesQueries) {
  httplib::Request http;
  http.method = "GET";
  // A cut-off escape, an escape with a non-hex digit, and targets that do not start with a slash.
  for (const char* bad : {"/a%", "/a%2", "/%G0", "*", "http://example.com/x"}) {
    http.target = bad;
    EXPECT_FALSE(makeRequest(http)) << bad;
  }
  // A pair with a broken escape or a semicolon is dropped alone and its neighbours survive. Of the
  // repeated max_points the first value, 5, is returned, and plus signs become spaces in names and
  // values.
  http.target = "/x?max_points=5&max_points=7&bad=%zz&a+b=c+d&semi=1;2&empty&team=t%2Fu";
  auto req = makeRequest(http);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->query.get("max_points"), "5");
  EXPECT_FALSE(req->query.first("bad"));
  EXPECT_EQ(req->query.get("a b"), "c d");
  EXPECT_FALSE(req->query.first("semi"));
  // A name without an equals sign is present with an empty value, which first keeps apart from an
  // absent name.
  EXPECT_EQ(req->query.first("empty"), std::optional<std::string>(""));
  EXPECT_EQ(req->query.get("team"), "t/u");
  EXPECT_EQ(req->rawQuery, "max_points=5&max_points=7&bad=%zz&a+b=c+d&semi=1;2&empty&team=t%2Fu");
}

}  // namespace
}  // namespace ovk::server
