// The background loads of the browser. Each command captures copies of what it needs when
// it is created and never looks at the model again.
#include <algorithm>

#include "client/api.h"
#include "tui/main_model.h"

namespace ovk::tui {

using client::IsNotFound;

namespace {

Msg errorMsg(const Error& e) { return Msg(ErrorMsg{e}); }

// A failed load of the open run: still being read by the server, or an error.
Msg runLoadFailed(const Error& e, Reading what) {
  if (const Error* p = e.find(ErrorKind::Pending)) return StillReadingMsg{what, p->progress()};
  return errorMsg(e);
}

// Reads the runs of the selected project with `filter` in the background; `done(runs,
// filter)` and `failed(error)` make the answer. Nothing without a selected project.
template <class Done, class Failed>
Cmd readRuns(const MainModel& m, std::string filter, Done done, Failed failed) {
  if (!m.teams.current() || !m.apps.current()) return {};
  return [api = m.client, team = m.teams.current()->Slug, app = m.apps.current()->Slug, filter = std::move(filter),
          done, failed]() -> Msg {
    auto runs = api->GetRuns(team, app, filter);
    if (!runs) return failed(runs.error());
    return done(std::move(*runs), filter);
  };
}

}  // namespace

Error inServerWords(const Error& e) {
  auto api = client::asAPIError(e);
  if (!api || api->StatusCode != 400 || api->ServerMessage().empty()) return e;
  return Error(api->ServerMessage(), ErrorKind::Invalid);
}

// Charts ask for the whole run reduced by min/max, so a long run is drawn to its newest
// sample and a one-sample spike survives. The plot is the chart's width less the columns
// left of it; each plot cell holds two braille dot columns, and each bucket gives two points
// (its lowest and highest), so 4 points per plot cell give every dot column a bucket of its
// own.
int MainModel::seriesBudget() const { return 4 * std::max(chartSize().Width - chart::kPlotLeftColumns, 1); }

Cmd MainModel::loadTeams() const {
  auto api = client;
  return [api]() -> Msg {
    auto teams = api->GetTeams();
    if (!teams) return errorMsg(teams.error());
    return TeamsLoadedMsg{std::move(*teams)};
  };
}

Cmd MainModel::loadApps() const {
  if (!teams.current()) return {};
  auto api = client;
  std::string team = teams.current()->Slug;
  return [api, team]() -> Msg {
    auto apps = api->GetApps(team);
    if (!apps) {
      if (IsNotFound(apps.error())) return AppsLoadedMsg{};
      return errorMsg(apps.error());
    }
    return AppsLoadedMsg{std::move(*apps)};
  };
}

Cmd MainModel::loadRuns() const {
  return readRuns(
      *this, filter.applied,
      [](std::vector<client::Run> runs, const std::string& f) -> Msg { return RunsLoadedMsg{std::move(runs), f}; },
      [](const Error& e) { return IsNotFound(e) ? Msg(RunsLoadedMsg{}) : errorMsg(e); });
}

Cmd MainModel::loadFilteredRuns(std::string expr) const {
  return readRuns(
      *this, std::move(expr),
      [](std::vector<client::Run> runs, const std::string& f) -> Msg { return RunsFilteredMsg{std::move(runs), f}; },
      [](const Error& e) { return errorMsg(inServerWords(e)); });
}

Cmd MainModel::loadRun() const {
  if (!runs.current()) return {};
  auto api = client;
  Uuid id = runs.current()->ID;
  return [api, id]() -> Msg {
    auto run = api->GetRun(id, true);
    if (!run) {
      if (IsNotFound(run.error())) return RunLoadedMsg{};
      return runLoadFailed(run.error(), Reading::Run);
    }
    auto names = api->GetMetricNames(id);
    if (!names) {
      if (IsNotFound(names.error())) return RunLoadedMsg{};
      return runLoadFailed(names.error(), Reading::Run);
    }
    return RunLoadedMsg{std::make_shared<client::Run>(std::move(*run)), std::move(*names)};
  };
}

Cmd MainModel::loadContinuations() const {
  if (!selectedRun) return {};
  auto api = client;
  Uuid id = selectedRun->ID;
  return [api, id]() -> Msg {
    auto list = api->GetContinuations(id);
    if (!list) return ContinuationsLoadedMsg{};
    return ContinuationsLoadedMsg{std::move(*list)};
  };
}

Cmd MainModel::loadMetricSeries() const {
  const std::string* name = selectedMetric();
  if (!name || !selectedRun) return {};
  auto api = client;
  Uuid id = selectedRun->ID;
  std::string metric = *name;
  int budget = seriesBudget();
  return [api, id, metric, budget]() -> Msg {
    auto pts = api->GetMetricSeries(id, metric, budget, client::SeriesReduction::MinMax);
    if (!pts) {
      if (IsNotFound(pts.error())) return MetricSeriesLoadedMsg{metric, {}};
      return runLoadFailed(pts.error(), Reading::Series);
    }
    return MetricSeriesLoadedMsg{metric, std::move(*pts)};
  };
}

Cmd MainModel::loadAppsSilent() const {
  if (!teams.current()) return {};
  auto api = client;
  std::string team = teams.current()->Slug;
  return [api, team]() -> Msg {
    auto apps = api->GetApps(team);
    if (!apps) return AppsRefreshedMsg{.Apps = std::nullopt, .Err = apps.error()};
    return AppsRefreshedMsg{.Apps = std::move(*apps), .Err = std::nullopt};
  };
}

Cmd MainModel::loadRunsSilent() const {
  return readRuns(
      *this, filter.applied,
      [](std::vector<client::Run> runs, const std::string& f) -> Msg { return RunsRefreshedMsg{.Runs = std::move(runs), .Filter = f, .Err = std::nullopt}; },
      [](const Error& e) { return Msg(RunsRefreshedMsg{.Runs = std::nullopt, .Filter = {}, .Err = e}); });
}

Cmd MainModel::loadComparisonSeries(const Uuid& id) const {
  const std::string* name = selectedMetric();
  if (!name) return {};
  auto api = client;
  std::string metric = *name;
  int budget = seriesBudget();
  return [api, id, metric, budget]() -> Msg {
    auto pts = api->GetMetricSeries(id, metric, budget, client::SeriesReduction::MinMax);
    if (!pts) return ComparisonSeriesLoadedMsg{.RunID = id, .MetricName = metric, .Points = {}, .Err = pts.error()};
    return ComparisonSeriesLoadedMsg{.RunID = id, .MetricName = metric, .Points = std::move(*pts), .Err = {}};
  };
}

Cmd MainModel::loadAllComparisonSeries() const {
  std::vector<Cmd> cmds;
  for (const auto& id : comparedRuns) cmds.push_back(loadComparisonSeries(id));
  return termui::Batch(std::move(cmds));
}

}  // namespace ovk::tui
