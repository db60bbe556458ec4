// The steps of the program loop, one at a time, over real pipes and a real pseudo-terminal.
// Time is handed to the steps, so nothing here waits for a clock.
#include "termui/program_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace ovk::termui::detail {
namespace {

using namespace std::chrono_literals;

// Owns both ends of a pipe and closes them at the end of its life. The flags apply to both ends:
// with O_NONBLOCK a read of the empty pipe returns at once instead of waiting.
struct Pipe {
  int r = -1;
  int w = -1;
  explicit Pipe(int flags = 0) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, flags | O_CLOEXEC), 0);
    r = fds[0];
    w = fds[1];
  }
  ~Pipe() {
    closeWrite();
    ::close(r);
  }
  void closeWrite() {
    if (w >= 0) ::close(w);
    // Marks the end as closed, so the destructor's own call does not close a descriptor number
    // that may have been reused by then.
    w = -1;
  }
  // Expects the bytes to go in with a single write, so it suits the short inputs used here.
  void write(std::string_view bytes) const { ASSERT_EQ(::write(w, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
};

// Turns a queue into comparable text. Anything other than a key or a size, an empty message
// included, becomes "?", so an unwanted message cannot go unnoticed.
std::vector<std::string> keys(const std::deque<Msg>& msgs) {
  std::vector<std::string> out;
  for (const auto& m : msgs) {
    if (auto* k = std::any_cast<KeyMsg>(&m)) out.push_back(k->Key);
    else if (auto* w = std::any_cast<WindowSizeMsg>(&m)) out.push_back("size " + std::to_string(w->Width) + "x" + std::to_string(w->Height));
    else out.push_back("?");
  }
  return out;
}

TEST(WakePipe, DrainsEveryWaitingByteAndNamesTheReasons) {
  Pipe p(O_NONBLOCK);
  for (int i = 0; i < 1000; ++i) sendWake(p.w, Wake::Message);
  sendWake(p.w, Wake::Terminate);  // behind more bytes than one read takes
  WakeReasons why = drainWakePipe(p.r);
  EXPECT_TRUE(why.terminate);
  EXPECT_FALSE(why.resize);

  // This drain meets an empty pipe whose write end is still open; a blocking pipe could stall
  // here.
  why = drainWakePipe(p.r);
  EXPECT_FALSE(why.terminate) << "the pipe was drained";

  sendWake(p.w, Wake::Resize);
  sendWake(p.w, Wake::Message);
  why = drainWakePipe(p.r);
  EXPECT_TRUE(why.resize);
  EXPECT_FALSE(why.terminate);
}

TEST(TimerQueue, FiresDueTimersEarliestFirstAndInOrderAdded) {
  const Clock::time_point t0{};
  TimerQueue q;
  EXPECT_FALSE(q.next());
  // Builds a timer callback that returns a key message, so the order of firing can be read from
  // the key names.
  auto key = [](std::string k) { return [k] { return Msg(KeyMsg{k}); }; };
  q.add(t0 + 20ms, key("late"));
  q.add(t0 + 10ms, key("first"));
  q.add(t0 + 10ms, key("second"));
  q.add(t0 + 10ms, [] { return Msg(); });  // delivers nothing
  ASSERT_TRUE(q.next());
  EXPECT_EQ(*q.next(), t0 + 10ms);

  std::deque<Msg> out;
  // At 9 ms the earliest timer, due at 10 ms, must stay in the queue.
  q.fireDue(t0 + 9ms, out);
  EXPECT_TRUE(out.empty());
  q.fireDue(t0 + 15ms, out);
  // Three timers were due at 10 ms but only two entries appear: the empty message was dropped, or
  // keys would show a "?". The two keep the order in which they were added.
  EXPECT_EQ(keys(out), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(*q.next(), t0 + 20ms);
  q.fireDue(t0 + 20ms, out);
  EXPECT_EQ(keys(out), (std::vector<std::string>{"first", "second", "late"}));
  EXPECT_FALSE(q.next());
}

// The result is a poll timeout: -1 waits without limit when there is no deadline, and a past
// deadline gives 0. Parts of a millisecond round up, so 1200 us gives 2; rounding down would wake
// the loop before the timer is due. Ten days are cut to one day, 86,400,000 ms.
TEST(PollTimeout, RoundsUpAndStaysInRange) {
  const Clock::time_point now{std::chrono::hours(1)};
  struct Case {
    std::optional<Clock::time_point> at;
    int want;
  } cases[] = {
      {std::nullopt, -1},
      {now, 0},
      {now - 5s, 0},
      {now + 1us, 1},
      {now + 1200us, 2},
      {now + 250ms, 250},
      {now + std::chrono::hours(24 * 10), 24 * 3600 * 1000},
  };
  for (const auto& c : cases) EXPECT_EQ(pollTimeoutMs(now, c.at), c.want);
}

// A loop over pipes whose model records the keys it is given.
class LoopSteps : public ::testing::Test {
 protected:
  // The terminal gets the pipe ends rather than a real device. Opening it writes to out_, so the
  // constructor ends by discarding that text and each test sees only what its own steps caused.
  LoopSteps() : term_(in_.r, out_.w) {
    opts_.InFd = in_.r;
    opts_.OutFd = out_.w;
    opts_.FallbackSize = {80, 24};
    opts_.EscTimeout = 50ms;
    ::fcntl(out_.r, F_SETFL, O_NONBLOCK);
    EXPECT_TRUE(term_.Open());
    // Connects the inbox to the wake pipe's write end; the tests read the other end through
    // readWakePipe.
    inbox_->wakeFd = wake_.w;
    // The model only records, and answers each message with reply_, which is an empty command
    // unless a test sets it. The dispatch callback likewise stores commands without running them,
    // so a test can count them.
    auto update = [this](const Msg& m) -> Cmd {
      if (auto* k = std::any_cast<KeyMsg>(&m)) seen_.push_back(k->Key);
      if (auto* mouse = std::any_cast<MouseMsg>(&m)) mouseZones_.push_back(mouse->Zones);
      return reply_;
    };
    // The count is the zone "count" of each frame.
    auto view = [this] { return Scan("seen " + Mark("count", std::to_string(seen_.size()))); };
    loop_ = std::make_unique<Loop>(term_, opts_, inbox_, update, view, [this](const Cmd& c) { dispatched_.push_back(c); });
    output();  // what opening the terminal wrote
  }

  // Takes what has been written since the last call. The fixture made this end non-blocking, so
  // the loop stops when the pipe is empty.
  std::string output() {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out_.r, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
  }

  // Declaration order matters: the pipes exist before term_ takes their descriptors, and loop_
  // comes last so that it is destroyed first, while the terminal and the fields its callbacks use
  // are still alive.
  Pipe in_;
  Pipe out_;
  Pipe wake_{O_NONBLOCK};
  ProgramOptions opts_;
  Terminal term_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::vector<std::string> seen_;
  std::vector<Cmd> dispatched_;
  std::vector<std::shared_ptr<const ZoneMap>> mouseZones_;
  Cmd reply_;
  std::unique_ptr<Loop> loop_;
};

TEST_F(LoopSteps, LoopMessagesAreCarriedOutAndQuitStopsTheRest) {
  Cmd one = [] { return Msg(KeyMsg{"1"}); };
  Cmd two = [] { return Msg(KeyMsg{"2"}); };
  // This is the loop's own queue, so the messages pushed here are what handleMessages works
  // through, and what is left in it can be checked afterwards.
  auto& q = loop_->pending();
  q.push_back(KeyMsg{"a"});
  q.push_back(BatchMsg{{one, two}});
  q.push_back(TimerMsg{1h, [] { return Msg(KeyMsg{"tick"}); }});
  q.push_back(EnterAltScreenMsg{});
  q.push_back(QuitMsg{});
  q.push_back(KeyMsg{"b"});

  loop_->handleMessages();
  // Batch, timer, screen and quit messages are acted on by the loop itself; only the key before
  // the quit is recorded.
  EXPECT_EQ(seen_, std::vector<std::string>{"a"}) << "loop-level messages never reach the model";
  EXPECT_EQ(dispatched_.size(), 2u) << "each command of the batch; the model's empty reply is none";
  EXPECT_TRUE(loop_->nextDeadline()) << "the timer waits in the queue";
  EXPECT_NE(output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_TRUE(loop_->quitting());
  EXPECT_EQ(keys(q), std::vector<std::string>{"b"}) << "nothing after the quit is handled";
}

TEST_F(LoopSteps, ModelRepliesAreDispatched) {
  // A non-empty command that would yield an empty message. It is dispatched all the same, since
  // the loop cannot know the result before the command runs.
  reply_ = [] { return Msg(); };
  loop_->pending().push_back(KeyMsg{"a"});
  loop_->pending().push_back(KeyMsg{"b"});
  loop_->handleMessages();
  EXPECT_EQ(dispatched_.size(), 2u);
  EXPECT_FALSE(loop_->quitting());
}

TEST_F(LoopSteps, RendersOnlyAfterAChange) {
  loop_->render();
  EXPECT_EQ(output(), "\x1b[?2026h\x1b[H\x1b[2J\x1b[1;1Hseen 0\x1b[0m\x1b[K\x1b[?2026l")
      << "the first frame is drawn whole, as one synchronized update";
  loop_->render();
  EXPECT_EQ(output(), "") << "nothing changed";

  loop_->pending().push_back(KeyMsg{"a"});
  loop_->handleMessages();
  loop_->render();
  // The key raised the count from 0 to 1, so the view's text differs and a new frame is due.
  std::string frame = output();
  EXPECT_NE(frame.find("seen 1"), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[2J"), std::string::npos) << "only the changed line is rewritten";

  // The other screen does not hold the last frame, so the loop must not rely on a comparison with
  // it.
  loop_->pending().push_back(ExitAltScreenMsg{});
  loop_->handleMessages();
  loop_->render();
  EXPECT_NE(output().find("\x1b[2J"), std::string::npos) << "after a screen switch the frame is drawn whole";
}

TEST_F(LoopSteps, MouseEventsCarryTheZonesOfTheFrameOnScreen) {
  loop_->pending().push_back(MouseMsg{});
  loop_->handleMessages();
  ASSERT_EQ(mouseZones_.size(), 1u);
  // Before the first frame the pointer is set all the same and leads to a map without the zone, so
  // a model need not test for null.
  ASSERT_TRUE(mouseZones_[0]);
  EXPECT_FALSE(mouseZones_[0]->Get("count")) << "no frame drawn yet";

  loop_->render();
  // The key changes the model, but no render follows before the mouse message. The event must be
  // matched with the frame the user was looking at.
  loop_->pending().push_back(KeyMsg{"a"});
  loop_->pending().push_back(MouseMsg{});
  loop_->handleMessages();
  ASSERT_EQ(mouseZones_.size(), 2u);
  auto count = mouseZones_[1]->Get("count");
  ASSERT_TRUE(count) << "the zones of the frame drawn before the key";
  // "seen " fills columns 0 to 4, so the single digit starts in column 5. EndX is inclusive and
  // therefore 5 as well.
  EXPECT_EQ(count->StartX, 5);
  EXPECT_EQ(count->EndX, 5);
}

TEST_F(LoopSteps, InputIsDecodedAndALoneEscapeWaitsForItsFlushTime) {
  const Clock::time_point t0{std::chrono::hours(1)};
  in_.write("a\x1b");
  loop_->readInput(t0);
  EXPECT_EQ(keys(loop_->pending()), std::vector<std::string>{"a"});
  ASSERT_TRUE(loop_->nextDeadline());
  // With no timer queued, the deadline is the read time plus EscTimeout, here 50 ms.
  EXPECT_EQ(*loop_->nextDeadline(), t0 + 50ms);

  // One millisecond early nothing is released; at exactly 50 ms the escape is.
  loop_->flushEscape(t0 + 49ms);
  EXPECT_EQ(keys(loop_->pending()), std::vector<std::string>{"a"});
  loop_->flushEscape(t0 + 50ms);
  EXPECT_EQ(keys(loop_->pending()), (std::vector<std::string>{"a", "esc"}));
  EXPECT_FALSE(loop_->nextDeadline());
}

TEST_F(LoopSteps, TheRestOfASequenceInTimeMakesOneKey) {
  const Clock::time_point t0{std::chrono::hours(1)};
  in_.write("\x1b");
  loop_->readInput(t0);
  in_.write("[A");
  loop_->readInput(t0 + 10ms);
  // The completed sequence leaves nothing held, so the deadline is gone and the late flush below
  // adds no esc.
  EXPECT_FALSE(loop_->nextDeadline());
  loop_->flushEscape(t0 + 1s);
  EXPECT_EQ(keys(loop_->pending()), std::vector<std::string>{"up"});
}

TEST_F(LoopSteps, TheEndOfAPipeStopsKeysButNotTheProgram) {
  in_.write("q");
  in_.closeWrite();
  loop_->readInput(Clock::now());
  // The first read returns the "q" although the writer has closed; only the next one finds the end
  // of the pipe.
  EXPECT_TRUE(loop_->inputOpen());
  loop_->readInput(Clock::now());
  EXPECT_FALSE(loop_->inputOpen());
  EXPECT_FALSE(loop_->quitting());
  EXPECT_EQ(keys(loop_->pending()), std::vector<std::string>{"q"});
}

TEST_F(LoopSteps, WakeUpsBringSizesAndPostedMessagesInOrder) {
  inbox_->push(KeyMsg{"x"});
  inbox_->push(KeyMsg{"y"});
  sendWake(wake_.w, Wake::Resize);
  loop_->readWakePipe(wake_.r);
  // A pipe has no window size, so FallbackSize is reported. The size comes ahead of the posted
  // messages although they were pushed first.
  EXPECT_EQ(keys(loop_->pending()), (std::vector<std::string>{"size 80x24", "x", "y"}));
  EXPECT_FALSE(loop_->quitting());

  inbox_->close();
  inbox_->push(KeyMsg{"late"});
  sendWake(wake_.w, Wake::Terminate);
  loop_->readWakePipe(wake_.r);
  EXPECT_TRUE(loop_->quitting());
  // Nothing has handled the queue, so the three earlier messages are still there, without "late".
  EXPECT_EQ(keys(loop_->pending()).size(), 3u) << "a closed inbox takes nothing";
}

TEST(LoopOnATerminal, ATerminalThatGoesAwayEndsTheProgram) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ProgramOptions opts;
  opts.InFd = slave;
  opts.OutFd = slave;
  {
    // The inner scope ends the loop and the terminal before slave is closed, so the terminal's
    // descriptor is still open when it is destroyed.
    Terminal term(slave, slave);
    ASSERT_TRUE(term.Open());
    Loop loop(term, opts, std::make_shared<Inbox>(), [](const Msg&) { return Cmd(); }, [] { return Frame(); }, {});
    ::close(master);  // the terminal hangs up
    loop.readInput(Clock::now());
    EXPECT_FALSE(loop.inputOpen());
    // Here the loop quits, unlike at the end of a piped input, where the program goes on.
    EXPECT_TRUE(loop.quitting());
  }
  ::close(slave);
}

}  // namespace
}  // namespace ovk::termui::detail
