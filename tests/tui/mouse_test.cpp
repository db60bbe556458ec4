/*
 * Checks mouse handling by drawing the app, finding a text or a zone on the drawn screen and
 * sending events at those cells. An event carries the zones of a frame, and its position is looked
 * up in them to give a row, a tab or the plot. The mouse helper draws the app it is given for
 * this, so an event should be built from the same App it is then sent to, since handling one can
 * change what is drawn.
 */
#include <gtest/gtest.h>

#include "fake_api.h"
#include "termui/width.h"
#include "termui/zone.h"
#include "tui/app.h"

namespace ovk::tui {
namespace {

using namespace testing;
using termui::MouseAction;
using termui::MouseButton;
using termui::MouseMsg;

// An event at (x, y) over the frame `app` shows.
MouseMsg mouse(const App& app, int x, int y, MouseAction a = MouseAction::Release, MouseButton b = MouseButton::Left) {
  MouseMsg m;
  m.Zones = std::make_shared<const termui::ZoneMap>(app.View().Zones);
  m.X = x;
  m.Y = y;
  m.Action = a;
  m.Button = b;
  return m;
}

// An app sized 120x40 with the whole demo chain loaded.
App ready(std::shared_ptr<FakeAPI> api) {
  App a = New(api, "");
  // The size comes before the load because the number of points requested depends on it.
  a = settle(a, termui::WindowSizeMsg{120, 40});
  return settleCmd(a, a.main.loadTeams());
}

// Screen position of the first occurrence of `text` (column in cells, row).
std::pair<int, int> find(const std::string& screen, const std::string& text) {
  int row = 0;
  size_t start = 0;
  while (start <= screen.size()) {
    size_t end = screen.find('\n', start);
    // The last row may have no newline; ending it at the end of the text moves start past the
    // size, which stops the loop.
    if (end == std::string::npos) end = screen.size();
    std::string line = termui::stripAnsi(screen.substr(start, end - start));
    // The column is counted in cells, not bytes, because zones are: in a row that begins "│   nlp"
    // the name is at byte 6 but in column 4.
    if (auto p = line.find(text); p != std::string::npos) return {termui::stringWidth(line.substr(0, p)), row};
    ++row;
    start = end + 1;
  }
  // No row holds the text; callers check for x >= 0 where a miss could mislead them.
  return {-1, -1};
}

TEST(Mouse, ClickSelectsAProjectLikeTheKeyboard) {
  auto api = demoAPI();
  App a = ready(api);
  const termui::Frame frame = a.View();
  auto [x, y] = find(frame.Text, "nlp (1)");
  ASSERT_GE(x, 0);
  auto zone = frame.Zones.Get(a.main.zoneID + "project-1");
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->StartY, y);

  // A press alone does nothing; the release acts.
  auto [p, pc] = update(a, mouse(a, x + 1, y, MouseAction::Press));
  EXPECT_EQ(p.main.apps.selected, 0);
  EXPECT_FALSE(pc);
  api->clearCalls();
  App b = settle(a, mouse(a, x + 1, y));
  EXPECT_EQ(b.main.apps.selected, 1);
  EXPECT_EQ(b.main.focus, Panel::Projects);
  ASSERT_TRUE(b.main.selectedRun);
  EXPECT_EQ(b.main.selectedRun->Name, "delta");
  // This is the first of several calls, because the click's chain goes on to open delta, the first
  // run of nlp.
  EXPECT_EQ(api->calls().front(), "GetRuns acme nlp");
}

TEST(Mouse, ClickOnSelectedRowOnlyFocuses) {
  auto api = demoAPI();
  App a = ready(api);
  auto [x, y] = find(a.View().Text, "● alpha");
  api->clearCalls();
  // alpha is already the open run, so the click must move the focus without starting another load.
  auto [b, cmd] = update(a, mouse(a, x, y));
  EXPECT_EQ(b.main.focus, Panel::Runs);
  EXPECT_FALSE(cmd);
}

TEST(Mouse, ClickOnMetricTabChangesMetric) {
  auto api = demoAPI();
  App a = ready(api);
  std::string screen = a.View().Text;
  auto [x, y] = find(screen, " loss ");
  ASSERT_GE(x, 0);
  // x is the space before the name, so x + 2 falls inside the tab's text.
  App b = settle(a, mouse(a, x + 2, y));
  EXPECT_EQ(b.main.metricIdx, 1);
  EXPECT_EQ(b.main.focus, Panel::Graph);
  EXPECT_EQ(b.main.charts.at("loss").PointCount(), 5);
}

TEST(Mouse, BordersWheelAndRightClicksChangeNothing) {
  auto api = demoAPI();
  App a = ready(api);
  auto [x, y] = find(a.View().Text, "nlp (1)");
  // Column 0 holds the panel's border, which is on the same screen row as the project but outside
  // its zone.
  for (auto m : {mouse(a, 0, y), mouse(a, x, y, MouseAction::Press, MouseButton::WheelDown),
                 mouse(a, x, y, MouseAction::Release, MouseButton::Right)}) {
    auto [b, cmd] = update(a, m);
    EXPECT_EQ(b.main.apps.selected, 0);
    EXPECT_EQ(b.main.focus, Panel::Teams);
    EXPECT_FALSE(cmd);
  }
}

TEST(Mouse, MotionOverTheGraphMovesTheCursor) {
  auto api = demoAPI();
  App a = ready(api);
  const termui::Frame frame = a.View();
  auto zone = frame.Zones.Get(a.main.zoneID + "graph-area");
  ASSERT_TRUE(zone);
  ASSERT_TRUE(a.main.selectedChart());
  // The plot's zone lies where the chart drew it: past the panel's border and padding.
  auto plot = frame.Zones.Get(a.main.zoneID + "graph-plot");
  ASSERT_TRUE(plot);
  auto [first, last] = chart::draw(*a.main.selectedChart()).plotColumns;
  ASSERT_LT(first, last);
  EXPECT_EQ(plot->StartX, zone->StartX + 2 + first);
  EXPECT_EQ(plot->EndX, zone->StartX + 2 + last);
  // On the left border: ratio 0, the first sample.
  auto [b, cmd] = update(a, mouse(a, zone->StartX, zone->StartY + 5, MouseAction::Motion, MouseButton::None));
  EXPECT_EQ(b.main.focus, Panel::Graph);
  const chart::Chart* c = b.main.selectedChart();
  EXPECT_TRUE(c->CursorVisible());
  // The pointer is left of the plot, so the ratio is held at 0. Past the right end it is held at
  // 1, which with three samples means index 2.
  EXPECT_EQ(c->CursorRatio(), 0);
  EXPECT_EQ(c->CursorIndex(), 0);
  // Far right: ratio 1.
  auto [b2, cmd2] = update(b, mouse(b, zone->EndX, zone->StartY + 5, MouseAction::Motion, MouseButton::None));
  // c pointed into b, and the update produced a separate App, so the chart has to be fetched
  // again.
  c = b2.main.selectedChart();
  EXPECT_EQ(c->CursorRatio(), 1);
  EXPECT_EQ(c->CursorIndex(), 2);
  // Leaving the panel hides the cursor but keeps the focus.
  auto [b3, cmd3] = update(b2, mouse(b2, 1, 1, MouseAction::Motion, MouseButton::None));
  EXPECT_FALSE(b3.main.selectedChart()->CursorVisible());
  EXPECT_EQ(b3.main.focus, Panel::Graph);
}

}  // namespace
}  // namespace ovk::tui
