// The options for a server behind a reverse proxy: the token, the allowed host names, the
// base path and read-only, as rules and against a real server.
#include <gtest/gtest.h>

#include <set>

#include "server/access_token.h"
#include "server/base_path.h"
#include "server/middleware.h"
#include "server/server.h"
#include "support.h"

namespace ovk::server::testing {
namespace {

// Has 22 characters from the accepted set, so it passes validToken.
const std::string kToken = "0123456789abcdef-token";

TEST(AccessToken, Rules) {
  // The first two tokens have exactly 16 characters, the shortest length accepted. The second one
  // mixes letters and digits with the four signs . _ ~ and -.
  for (const char* t : {"0123456789abcdef", "Az09._~-Az09._~-", "a-long-token-of-more-than-sixteen"})
    EXPECT_TRUE(validToken(t)) << t;
  // Fifteen characters are one too few and 257 are too many. The three with a space, a semicolon
  // or a percent sign are long enough, so it is the character that gets them refused.
  for (std::string t : std::vector<std::string>{"", "short", "0123456789abcde", "0123456789abcdef g",
                                                "0123456789abcdef;", "0123456789abcdef%", std::string(257, 'a')})
    EXPECT_FALSE(validToken(t)) << t;
  struct Case {
    const char* given;
    bool same;
  };
  // The wrong tokens differ by one missing, one added, the first, or the last character, so a
  // comparison that stops early or ignores length or case fails here.
  const Case cases[] = {{"0123456789abcdef-token", true},  {"0123456789abcdef-toke", false},
                        {"0123456789abcdef-tokenx", false}, {"1123456789abcdef-token", false},
                        {"0123456789abcdef-tokeN", false},  {"", false}};
  for (const auto& c : cases) EXPECT_EQ(sameToken(c.given, kToken), c.same) << c.given;
  // A set drops duplicates, so 20 entries at the end mean that no token was made twice.
  std::set<std::string> made;
  for (int i = 0; i < 20; ++i) {
    std::string t = newToken();
    EXPECT_EQ(t.size(), 32u);
    EXPECT_TRUE(validToken(t)) << t;
    made.insert(t);
  }
  EXPECT_EQ(made.size(), 20u);
}

TEST(AllowedHosts, HostAndOriginRules) {
  const AllowedHosts allowed{"lab.example", "10.0.0.7"};
  struct Case {
    const char* host;
    bool allowed;
  };
  // Case and a numeric port do not matter, but the name must match as a whole: neither an added
  // suffix nor an added subdomain passes.
  const Case hosts[] = {{"lab.example", true},   {"LAB.Example:443", true},    {"10.0.0.7:6767", true},
                        {"lab.example.evil", false}, {"evil.lab.example", false}, {"lab.example:x", false},
                        {"10.0.0.8", false},     {"", false}};
  for (const auto& c : hosts) EXPECT_EQ(isAllowedHost(c.host, allowed), c.allowed) << c.host;
  // The host field holds an origin here. An http or https scheme with an optional port passes,
  // while user info, a path or another scheme does not.
  const Case origins[] = {{"https://lab.example", true},         {"http://lab.example:8443", true},
                          {"https://10.0.0.7", true},            {"https://lab.example.evil", false},
                          {"https://user@lab.example", false},   {"https://lab.example/x", false},
                          {"ftp://lab.example", false}};
  for (const auto& c : origins) EXPECT_EQ(isAllowedOrigin(c.host, "127.0.0.1:6767", allowed), c.allowed) << c.host;
  // Without the list of allowed hosts, the same origin is refused.
  EXPECT_FALSE(isAllowedOrigin("https://lab.example", "127.0.0.1:6767"));
}

TEST(BasePath, Parse) {
  struct Case {
    const char* given;
    const char* want;  // nullptr: refused
  };
  // Empty text and a single slash both mean no prefix, and one trailing slash is dropped. Empty
  // segments, dot segments, escapes, spaces and a query are refused rather than repaired.
  const Case cases[] = {{"", ""},          {"/", ""},           {"/ovk", "/ovk"},   {"/ovk/", "/ovk"},
                        {"/user/ana/proxy/6767/", "/user/ana/proxy/6767"}, {"/a.b_c~d-e", "/a.b_c~d-e"},
                        {"ovk", nullptr},   {"//", nullptr},     {"/ovk//x", nullptr}, {"/a/../b", nullptr},
                        {"/./a", nullptr},  {"/a b", nullptr},   {"/a%2Fb", nullptr}, {"/a?b", nullptr}};
  for (const auto& c : cases) {
    auto got = parseBasePath(c.given);
    if (!c.want) {
      // The assertion leaves the test if a path was accepted, so error() is read on a refusal
      // only.
      ASSERT_FALSE(got) << c.given;
      EXPECT_TRUE(got.error().is(ErrorKind::Invalid)) << c.given;
    } else {
      ASSERT_TRUE(got) << c.given;
      EXPECT_EQ(*got, c.want) << c.given;
    }
  }
}

ServerOptions withToken() {
  ServerOptions o;
  o.token = kToken;
  return o;
}

TEST(TokenServer, EveryRequestButHealthNeedsTheToken) {
  LogDir dir;
  RunningServer srv(dir.str(), testWebAssets(), "", "", withToken());
  const std::string refused = R"({"error":")" + std::string(kTokenRequired) + "\"}\n";
  for (const char* target : {"/api/v1/projects", "/", "/runs/x", "/assets/index-t3st.js", "/api/v1/projects?token=nope"}) {
    // Each target is tried without credentials, with a wrong bearer token, with a wrong cookie,
    // and with the right token under the Basic scheme, which does not count.
    for (std::vector<std::string> extra : {std::vector<std::string>{}, {"Authorization: Bearer nope-nope-nope-nope"},
                                           {"Cookie: ovk_token=nope"}, {"Authorization: Basic " + kToken}}) {
      auto r = get(srv.port(), target, extra);
      EXPECT_EQ(r.status, 401) << target;
      EXPECT_EQ(r.body, refused) << target;
      EXPECT_EQ(r.header("set-cookie"), "") << target;
    }
  }
  EXPECT_EQ(get(srv.port(), "/health").body, "ok");
  // The header name and the scheme match in any case, and the cookie is found between others.
  // Neither way in makes the server set a cookie.
  for (std::string header : {"Authorization: Bearer " + kToken, "authorization: bearer " + kToken,
                             "Cookie: a=1; ovk_token=" + kToken + "; b=2"}) {
    auto r = get(srv.port(), "/api/v1/projects", {header});
    EXPECT_EQ(r.status, 200) << header;
    EXPECT_EQ(r.header("set-cookie"), "") << header;
  }
  // A token in the page address is answered with a cookie, so that later requests from the browser
  // carry it. HttpOnly keeps it from page scripts and SameSite=Strict from requests started by
  // other sites.
  auto page = get(srv.port(), "/runs/x?token=" + kToken);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("set-cookie"), "ovk_token=" + kToken + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST(BasePathServer, ServesUnderThePrefix) {
  LogDir dir;
  ServerOptions o;
  o.basePath = "/ovk";
  RunningServer srv(dir.str(), testWebAssets(), "", "", o);
  EXPECT_EQ(get(srv.port(), "/ovk/api/v1/projects").status, 200);
  EXPECT_EQ(get(srv.port(), "/ovk/health").body, "ok");
  // Health also answers without the prefix, unlike the paths in the loop below.
  EXPECT_EQ(get(srv.port(), "/health").body, "ok");
  auto js = get(srv.port(), "/ovk/assets/index-t3st.js");
  EXPECT_EQ(js.body, std::string(*testWebAssets()->read("assets/index-t3st.js")));
  EXPECT_EQ(get(srv.port(), "/ovk/runs/x").header("content-type"), "text/html; charset=utf-8");
  // The prefix without its slash is redirected to the one with it, and the query must survive,
  // since it can carry the token.
  auto bare = get(srv.port(), "/ovk?token=t");
  EXPECT_EQ(bare.status, 308);
  EXPECT_EQ(bare.header("location"), "/ovk/?token=t");
  // /ovkx/ begins with the same letters but is another segment, and /other/ovk/ has the prefix in
  // the wrong place.
  for (const char* target : {"/", "/api/v1/projects", "/ovkx/", "/other/ovk/"}) {
    auto r = get(srv.port(), target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "404 page not found\n") << target;
  }
}

TEST(ReadOnlyServer, RefusesToStopASweep) {
  LogDir dir;
  ServerOptions o;
  o.readOnly = true;
  RunningServer srv(dir.str(), nullptr, "", "", o);
  // The directory holds no sweep s1, yet the answer is 403 and not 404: the refusal does not
  // depend on the sweep existing.
  auto r = request(srv.port(), "POST", "/api/v1/sweeps/s1/stop");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, R"({"error":")" + std::string(kReadOnly) + "\"}\n");
  EXPECT_NE(get(srv.port(), "/api/v1/config").body.find(R"("readOnly":true)"), std::string::npos);
}

TEST(AllowedHostServer, AcceptsTheNamedHostsOnly) {
  LogDir dir;
  ServerOptions o;
  o.allowedHosts = {"lab.example"};
  RunningServer srv(dir.str(), nullptr, "", "", o);
  // Raw bytes let the test choose Host and Origin freely. The length of 2 is that of the body {}.
  auto exchange = [&](const std::string& host, const std::string& origin) {
    return rawExchange(srv.port(), "POST /api/v1/active-run HTTP/1.1\r\nHost: " + host + "\r\nOrigin: " + origin +
                                       "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  };
  EXPECT_EQ(exchange("lab.example", "https://lab.example").status, 200);
  // Host and origin are judged separately: a loopback host goes together with a named origin. In
  // the third exchange the two agree with each other but are not on the list, and in the last the
  // origin alone is foreign.
  EXPECT_EQ(exchange("127.0.0.1:1", "https://lab.example:8443").status, 200);
  EXPECT_EQ(exchange("other.example", "https://other.example").status, 403);
  EXPECT_EQ(exchange("lab.example", "https://other.example").status, 403);
}

}  // namespace
}  // namespace ovk::server::testing
