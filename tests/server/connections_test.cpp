// Many connections at once: idle and silent ones do not hold up other clients, and running
// out of descriptors only pauses accepting. (POSIX descriptor limits: not on Windows.)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "server/net.h"
#include "support.h"

namespace ovk::server::testing {
namespace {

using std::chrono::milliseconds;

const std::string kHealth = "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n";

// Sets this process's soft descriptor limit for the life of the object and puts the old
// one back afterwards.
class SoftDescriptorLimit {
 public:
  explicit SoftDescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lim = saved_;
    lim.rlim_cur = soft;
    ok_ = soft <= saved_.rlim_max && ::setrlimit(RLIMIT_NOFILE, &lim) == 0;
  }
  ~SoftDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }
  rlim_t hard() const { return saved_.rlim_max; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

// Descriptors closed together, at the latest when the test ends.
struct Descriptors {
  std::vector<int> fds;
  ~Descriptors() { closeAll(); }
  void closeAll() {
    for (int fd : fds) ::close(fd);
    fds.clear();
  }
};

TEST(Connections, IdleAndSilentConnectionsDoNotDelayOthers) {
  constexpr int kIdle = 1000, kSilent = 1000;
  // Both ends of every connection are descriptors of this process.
  SoftDescriptorLimit limit(2 * (kIdle + kSilent) + 256);
  if (!limit.ok()) GTEST_SKIP() << "the hard descriptor limit " << limit.hard() << " is too low";
  LogDir dir;
  RunningServer srv(dir.str());
  Descriptors held;
  for (int i = 0; i < kIdle; i++) {
    held.fds.push_back(openConnection(srv.port()));
    ASSERT_GE(held.fds.back(), 0);
    ASSERT_TRUE(sendAll(held.fds.back(), kHealth));
  }
  // Every one is answered, then stays open and idle.
  for (int fd : held.fds) ASSERT_EQ(readResponse(fd).body, "ok");
  for (int i = 0; i < kSilent; i++) {
    held.fds.push_back(openConnection(srv.port()));
    ASSERT_GE(held.fds.back(), 0);
  }
  milliseconds worst{0};
  for (int i = 0; i < 10; i++) {
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(get(srv.port(), "/health").body, "ok");
    worst = std::max(worst, std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start));
  }
  EXPECT_LE(worst.count(), 100);
}

TEST(Connections, RunningOutOfDescriptorsPausesAccepting) {
  LogDir dir;
  RunningServer srv(dir.str());
  ASSERT_EQ(get(srv.port(), "/health").body, "ok");
  Descriptors filler, waiting;
  {
    SoftDescriptorLimit limit(256);
    ASSERT_TRUE(limit.ok());
    // Take every free descriptor, then give one back for a client socket: its connection
    // completes in the listen backlog, but the server has no descriptor to accept it with.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.fds.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    ASSERT_FALSE(filler.fds.empty());
    ::close(filler.fds.back());
    filler.fds.pop_back();
    waiting.fds.push_back(openConnection(srv.port()));
    ASSERT_GE(waiting.fds[0], 0);
    ASSERT_TRUE(sendAll(waiting.fds[0], "GET /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    // Time for the server to meet the full table (not a measurement).
    std::this_thread::sleep_for(milliseconds(300));
    filler.closeAll();
  }
  EXPECT_EQ(readResponse(waiting.fds[0]).body, "ok");
  EXPECT_EQ(get(srv.port(), "/health").body, "ok");
}

TEST(Connections, DescriptorLimitIsRaisedToTheHardLimit) {
  rlimit before{};
  ::getrlimit(RLIMIT_NOFILE, &before);
  SoftDescriptorLimit lowered(std::min<rlim_t>(before.rlim_max, 512));
  ASSERT_TRUE(lowered.ok());
  ASSERT_TRUE(net::raiseDescriptorLimit());
  rlimit after{};
  ::getrlimit(RLIMIT_NOFILE, &after);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
}

}  // namespace
}  // namespace ovk::server::testing
