// Tests of the tui command's helpers (built only with the command-line front end).
#include <gtest/gtest.h>

#include <string>

namespace ovk::cli {
std::string remoteToDashboardURL(std::string url);
}

namespace {

TEST(RemoteToDashboardURL, Table) {
  struct Case {
    const char* in;
    const char* want;
  };
  for (auto c : {Case{"https://api.orvik.dev/", "https://orvik.dev"},
                 Case{"https://api.orvik.dev///", "https://orvik.dev"},
                 Case{"https://cloud.example.com/", "https://cloud.example.com"},
                 Case{"http://api.host:8080/base", "http://host:8080/base"},
                 Case{"https://api.a.dev/x://api.b", "https://a.dev/x://api.b"},
                 Case{"", ""}}) {
    EXPECT_EQ(ovk::cli::remoteToDashboardURL(c.in), c.want) << c.in;
  }
}

// A viewer behind a reverse proxy (`ovk tui --url https://lab.example/ovk --api-key TOKEN`):
// "open the dashboard" keeps the path prefix.
TEST(RemoteToDashboardURL, KeepsAPathPrefix) {
  EXPECT_EQ(ovk::cli::remoteToDashboardURL("https://lab.example/ovk/"), "https://lab.example/ovk");
  EXPECT_EQ(ovk::cli::remoteToDashboardURL("https://hub.example/user/ana/proxy/6767/"),
            "https://hub.example/user/ana/proxy/6767");
}

}  // namespace
