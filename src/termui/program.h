#pragma once
// The model/update/view program loop.
//
// A model is a value type M with
//   Cmd Init() const;
//   std::pair<M, Cmd> Update(const Msg&) &&;
//   Frame View() const;
// The loop owns one model value: every message (input, window size, command results,
// timers) goes to Update, which takes the model over and returns the one that replaces it
// (no copy on the way); after each burst of messages the view is redrawn, repainting only
// the lines that changed. The zones of the frame drawn last travel with each MouseMsg. The loop sleeps in
// poll(2) while nothing happens. The terminal is restored when the program ends, whether by
// the Quit command, SIGTERM/SIGHUP/SIGINT, end of input with an error, or an exception.
// The steps of one turn of the loop are in program_loop.h.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/error.h"
#include "termui/input.h"
#include "termui/program_cmd.h"
#include "termui/terminal.h"
#include "termui/zone.h"

namespace ovk::termui {

struct ProgramOptions {
  int InFd = 0;
  int OutFd = 1;
  bool AltScreen = false;       // enter the alternate screen at start
  bool MouseAllMotion = false;  // report presses, releases, wheel and all pointer motion
  // Size reported when the output is not a terminal (pipes in tests); 0x0 sends none.
  TerminalSize FallbackSize{0, 0};
  // How long a lone ESC byte waits for the rest of a sequence before it counts as "esc".
  std::chrono::milliseconds EscTimeout{50};
};

// The type-erased loop. Use Program<M> below.
class ProgramCore {
 public:
  using UpdateFn = std::function<Cmd(const Msg&)>;
  using ViewFn = std::function<Frame()>;

  explicit ProgramCore(ProgramOptions opts);
  ~ProgramCore();
  ProgramCore(const ProgramCore&) = delete;
  ProgramCore& operator=(const ProgramCore&) = delete;

  // Runs until quit. Errors: the terminal could not be set up, or Update/View threw.
  Status Run(const Cmd& init, const UpdateFn& update, const ViewFn& view);
  // Thread-safe: delivers a message to the loop as if a command had returned it.
  void Send(Msg m);
  // Thread-safe: ends the loop after the message being handled.
  void Quit() { Send(QuitMsg{}); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

template <class M>
class Program {
 public:
  explicit Program(M model, ProgramOptions opts = {}) : model_(std::move(model)), core_(std::move(opts)) {}

  // Runs the loop; on success returns the final model.
  Result<M> Run() {
    auto update = [this](const Msg& m) -> Cmd {
      auto [next, cmd] = std::move(model_).Update(m);
      model_ = std::move(next);
      return std::move(cmd);
    };
    auto view = [this] { return model_.View(); };
    auto st = core_.Run(model_.Init(), update, view);
    if (!st) return std::unexpected(st.error());
    return model_;
  }
  void Send(Msg m) { core_.Send(std::move(m)); }
  void Quit() { core_.Quit(); }

 private:
  M model_;
  ProgramCore core_;
};

}  // namespace ovk::termui
