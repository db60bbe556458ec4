/*
 * Drives MainModel with key messages, without the App around it, and checks focus, selection,
 * loading flags and the calls logged by the fake API. A test that needs the state right after a
 * key uses update, which returns the command without running it; loading flags and emptied lists
 * are visible only then. Running that command with settleCmd, or pressing the key through press,
 * carries the model on until no messages are left. Models are passed by value, so one loaded model
 * can be the start of several independent steps.
 */
#include <gtest/gtest.h>

#include "fake_api.h"
#include "tui/main_model.h"

namespace ovk::tui {
namespace {

using namespace testing;
using termui::KeyMsg;

// Sets the size and then runs the Init command to its end. With the demo tree this leaves the
// first team, project and run selected, run "alpha" open and "acc" as the current metric.
MainModel loaded(std::shared_ptr<FakeAPI> api, int w = 120, int h = 40) {
  MainModel m = NewMain(api).SetSize(w, h);
  return settleCmd(m, m.Init());
}

// Runs the key's commands to the end, so states in between, such as loading, cannot be seen
// through it.
MainModel press(MainModel m, const std::string& key) { return settle(std::move(m), KeyMsg{key}); }

TEST(Keys, FocusMovesCyclically) {
  struct Case {
    Panel from;
    std::string key;
    Panel to;
  };
  // The order is Teams, Projects, Runs, Graph, and it wraps at both ends: right from Graph gives
  // Teams, left from Teams gives Graph.
  const std::vector<Case> cases = {
      {Panel::Teams, "1", Panel::Teams},       {Panel::Teams, "2", Panel::Projects},    {Panel::Teams, "3", Panel::Runs},
      {Panel::Teams, "4", Panel::Graph},       {Panel::Teams, "tab", Panel::Projects},  {Panel::Graph, "tab", Panel::Teams},
      {Panel::Graph, "right", Panel::Teams},   {Panel::Teams, "left", Panel::Graph},    {Panel::Teams, "shift+tab", Panel::Graph},
      {Panel::Runs, "shift+tab", Panel::Projects}, {Panel::Runs, "?", Panel::Runs},    {Panel::Runs, "o", Panel::Runs},
  };
  MainModel m = NewMain(demoAPI());  // empty panels: focus still moves
  for (const auto& c : cases) {
    m.focus = c.from;
    auto [n, cmd] = update(m, KeyMsg{c.key});
    EXPECT_EQ(n.focus, c.to) << int(c.from) << " " << c.key;
    EXPECT_FALSE(cmd);
  }
}

TEST(Keys, EnterFollowsTheChainOnlyWhenThereIsSomethingBelow) {
  auto api = demoAPI();
  MainModel m = loaded(api);
  m = press(m, "enter");
  EXPECT_EQ(m.focus, Panel::Projects);
  m = press(m, "enter");
  EXPECT_EQ(m.focus, Panel::Runs);
  m = press(m, "enter");
  EXPECT_EQ(m.focus, Panel::Graph);
  m = press(m, "enter");
  EXPECT_EQ(m.focus, Panel::Graph);

  // Runs still loading: enter in Projects does not move.
  m.focus = Panel::Projects;
  // The command is deliberately not run, so the runs of "nlp" never arrive and enter finds nothing
  // below to move to.
  auto [n, cmd] = update(m, KeyMsg{"down"});
  EXPECT_TRUE(n.runs.loading);
  EXPECT_TRUE(n.runs.items.empty());
  auto [n2, cmd2] = update(n, KeyMsg{"enter"});
  EXPECT_EQ(n2.focus, Panel::Projects);
}

TEST(Keys, MovingEmptiesTheLevelsBelowAndReloads) {
  auto api = demoAPI();
  MainModel m = loaded(api);
  m.focus = Panel::Projects;
  api->clearCalls();
  // The levels below are emptied by the key itself, before any reply, so the runs of "vision" are
  // not left standing under "nlp".
  auto [n, cmd] = update(m, KeyMsg{"down"});
  EXPECT_EQ(n.apps.selected, 1);
  EXPECT_TRUE(n.runs.items.empty());
  EXPECT_FALSE(n.selectedRun);
  EXPECT_TRUE(n.metricNames.empty());
  EXPECT_TRUE(n.runs.loading);
  n = settleCmd(n, cmd);
  EXPECT_EQ(api->calls().front(), "GetRuns acme nlp");
  ASSERT_TRUE(n.selectedRun);
  EXPECT_EQ(n.selectedRun->Name, "delta");

  n.focus = Panel::Teams;
  auto [t, tcmd] = update(n, KeyMsg{"down"});
  EXPECT_EQ(t.teams.selected, 1);
  EXPECT_TRUE(t.apps.items.empty());
  EXPECT_TRUE(t.apps.loading);
  // The second team has no projects in the fake. An empty reply must still end the loading state.
  t = settleCmd(t, tcmd);
  EXPECT_TRUE(t.apps.items.empty());
  EXPECT_FALSE(t.apps.loading);
}

TEST(Keys, NoMovePastTheEndsOrInEmptyLists) {
  auto api = demoAPI();
  MainModel m = loaded(api);
  m.focus = Panel::Runs;
  auto [up, c1] = update(m, KeyMsg{"up"});
  EXPECT_EQ(up.runs.selected, 0);
  EXPECT_FALSE(c1);
  EXPECT_TRUE(up.selectedRun);
  // Index 2 is the last of three runs, and metricIdx 1 below is the last of two metrics. A null
  // command shows that a key at the end reloads nothing.
  m.runs.selected = 2;
  auto [down, c2] = update(m, KeyMsg{"down"});
  EXPECT_EQ(down.runs.selected, 2);
  EXPECT_FALSE(c2);
  m.focus = Panel::Graph;
  m.metricIdx = 1;
  auto [g, c3] = update(m, KeyMsg{"down"});
  EXPECT_FALSE(c3);
  EXPECT_EQ(g.metricIdx, 1);

  MainModel empty = NewMain(api).SetSize(120, 40);
  for (Panel p : {Panel::Teams, Panel::Projects, Panel::Runs, Panel::Graph}) {
    empty.focus = p;
    auto [e, c] = update(empty, KeyMsg{"down"});
    EXPECT_FALSE(c) << int(p);
  }
}

TEST(Keys, ScrollingStartsWhenTheSelectionLeavesTheWindow) {
  auto api = demoAPI();
  api->teams.clear();
  for (int i = 0; i < 12; ++i) {
    client::Team t;
    t.Name = "team" + std::to_string(i);
    t.Slug = "t" + std::to_string(i);
    api->teams.push_back(t);
  }
  MainModel m = loaded(api, 120, 31);  // panels 10 rows high: 6 rows scroll, 7 drawn
  ASSERT_EQ(m.panelHeight(), 10);
  for (int i = 1; i <= 5; ++i) m = press(m, "down");
  EXPECT_EQ(m.teams.selected, 5);
  EXPECT_EQ(m.teams.offset, 0);
  // Row 5 is the last of the six visible from offset 0. Row 6 falls outside, so the offset becomes
  // 6 - 6 + 1 = 1.
  m = press(m, "down");
  EXPECT_EQ(m.teams.selected, 6);
  EXPECT_EQ(m.teams.offset, 1);
  for (int i = 0; i < 6; ++i) m = press(m, "up");
  EXPECT_EQ(m.teams.offset, 0);
}

TEST(Keys, AdjustScrollTable) {
  struct Case {
    int index, offset, visible, want;
  };
  // The offset moves only as far as needed. Index 5 fits in rows 0 to 5 and changes nothing; index
  // 2 above offset 3 pulls it back to 2; index 20 with a single visible row needs offset 20.
  for (auto c : {Case{0, 0, 6, 0}, Case{5, 0, 6, 0}, Case{6, 0, 6, 1}, Case{2, 3, 6, 2}, Case{20, 0, 1, 20}}) {
    int off = c.offset;
    adjustScroll(c.index, off, c.visible);
    EXPECT_EQ(off, c.want) << c.index << " " << c.offset << " " << c.visible;
  }
}

TEST(Keys, RefreshByPanel) {
  auto api = demoAPI();
  MainModel none = NewMain(api).SetSize(120, 40);
  // Without a selected team there are no projects to ask for, so the key does nothing. The team
  // list depends on no selection and can be reloaded even when empty.
  none.focus = Panel::Projects;
  auto [p, pc] = update(none, KeyMsg{"r"});
  EXPECT_FALSE(pc);
  EXPECT_FALSE(p.apps.loading);
  none.focus = Panel::Teams;
  auto [t, tc] = update(none, KeyMsg{"r"});
  EXPECT_TRUE(t.teams.loading);
  EXPECT_TRUE(tc);
  EXPECT_NE(t.View().text.find("Loading..."), std::string::npos);

  MainModel m = loaded(api);
  m.focus = Panel::Runs;
  m.runs.selected = 2;
  // The compared runs are kept in three members, filled together here as the test bypasses the key
  // handling. Refreshing the runs drops the comparison and returns the selection to the first row.
  m.comparedRuns.insert(id(2));
  m.comparedRunNames[id(2)] = "beta";
  m.comparedRunOrder.push_back(id(2));
  auto [r, rc] = update(m, KeyMsg{"r"});
  EXPECT_TRUE(r.runs.loading);
  r = settleCmd(r, rc);
  EXPECT_EQ(r.runs.selected, 0);
  EXPECT_TRUE(r.comparedRuns.empty());
  EXPECT_TRUE(r.comparedRunOrder.empty());

  m.focus = Panel::Graph;
  api->clearCalls();
  // m was only copied by the refresh above, so it still has row 2 selected. Setting that index by
  // hand did not open another run, which is why the series of run 1 is asked for.
  auto [g, gc] = update(m, KeyMsg{"r"});
  EXPECT_TRUE(g.loadingMetric);
  settleCmd(g, gc);
  EXPECT_EQ(api->calls(), std::vector<std::string>{"GetMetricSeries " + id(1).str() + " acc 300 minmax"});
}

TEST(Keys, TogglesActOnEveryChart) {
  MainModel m = loaded(demoAPI());
  ASSERT_EQ(m.charts.size(), 2u);
  m = press(m, "t");
  for (auto& [n, c] : m.charts) EXPECT_EQ(c.GetRenderMode(), chart::RenderMode::Linechart) << n;
  // Two more presses after Linechart reach BraillePoints.
  m = press(press(m, "t"), "t");
  for (auto& [n, c] : m.charts) EXPECT_EQ(c.GetRenderMode(), chart::RenderMode::BraillePoints) << n;
  m = press(m, "x");
  m = press(m, "y");
  for (auto& [n, c] : m.charts) {
    EXPECT_EQ(c.GetXAxisMode(), chart::XAxisMode::Time) << n;
    EXPECT_EQ(c.GetYAxisScale(), chart::YAxisScale::Log) << n;
  }
}

TEST(Keys, MetricChangeInTheGraphPanel) {
  auto api = demoAPI();
  MainModel m = loaded(api);
  m.focus = Panel::Graph;
  api->clearCalls();
  auto [n, cmd] = update(m, KeyMsg{"down"});
  EXPECT_EQ(n.metricIdx, 1);
  EXPECT_TRUE(n.loadingMetric);
  EXPECT_NE(n.View().text.find("Loading..."), std::string::npos);  // spinner, not the old chart
  // Before this the model is still loading; running the command brings in the five "loss" points
  // that the demo tree holds for run 1.
  n = settleCmd(n, cmd);
  EXPECT_EQ(api->calls(), std::vector<std::string>{"GetMetricSeries " + id(1).str() + " loss 300 minmax"});
  EXPECT_EQ(n.charts.at("loss").PointCount(), 5);
}

}  // namespace
}  // namespace ovk::tui
