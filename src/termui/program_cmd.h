#pragma once
// Messages and commands of the model/update/view loop.
//
// A message is any value (`Msg`, a std::any); models test for the types they know with
// `std::any_cast<T>(&msg)`. A command is a function run in the background that returns one
// message (or an empty `Msg` for none); an empty `Cmd` means "no command". The special
// commands below return framework messages that the loop interprets instead of handing
// them to the model, which keeps commands plain values that tests can call and inspect.
#include <any>
#include <chrono>
#include <functional>
#include <vector>

namespace ovk::termui {

using Msg = std::any;
using Cmd = std::function<Msg()>;

// The terminal's size in cells; sent once at start and after every change.
struct WindowSizeMsg {
  int Width = 0;
  int Height = 0;
};

// Loop-level messages produced by the special commands.
struct QuitMsg {};
struct EnterAltScreenMsg {};
struct ExitAltScreenMsg {};
struct BatchMsg {
  std::vector<Cmd> Cmds;  // each run concurrently; never empty entries
};
struct TimerMsg {
  std::chrono::milliseconds After{0};
  std::function<Msg()> Fire;  // called on the loop when the timer expires
};

// Ends the program after the current message.
Cmd Quit();
Cmd EnterAltScreen();
Cmd ExitAltScreen();

// Runs the commands concurrently, each returning its own message. Empty commands are
// dropped; with none left the result is an empty Cmd, with one that command itself.
Cmd Batch(std::vector<Cmd> cmds);

// A one-shot timer: after `d` the loop delivers `fire()`'s message. The wait happens on the
// loop's timer queue, so a pending timer costs no thread.
Cmd Tick(std::chrono::milliseconds d, std::function<Msg()> fire);

// Runs `cmd` synchronously and expands batches recursively into the messages they produce,
// turning TimerMsg into its fired message without waiting. For tests and tools that want to
// see what a command would deliver; QuitMsg, alt-screen messages and empty results are kept.
std::vector<Msg> RunCmdForTest(const Cmd& cmd);

}  // namespace ovk::termui
