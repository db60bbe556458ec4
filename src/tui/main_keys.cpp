// Keyboard: focus, selection moves with their loads, refresh, and the chart toggles.
#include "tui/main_model.h"

namespace ovk::tui {

Cmd MainModel::handleKey(const std::string& key) {
  if (key == "1") {
    focus = PanelTeams;
  } else if (key == "2") {
    focus = PanelProjects;
  } else if (key == "3") {
    focus = PanelRuns;
  } else if (key == "4") {
    focus = PanelGraph;
  } else if (key == "tab" || key == "right") {
    handleRight();
  } else if (key == "shift+tab" || key == "left") {
    handleLeft();
  } else if (key == "enter") {
    return handleEnter();
  } else if (key == "up") {
    return moveSelection(-1);
  } else if (key == "down") {
    return moveSelection(1);
  } else if (key == "r") {
    return handleRefresh();
  } else if (key == "t") {
    toggleChartRenderMode();
  } else if (key == "x") {
    toggleXAxisMode();
  } else if (key == "y") {
    toggleYAxisScale();
  } else if (key == " ") {
    if (focus == PanelRuns && !runs.empty()) return handleToggleComparison();
  } else if (key == "c") {
    if (focus == PanelRuns || focus == PanelGraph) {
      clearComparison();
      rebuildChartSeries();
    }
  } else if (key == "f") {
    if (focus == PanelGraph && !comparedRuns.empty()) cycleHighlight();
  }
  return {};
}

Cmd MainModel::handleEnter() {
  switch (focus) {
    case PanelTeams:
      if (!apps.empty()) focus = PanelProjects;
      break;
    case PanelProjects:
      if (!runs.empty()) focus = PanelRuns;
      break;
    case PanelRuns:
      if (!metricNames.empty()) focus = PanelGraph;
      break;
    case PanelGraph:
      break;
  }
  return {};
}

Cmd MainModel::selectTeam(int idx) {
  teamIdx = idx;
  adjustScroll(teamIdx, teamsOffset, visibleRows());
  apps.clear();
  runs.clear();
  selectedRun.reset();
  metricNames.clear();
  loadingApps = true;
  return loadApps();
}

Cmd MainModel::selectApp(int idx) {
  appIdx = idx;
  adjustScroll(appIdx, appsOffset, visibleRows());
  runs.clear();
  selectedRun.reset();
  metricNames.clear();
  loadingRuns = true;
  return loadRuns();
}

Cmd MainModel::selectRun(int idx) {
  runIdx = idx;
  adjustScroll(runIdx, runsOffset, visibleRows());
  selectedRun.reset();
  metricNames.clear();
  loadingRun = true;
  return loadRun();
}

namespace {
// The index after one step in direction `delta`, or -1 when it cannot move.
int step(int idx, int delta, size_t len) {
  int next = idx + delta;
  if (len == 0 || next < 0 || next > int(len) - 1) return -1;
  return next;
}
}  // namespace

Cmd MainModel::moveSelection(int delta) {
  switch (focus) {
    case PanelTeams:
      if (int i = step(teamIdx, delta, teams.size()); i >= 0) return selectTeam(i);
      break;
    case PanelProjects:
      if (int i = step(appIdx, delta, apps.size()); i >= 0) return selectApp(i);
      break;
    case PanelRuns:
      if (int i = step(runIdx, delta, runs.size()); i >= 0) return selectRun(i);
      break;
    case PanelGraph:
      if (int i = step(metricIdx, delta, metricNames.size()); i >= 0) return changeMetric(i);
      break;
  }
  return {};
}

Cmd MainModel::handleRefresh() {
  switch (focus) {
    case PanelTeams:
      loadingTeams = true;
      return loadTeams();
    case PanelProjects:
      if (teams.empty()) return {};
      loadingApps = true;
      return loadApps();
    case PanelRuns:
      if (apps.empty()) return {};
      loadingRuns = true;
      return loadRuns();
    case PanelGraph:
      if (metricNames.empty()) return {};
      loadingMetric = true;
      return loadMetricSeries();
  }
  return {};
}

void MainModel::toggleChartRenderMode() {
  for (auto& [name, c] : charts) c->ToggleRenderMode();
}

void MainModel::toggleXAxisMode() {
  for (auto& [name, c] : charts) c->ToggleXAxisMode();
}

void MainModel::toggleYAxisScale() {
  for (auto& [name, c] : charts) c->ToggleYAxisScale();
}

}  // namespace ovk::tui
