/*
 * Gathers inbox messages, decoded input, size changes and expired timers into one queue that is
 * handled in order. Handling a message may update the model, start a command or arm a timer, and
 * it marks the screen dirty when a redraw is due. The earlier of the next timer and the escape
 * flush bounds each sleep.
 */
#include "termui/program_loop.h"

#include <algorithm>
#include <string>

#include "termui/console.h"

namespace ovk::termui::detail {

void sendWake(int fd, Wake why) {
  console::writeWakeByte(fd, static_cast<char>(why));
}

WakeReasons drainWakePipe(int fd) {
  WakeReasons r;
  char buf[256];
  size_t n;
  // Emptying the pipe folds a burst of bytes into at most one resize and one terminate. Message
  // bytes need no flag, since the inbox is drained after every wake-up anyway.
  while ((n = console::readWakeBytes(fd, buf, sizeof buf)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      if (buf[i] == static_cast<char>(Wake::Resize)) r.resize = true;
      if (buf[i] == static_cast<char>(Wake::Terminate)) r.terminate = true;
    }
  }
  return r;
}

void Inbox::push(Msg m) {
  std::lock_guard lk(mu);
  if (closed) return;
  msgs.push_back(std::move(m));
  sendWake(wakeFd, Wake::Message);
}

void Inbox::close() {
  std::lock_guard lk(mu);
  closed = true;
}

void Inbox::drainInto(std::deque<Msg>& out) {
  std::lock_guard lk(mu);
  while (!msgs.empty()) {
    out.push_back(std::move(msgs.front()));
    msgs.pop_front();
  }
}

void TimerQueue::add(Clock::time_point when, std::function<Msg()> fire) {
  timers_.push(Timer{when, seq_++, std::move(fire)});
}

std::optional<Clock::time_point> TimerQueue::next() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.top().when;
}

void TimerQueue::fireDue(Clock::time_point now, std::deque<Msg>& out) {
  while (!timers_.empty() && timers_.top().when <= now) {
    // A zero-delay timer that re-arms itself cannot hold this loop, because the new timer is added
    // only when its message is handled.
    Msg m = timers_.top().fire();
    timers_.pop();
    if (m.has_value()) out.push_back(std::move(m));
  }
}

int pollTimeoutMs(Clock::time_point now, std::optional<Clock::time_point> wakeAt) {
  if (!wakeAt) return -1;
  // With 0.4 ms left, rounding up gives 1, where truncation would give 0 and make the loop spin
  // until the deadline. A deadline already past is clamped to 0.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - now).count();
  return static_cast<int>(std::clamp<int64_t>(ms, 0, 24 * 3600 * 1000));
}

Loop::Loop(Terminal& term, const ProgramOptions& opts, std::shared_ptr<Inbox> inbox, UpdateFn update, ViewFn view,
           DispatchFn dispatch)
    : term_(term),
      opts_(opts),
      inbox_(std::move(inbox)),
      update_(std::move(update)),
      view_(std::move(view)),
      dispatch_(std::move(dispatch)) {}

void Loop::start(const Cmd& init) {
  querySize();
  dispatch(init);
}

void Loop::querySize() {
  TerminalSize s{};
  if (!term_.Size(s) || s.Width <= 0 || s.Height <= 0) {
    if (opts_.FallbackSize.Width <= 0) return;
    s = opts_.FallbackSize;
  }
  // Resizing the renderer draws nothing by itself; handling the queued message is what marks the
  // screen dirty.
  renderer_.Resize(s.Width, s.Height);
  pending_.emplace_back(WindowSizeMsg{s.Width, s.Height});
}

void Loop::handleMessages() {
  while (!pending_.empty() && !quit_) {
    Msg m = std::move(pending_.front());
    pending_.pop_front();
    handle(m);
  }
}

void Loop::handle(Msg& m) {
  if (std::any_cast<QuitMsg>(&m)) {
    quit_ = true;
  } else if (auto* b = std::any_cast<BatchMsg>(&m)) {
    for (const auto& c : b->Cmds) dispatch(c);
  } else if (auto* t = std::any_cast<TimerMsg>(&m)) {
    // The delay counts from the moment the message is handled, not from when the command was made.
    if (t->Fire) timers_.add(Clock::now() + t->After, std::move(t->Fire));
  } else if (std::any_cast<EnterAltScreenMsg>(&m)) {
    term_.EnterAltScreen();
    renderer_.Invalidate();
    dirty_ = true;
  } else if (std::any_cast<ExitAltScreenMsg>(&m)) {
    term_.ExitAltScreen();
    renderer_.Invalidate();
    dirty_ = true;
  } else {
    // If an earlier message of the same burst changed the layout, the click is still matched
    // against the frame the user saw.
    if (auto* mouse = std::any_cast<MouseMsg>(&m)) mouse->Zones = zones_;
    dispatch(update_(m));
    dirty_ = true;
  }
}

void Loop::dispatch(const Cmd& cmd) {
  if (cmd && dispatch_) dispatch_(cmd);
}

void Loop::render() {
  if (!dirty_) return;
  Frame frame = view_();
  zones_ = std::make_shared<const ZoneMap>(std::move(frame.Zones));
  std::string bytes = renderer_.Render(frame.Text);
  if (!bytes.empty()) term_.Write("\x1b[?2026h" + bytes + "\x1b[?2026l");
  dirty_ = false;
}

std::optional<Clock::time_point> Loop::nextDeadline() const {
  std::optional<Clock::time_point> at = timers_.next();
  if (escDeadline_ && (!at || *escDeadline_ < *at)) at = escDeadline_;
  return at;
}

Result<Ready> Loop::wait(int wakeFd) {
  // Once the input has ended it is left out with -1, since an ended pipe would report ready on
  // every poll and keep the loop from sleeping.
  auto r = console::waitReady(wakeFd, inputOpen_ ? opts_.InFd : -1, pollTimeoutMs(Clock::now(), nextDeadline()));
  if (!r) return fail(r.error());
  return Ready{r->wake, r->input};
}

void Loop::readWakePipe(int wakeFd) {
  // The pipe is emptied before the inbox. A message posted in between costs at most a spare
  // wake-up, while the reverse order could swallow the byte of a message still waiting.
  const WakeReasons why = drainWakePipe(wakeFd);
  if (why.terminate) quit_ = true;
  if (why.resize) querySize();
  inbox_->drainInto(pending_);
}

void Loop::readInput(Clock::time_point now) {
  char buf[4096];
  const console::ReadResult r = console::readInput(opts_.InFd, buf, sizeof buf);
  if (r.outcome == console::ReadOutcome::Bytes) {
    std::vector<Msg> decoded;
    decoder_.Feed(std::string_view(buf, r.count), decoded);
    queueDecoded(decoded);
    // Each read that brings bytes restarts the timeout. With 50 ms, an ESC read at 100 ms is due
    // at 150; a byte at 140 that leaves the sequence incomplete moves that to 190.
    escDeadline_.reset();
    if (decoder_.HasPending()) escDeadline_ = now + opts_.EscTimeout;
  } else if (r.outcome == console::ReadOutcome::Ended) {
    // A terminal that went away (end of input, EIO, hang-up) ends the program.
    inputOpen_ = false;
    if (term_.IsTerminal()) quit_ = true;
  }
}

void Loop::flushEscape(Clock::time_point now) {
  if (!escDeadline_ || now < *escDeadline_) return;
  std::vector<Msg> decoded;
  decoder_.Flush(decoded);
  queueDecoded(decoded);
  escDeadline_.reset();
}

void Loop::queueDecoded(std::vector<Msg>& decoded) {
  for (auto& d : decoded) pending_.push_back(std::move(d));
}

}  // namespace ovk::termui::detail
