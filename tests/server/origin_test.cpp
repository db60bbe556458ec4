/*
 * Runs two predicates over tables of strings, without a server or a socket: whether an Origin may
 * talk to a server addressed by a given Host, and whether a Host names the local machine. The
 * first needs both values, because an origin that equals the Host is let in even when it is not
 * loopback. Most rows are near misses that a looser parser would accept.
 */
#include <gtest/gtest.h>

#include "server/middleware.h"

namespace ovk::server {
namespace {

TEST(OriginRules, AllowedOrigins) {
  struct Case {
    const char* origin;
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"http://localhost:5173", "127.0.0.1:6767", true},
      {"http://LOCALHOST", "127.0.0.1:6767", true},
      {"https://localhost:8443", "127.0.0.1:6767", true},
      {"http://127.0.0.1:6767", "localhost:6767", true},
      {"http://127.255.3.4", "localhost:6767", true},
      {"http://[::1]:3000", "localhost:6767", true},
      {"http://box.lan:6767", "box.lan:6767", true},   // same origin as the request's Host
      {"http://box.lan:6768", "box.lan:6767", false},  // other port
      {"http://evil.com", "localhost:6767", false},
      {"http://localhost.evil.com", "localhost:6767", false},
      {"http://127.0.0.1.evil.com", "localhost:6767", false},
      {"http://128.0.0.1", "localhost:6767", false},
      {"http://[::2]", "localhost:6767", false},
      {"null", "localhost:6767", false},
      {"", "localhost:6767", false},
      {"file://localhost", "localhost:6767", false},
      {"ftp://localhost", "localhost:6767", false},
      {"http://user@localhost", "localhost:6767", false},
      {"http://localhost/path", "localhost:6767", false},
      {"http://localhost:abc", "localhost:6767", false},
      {"http://", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAllowedOrigin(c.origin, c.host), c.allowed) << c.origin << " @ " << c.host;
}

TEST(OriginRules, LoopbackHosts) {
  struct Case {
    const char* host;
    bool loopback;
  };
  // The bare "::1" has colons but no port, so cutting at the last colon would misread it. A port
  // must be numeric, which rules out "localhost:x".
  const Case cases[] = {
      {"localhost", true},       {"localhost:6767", true},  {"LocalHost:1", true},  {"127.0.0.1", true},
      {"127.0.0.1:6767", true},  {"127.1.2.3:80", true},    {"[::1]", true},        {"[::1]:6767", true},
      {"::1", true},             {"evil.com", false},       {"evil.com:6767", false}, {"10.0.0.1:6767", false},
      {"127.0.0.1.nip.io", false}, {"localhost.evil", false}, {"[::2]:1", false},   {"localhost:x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoopbackHost(c.host), c.loopback) << c.host;
}

}  // namespace
}  // namespace ovk::server
