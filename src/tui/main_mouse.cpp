// Mouse: a left click (acting on release) selects like the keyboard does; pointer motion
// over the graph panel moves the chart's cursor.
#include <algorithm>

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
  auto zone = m.Zones ? m.Zones->Get(zoneID + "graph-area") : std::nullopt;
  chart::Chart* c = grouped() ? &grouping.chart : editSelectedChart();
  if (!zone || !zone->InBounds(m)) {
    if (c) c->HideCursor();
    return;
  }
  if (!c) return;
  // The plot drawn in the frame on screen; none while the panel shows no chart.
  auto plot = m.Zones->Get(zoneID + "graph-plot");
  if (!plot || plot->StartX >= plot->EndX) return;
  const int x = std::clamp(m.X, plot->StartX, plot->EndX);
  double ratio = double(x - plot->StartX) / double(plot->EndX - plot->StartX);
  if (c->SetCursorByRatio(ratio)) focus = Panel::Graph;
}

}  // namespace ovk::tui
