// The real program loop around the App with misbehaving data sources: a source that never
// answers must not keep "q" from quitting, and a failing one shows its error.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "fake_api.h"
#include "termui/program.h"
#include "tui/app.h"

namespace ovk::tui {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Every call blocks until released (or a long safety limit passes).
class HangingAPI : public FakeAPI {
 public:
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    cv_.notify_all();
  }
  // The load chain starts with GetTeams, so blocking this call is enough to hang it. The 60 s
  // limit is longer than the 30 s the test waits, so a quit in time cannot come from the load
  // ending by itself.
  Result<std::vector<client::Team>> GetTeams() override {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, 60s, [&] { return released_; });
    return std::unexpected(Error("request failed: timed out"));
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

// Takes the place of a terminal: the test writes keys to in[1] and reads the screen from out[0],
// and the program gets the other two ends. Reads from out[0] do not block, so drain returns once
// the pipe is empty for the moment.
struct Pipes {
  int in[2]{-1, -1};
  int out[2]{-1, -1};
  Pipes() {
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipes() {
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
  }
  std::string drain() {
    std::string s;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
  }
};

termui::ProgramOptions optionsFor(Pipes& p) {
  termui::ProgramOptions o;
  o.InFd = p.in[0];
  o.OutFd = p.out[1];
  // A pipe has no window size to ask for, so the layout relies on this one.
  o.FallbackSize = {120, 40};
  return o;
}

TEST(ProgramApp, QuitsWhileALoadHangs) {
  auto api = std::make_shared<HangingAPI>();
  Pipes p;
  termui::Program<App> program(New(api, ""), optionsFor(p));
  // The future is declared after program and p, so if an ASSERT leaves the test early, its
  // destructor waits for Run to end before either of them is destroyed.
  auto done = std::async(std::launch::async, [&] { return program.Run(); });
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(::write(p.in[1], "q", 1), 1);
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(done.get());
  // Wakes the blocked call, so it does not run on to its time limit.
  api->release();
}

TEST(ProgramApp, FailingSourceShowsItsError) {
  auto api = demoAPI();
  api->failures["GetTeams"] = Error("request failed: connection refused");
  Pipes p;
  termui::Program<App> program(New(api, ""), optionsFor(p));
  auto done = std::async(std::launch::async, [&] { return program.Run(); });
  std::string out;
  for (int i = 0; i < 3000 && out.find("connection refused") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    // Output is gathered over up to 3000 rounds of 10 ms, since a message may be split between two
    // reads.
    out += p.drain();
  }
  EXPECT_NE(out.find("Error: request failed: connection refused"), std::string::npos);
  EXPECT_NE(out.find("No teams"), std::string::npos);
  ASSERT_EQ(::write(p.in[1], "q", 1), 1);
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(done.get());
}

}  // namespace
}  // namespace ovk::tui
