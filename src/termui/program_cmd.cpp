/*
 * Builds commands as closures that return a marker message, so calling a batch or a timer command
 * starts nothing by itself; whoever receives the message acts on it, either the loop or the
 * synchronous expander at the end.
 */
#include "termui/program_cmd.h"

#include <utility>

namespace ovk::termui {

Cmd Quit() {
  return [] { return Msg(QuitMsg{}); };
}

Cmd EnterAltScreen() {
  return [] { return Msg(EnterAltScreenMsg{}); };
}

Cmd ExitAltScreen() {
  return [] { return Msg(ExitAltScreenMsg{}); };
}

Cmd Batch(std::vector<Cmd> cmds) {
  std::vector<Cmd> kept;
  kept.reserve(cmds.size());
  for (auto& c : cmds)
    if (c) kept.push_back(std::move(c));
  if (kept.empty()) return {};
  if (kept.size() == 1) return std::move(kept.front());
  // Each call returns a copy of the list, so the command can be called again.
  return [kept = std::move(kept)] { return Msg(BatchMsg{kept}); };
}

Cmd Tick(std::chrono::milliseconds d, std::function<Msg()> fire) {
  return [d, fire = std::move(fire)] { return Msg(TimerMsg{d, fire}); };
}

namespace {
void expand(const Cmd& cmd, std::vector<Msg>& out) {
  if (!cmd) return;
  Msg m = cmd();
  if (auto* b = std::any_cast<BatchMsg>(&m)) {
    for (const auto& c : b->Cmds) expand(c, out);
    return;
  }
  if (auto* t = std::any_cast<TimerMsg>(&m)) {
    // Fire returns before m is overwritten, which matters because t points into m.
    if (t->Fire) m = t->Fire();
    else return;
  }
  if (m.has_value()) out.push_back(std::move(m));
}
}  // namespace

std::vector<Msg> RunCmdForTest(const Cmd& cmd) {
  std::vector<Msg> out;
  expand(cmd, out);
  return out;
}

}  // namespace ovk::termui
