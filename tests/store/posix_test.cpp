// What the store does with what only POSIX systems have: the log folder's mode, the user
// database's home folder, and running out of descriptors.
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "logdir_fixture.h"
#include "store/storage.h"
#include "support/system.h"

namespace ovk::store {
namespace {

using testing::makeMetricsDb;
using testing::makeRun;
using testing::TempDir;

TEST(Posix, NewCreatesTheLogDirWithMode0755AndFindsHomeWithoutHOME) {
  TempDir tmp;
  auto s = Storage::New(tmp / "a/b/logs");
  ASSERT_TRUE(s.has_value());
  struct stat st;
  ASSERT_EQ(::stat(s->get()->LogDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Without $HOME, the user database names the home folder.
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ovk::testing::setEnv("HOME", "");
  struct passwd* pw = ::getpwuid(::getuid());
  auto noHome = Storage::New("~/ovk-home-test-logs");
  ovk::testing::setEnv("HOME", oldHome);
  ASSERT_TRUE(pw && noHome.has_value());
  EXPECT_EQ(noHome->get()->LogDir(), std::string(pw->pw_dir) + "/ovk-home-test-logs");
  std::filesystem::remove(noHome->get()->LogDir());
}

// Out of descriptors, the store closes its idle database connections and tries again; with
// nothing to close, the failure says so instead of reporting a missing run.
TEST(Descriptors, ExhaustionClosesIdleConnectionsAndIsNeverNotFound) {
  TempDir tmp;
  std::vector<std::string> ids;
  for (int i = 0; i < 6; i++) {
    std::string id = fmt::format("3f2a0b1c-d4e5-46f7-8899-aabbccddee{:02d}", i);
    makeMetricsDb(makeRun(tmp.path(), "p", "r" + std::to_string(i), id) + "/run.db",
                  "INSERT INTO metrics (name, step, value, time) VALUES ('loss', 1, 0.5, 1700000000);");
    ids.push_back(id);
  }
  auto s = std::move(*Storage::New(tmp.path()));
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> held;
  auto exhaust = [&] {
    for (int fd; (fd = ::dup(0)) >= 0;) held.push_back(fd);
  };
  auto release = [&] {
    for (int fd : held) ::close(fd);
    held.clear();
  };
  for (const auto& id : ids) ASSERT_TRUE(s->GetLatestMetrics(Deadline(), id).has_value());  // idle connections kept
  exhaust();
  auto run = s->GetRun(Deadline(), ids[3]);
  EXPECT_TRUE(run.has_value()) << run.error().message();
  release();
  s->Close();
  exhaust();
  run = s->GetRun(Deadline(), ids[3]);
  release();
  ::setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_FALSE(run.has_value());
  EXPECT_TRUE(run.error().is(ErrorKind::Exhausted)) << run.error().message();
  EXPECT_FALSE(run.error().is(ErrorKind::NotFound));
}

}  // namespace
}  // namespace ovk::store
