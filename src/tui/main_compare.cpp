// Run comparison: up to five runs of the project overlaid in the selected metric's chart.
#include <algorithm>

#include <fmt/format.h>

#include "tui/main_model.h"
#include "tui/styles.h"

namespace ovk::tui {

namespace {
constexpr size_t kMaxCompared = 5;
}

// A run already compared is taken out, otherwise it is added. The set, names, series and order are
// all keyed by run ID and must change together.
Cmd MainModel::handleToggleComparison() {
  if (!runs.current()) return {};
  const client::Run& run = *runs.current();
  if (comparedRuns.contains(run.ID)) {
    comparedRuns.erase(run.ID);
    comparedRunNames.erase(run.ID);
    comparedSeries.erase(run.ID);
    removeComparedRunOrder(run.ID);
    rebuildChartSeries();
    return {};
  }
  // Checked after the removal branch, so a full comparison still lets a run be taken out.
  if (comparedRuns.size() >= kMaxCompared)
    return [] { return Msg(NoticeMsg{fmt::format("compare holds at most {} runs", kMaxCompared)}); };
  comparedRuns.insert(run.ID);
  comparedRunNames[run.ID] = run.Name;
  comparedRunOrder.push_back(run.ID);
  // The run has no curve yet; rebuildChartSeries passes over it until its series is stored.
  return loadComparisonSeries(run.ID);
}

void MainModel::rebuildChartSeries() {
  chart::Chart* c = editSelectedChart();
  if (!c) return;
  c->ClearSeries();
  // The chart is already emptied at this point, so clearing the comparison and then rebuilding
  // leaves no old curves behind.
  if (comparedRuns.empty()) return;
  for (size_t i = 0; i < comparedRunOrder.size(); ++i) {
    const Uuid& id = comparedRunOrder[i];
    auto it = comparedSeries.find(id);
    if (it == comparedSeries.end() || it->second.empty()) continue;
    auto name = comparedRunNames.find(id);
    // The colour follows the run's place in the order, counting runs without data: if the second
    // of three has not loaded, the third still takes colour index 2 and keeps it when the second
    // arrives.
    c->AddSeries(name == comparedRunNames.end() ? std::string() : name->second,
                 ComparisonColors[i % ComparisonColors.size()], it->second);
  }
}

void MainModel::clearComparison() {
  comparedRuns.clear();
  comparedRunNames.clear();
  comparedSeries.clear();
  comparedRunOrder.clear();
}

void MainModel::removeComparedRunOrder(const Uuid& id) {
  auto it = std::find(comparedRunOrder.begin(), comparedRunOrder.end(), id);
  if (it != comparedRunOrder.end()) comparedRunOrder.erase(it);
}

void MainModel::cycleHighlight() {
  if (chart::Chart* c = editSelectedChart()) c->CycleHighlight();
}

// The index is set before the commands are built, because loadGroups takes the metric at that
// time. The stored series belong to the old metric and are dropped, while the compared runs stay
// and are loaded again for the new one.
Cmd MainModel::changeMetric(int idx) {
  metricIdx = idx;
  loadingMetric = true;
  Cmd series = loadMetricSeries();
  comparedSeries.clear();
  rebuildChartSeries();
  return termui::Batch({series, loadAllComparisonSeries(), askGroups()});
}

}  // namespace ovk::tui
