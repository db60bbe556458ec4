// Mouse: a left click (acting on release) selects like the keyboard does; pointer motion
// over the graph panel moves the chart's cursor.
#include <algorithm>

#include "termui/zone.h"
#include "tui/main_model.h"

namespace ovk::tui {

Cmd MainModel::handleMouseClick(const termui::MouseMsg& m) {
  for (Panel p : {Panel::Teams, Panel::Projects, Panel::Runs, Panel::Graph}) {
    const Rows rows = rowsOf(p);
    const std::optional<int> row = rowAt(zoneID, rows, m);
    if (!row) continue;
    Cmd cmd;
    if (*row != rows.selected) cmd = select(p, *row);
    focus = p;
    return cmd;
  }
  return {};
}

void MainModel::handleMouseMove(const termui::MouseMsg& m) {
  if (metricNames.empty()) return;
  auto zone = termui::GlobalZoneManager().Get(zoneID + "graph-area");
  auto c = selectedChart();
  if (!zone || !zone->InBounds(m)) {
    if (c) c->HideCursor();
    return;
  }
  if (!c) return;
  int x = std::max(zone->Pos(m).first - 2, 0);
  auto [first, last] = c->PlotXBounds();
  if (first >= last) return;
  x = std::clamp(x, first, last);
  double ratio = double(x - first) / double(last - first);
  if (c->SetCursorByRatio(ratio)) focus = Panel::Graph;
}

}  // namespace ovk::tui
