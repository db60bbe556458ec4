#pragma once
// The steps of the program loop behind Program (program.h), each one usable on its own: the
// wake-up pipe and the reasons it carries, the inbox other threads post messages to, the
// timer queue, and the loop state whose steps read input, handle messages, run timers and
// render. One turn of the loop is
//   handleMessages, render, wait, readWakePipe / readInput, flushEscape, runTimers.
// Everything here runs on the loop's thread except sendWake and Inbox::push.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

#include "common/error.h"
#include "termui/input.h"
#include "termui/program.h"
#include "termui/program_cmd.h"
#include "termui/renderer.h"
#include "termui/terminal.h"
#include "termui/zone.h"

namespace ovk::termui::detail {

using Clock = std::chrono::steady_clock;

// Why the loop was woken through its pipe; each wake-up is one byte of this value.
enum class Wake : char {
  Message = 'M',    // a message waits in the inbox
  Resize = 'W',     // the window size changed (SIGWINCH)
  Terminate = 'T',  // SIGTERM, SIGHUP or SIGINT: end the program
};

// Writes one wake-up byte. Async-signal-safe; keeps errno; a full pipe drops the byte (the
// loop is woken by the bytes already in it).
void sendWake(int fd, Wake why);

// What the bytes waiting in a wake pipe asked for.
struct WakeReasons {
  bool resize = false;
  bool terminate = false;
};
// Reads every byte waiting in the non-blocking pipe `fd`.
WakeReasons drainWakePipe(int fd);

// Messages handed to the loop by workers and other threads, each followed by a Wake::Message
// byte. Shared with the workers, so a command that finishes after the program ended posts
// into a closed inbox harmlessly.
struct Inbox {
  std::mutex mu;
  std::deque<Msg> msgs;
  int wakeFd = -1;
  bool closed = false;

  void push(Msg m);
  void close();
  // Moves every waiting message to the end of `out`, in the order they were posted.
  void drainInto(std::deque<Msg>& out);
};

// One-shot timers by deadline; timers with the same deadline fire in the order added.
class TimerQueue {
 public:
  void add(Clock::time_point when, std::function<Msg()> fire);
  // The earliest deadline, if any timer is pending.
  std::optional<Clock::time_point> next() const;
  // Fires every timer due at `now`, earliest first, and appends the messages that are not
  // empty to `out`.
  void fireDue(Clock::time_point now, std::deque<Msg>& out);

 private:
  struct Timer {
    Clock::time_point when;
    uint64_t seq;
    std::function<Msg()> fire;
    bool operator>(const Timer& o) const { return when != o.when ? when > o.when : seq > o.seq; }
  };
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers_;
  uint64_t seq_ = 0;
};

// poll(2)'s timeout in milliseconds until `wakeAt`, rounded up and kept within 0 .. one day;
// -1 (wait for ever) when there is nothing to wake for.
int pollTimeoutMs(Clock::time_point now, std::optional<Clock::time_point> wakeAt);

// What poll(2) reported.
struct Ready {
  bool wake = false;   // the wake pipe has bytes
  bool input = false;  // the input has bytes, an end or an error
};

// The state of one run of the loop and its steps.
class Loop {
 public:
  using UpdateFn = std::function<Cmd(const Msg&)>;
  using ViewFn = std::function<Frame()>;
  using DispatchFn = std::function<void(const Cmd&)>;

  // `term` is open; `dispatch` runs a command in the background (it may be empty).
  Loop(Terminal& term, const ProgramOptions& opts, std::shared_ptr<Inbox> inbox, UpdateFn update, ViewFn view,
       DispatchFn dispatch);

  // The first steps of a run: queues the window size and dispatches the model's first command.
  void start(const Cmd& init);
  // Asks the terminal for its size (or takes FallbackSize) and queues a WindowSizeMsg; does
  // nothing when there is neither.
  void querySize();
  // Handles the queued messages in order until none is left or one is QuitMsg. Batches go
  // to dispatch, timers to the timer queue, the alternate-screen messages to the terminal;
  // every other message goes to update (a mouse event with the zones of the frame on
  // screen), and the command it returns to dispatch.
  void handleMessages();
  // Draws the view when something changed since the last draw, as one synchronized update,
  // and keeps its zones for the mouse events that follow.
  void render();
  // Sleeps until the wake pipe or the input has bytes, or the next timer or escape flush
  // is due. Errors: poll failed for another reason than a signal.
  Result<Ready> wait(int wakeFd);
  // Drains the wake pipe: a resize queues the new size, a termination ends the loop, and
  // the inbox's messages are queued.
  void readWakePipe(int wakeFd);
  // Reads and decodes what the input holds. At its end a terminal ends the loop (it went
  // away); a pipe just stops delivering keys. An incomplete sequence left over is flushed
  // as keys at now + EscTimeout unless more bytes come first.
  void readInput(Clock::time_point now);
  // Delivers the leftover of an incomplete sequence once its flush time has come.
  void flushEscape(Clock::time_point now);
  // Queues the messages of the timers due at `now`.
  void runTimers(Clock::time_point now) { timers_.fireDue(now, pending_); }

  bool quitting() const { return quit_; }
  bool inputOpen() const { return inputOpen_; }
  // The messages waiting to be handled (tests queue and inspect them).
  std::deque<Msg>& pending() { return pending_; }
  // The earliest of the next timer and the escape flush.
  std::optional<Clock::time_point> nextDeadline() const;

 private:
  void handle(Msg& m);  // one message: carried out here when it is the loop's, else updated
  void dispatch(const Cmd& cmd);  // an empty command is none
  void queueDecoded(std::vector<Msg>& decoded);

  Terminal& term_;
  const ProgramOptions& opts_;
  std::shared_ptr<Inbox> inbox_;
  UpdateFn update_;
  ViewFn view_;
  DispatchFn dispatch_;
  Renderer renderer_;
  std::shared_ptr<const ZoneMap> zones_ = std::make_shared<const ZoneMap>();
  InputDecoder decoder_;
  TimerQueue timers_;
  std::deque<Msg> pending_;
  std::optional<Clock::time_point> escDeadline_;
  bool quit_ = false;
  bool dirty_ = true;
  bool inputOpen_ = true;
};

}  // namespace ovk::termui::detail
