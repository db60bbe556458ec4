/*
 * Drives a MainModel through its layout, first load, periodic refreshes and error handling,
 * against a FakeAPI that records calls and can be told to fail. Messages go through update, which
 * gives back a new model and a command; settleCmd carries a command on to its end, while a test
 * that wants a reload still in flight leaves the command's answers out. The load is a chain in
 * which one answer starts the next request, from the teams down to one metric's series, so an
 * early failure shows in what is missing later. The model counts its ticks, so a test that relies
 * on a tick number depends on how many went before.
 */
#include "tui/main_model.h"

#include <gtest/gtest.h>

#include "fake_api.h"
#include "termui/style.h"

namespace ovk::tui {
namespace {

using namespace testing;
using termui::KeyMsg;

// The size is set before Init because the point budget of the series request follows from the
// width: the default 120 columns give the 300 seen in the expected calls below.
MainModel loaded(std::shared_ptr<FakeAPI> api, int w = 120, int h = 40) {
  MainModel m = NewMain(api).SetSize(w, h);
  return settleCmd(m, m.Init());
}

// The two panels and the column between them fill the width less two: 30 + 1 + 87 = 118 at 120.
// The left panel is a quarter of the width there, but 200 gives 40 rather than 50, and 80 gives 24
// rather than 20. The chart is four columns narrower than its panel, for borders and padding.
TEST(MainLayout, FollowsTheTerminalWidth) {
  struct Case {
    int width, left, graph, chart, budget;
  };
  for (auto c : {Case{120, 30, 87, 83, 300}, Case{200, 40, 157, 153, 580}, Case{80, 24, 53, 49, 164}}) {
    auto api = demoAPI();
    MainModel m = NewMain(api).SetSize(c.width, 40);
    EXPECT_EQ(m.leftPanelWidth(), c.left) << c.width;
    EXPECT_EQ(m.graphPanelSize().Width, c.graph) << c.width;
    m = settleCmd(m, m.Init());
    ASSERT_TRUE(m.charts.contains("loss"));
    EXPECT_EQ(m.charts.at("loss").Width(), c.chart);
    // Of 40 rows the help bar takes one, and the graph panel's two borders, run line and tab row
    // take four more, which leaves 35.
    EXPECT_EQ(m.charts.at("loss").Height(), 35);
    bool sawBudget = false;
    for (auto& call : api->calls())
      if (call.starts_with("GetMetricSeries")) sawBudget |= call.ends_with(" " + std::to_string(c.budget) + " minmax");
    EXPECT_TRUE(sawBudget) << c.width;
    // Two points (a bucket's low and high) for each of the two dot columns of a drawn cell.
    auto [first, last] = chart::draw(m.charts.at("acc")).plotColumns;
    // acc is drawn because it is the metric that has been loaded. At 120 columns its plot is 75
    // cells wide and 4 * 75 = 300; the other 8 of the chart's 83 columns lie outside the plot.
    EXPECT_EQ(c.budget, 4 * (last - first + 1)) << c.width;
  }
}

// One row goes to the help bar and a third of the rest to a left panel: 31 gives 30 and 10, with 6
// rows for items. At heights 1 and 0 the results are held at 1 instead of falling to zero or
// below.
TEST(MainLayout, HeightArithmetic) {
  MainModel m = NewMain(demoAPI()).SetSize(120, 31);
  EXPECT_EQ(m.contentHeight(), 30);
  EXPECT_EQ(m.panelHeight(), 10);
  EXPECT_EQ(m.visibleRows(), 6);
  m = std::move(m).SetSize(120, 1);
  EXPECT_EQ(m.contentHeight(), 1);
  m = std::move(m).SetSize(120, 0);
  EXPECT_EQ(m.visibleRows(), 1);
}

// Comparing the whole list of calls fixes their order and number too: a repeated request, or one
// for the unopened loss metric, would fail the test.
TEST(MainLoad, ChainLoadsTeamsProjectsRunsRunAndSeries) {
  auto api = demoAPI();
  MainModel m = loaded(api);
  EXPECT_TRUE(m.teams.loaded && m.apps.loaded && m.runs.loaded);
  EXPECT_EQ(m.teams.items.size(), 2u);
  EXPECT_EQ(m.apps.items.size(), 2u);
  EXPECT_EQ(m.runs.items.size(), 3u);
  ASSERT_TRUE(m.selectedRun);
  EXPECT_EQ(m.selectedRun->Name, "alpha");
  EXPECT_EQ(m.metricNames, (std::vector<std::string>{"acc", "loss"}));  // sorted
  EXPECT_EQ(m.metricIdx, 0);
  EXPECT_FALSE(m.apps.loading || m.runs.loading || m.loadingRun || m.loadingMetric);
  EXPECT_EQ(m.charts.at("acc").PointCount(), 3);
  EXPECT_EQ(m.charts.at("loss").PointCount(), 0);  // only the selected metric is loaded
  EXPECT_FALSE(m.lastUpdate.isZero());
  auto calls = api->calls();
  std::vector<std::string> want = {"GetTeams",
                                   "GetApps acme",
                                   "GetRuns acme vision",
                                   "GetRun " + id(1).str() + " true",
                                   "GetMetricNames " + id(1).str(),
                                   "GetContinuations " + id(1).str(),
                                   "GetMetricSeries " + id(1).str() + " acc 300 minmax"};
  EXPECT_EQ(calls, want);
}

// A sample without a time must get the plain timestamp 0, not the millisecond count of some zero
// date. The sample itself is kept, so there are still three points.
TEST(MainLoad, SeriesPointsConvertTimesToMilliseconds) {
  auto api = demoAPI();
  api->points[{id(1), "acc"}][1].Time = Time();  // a sample without time
  MainModel m = loaded(api);
  const auto& d = m.charts.at("acc").Data();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].Timestamp, 1700000000000);
  EXPECT_EQ(d[1].Timestamp, 0);
  EXPECT_EQ(d[2].Step, 2);
  EXPECT_EQ(d[2].Value, 3);
}

// For a run or a project list, not found means there is nothing to show: err stays unset, but the
// loading flag still has to drop. The second half loads a new model from the same source, with the
// GetRun failure cleared so that GetApps is the one call that fails.
TEST(MainLoad, NotFoundAnswersAreEmptyResults) {
  auto api = demoAPI();
  api->failures["GetRun"] = FakeAPI::notFound();
  MainModel m = loaded(api);
  EXPECT_FALSE(m.selectedRun);
  EXPECT_TRUE(m.metricNames.empty());
  EXPECT_FALSE(m.err);
  EXPECT_FALSE(m.loadingRun);
  EXPECT_NE(m.View().text.find("Select a run to view metrics"), std::string::npos);

  api->failures.clear();
  api->failures["GetApps"] = FakeAPI::notFound();
  m = loaded(api);
  EXPECT_TRUE(m.apps.loaded);
  EXPECT_TRUE(m.apps.items.empty());
  EXPECT_FALSE(m.err);
}

// Teams are the root of the chain, so the answer that counts as an empty result further down sets
// err here and leaves the list unloaded.
TEST(MainLoad, TeamsNotFoundIsAnError) {
  auto api = demoAPI();
  api->failures["GetTeams"] = FakeAPI::notFound();
  MainModel m = loaded(api);
  ASSERT_TRUE(m.err);
  EXPECT_FALSE(m.teams.loaded);
}

TEST(MainLoad, EmptyMetricNamesIssueNoSeriesLoad) {
  auto api = demoAPI();
  // gamma replaces the whole run list and so becomes the open run. The test relies on the source
  // having no metric names for id 3.
  api->runs["acme/vision"] = {makeRun(3, "gamma", "failed")};
  MainModel m = loaded(api);
  ASSERT_TRUE(m.selectedRun);
  for (auto& c : api->calls()) EXPECT_FALSE(c.starts_with("GetMetricSeries"));
  EXPECT_NE(m.View().text.find("No metrics logged for this run"), std::string::npos);
}

TEST(MainLoad, ContinuationsGoToEveryChart) {
  auto api = demoAPI();
  client::Continuation c;
  c.Step = 3;
  c.Timestamp = Time::fromUnix(1700000100);
  c.Note = "lr drop";
  api->continuations[id(1)] = {c};
  MainModel m = loaded(api);
  // The loss chart gets the marker as well, although its series has not been requested, so it is
  // in place before that tab is opened.
  for (auto name : {"acc", "loss"}) {
    const auto& mk = m.charts.at(name).GetContinuations();
    ASSERT_EQ(mk.size(), 1u) << name;
    EXPECT_EQ(mk[0].Step, 3);
    EXPECT_EQ(mk[0].Timestamp, 1700000100000);
    EXPECT_EQ(mk[0].Note, "lr drop");
  }
  // A failed request for continuations counts as having none: alpha's marker must be gone from the
  // reused loss chart once beta is open, and the failure must not reach err.
  api->failures["GetContinuations"] = Error("boom");
  auto [m2, cmd] = update(m, RunLoadedMsg{std::make_shared<client::Run>(makeRun(2, "beta")), {"loss"}});
  m2 = settleCmd(m2, cmd);
  EXPECT_TRUE(m2.continuations.empty());
  EXPECT_TRUE(m2.charts.at("loss").GetContinuations().empty());
  EXPECT_FALSE(m2.err);
}

// Each tick's command is settled before the next tick, so no reload is held back as still in
// flight. The run list is due on multiples of 3, the projects on multiples of 5, and tick 15 asks
// for both, projects first.
TEST(MainTick, RefreshScheduleFollowsTheTickCount) {
  auto api = demoAPI();
  MainModel m = loaded(api);
  m.selectedRun->Status = "completed";  // no per-tick series reload
  // The source's copy has to change too: the run list reload at tick 3 copies the status into the
  // open run, and a running status would bring the series requests back.
  api->runs["acme/vision"][0].Status = "completed";
  std::vector<std::string> perTick;
  for (int tick = 1; tick <= 15; ++tick) {
    api->clearCalls();
    auto [next, cmd] = update(m, TickMsg{});
    m = settleCmd(next, cmd);
    std::string got;
    for (auto& c : api->calls()) got += (got.empty() ? "" : ",") + c.substr(0, c.find(' '));
    perTick.push_back(got);
  }
  for (int tick = 1; tick <= 15; ++tick) {
    bool runs = tick % 3 == 0, apps = tick % 5 == 0;
    std::string want;
    if (apps) want = "GetApps";
    if (runs) want += std::string(want.empty() ? "" : ",") + "GetRuns";
    EXPECT_EQ(perTick[size_t(tick - 1)], want) << "tick " << tick;
  }
  EXPECT_EQ(m.tickCount, 15);
  // The spinner moves one frame per tick and wraps after four, so 15 ticks end on frame 3.
  EXPECT_EQ(m.spinnerFrame, 15 % 4);
}

TEST(MainTick, RunningRunReloadsItsSeriesWithAGuard) {
  auto api = demoAPI();
  MainModel m = loaded(api);  // alpha is running
  auto [m1, cmd1] = update(m, TickMsg{});
  EXPECT_TRUE(m1.refreshingChart);
  ASSERT_TRUE(cmd1);
  auto [m2, cmd2] = update(m1, TickMsg{});  // still in flight: no second reload
  // Neither list is due on tick 2, so with the series request held back there is no command left
  // at all.
  EXPECT_FALSE(cmd2);
  // A failing reload must not stop the live refresh.
  auto [m3, cmd3] = update(m2, ErrorMsg{Error("request failed: boom")});
  EXPECT_FALSE(m3.refreshingChart);
  auto [m4, cmd4] = update(m3, TickMsg{});
  // Tick 3 is due a run list reload as well, so a command alone would not prove much; this flag
  // shows that the series was asked for again.
  EXPECT_TRUE(m4.refreshingChart);
  EXPECT_TRUE(cmd4);
}

// A periodic reload still in flight is not asked again: ticks while the server is slow add
// no requests. A failed one (a time-out) stays in the status bar until one succeeds.
TEST(MainTick, ReloadsNeverOverlapAndAFailureStaysUntilTheNextSuccess) {
  auto api = demoAPI();
  MainModel m = loaded(api);  // alpha is running
  // The open run is also a compared one, so its series is requested under two separate guards,
  // refreshingChart and refreshingCompared. That accounts for the two GetMetricSeries calls below.
  m.comparedRuns = {id(1)};
  api->clearCalls();
  std::vector<Msg> pending;  // answers held back, as from a slow server
  for (int tick = 1; tick <= 15; ++tick) {
    auto [next, cmd] = update(m, TickMsg{});
    m = std::move(next);
    for (auto& msg : runCmd(cmd)) pending.push_back(std::move(msg));
  }
  // Without the guards, 15 ticks would ask for the run list 5 times and the projects 3 times.
  std::map<std::string, int> asked;
  for (auto& c : api->calls()) asked[c.substr(0, c.find(' '))]++;
  // One of each kind: the apps, the runs, the open run's series and the compared run's.
  EXPECT_EQ(asked, (std::map<std::string, int>{{"GetApps", 1}, {"GetRuns", 1}, {"GetMetricSeries", 2}}));

  // The held answers arrive now. Each has to lower its own guard, or that reload would stay
  // blocked.
  for (auto& msg : pending) m = settle(std::move(m), std::move(msg));
  EXPECT_FALSE(m.refreshingRuns || m.refreshingApps || m.refreshingChart || !m.refreshingCompared.empty());
  EXPECT_TRUE(m.reloadFailures.empty());

  // Goes on from tick 15 and settles each answer, so the numbers passed in below decide which
  // reloads fall due.
  auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) {
      auto [next, cmd] = update(m, TickMsg{});
      m = settleCmd(std::move(next), cmd);
    }
  };
  api->failures["GetRuns"] = Error("context deadline exceeded", ErrorKind::DeadlineExceeded);
  ticks(3);  // tick 18: the run list times out
  EXPECT_FALSE(m.refreshingRuns);
  ASSERT_EQ(m.reloadFailures.size(), 1u);
  EXPECT_EQ(m.reloadFailures.begin()->second.message(), "context deadline exceeded");
  ticks(2);  // tick 20: the project list succeeds, the run list's failure stays
  EXPECT_EQ(m.reloadFailures.size(), 1u);
  api->failures.clear();
  ticks(1);  // tick 21: the run list succeeds
  EXPECT_TRUE(m.reloadFailures.empty());
}

// The refresh looks for the selected slug in the new list and falls back to the first item when it
// is gone. A missing list (nullopt) leaves the old items in place, whereas an empty list is a real
// answer and clears them.
TEST(MainRefresh, AppsRefreshKeepsTheSelectionBySlug) {
  MainModel m = loaded(demoAPI());
  m.apps.selected = 1;  // "nlp"
  client::App x, nlp;
  x.Slug = "x";
  nlp.Slug = "nlp";
  auto [m1, c1] = update(m, AppsRefreshedMsg{.Apps = std::vector<client::App>{x, nlp}, .Err = std::nullopt});
  EXPECT_EQ(m1.apps.selected, 1);
  // The same project is still selected, so its runs need no new load and no command comes back.
  EXPECT_FALSE(c1);
  nlp.Slug = "nlp2";
  auto [m2, c2] = update(m1, AppsRefreshedMsg{.Apps = std::vector<client::App>{x, nlp}, .Err = std::nullopt});
  EXPECT_EQ(m2.apps.selected, 0);
  auto [m3, c3] = update(m2, AppsRefreshedMsg{.Apps = std::nullopt, .Err = std::nullopt});
  EXPECT_EQ(m3.apps.items.size(), 2u);
  auto [m4, c4] = update(m3, AppsRefreshedMsg{.Apps = std::vector<client::App>{}, .Err = std::nullopt});
  EXPECT_TRUE(m4.apps.items.empty());
}

// alpha moves from index 0 to 1 and the selection goes with it. Its new status, duration and last
// metric time are copied into the open run, which is held apart from the list.
TEST(MainRefresh, RunsRefreshFollowsTheOpenRun) {
  auto api = demoAPI();
  MainModel m = loaded(api);
  auto later = makeRun(1, "alpha", "completed");
  later.LastMetricTime = Time::fromUnix(1700000999);
  later.DurationSeconds = 12.5;
  auto [m1, c1] = update(
      m, RunsRefreshedMsg{.Runs = std::vector<client::Run>{makeRun(9, "new"), later}, .Filter = {}, .Err = std::nullopt});
  EXPECT_EQ(m1.runs.selected, 1);
  EXPECT_EQ(m1.selectedRun->Status, "completed");
  EXPECT_EQ(*m1.selectedRun->DurationSeconds, 12.5);
  ASSERT_TRUE(m1.selectedRun->LastMetricTime);
  EXPECT_EQ(*m1.selectedRun->LastMetricTime, Time::fromUnix(1700000999));
  // The open run left the list: the selection falls back, the graph keeps the run.
  auto [m2, c2] =
      update(m1, RunsRefreshedMsg{.Runs = std::vector<client::Run>{makeRun(9, "new")}, .Filter = {}, .Err = std::nullopt});
  EXPECT_EQ(m2.runs.selected, 0);
  ASSERT_TRUE(m2.selectedRun);
  EXPECT_EQ(m2.selectedRun->Name, "alpha");
}

// The message does not say which request failed, so all five flags drop together; lists that were
// loaded before stay on screen.
TEST(MainErrors, ErrorClearsLoadingFlagsAndKeepsContent) {
  MainModel m = loaded(demoAPI());
  m.teams.loading = m.apps.loading = m.runs.loading = m.loadingRun = m.loadingMetric = true;
  auto [m1, c] = update(m, ErrorMsg{Error("request failed: connection refused")});
  EXPECT_FALSE(m1.teams.loading || m1.apps.loading || m1.runs.loading || m1.loadingRun || m1.loadingMetric);
  ASSERT_TRUE(m1.err);
  EXPECT_EQ(m1.runs.items.size(), 3u);
  EXPECT_FALSE(c);
}

TEST(MainTick, NewMetricNamesWaitUntilTheRunIsReopened) {
  auto api = demoAPI();
  MainModel m = loaded(api);  // alpha is running
  api->metricNames[id(1)] = {"loss", "acc", "lr"};
  api->clearCalls();
  auto [t, cmd] = update(m, TickMsg{});
  t = settleCmd(t, cmd);
  EXPECT_EQ(api->calls(), std::vector<std::string>{"GetMetricSeries " + id(1).str() + " acc 300 minmax"});
  EXPECT_EQ(t.metricNames.size(), 2u);
  // Reopening the run (runs panel: away and back) brings the new tab.
  t.focus = Panel::Runs;
  t = settle(settle(t, KeyMsg{"down"}), KeyMsg{"up"});
  // The names are sorted on arrival, so the source's order of loss, acc, lr does not reach the
  // tabs.
  EXPECT_EQ(t.metricNames, (std::vector<std::string>{"acc", "loss", "lr"}));
}

// Charts are kept by metric name, so the display mode chosen for acc carries over to the next run,
// and a name not met before gets a new chart. The command is left unrun, which is why
// loadingMetric is still set.
TEST(MainLoad, ChartsAreReusedAcrossRuns) {
  MainModel m = loaded(demoAPI());
  m.charts.at("acc").ToggleRenderMode();
  auto [m1, c] = update(m, RunLoadedMsg{std::make_shared<client::Run>(makeRun(2, "beta")), {"acc", "new"}});
  EXPECT_EQ(m1.charts.at("acc").GetRenderMode(), chart::RenderMode::Linechart);
  EXPECT_TRUE(m1.charts.contains("new"));
  EXPECT_TRUE(m1.loadingMetric);
}

}  // namespace
}  // namespace ovk::tui
