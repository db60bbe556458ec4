/*
 * Tests the comparison of runs in the main model: Space adds the selected run or takes it out, and
 * the chart draws a series for each compared run that has points for the selected metric. The
 * model keeps the compared set, the order of adding, the names and the loaded series side by side,
 * so the tests check that they change together. Setup goes through atRuns, and press sends a key
 * and lets the loads it causes finish, while update leaves the command for the test to run or hold
 * back.
 */
#include <gtest/gtest.h>

#include "fake_api.h"
#include "tui/app.h"
#include "tui/main_model.h"

namespace ovk::tui {
namespace {

using namespace testing;
using termui::KeyMsg;

// One project with seven runs, all logging "loss" (and run 1 "acc" too).
std::shared_ptr<FakeAPI> sevenRuns() {
  auto api = demoAPI();
  std::vector<client::Run> runs;
  for (int i = 1; i <= 7; ++i) {
    // Run 2 alone is running, which the tick test relies on to tell live runs from finished ones.
    runs.push_back(makeRun(i, "run" + std::to_string(i), i == 2 ? "running" : "completed"));
    api->metricNames[id(i)] = {"loss"};
    api->points[{id(i), "loss"}] = series(4, i * 100);
  }
  // "acc" stands first in the list and is therefore the metric selected at the start; tests that
  // want "loss" move down one entry.
  api->metricNames[id(1)] = {"acc", "loss"};
  api->points[{id(1), "acc"}] = series(3);
  api->runs["acme/vision"] = runs;
  return api;
}

// Runs Init's chain of loads to its end before setting the focus, so a test starts with the first
// run open and its metrics listed.
MainModel atRuns(std::shared_ptr<FakeAPI> api) {
  MainModel m = NewMain(api).SetSize(120, 40);
  m = settleCmd(m, m.Init());
  m.focus = Panel::Runs;
  return m;
}

MainModel press(MainModel m, const std::string& key) { return settle(std::move(m), KeyMsg{key}); }

// Compares the runs at the given indexes, in order, with the selected metric set to `metric`.
MainModel compare(MainModel m, std::vector<int> idx) {
  for (int i : idx) {
    // The selection is set directly and not with a key, so the open run and its metric stay as
    // they are and just the comparison changes.
    m.runs.selected = i;
    m = press(m, " ");
  }
  return m;
}

// Joins label and colour, as in "run1:208", so that one check covers the names, the order and the
// colours.
std::vector<std::string> colors(const MainModel& m) {
  std::vector<std::string> out;
  for (auto& s : m.selectedChart()->Series()) out.push_back(s.Label + ":" + s.Color);
  return out;
}

TEST(Compare, ColoursFollowTheOrderOfAdding) {
  auto api = sevenRuns();
  MainModel m = atRuns(api);
  m = press(press(m, "4"), "down");  // select "loss"
  m.focus = Panel::Runs;
  m = compare(m, {0, 1, 2});
  EXPECT_EQ(colors(m), (std::vector<std::string>{"run1:208", "run2:114", "run3:75"}));
  m.runs.selected = 0;
  m = press(m, " ");  // remove run1
  // Colours belong to positions and not to runs: with run1 gone, run2 moves up to the first
  // colour, 208, and run3 to the second, 114.
  EXPECT_EQ(colors(m), (std::vector<std::string>{"run2:208", "run3:114"}));
  EXPECT_EQ(m.comparedRunOrder, (std::vector<Uuid>{id(2), id(3)}));
}

TEST(Compare, AtMostFiveRuns) {
  auto api = sevenRuns();
  MainModel m = compare(atRuns(api), {0, 1, 2, 3, 4});
  EXPECT_EQ(m.comparedRuns.size(), 5u);
  m.runs.selected = 5;
  auto [n, cmd] = update(m, KeyMsg{" "});
  EXPECT_EQ(n.comparedRuns.size(), 5u);
  EXPECT_FALSE(n.err);
  // The sixth is refused in words in the status bar, not as an error.
  ASSERT_TRUE(cmd);
  auto said = std::any_cast<NoticeMsg>(cmd());
  EXPECT_EQ(said.Text, "compare holds at most 5 runs");
  // The notice goes through a whole App because the App draws the status bar. ClearErrorMsg takes
  // notices away as well as errors.
  App app = New(api, "").Update(termui::WindowSizeMsg{120, 30}).first.Update(said).first;
  EXPECT_NE(app.View().Text.find("compare holds at most 5 runs"), std::string::npos);
  EXPECT_EQ(update(app, ClearErrorMsg{}).first.View().Text.find("compare holds"), std::string::npos);
}

TEST(Compare, AddingWithoutMetricNamesIssuesNoLoad) {
  auto api = sevenRuns();
  MainModel m = atRuns(api);
  // Without metric names there is nothing to ask for, yet the run must still join the comparison.
  m.metricNames.clear();
  auto [n, cmd] = update(m, KeyMsg{" "});
  EXPECT_FALSE(cmd);
  EXPECT_TRUE(n.comparedRuns.contains(id(1)));
}

TEST(Compare, EmptySeriesLeavesTheChartInSingleMode) {
  auto api = sevenRuns();
  // The answer for run 3 arrives but has no points: it is kept as loaded, and the chart gets no
  // series from it.
  api->points[{id(3), "acc"}] = {};
  MainModel m = compare(atRuns(api), {2});
  EXPECT_TRUE(m.comparedSeries.contains(id(3)));
  EXPECT_TRUE(m.selectedChart()->Series().empty());
}

TEST(Compare, HighlightCycles) {
  auto api = sevenRuns();
  MainModel m = atRuns(api);
  m = press(press(m, "4"), "down");
  m.focus = Panel::Runs;
  m = compare(m, {0, 1, 2});
  m = press(m, "f");  // not in the Graph panel
  EXPECT_EQ(m.selectedChart()->GetHighlightIndex(), -1);
  m.focus = Panel::Graph;
  std::vector<int> seen;
  // With three series "f" steps through 0, 1 and 2, then to -1 for no highlight, and then begins
  // again at 0.
  for (int i = 0; i < 5; ++i) {
    m = press(m, "f");
    seen.push_back(m.selectedChart()->GetHighlightIndex());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, -1, 0}));
}

TEST(Compare, LateAnswerForAnotherMetricIsDiscarded) {
  auto api = sevenRuns();
  MainModel m = atRuns(api);  // metric "acc" selected
  m.runs.selected = 1;
  auto [n, cmd] = update(m, KeyMsg{" "});
  // The answer is fetched but held back from the model, so that it can arrive after the metric has
  // changed.
  auto late = runCmd(cmd);  // answer for "acc"
  n.focus = Panel::Graph;
  n = press(n, "down");  // now "loss"; its own comparison answer is applied
  // Emptied so that an entry for run 2 could come only from the late answer delivered next.
  n.comparedSeries.clear();
  for (auto& msg : late) n = settle(n, msg);
  EXPECT_FALSE(n.comparedSeries.contains(id(2)));
}

TEST(Compare, ClearOnlyFromRunsOrGraph) {
  auto api = sevenRuns();
  MainModel m = compare(atRuns(api), {0, 1});
  m.focus = Panel::Teams;
  m = press(m, "c");
  EXPECT_EQ(m.comparedRuns.size(), 2u);
  m.focus = Panel::Graph;
  m = press(m, "c");
  EXPECT_TRUE(m.comparedRuns.empty());
  EXPECT_TRUE(m.comparedRunOrder.empty());
  EXPECT_TRUE(m.selectedChart()->Series().empty());
}

TEST(Compare, TickReloadsRunningComparedRuns) {
  auto api = sevenRuns();
  MainModel m = compare(atRuns(api), {0, 1, 2});
  // The open run is marked as finished so that its own reload drops out. Of the three compared
  // runs just run 2 is running, which leaves a single request; the setup's calls are cleared first
  // so they do not count.
  m.selectedRun->Status = "completed";
  api->clearCalls();
  auto [n, cmd] = update(m, TickMsg{});
  settleCmd(n, cmd);
  EXPECT_EQ(api->calls(), std::vector<std::string>{"GetMetricSeries " + id(2).str() + " acc 300 minmax"});
}

TEST(Compare, RefreshedListDropsVanishedRuns) {
  auto api = sevenRuns();
  MainModel m = atRuns(api);
  m = press(press(m, "4"), "down");
  m.focus = Panel::Runs;
  m = compare(m, {0, 1});
  std::vector<client::Run> rest(api->runs["acme/vision"].begin() + 1, api->runs["acme/vision"].end());
  // A refresh prunes the comparison down to the runs still listed, and run2 takes over the first
  // colour. RunsLoadedMsg, in contrast, drops the whole comparison even if the runs are the same.
  auto [n, cmd] = update(m, RunsRefreshedMsg{.Runs = rest, .Filter = {}, .Err = std::nullopt});
  EXPECT_EQ(n.comparedRunOrder, std::vector<Uuid>{id(2)});
  EXPECT_FALSE(n.comparedRunNames.contains(id(1)));
  EXPECT_EQ(colors(n), std::vector<std::string>{"run2:208"});
}

TEST(Compare, OpeningAnotherRunReloadsTheComparisonForItsMetric) {
  auto api = sevenRuns();
  MainModel m = atRuns(api);
  m = press(press(m, "4"), "down");  // "loss" of run1
  m.focus = Panel::Runs;
  m = compare(m, {2, 3});
  ASSERT_EQ(colors(m).size(), 2u);
  api->clearCalls();
  m.runs.selected = 0;
  m = press(m, "down");  // open run2 (only "loss"): the compared series are reloaded for it
  EXPECT_EQ(m.selectedRun->Name, "run2");
  EXPECT_EQ(m.comparedSeries.size(), 2u);
  EXPECT_EQ(colors(m), (std::vector<std::string>{"run3:208", "run4:114"}));
  // The chart cannot prove a reload, since series left from before would look the same, so the
  // requests for runs 3 and 4 are counted: one each.
  int comparisonLoads = 0;
  for (auto& c : api->calls())
    if (c.starts_with("GetMetricSeries " + id(3).str()) || c.starts_with("GetMetricSeries " + id(4).str()))
      ++comparisonLoads;
  EXPECT_EQ(comparisonLoads, 2);
}

TEST(Compare, NewRunListClearsTheComparison) {
  auto api = sevenRuns();
  MainModel m = compare(atRuns(api), {0, 1});
  auto [n, cmd] = update(m, RunsLoadedMsg{.Runs = api->runs["acme/vision"], .Filter = {}});
  EXPECT_TRUE(n.comparedRuns.empty());
  EXPECT_TRUE(n.comparedRunNames.empty());
  EXPECT_TRUE(n.comparedSeries.empty());
}

}  // namespace
}  // namespace ovk::tui
