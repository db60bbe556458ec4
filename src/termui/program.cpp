#include "termui/program.h"

#include <atomic>
#include <csignal>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

#include "termui/program_loop.h"
#include "termui/program_workers.h"

namespace ovk::termui {
namespace {

using detail::Clock;
using detail::Wake;

// Signal handlers only write one byte into the running program's wake pipe.
std::atomic<int> g_wakeFd{-1};

void onSignal(int sig) {
  int fd = g_wakeFd.load();
  if (fd >= 0) detail::sendWake(fd, sig == SIGWINCH ? Wake::Resize : Wake::Terminate);
}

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

// Turns of the loop until it quits: handle what is waiting and draw once, then sleep until
// something happens and gather it.
Status runLoop(detail::Loop& loop, int wakeFd) {
  for (;;) {
    loop.handleMessages();
    if (loop.quitting()) return {};
    loop.render();
    auto ready = loop.wait(wakeFd);
    if (!ready) return std::unexpected(ready.error());
    if (ready->wake) loop.readWakePipe(wakeFd);
    if (ready->input) loop.readInput(Clock::now());
    const auto now = Clock::now();
    loop.flushEscape(now);
    loop.runTimers(now);
  }
}

}  // namespace

struct ProgramCore::Impl {
  ProgramOptions opts;
  std::shared_ptr<detail::Inbox> inbox = std::make_shared<detail::Inbox>();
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
  impl_->inbox->close();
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
  std::shared_ptr<detail::Inbox> inbox = im.inbox;
  auto submit = [&pool, inbox](const Cmd& cmd) {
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
  detail::Loop loop(term, opts, inbox, update, view, submit);

  if (opts.AltScreen) term.EnterAltScreen();
  if (opts.MouseAllMotion) term.EnableMouseAllMotion();

  Status result;
  try {
    loop.start(init);
    result = runLoop(loop, im.wakeRead);
  } catch (const std::exception& e) {
    result = fail(std::string("program failed: ") + e.what());
  } catch (...) {
    result = fail("program failed: unknown exception");
  }
  inbox->close();
  term.Restore();
  return result;
}

}  // namespace ovk::termui
