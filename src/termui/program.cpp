/*
 * Ties the terminal, a pool of background threads and the loop's steps into one blocking run.
 * Commands execute on pool threads and post their results to a shared inbox, whose wake byte ends
 * the loop's sleep. Inbox and pipe belong to the core object rather than to a run, so a message
 * sent before the run starts waits there until the first wake-up.
 */
#include "termui/program.h"

#include <exception>

#include "termui/console.h"
#include "termui/program_loop.h"
#include "termui/program_workers.h"

namespace ovk::termui {
namespace {

using detail::Clock;
using detail::Wake;

// Turns of the loop until it quits: handle what is waiting and draw once, then sleep until
// something happens and gather it.
Status runLoop(detail::Loop& loop, int wakeFd) {
  for (;;) {
    loop.handleMessages();
    // Checked before drawing, so changes made just ahead of a quit are not drawn.
    if (loop.quitting()) return {};
    loop.render();
    auto ready = loop.wait(wakeFd);
    if (!ready) return std::unexpected(ready.error());
    if (ready->wake) loop.readWakePipe(wakeFd);
    if (ready->input) loop.readInput(Clock::now());
    const auto now = Clock::now();
    // Input is read first, so bytes that arrived just before the escape deadline join their
    // sequence instead of finding it already flushed.
    loop.flushEscape(now);
    loop.runTimers(now);
  }
}

}  // namespace

struct ProgramCore::Impl {
  ProgramOptions opts;
  std::shared_ptr<detail::Inbox> inbox = std::make_shared<detail::Inbox>();
  console::WakeChannel wake;
};

ProgramCore::ProgramCore(ProgramOptions opts) : impl_(std::make_unique<Impl>()) {
  impl_->opts = std::move(opts);
  impl_->wake = console::openWakeChannel();
  impl_->inbox->wakeFd = impl_->wake.write;
}

ProgramCore::~ProgramCore() {
  // Must come before the pipe is closed: once close() returns, a late push from a surviving worker
  // can no longer write to the descriptor.
  impl_->inbox->close();
  console::closeWakeChannel(impl_->wake);
}

void ProgramCore::Send(Msg m) { impl_->inbox->push(std::move(m)); }

Status ProgramCore::Run(const Cmd& init, const UpdateFn& update, const ViewFn& view) {
  Impl& im = *impl_;
  if (im.wake.read < 0) return fail("failed to create the wake-up pipe", ErrorKind::Io);
  const ProgramOptions& opts = im.opts;

  Terminal term(opts.InFd, opts.OutFd);
  if (auto st = term.Open(); !st) return st;
  console::SignalScope signals(im.wake.write, static_cast<char>(Wake::Resize), static_cast<char>(Wake::Terminate));
  WorkerPool pool;
  // Jobs share ownership of the inbox because a worker may outlive this call.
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
    result = runLoop(loop, im.wake.read);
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
