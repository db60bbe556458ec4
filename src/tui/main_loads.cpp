// The background loads of the browser. Each command captures copies of what it needs when
// it is created and never looks at the model again.
#include <algorithm>

#include "client/api.h"
#include "tui/main_model.h"

namespace ovk::tui {

using client::IsNotFound;

namespace {
Msg errorMsg(const Error& e) { return Msg(ErrorMsg{e}); }
}  // namespace

// Charts ask for the whole run reduced by min/max, so a long run is drawn to its newest
// sample and a one-sample spike survives. The plot is the chart's width less the 7-column y
// labels and the axis column; each plot cell holds two braille dot columns, and each bucket
// gives two points (its lowest and highest), so 4 points per plot cell give every dot column
// a bucket of its own.
int MainModel::seriesBudget() const { return 4 * std::max(chartSize().Width - 8, 1); }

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
  if (!teams.current() || !apps.current()) return {};
  auto api = client;
  std::string team = teams.current()->Slug;
  std::string app = apps.current()->Slug;
  return [api, team, app]() -> Msg {
    auto runs = api->GetRuns(team, app);
    if (!runs) {
      if (IsNotFound(runs.error())) return RunsLoadedMsg{};
      return errorMsg(runs.error());
    }
    return RunsLoadedMsg{std::move(*runs)};
  };
}

Cmd MainModel::loadRun() const {
  if (!runs.current()) return {};
  auto api = client;
  Uuid id = runs.current()->ID;
  return [api, id]() -> Msg {
    auto run = api->GetRun(id, true);
    if (!run) {
      if (IsNotFound(run.error())) return RunLoadedMsg{};
      return errorMsg(run.error());
    }
    auto names = api->GetMetricNames(id);
    if (!names) {
      if (IsNotFound(names.error())) return RunLoadedMsg{};
      return errorMsg(names.error());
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
      return errorMsg(pts.error());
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
    if (!apps) return {};
    return AppsRefreshedMsg{std::move(*apps)};
  };
}

Cmd MainModel::loadRunsSilent() const {
  if (!teams.current() || !apps.current()) return {};
  auto api = client;
  std::string team = teams.current()->Slug;
  std::string app = apps.current()->Slug;
  return [api, team, app]() -> Msg {
    auto runs = api->GetRuns(team, app);
    if (!runs) return {};
    return RunsRefreshedMsg{std::move(*runs)};
  };
}

Cmd MainModel::loadComparisonSeries(const Uuid& id) const {
  const std::string* name = selectedMetric();
  if (!name) return {};
  auto api = client;
  std::string metric = *name;
  int budget = seriesBudget();
  return [api, id, metric, budget]() -> Msg {
    auto pts = api->GetMetricSeries(id, metric, budget, client::SeriesReduction::MinMax);
    if (!pts) return {};
    return ComparisonSeriesLoadedMsg{id, metric, std::move(*pts)};
  };
}

Cmd MainModel::loadAllComparisonSeries() const {
  std::vector<Cmd> cmds;
  for (const auto& id : comparedRuns) cmds.push_back(loadComparisonSeries(id));
  return termui::Batch(std::move(cmds));
}

}  // namespace ovk::tui
