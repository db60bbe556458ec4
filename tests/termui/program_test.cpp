/*
 * Runs whole programs on a thread of their own, with pipes in place of the terminal. PipeRun
 * starts a Recorder model and returns once the model has seen its first size message; a test then
 * writes raw bytes or calls the program, ends it, and takes the final model from wait to compare
 * the recorded list. The last tests examine the command helpers without a program.
 */
#include "termui/program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace ovk::termui {
namespace {

using namespace std::chrono_literals;

struct PingMsg {
  int N;
};
struct TickedMsg {};

// A small model that records what it sees; behaviour is chosen by the keys it gets.
struct Recorder {
  std::vector<std::string> seen;
  std::shared_ptr<std::promise<void>> started;
  int pings = 0;

  Cmd Init() const { return nullptr; }
  // Update consumes the model: it changes the object in place and moves it into the returned pair,
  // so each path hands the state on without copying it.
  std::pair<Recorder, Cmd> Update(const Msg& msg) && {
    Recorder& m = *this;
    if (auto* w = std::any_cast<WindowSizeMsg>(&msg)) {
      m.seen.push_back("size " + std::to_string(w->Width) + "x" + std::to_string(w->Height));
      if (m.started) {
        m.started->set_value();
        // Dropping the promise makes later size messages skip this step; a second set_value would
        // throw.
        m.started.reset();
      }
      return {std::move(m), nullptr};
    }
    if (auto* k = std::any_cast<KeyMsg>(&msg)) {
      m.seen.push_back("key " + k->Key);
      if (k->Key == "q") return {std::move(m), Quit()};
      if (k->Key == "b") {
        std::vector<Cmd> cmds;
        for (int i = 0; i < 3; ++i) cmds.push_back([i] { return Msg(PingMsg{i}); });
        // An empty command among the real ones, so the run also shows that a batch copes with it.
        cmds.push_back(nullptr);
        return {std::move(m), Batch(std::move(cmds))};
      }
      if (k->Key == "t") return {std::move(m), Tick(20ms, [] { return Msg(TickedMsg{}); })};
      if (k->Key == "x") throw std::runtime_error("boom");
      return {std::move(m), nullptr};
    }
    if (std::any_cast<PingMsg>(&msg)) {
      // Ping results may arrive in any order, so only the third is recorded, which keeps the list
      // predictable.
      if (++m.pings == 3) m.seen.push_back("pings 3");
      return {std::move(m), nullptr};
    }
    if (std::any_cast<TickedMsg>(&msg)) {
      m.seen.push_back("ticked");
      return {std::move(m), nullptr};
    }
    if (auto* mm = std::any_cast<MouseMsg>(&msg)) {
      m.seen.push_back("mouse " + std::to_string(mm->X) + "," + std::to_string(mm->Y));
      return {std::move(m), nullptr};
    }
    return {std::move(m), nullptr};
  }
  // The number of recorded entries is on screen, which lets a test follow the model's progress
  // from outside.
  Frame View() const { return {"keys: " + std::to_string(seen.size()), {}}; }
};

// Runs a Recorder over pipes; the test writes input bytes and waits for the result.
class PipeRun {
 public:
  PipeRun() {
    EXPECT_EQ(::pipe(in_), 0);
    EXPECT_EQ(::pipe(out_), 0);
    ::fcntl(out_[0], F_SETFL, O_NONBLOCK);
    started_ = std::make_shared<std::promise<void>>();
    auto ready = started_->get_future();
    Recorder r;
    // The model holds a shared pointer, so the copy inside the program fulfils the same promise
    // this thread waits on.
    r.started = started_;
    ProgramOptions o;
    o.InFd = in_[0];
    o.OutFd = out_[1];
    o.FallbackSize = {80, 24};
    o.EscTimeout = 20ms;
    program_ = std::make_unique<Program<Recorder>>(r, o);
    result_ = std::async(std::launch::async, [this] { return program_->Run(); });
    // Keeps a test from sending input or signals before the loop is handling messages.
    EXPECT_EQ(ready.wait_for(30s), std::future_status::ready);
  }
  ~PipeRun() {
    ::close(in_[1]);
    ::close(in_[0]);
    ::close(out_[0]);
    ::close(out_[1]);
  }
  void send(std::string_view bytes) { ASSERT_EQ(::write(in_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  Result<Recorder> wait() {
    EXPECT_EQ(result_.wait_for(60s), std::future_status::ready);
    // get empties the future, so wait can be called only once for each run.
    return result_.get();
  }
  Program<Recorder>& program() { return *program_; }
  // Takes what has been written since the last call, so repeated calls return successive pieces of
  // the output.
  std::string output() {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out_[0], buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
  }

 private:
  int in_[2]{};
  int out_[2]{};
  std::shared_ptr<std::promise<void>> started_;
  std::unique_ptr<Program<Recorder>> program_;
  // The future of std::async waits in its destructor for Run to return. Being declared last it is
  // destroyed first, while program_ still exists.
  std::future<Result<Recorder>> result_;
};

TEST(Program, DeliversSizeKeysAndQuits) {
  PipeRun run;
  run.send("a\x1b[A q");
  auto r = run.wait();
  ASSERT_TRUE(r) << r.error().message();
  // The space bar's key name is a space itself, hence the two spaces in "key  ".
  EXPECT_EQ(r->seen, (std::vector<std::string>{"size 80x24", "key a", "key up", "key  ", "key q"}));
  EXPECT_NE(run.output().find("keys: "), std::string::npos);
}

TEST(Program, RunsBatchesAndTimers) {
  PipeRun run;
  run.send("bt");
  // Wait until both results are in before quitting: the model's view counts them.
  for (int i = 0; i < 3000; ++i) {
    std::this_thread::sleep_for(10ms);
    std::string out = run.output();
    // Five entries are the size, keys b and t, the third ping and the tick. Up to 3000 checks 10
    // ms apart give this about 30 s.
    if (out.find("keys: 5") != std::string::npos) break;
  }
  run.send("q");
  auto r = run.wait();
  ASSERT_TRUE(r);
  std::vector<std::string> want = {"size 80x24", "key b", "key t", "pings 3", "ticked", "key q"};
  // The batch results and the timer may arrive in either order.
  ASSERT_EQ(r->seen.size(), want.size());
  // This form of is_permutation needs as many elements in want as in seen, which the size check
  // before it ensures.
  EXPECT_TRUE(std::is_permutation(r->seen.begin(), r->seen.end(), want.begin()));
  EXPECT_EQ(r->seen.back(), "key q");
}

TEST(Program, LoneEscapeArrivesAfterTheTimeout) {
  PipeRun run;
  run.send("\x1b");
  // Well beyond the 20 ms EscTimeout. Sent together, ESC and "q" would be read as alt+q and the
  // program would not quit.
  std::this_thread::sleep_for(100ms);
  run.send("q");
  auto r = run.wait();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->seen, (std::vector<std::string>{"size 80x24", "key esc", "key q"}));
}

TEST(Program, MouseAndSendFromOtherThreads) {
  PipeRun run;
  run.send("\x1b[<0;5;3M");
  // Input bytes and Send reach the loop by separate routes, so the pause lets the mouse event
  // arrive first.
  std::this_thread::sleep_for(50ms);
  run.program().Send(KeyMsg{"z"});
  std::this_thread::sleep_for(50ms);
  run.program().Quit();
  auto r = run.wait();
  ASSERT_TRUE(r);
  // Quit ends the loop without a message to the model, so nothing follows "key z".
  EXPECT_EQ(r->seen, (std::vector<std::string>{"size 80x24", "mouse 4,2", "key z"}));
}

TEST(Program, TerminationSignalEndsTheLoop) {
  PipeRun run;
  ::kill(::getpid(), SIGTERM);
  auto r = run.wait();
  EXPECT_TRUE(r);
}

TEST(Program, ExceptionInUpdateIsAnErrorNotACrash) {
  PipeRun run;
  run.send("x");
  auto r = run.wait();
  ASSERT_FALSE(r);
  // The text of the exception thrown in Update on the loop's thread comes back through the result,
  // behind a fixed prefix.
  EXPECT_EQ(r.error().message(), "program failed: boom");
}

TEST(Program, GarbageInputDoesNotDisturbTheLoop) {
  PipeRun run;
  std::string junk;
  // Since 37 is odd, the low byte runs through all 256 values in each 256 steps.
  for (int i = 0; i < 2000; ++i) junk += char((i * 37 + 11) & 0xff);
  std::string filtered;
  // Leaves out the four keys Recorder acts on, which would quit, throw or start commands, and byte
  // 3, which is ctrl+c.
  for (char c : junk)
    if (c != 'q' && c != 'x' && c != 'b' && c != 't' && c != 3) filtered += c;
  run.send(filtered);
  std::this_thread::sleep_for(100ms);
  run.send("\x1b[0mq");
  auto r = run.wait();
  ASSERT_TRUE(r);
  // The junk holds printable characters that count as keys, so only the last entry is compared.
  EXPECT_EQ(r->seen.back(), "key q");
}

TEST(Cmds, BatchDropsEmptyCommands) {
  // With nothing left to run the batch is itself an empty command.
  EXPECT_FALSE(Batch({nullptr, nullptr}));
  Cmd one = [] { return Msg(PingMsg{7}); };
  Cmd b = Batch({nullptr, one});
  auto msgs = RunCmdForTest(b);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(std::any_cast<PingMsg>(msgs[0]).N, 7);
  // Calling a batch of two runs neither: it returns a BatchMsg that carries them for the loop to
  // start.
  auto batch = Batch({one, one})();
  ASSERT_TRUE(std::any_cast<BatchMsg>(&batch));
  EXPECT_EQ(std::any_cast<BatchMsg>(batch).Cmds.size(), 2u);
}

TEST(Cmds, TickCarriesItsDelay) {
  // The command returns at once; the two seconds travel in the TimerMsg and the waiting is left to
  // the loop.
  auto m = Tick(2s, [] { return Msg(TickedMsg{}); })();
  auto* t = std::any_cast<TimerMsg>(&m);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->After, 2000ms);
  Msg fired = t->Fire();
  EXPECT_TRUE(std::any_cast<TickedMsg>(&fired) != nullptr);
}

}  // namespace
}  // namespace ovk::termui
