// Keyboard: focus, selection moves with their loads, refresh, and the chart toggles.
#include "chart/smoothing.h"
#include "tui/main_model.h"

namespace ovk::tui {

// An open prompt takes the key before any shortcut is looked at, so "g" or "/" can be typed as
// text. Branches that need data return their command; the others change the state and fall through
// to an empty one.
Cmd MainModel::handleKey(const std::string& key) {
  if (filter.editing) return handleFilterKey(key);
  if (metricSearch.editing) return handleMetricSearchKey(key);
  if (grouping.editing) return handleGroupingKey(key);
  if (key == "1") {
    focus = Panel::Teams;
  } else if (key == "2") {
    focus = Panel::Projects;
  } else if (key == "3") {
    focus = Panel::Runs;
  } else if (key == "4") {
    focus = Panel::Graph;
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
  } else if (key == "s") {
    cycleSmoothing();
  } else if (key == "/") {
    openFilter();
  } else if (key == "m") {
    if (!metricNames.empty()) {
      // Each search starts with an empty prompt. Without metrics it does not open, so there is
      // something to match.
      metricSearch = {.prompt = {}, .editing = true};
      focus = Panel::Graph;
    }
  } else if (key == "g") {
    openGrouping();
  } else if (key == "esc") {
    // The grouping goes first, then the filter.
    if (!grouped()) return clearFilter();
    // With a grouping in force, the first esc removes it and leaves the filter; a second esc
    // clears the filter.
    clearGrouping();
  } else if (key == " ") {
    if (focus == Panel::Runs && !runs.items.empty()) return handleToggleComparison();
  } else if (key == "c") {
    if (focus == Panel::Runs || focus == Panel::Graph) {
      clearComparison();
      // Clearing the comparison does not touch the chart, so the curves go only with this rebuild.
      rebuildChartSeries();
    }
  } else if (key == "f") {
    if (focus == Panel::Graph && !comparedRuns.empty()) cycleHighlight();
  }
  return {};
}

Cmd MainModel::handleEnter() {
  // Enter moves on to the next panel once it has rows.
  if (focus != Panel::Graph) {
    // Relies on the panels being declared in the order Teams, Projects, Runs, Graph; Graph has no
    // successor and is excluded above.
    const Panel next = Panel(int(focus) + 1);
    if (rowsOf(next).count > 0) focus = next;
  }
  return {};
}

// Gives the metric tabs the same form as the lists, so moveSelection and handleEnter need no
// special case for the graph.
Rows MainModel::rowsOf(Panel p) const {
  switch (p) {
    case Panel::Teams:
      return teams.rows();
    case Panel::Projects:
      return apps.rows();
    case Panel::Runs:
      return runs.rows();
    case Panel::Graph:
      return {int(metricNames.size()), metricIdx, kMetricTabZone};
  }
  return {};
}

void MainModel::closeRun() {
  selectedRun.reset();
  metricNames.clear();
}

// Selecting empties everything below the panel and asks for the next level. A new team clears
// projects, runs, filter, grouping and the open run, then loads projects; a new run closes the
// open one and loads its own data.
Cmd MainModel::select(Panel p, int idx) {
  switch (p) {
    case Panel::Teams:
      teams.select(idx, visibleRows());
      break;
    case Panel::Projects:
      apps.select(idx, visibleRows());
      break;
    case Panel::Runs:
      runs.select(idx, visibleRows());
      break;
    case Panel::Graph:
      // Returns early because nothing lies below a metric: the run stays open and its other
      // metrics stay listed.
      return changeMetric(idx);
  }
  // What lies below the new selection is out of date until its load arrives.
  if (p < Panel::Projects) apps.items.clear();
  if (p < Panel::Runs) {
    runs.items.clear();
    // Filter and grouping belong to the project's run list, so they go with a new team or project
    // but survive a change of run.
    filter = {};
    clearGrouping();
  }
  closeRun();
  if (p == Panel::Runs) {
    loadingRun = true;
    return loadRun();
  }
  // Only Teams and Projects get here, so the next panel is Projects or Runs.
  return reload(Panel(int(p) + 1));
}

Cmd MainModel::moveSelection(int delta) {
  const Rows rows = rowsOf(focus);
  const int next = rows.selected + delta;
  // The selection stops at both ends without wrapping, and no load is started. An empty list has
  // count 0, so any move ends here.
  if (next < 0 || next >= rows.count) return {};
  return select(focus, next);
}

// Each level needs a parent to load from. That is checked before the loading flag is set, since
// with no request no answer would come to clear it.
Cmd MainModel::reload(Panel p) {
  switch (p) {
    case Panel::Teams:
      teams.loading = true;
      return loadTeams();
    case Panel::Projects:
      if (teams.items.empty()) return {};
      apps.loading = true;
      return loadApps();
    case Panel::Runs:
      if (apps.items.empty()) return {};
      runs.loading = true;
      return loadRuns();
    case Panel::Graph:
      if (metricNames.empty()) return {};
      loadingMetric = true;
      // Curves and groups are drawn from separate requests, so a refresh asks for both; askGroups
      // adds nothing when no grouping is in force.
      return termui::Batch({loadMetricSeries(), askGroups()});
  }
  return {};
}

void MainModel::toggleChartRenderMode() {
  forEachChart([](chart::Chart& c) { c.ToggleRenderMode(); });
}

void MainModel::toggleXAxisMode() {
  forEachChart([](chart::Chart& c) { c.ToggleXAxisMode(); });
}

void MainModel::toggleYAxisScale() {
  forEachChart([](chart::Chart& c) { c.ToggleYAxisScale(); });
}

void MainModel::cycleSmoothing() {
  // Kept in the model as well as in the charts, because groupChart gives this value to each chart
  // it builds later.
  smoothing = chart::nextSmoothing(smoothing);
  forEachChart([&](chart::Chart& c) { c.SetSmoothing(smoothing); });
}

}  // namespace ovk::tui
