#include "termui/program.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <queue>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "termui/program_workers.h"
#include "termui/renderer.h"

namespace ovk::termui {
namespace {

using Clock = std::chrono::steady_clock;

// Signal handlers only write one byte into the running program's wake pipe.
std::atomic<int> g_wakeFd{-1};

void onSignal(int sig) {
  int fd = g_wakeFd.load();
  if (fd < 0) return;
  char b = sig == SIGWINCH ? 'W' : 'T';
  int saved = errno;
  (void)!::write(fd, &b, 1);
  errno = saved;
}

// Messages handed to the loop by workers and other threads. Shared with the workers, so a
// command that finishes after the program ended writes into a closed inbox harmlessly.
struct Inbox {
  std::mutex mu;
  std::deque<Msg> msgs;
  int wakeFd = -1;
  bool closed = false;

  void push(Msg m) {
    std::lock_guard lk(mu);
    if (closed) return;
    msgs.push_back(std::move(m));
    char b = 'M';
    (void)!::write(wakeFd, &b, 1);
  }
};

struct Timer {
  Clock::time_point when;
  uint64_t seq;
  std::function<Msg()> fire;
  bool operator>(const Timer& o) const { return when != o.when ? when > o.when : seq > o.seq; }
};

// Installs the loop's signal handlers for the duration of a run and puts the old ones back.
class SignalScope {
 public:
  explicit SignalScope(int wakeFd) {
    g_wakeFd = wakeFd;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &old_[i]);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &oldPipe_);
  }
  ~SignalScope() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
    g_wakeFd = -1;
  }

 private:
  static constexpr int kSignals[] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT};
  struct sigaction old_[std::size(kSignals)] {};
  struct sigaction oldPipe_ {};
};

}  // namespace

struct ProgramCore::Impl {
  ProgramOptions opts;
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
  int wakeRead = -1;
  int wakeWrite = -1;
};

ProgramCore::ProgramCore(ProgramOptions opts) : impl_(std::make_unique<Impl>()) {
  impl_->opts = std::move(opts);
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    impl_->wakeRead = fds[0];
    impl_->wakeWrite = fds[1];
  }
  impl_->inbox->wakeFd = impl_->wakeWrite;
}

ProgramCore::~ProgramCore() {
  {
    std::lock_guard lk(impl_->inbox->mu);
    impl_->inbox->closed = true;
  }
  if (impl_->wakeRead >= 0) ::close(impl_->wakeRead);
  if (impl_->wakeWrite >= 0) ::close(impl_->wakeWrite);
}

void ProgramCore::Send(Msg m) { impl_->inbox->push(std::move(m)); }

Status ProgramCore::Run(const Cmd& init, const UpdateFn& update, const ViewFn& view) {
  Impl& im = *impl_;
  if (im.wakeRead < 0) return fail("failed to create the wake-up pipe", ErrorKind::Io);
  const ProgramOptions& opts = im.opts;

  Terminal term(opts.InFd, opts.OutFd);
  if (auto st = term.Open(); !st) return st;
  SignalScope signals(im.wakeWrite);
  WorkerPool pool;
  Renderer renderer;
  InputDecoder decoder;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;
  uint64_t timerSeq = 0;
  std::deque<Msg> pending;
  bool quit = false;
  bool dirty = true;
  bool inputOpen = true;
  std::optional<Clock::time_point> escDeadline;
  TerminalSize size{};
  std::shared_ptr<Inbox> inbox = im.inbox;

  auto dispatch = [&](const Cmd& cmd) {
    if (!cmd) return;
    pool.Submit([inbox, cmd] {
      Msg m;
      try {
        m = cmd();
      } catch (...) {
        return;  // a command that throws delivers nothing
      }
      if (m.has_value()) inbox->push(std::move(m));
    });
  };

  auto querySize = [&]() -> bool {
    TerminalSize s{};
    if (!term.Size(s) || s.Width <= 0 || s.Height <= 0) {
      if (opts.FallbackSize.Width <= 0) return false;
      s = opts.FallbackSize;
    }
    size = s;
    renderer.Resize(s.Width, s.Height);
    pending.emplace_back(WindowSizeMsg{s.Width, s.Height});
    return true;
  };

  if (opts.AltScreen) term.EnterAltScreen();
  if (opts.MouseAllMotion) term.EnableMouseAllMotion();

  Status result;
  try {
    querySize();
    dispatch(init);

    while (!quit) {
      // Handle everything that is waiting, then draw once.
      while (!pending.empty() && !quit) {
        Msg m = std::move(pending.front());
        pending.pop_front();
        if (std::any_cast<QuitMsg>(&m)) {
          quit = true;
          break;
        }
        if (auto* b = std::any_cast<BatchMsg>(&m)) {
          for (const auto& c : b->Cmds) dispatch(c);
          continue;
        }
        if (auto* t = std::any_cast<TimerMsg>(&m)) {
          if (t->Fire) timers.push(Timer{Clock::now() + t->After, timerSeq++, std::move(t->Fire)});
          continue;
        }
        if (std::any_cast<EnterAltScreenMsg>(&m)) {
          term.EnterAltScreen();
          renderer.Invalidate();
          dirty = true;
          continue;
        }
        if (std::any_cast<ExitAltScreenMsg>(&m)) {
          term.ExitAltScreen();
          renderer.Invalidate();
          dirty = true;
          continue;
        }
        dispatch(update(m));
        dirty = true;
      }
      if (quit) break;
      if (dirty) {
        std::string bytes = renderer.Render(view());
        if (!bytes.empty()) term.Write("\x1b[?2026h" + bytes + "\x1b[?2026l");
        dirty = false;
      }

      // Sleep until input, a wake-up, the next timer or the escape flush.
      auto now = Clock::now();
      std::optional<Clock::time_point> wakeAt;
      if (!timers.empty()) wakeAt = timers.top().when;
      if (escDeadline && (!wakeAt || *escDeadline < *wakeAt)) wakeAt = escDeadline;
      int timeoutMs = -1;
      if (wakeAt) {
        auto d = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - now).count();
        timeoutMs = static_cast<int>(std::clamp<int64_t>(d, 0, 24 * 3600 * 1000));
      }
      pollfd fds[2] = {{im.wakeRead, POLLIN, 0}, {inputOpen ? opts.InFd : -1, POLLIN, 0}};
      int r = ::poll(fds, 2, timeoutMs);
      if (r < 0 && errno != EINTR) return fail(std::string("poll failed: ") + std::strerror(errno), ErrorKind::Io);

      if (r > 0 && (fds[0].revents & POLLIN)) {
        char buf[256];
        ssize_t n;
        bool resized = false;
        while ((n = ::read(im.wakeRead, buf, sizeof buf)) > 0) {
          for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == 'W') resized = true;
            if (buf[i] == 'T') quit = true;
          }
        }
        if (resized) querySize();
        std::lock_guard lk(inbox->mu);
        while (!inbox->msgs.empty()) {
          pending.push_back(std::move(inbox->msgs.front()));
          inbox->msgs.pop_front();
        }
      }
      if (r > 0 && fds[1].revents) {
        char buf[4096];
        ssize_t n = ::read(opts.InFd, buf, sizeof buf);
        if (n > 0) {
          std::vector<Msg> decoded;
          decoder.Feed(std::string_view(buf, size_t(n)), decoded);
          for (auto& d : decoded) pending.push_back(std::move(d));
          escDeadline.reset();
          if (decoder.HasPending()) escDeadline = Clock::now() + opts.EscTimeout;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          // End of input. A terminal that went away (EIO / hang-up) ends the program; a
          // pipe that closed just stops delivering keys.
          inputOpen = false;
          if (term.IsTerminal()) quit = true;
        }
      }
      now = Clock::now();
      if (escDeadline && now >= *escDeadline) {
        std::vector<Msg> decoded;
        decoder.Flush(decoded);
        for (auto& d : decoded) pending.push_back(std::move(d));
        escDeadline.reset();
      }
      while (!timers.empty() && timers.top().when <= now) {
        Msg m = timers.top().fire();
        timers.pop();
        if (m.has_value()) pending.push_back(std::move(m));
      }
    }
  } catch (const std::exception& e) {
    result = fail(std::string("program failed: ") + e.what());
  } catch (...) {
    result = fail("program failed: unknown exception");
  }
  {
    std::lock_guard lk(inbox->mu);
    inbox->closed = true;
  }
  term.Restore();
  return result;
}

}  // namespace ovk::termui
