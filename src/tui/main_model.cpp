/*
 * Turns each message into a change of the browser model and the commands that follow from it.
 * Loads run as a chain: the teams' answer asks for the projects, theirs for the runs, theirs for
 * the selected run, and that one for its metric series, continuations and compared runs. Ticks
 * reload parts of the same data in the background, with in-flight marks that the answers clear.
 * Load commands copy the selection when they are created, so handlers update the model first and
 * build commands afterwards. Answers can arrive after the user has moved on, so several handlers
 * check the filter, run or metric before using them.
 */
#include "tui/main_model.h"

#include <algorithm>

#include "common/display_text.h"
#include "common/run_status.h"

namespace ovk::tui {

MainModel NewMain(std::shared_ptr<client::API> client) {
  MainModel m;
  m.client = std::move(client);
  m.focus = Panel::Teams;
  return m;
}

chart::DataPoint toDataPoint(const client::Metric& m) {
  return chart::DataPoint{m.Step, m.Value, m.Time.isZero() ? 0 : m.Time.unixMillis()};
}

Cmd MainModel::Init() const { return loadTeams(); }

// A quarter of the width within 24 to 40 columns: width 80 gives 24, 120 gives 30, 200 gives 40.
int MainModel::leftPanelWidth() const { return std::clamp(width / 4, 24, 40); }

int MainModel::contentHeight() const { return height > 1 ? height - 1 : height; }

int MainModel::panelHeight() const { return contentHeight() / 3; }

// At 120 by 40 the left panels take 30 columns, leaving a graph panel of 87 by 39 and a chart of
// 83 by 35.
Size2 MainModel::graphPanelSize() const { return {width - leftPanelWidth() - 3, contentHeight()}; }

Size2 MainModel::chartSize() const { return {graphPanelSize().Width - 4, contentHeight() - 4}; }

// A height of 40 gives 39 content rows, panels of 13 and 9 visible rows.
int MainModel::visibleRows() const { return std::max(panelHeight() - 4, 1); }

// The size is stored first because chartSize reads it. The group chart gets the common size along
// with the others, so sizeGroupChart has to run last to make room for its legend.
MainModel MainModel::SetSize(int w, int h) && {
  width = w;
  height = h;
  const Size2 cs = chartSize();
  forEachChart([&](chart::Chart& c) { c.SetSize(cs.Width, cs.Height); });
  sizeGroupChart();
  return std::move(*this);
}

// The pointer leads into metricNames and must not be kept across a change of that list.
const std::string* MainModel::selectedMetric() const {
  if (metricNames.empty() || metricIdx < 0 || metricIdx >= int(metricNames.size())) return nullptr;
  return &metricNames[size_t(metricIdx)];
}

const chart::Chart* MainModel::selectedChart() const {
  const std::string* name = selectedMetric();
  if (!name) return nullptr;
  auto it = charts.find(*name);
  return it == charts.end() ? nullptr : &it->second;
}

// Shares the const lookup; casting const away is valid because this method runs on a non-const
// model.
chart::Chart* MainModel::editSelectedChart() {
  return const_cast<chart::Chart*>(std::as_const(*this).selectedChart());
}

std::pair<MainModel, Cmd> MainModel::Update(const Msg& msg) && {
  MainModel& m = *this;
  std::vector<Cmd> cmds;

  if (auto* k = std::any_cast<termui::KeyMsg>(&msg)) {
    cmds.push_back(m.handleKey(k->Key));
  } else if (auto* mouse = std::any_cast<termui::MouseMsg>(&msg)) {
    if (mouse->Action == termui::MouseAction::Motion) {
      m.handleMouseMove(*mouse);
    } else if (mouse->Action == termui::MouseAction::Release && mouse->Button == termui::MouseButton::Left) {
      cmds.push_back(m.handleMouseClick(*mouse));
    }
  } else if (std::any_cast<TickMsg>(&msg)) {
    m.onTick(cmds);
  } else if (auto* t = std::any_cast<TeamsLoadedMsg>(&msg)) {
    m.teams.fill(t->Teams);
    // With no teams the chain stops here, and no loading mark is set that would wait for an
    // answer.
    if (!m.teams.items.empty()) {
      m.apps.loading = true;
      cmds.push_back(m.loadApps());
    }
  } else if (auto* a = std::any_cast<AppsLoadedMsg>(&msg)) {
    m.apps.fill(a->Apps);
    // Must precede loadRuns, which captures filter.applied; otherwise the new project's runs would
    // be read with the old filter.
    m.filter = {};
    m.clearGrouping();
    if (!m.apps.items.empty()) {
      m.runs.loading = true;
      cmds.push_back(m.loadRuns());
    }
  } else if (auto* ar = std::any_cast<AppsRefreshedMsg>(&msg)) {
    m.refreshingApps = false;
    m.onRefreshAnswered(Reload::Apps, ar->Err);
    if (ar->Apps) {
      const client::App* open = m.apps.current();
      // The slug is copied before the list is replaced, since `open` must not be used after that.
      // The selection then follows the project, not its row number.
      std::optional<std::string> slug = open ? std::optional(open->Slug) : std::nullopt;
      m.apps.items = *ar->Apps;
      m.apps.selectFirst([&](const client::App& app) { return app.Slug == slug; });
    }
  } else if (auto* r = std::any_cast<RunsLoadedMsg>(&msg)) {
    m.runs.fill(r->Runs);
    m.filter.applied = r->Filter;
    m.clearComparison();
    if (!m.runs.items.empty()) {
      m.loadingRun = true;
      cmds.push_back(m.loadRun());
    }
  } else if (auto* rr = std::any_cast<RunsRefreshedMsg>(&msg)) {
    m.refreshingRuns = false;
    m.onRefreshAnswered(Reload::Runs, rr->Err);
    // A list read with a filter that has since changed is dropped, yet the in-flight mark above is
    // already cleared, so the next reload can go out.
    if (rr->Runs && rr->Filter == m.filter.applied) m.onRunsRefreshed(*rr->Runs);
  } else if (auto* rf = std::any_cast<RunsFilteredMsg>(&msg)) {
    m.onRunsFiltered(*rf, cmds);
  } else if (auto* rl = std::any_cast<RunLoadedMsg>(&msg)) {
    m.onRunLoaded(*rl, cmds);
  } else if (auto* s = std::any_cast<MetricSeriesLoadedMsg>(&msg)) {
    m.onSeriesLoaded(*s);
  } else if (auto* cs = std::any_cast<ComparisonSeriesLoadedMsg>(&msg)) {
    m.onComparisonLoaded(*cs);
  } else if (auto* c = std::any_cast<ContinuationsLoadedMsg>(&msg)) {
    m.onContinuations(*c);
  } else if (auto* r = std::any_cast<StillReadingMsg>(&msg)) {
    m.reading = r->Done;
    Reading what = r->What;
    // Only the kind of read is kept for the second's wait. The load is built anew when
    // ReadAgainMsg arrives, so it uses the selection of that moment.
    cmds.push_back(termui::Tick(std::chrono::seconds(1), [what] { return Msg(ReadAgainMsg{what}); }));
  } else if (auto* again = std::any_cast<ReadAgainMsg>(&msg)) {
    cmds.push_back(again->What == Reading::Run      ? m.loadRun()
                   : again->What == Reading::Series ? m.loadMetricSeries()
                                                    : m.loadGroups());
  } else if (auto* g = std::any_cast<GroupsLoadedMsg>(&msg)) {
    m.onGroupsLoaded(*g);
  } else if (auto* gf = std::any_cast<GroupsFailedMsg>(&msg)) {
    cmds.push_back(m.onGroupsFailed(*gf));
  } else if (auto* e = std::any_cast<ErrorMsg>(&msg)) {
    m.err = e->Err;
    // An ErrorMsg does not say which load failed, so every loading mark is cleared.
    m.teams.loading = m.apps.loading = m.runs.loading = m.loadingRun = m.loadingMetric = false;
    // A failed periodic reload must not stop the live refresh of the open run for good.
    m.refreshingChart = false;
  }
  return {std::move(*this), termui::Batch(std::move(cmds))};
}

void MainModel::onTick(std::vector<Cmd>& cmds) {
  spinnerFrame = (spinnerFrame + 1) % 4;
  ++tickCount;
  // Each kind of reload is issued only once the last one of its kind has answered, so a
  // slow server never has them pile up.
  auto issue = [&](bool& inFlight, Cmd cmd) {
    // An empty command must not set the mark, as no answer would ever clear it.
    if (inFlight || !cmd) return;
    inFlight = true;
    cmds.push_back(std::move(cmd));
  };
  if (tickCount % 5 == 0 && !teams.items.empty() && !apps.loading) issue(refreshingApps, loadAppsSilent());
  if (tickCount % 3 == 0 && !apps.items.empty() && !runs.loading) issue(refreshingRuns, loadRunsSilent());
  if (selectedRun && selectedRun->Status == kRunRunning) issue(refreshingChart, loadMetricSeries());
  for (const auto& run : runs.items) {
    if (!comparedRuns.contains(run.ID) || run.Status != kRunRunning || refreshingCompared.contains(run.ID)) continue;
    if (Cmd cmd = loadComparisonSeries(run.ID)) {
      refreshingCompared.insert(run.ID);
      cmds.push_back(std::move(cmd));
    }
  }
}

void MainModel::onRefreshAnswered(Reload kind, const std::optional<Error>& failure) {
  if (failure) {
    reloadFailures.insert_or_assign(kind, *failure);
  } else {
    reloadFailures.erase(kind);
  }
}

void MainModel::onRunsRefreshed(const std::vector<client::Run>& list) {
  // The open run takes precedence over the highlighted row. Its ID is copied before the list is
  // replaced, so the selection can find the run at its new position.
  std::optional<Uuid> key;
  if (selectedRun) {
    key = selectedRun->ID;
  } else if (const client::Run* run = runs.current()) {
    key = run->ID;
  }
  runs.items = list;

  bool dropped = false;
  for (auto it = comparedRuns.begin(); it != comparedRuns.end();) {
    // Copied because erase destroys the element, while the ID is still needed to remove the run's
    // name, series and place in the order.
    Uuid id = *it;
    bool present = std::any_of(runs.items.begin(), runs.items.end(), [&](const client::Run& r) { return r.ID == id; });
    if (present) {
      ++it;
      continue;
    }
    it = comparedRuns.erase(it);
    comparedRunNames.erase(id);
    comparedSeries.erase(id);
    removeComparedRunOrder(id);
    dropped = true;
  }
  // The chart must not keep drawing a run that left the comparison.
  if (dropped) rebuildChartSeries();

  runs.selectFirst([&](const client::Run& r) { return r.ID == key; });
  runs.select(runs.selected, visibleRows());  // a shorter list may start above the old scroll
  const client::Run* run = runs.current();
  // Without the ID check, another run's state could be copied into the open one. The status
  // matters beyond display: onTick stops reloading the chart once the run is no longer running.
  if (selectedRun && run && run->ID == key) {
    selectedRun->Status = run->Status;
    selectedRun->EndedAt = run->EndedAt;
    selectedRun->DurationSeconds = run->DurationSeconds;
    // Keeps the live / inactive mark of the graph panel current.
    selectedRun->LastMetricTime = run->LastMetricTime;
  }
  lastUpdate = Time::now();
}

// A run that was not found arrives as a null Run with no metric names; the handler then empties
// the metric list and asks for no series. selectedRun is set before the load commands are built,
// since they read its ID.
void MainModel::onRunLoaded(const RunLoadedMsg& msg, std::vector<Cmd>& cmds) {
  selectedRun = msg.Run;
  reading.reset();
  seriesArrived.clear();
  metricNames = msg.MetricNames;
  loadingRun = false;
  metricIdx = 0;
  lastUpdate = Time::now();
  continuations.clear();
  // Index 0 means the first name in sorted order, so the sort must come before anything uses
  // selectedMetric.
  std::sort(metricNames.begin(), metricNames.end());

  const Size2 cs = chartSize();
  for (const auto& name : metricNames) {
    // Existing charts are kept with their data and options. The map key stays the raw name,
    // because onSeriesLoaded looks the chart up by it.
    if (!charts.contains(name)) {
      // The chart draws its name as the title, so it gets the display-safe form.
      chart::Chart c = chart::NewChart(displayCell(name));
      c.SetSize(cs.Width, cs.Height);
      c.SetSmoothing(smoothing);
      charts.emplace(name, std::move(c));
    }
  }
  cmds.push_back(loadContinuations());
  if (!metricNames.empty()) {
    loadingMetric = true;
    cmds.push_back(loadMetricSeries());
  }
  // The groups follow the open metric.
  const std::string* metric = selectedMetric();
  if (grouped() && metric && (!grouping.groups || grouping.groups->Metric != *metric)) cmds.push_back(askGroups());
  // A newly opened run shows the compared runs for its first metric, as a metric change does.
  comparedSeries.clear();
  rebuildChartSeries();
  cmds.push_back(loadAllComparisonSeries());
}

// Serves both the first load and the live reload, so it clears both marks. Points go to the chart
// named in the answer, so a late one after a metric change still lands in its own chart.
void MainModel::onSeriesLoaded(const MetricSeriesLoadedMsg& msg) {
  loadingMetric = false;
  refreshingChart = false;
  reading.reset();
  seriesArrived.insert(msg.MetricName);
  if (auto it = charts.find(msg.MetricName); it != charts.end()) {
    std::vector<chart::DataPoint> pts;
    pts.reserve(msg.Points.size());
    for (const auto& p : msg.Points) pts.push_back(toDataPoint(p));
    it->second.SetData(std::move(pts));
  }
  lastUpdate = Time::now();
}

void MainModel::onComparisonLoaded(const ComparisonSeriesLoadedMsg& msg) {
  // erase returns 1 only if onTick had asked for this run, so a failure of an ordinary comparison
  // load is not recorded as a failed reload.
  if (refreshingCompared.erase(msg.RunID)) onRefreshAnswered(Reload::Compared, msg.Err);
  if (msg.Err) return;
  const std::string* name = selectedMetric();
  // Compared curves belong to the selected metric; a late answer for another one would be drawn on
  // the wrong chart.
  if (!name || *name != msg.MetricName) return;
  std::vector<chart::DataPoint> pts;
  pts.reserve(msg.Points.size());
  for (const auto& p : msg.Points) pts.push_back(toDataPoint(p));
  comparedSeries[msg.RunID] = std::move(pts);
  rebuildChartSeries();
}

// A failed load also arrives as an empty list, which removes the markers. They belong to the run,
// not to one metric, so every chart gets the same set.
void MainModel::onContinuations(const ContinuationsLoadedMsg& msg) {
  continuations = msg.Continuations;
  std::vector<chart::ContinuationMarker> markers;
  markers.reserve(continuations.size());
  for (const auto& c : continuations) {
    markers.push_back(chart::ContinuationMarker{c.Step, c.Timestamp.unixMillis(), c.Note.value_or("")});
  }
  forEachChart([&](chart::Chart& c) { c.SetContinuations(markers); });
}

}  // namespace ovk::tui
