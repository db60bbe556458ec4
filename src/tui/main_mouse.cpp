// Mouse: a left click (acting on release) selects like the keyboard does; pointer motion
// over the graph panel moves the chart's cursor.
#include <algorithm>

#include "termui/zone.h"
#include "tui/main_model.h"

namespace ovk::tui {

namespace {
bool hit(const std::string& id, const termui::MouseMsg& m) {
  auto z = termui::GlobalZoneManager().Get(id);
  return z && z->InBounds(m);
}
}  // namespace

Cmd MainModel::handleMouseClick(const termui::MouseMsg& m) {
  for (size_t i = 0; i < teams.size(); ++i) {
    if (!hit(zoneID + "team-" + std::to_string(i), m)) continue;
    Cmd cmd;
    if (int(i) != teamIdx) cmd = selectTeam(int(i));
    focus = PanelTeams;
    return cmd;
  }
  for (size_t i = 0; i < apps.size(); ++i) {
    if (!hit(zoneID + "project-" + std::to_string(i), m)) continue;
    Cmd cmd;
    if (int(i) != appIdx) cmd = selectApp(int(i));
    focus = PanelProjects;
    return cmd;
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!hit(zoneID + "run-" + std::to_string(i), m)) continue;
    Cmd cmd;
    if (int(i) != runIdx) cmd = selectRun(int(i));
    focus = PanelRuns;
    return cmd;
  }
  for (size_t i = 0; i < metricNames.size(); ++i) {
    if (!hit(zoneID + "metric-" + std::to_string(i), m)) continue;
    Cmd cmd;
    if (int(i) != metricIdx) cmd = changeMetric(int(i));
    focus = PanelGraph;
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
  if (c->SetCursorByRatio(ratio)) focus = PanelGraph;
}

}  // namespace ovk::tui
