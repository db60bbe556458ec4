/*
 * Compares drawn panels, the help bar and the whole browser with the exact text they should show.
 * A test sets up a MainModel, by a full load from the fake source or by setting fields directly,
 * then renders one part and splits it into rows. An AsciiProfile held in the test keeps colour
 * codes out of the output while it lives, and plain takes out the zone marks, so what remains can
 * be compared cell by cell. Row 0 of a panel is its top border, so its content starts at index 1.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ascii_profile.h"
#include "fake_api.h"
#include "termui/style.h"
#include "termui/width.h"
#include "termui/zone.h"
#include "tui/main_model.h"
#include "tui/panel_box.h"
#include "tui/styles.h"

namespace ovk::tui {
namespace {

using namespace testing;
using termui::KeyMsg;

// Scan separates the text from the zone marks that renderers put into it; with the marks left in,
// no row would match its expected text.
std::string plain(const std::string& s) { return termui::Scan(s).Text; }

// The limit counts columns and includes the three dots; a limit of 3 or less leaves no room for
// them, so the text is simply cut. "中文中文中文" is 12 columns wide: a limit of 7 leaves 4 for two
// characters, and 8 leaves 5, where a third would need 6, so both give the same result.
TEST(Fit, TruncateStrTable) {
  struct Case {
    std::string in;
    int n;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"abcdefghij", 10, "abcdefghij"}, {"abcdefghij", 9, "abcdef..."}, {"abcdefghij", 4, "a..."},
      {"abcdefghij", 3, "abc"},         {"abcdefghij", 1, "a"},         {"abcdefghij", 0, ""},
      {"abc", -5, ""},                  {"", 3, ""},
      // Multi-byte names are cut on character boundaries and measured in columns.
      {"héllo wörld", 11, "héllo wörld"}, {"héllo wörld", 8, "héllo..."}, {"中文中文中文", 7, "中文..."},
      {"中文中文中文", 8, "中文..."},     {"中文", 3, "中"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncateStr(c.in, c.n), c.want) << c.in << " " << c.n;
}

// Six columns hold three of the title and the dots, while two hold no dots at all. padRight fills
// up but does not cut, and it counts "中" as two columns, so two spaces bring it to four.
TEST(Fit, TruncateToWidthAndPadRight) {
  EXPECT_EQ(truncateToWidth(" 1 Teams ", 0), "");
  EXPECT_EQ(truncateToWidth(" 1 Teams ", 9), " 1 Teams ");
  EXPECT_EQ(truncateToWidth(" 1 Teams ", 6), " 1 ...");
  EXPECT_EQ(truncateToWidth(" 1 Teams ", 2), " 1");
  EXPECT_EQ(padRight("ab", 4), "ab  ");
  EXPECT_EQ(padRight("abcdef", 4), "abcdef");
  EXPECT_EQ(padRight("中", 4), "中  ");
}

// Borders and one space of padding on each side leave 16 of 20 columns for content. In the 8 wide
// box the title has the 6 columns between the corners, so " 2 Projects " becomes " 2 ...".
TEST(PanelBox, DrawsTitleBorderAndPaddedContent) {
  AsciiProfile ascii;
  EXPECT_EQ(renderPanelBox(20, 5, "208", "1 Teams", "x"),
            "╭ 1 Teams ─────────╮\n"
            "│ x                │\n"
            "│                  │\n"
            "│                  │\n"
            "╰──────────────────╯");
  EXPECT_EQ(renderPanelBox(8, 3, "245", "", "ab"),
            "╭──────╮\n"
            "│ ab   │\n"
            "╰──────╯");
  // A title wider than the box is cut.
  EXPECT_EQ(renderPanelBox(8, 3, "245", "2 Projects", ""),
            "╭ 2 ...╮\n"
            "│      │\n"
            "╰──────╯");
  // One column cannot hold two borders, so the content comes back as it is, without a box.
  EXPECT_EQ(renderPanelBox(1, 5, "208", "t", "raw"), "raw");
}

// The charts take their size from w and h, while the render calls below are given their own panel
// size. A graph panel drawn at 87 columns matches the default width of 120.
MainModel loaded(std::shared_ptr<FakeAPI> api, int w = 120, int h = 40) {
  MainModel m = NewMain(api).SetSize(w, h);
  return settleCmd(m, m.Init());
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  const std::string text = plain(s);
  // Each row is copied into a string of its own, so the result does not depend on the local text.
  for (auto l : termui::splitLines(text)) out.emplace_back(l);
  return out;
}

// The list knows nothing of its items: the row function draws one, given the item and whether it
// is selected. Zone names are built from the caller's prefix, the list's own prefix and the item's
// index, as in "z" + "tag-" + "3".
TEST(ListPanels, AnyItemTypeScrollsSelectsAndPlacesItsRowsInZones) {
  AsciiProfile ascii;
  ListPanel<std::string> list({"5 Tags", "No tags", "tag-"});
  auto row = [](const std::string& s, bool sel) { return plainRow((sel ? "* " : "  ") + s, sel); };
  EXPECT_EQ(lines(list.View("z", false, 16, 4, row))[1], "│ No tags      │");
  list.fill({"a", "b", "c", "d"});
  list.select(3, 2);  // a window of two rows now starts at "c"
  EXPECT_EQ(list.offset, 2);
  EXPECT_EQ(*list.current(), "d");
  const std::string drawn = list.View("z", true, 16, 5, row);
  auto rows = lines(drawn);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "╭ 5 Tags ──────╮");
  EXPECT_EQ(rows[1], "│   c          │");
  EXPECT_EQ(rows[2], "│ * d          │");
  const auto zones = std::make_shared<const termui::ZoneMap>(termui::Scan(drawn).Zones);
  auto zone = zones->Get("ztag-3");
  ASSERT_TRUE(zone);
  // Item 3 is the second row of the window, below the border in row 0 and "c" in row 1.
  EXPECT_EQ(zone->StartY, 2);
  termui::MouseMsg click;
  click.Zones = zones;
  click.X = zone->StartX;
  click.Y = zone->StartY;
  // The answer is the index in the whole list, not the row in the window, so a click stays right
  // after scrolling.
  EXPECT_EQ(rowAt("z", list.rows(), click), 3);
  list.loading = true;
  // The loading text takes the place of the rows although the list still has its items.
  EXPECT_EQ(lines(list.View("z", true, 16, 4, row))[1], "│ Loading...   │");
}

// The marker column is there for unselected rows too, so names line up. Runs have one more column,
// between the marker and the dot, which stays blank until a run is compared.
TEST(ListPanels, RowsMarkersAndCounts) {
  AsciiProfile ascii;
  MainModel m = loaded(demoAPI());
  auto teams = lines(m.renderTeamsPanel(30, 6));
  ASSERT_EQ(teams.size(), 6u);
  EXPECT_EQ(teams[0], "╭ 1 Teams ───────────────────╮");
  EXPECT_EQ(teams[1], "│ > Acme                     │");
  EXPECT_EQ(teams[2], "│   Local                    │");
  EXPECT_EQ(teams[3], "│                            │");
  auto projects = lines(m.renderProjectsPanel(30, 6));
  EXPECT_EQ(projects[1], "│ > vision (3)               │");
  EXPECT_EQ(projects[2], "│   nlp (1)                  │");
  auto runs = lines(m.renderRunsPanel(30, 7));
  ASSERT_EQ(runs.size(), 7u);
  EXPECT_EQ(runs[1], "│ >  ● alpha                 │");
  EXPECT_EQ(runs[2], "│    ● beta                  │");
  EXPECT_EQ(runs[3], "│    ● gamma                 │");
}

// The six columns taken off the width are two borders, two of padding and two for the marker.
TEST(ListPanels, NamesAreCutToThePanel) {
  AsciiProfile ascii;
  auto api = demoAPI();
  api->teams[0].Name = "a-very-long-team-name";
  MainModel m = loaded(api);
  EXPECT_EQ(lines(m.renderTeamsPanel(20, 5))[1], "│ > a-very-long... │");  // W-6 = 14: 11 + "..."
  EXPECT_EQ(lines(m.renderTeamsPanel(9, 5))[1], "│ > a-v │");               // limit 3: no ellipsis
}

TEST(ListPanels, PlaceholdersAndTinyPanels) {
  AsciiProfile ascii;
  // Init is not run, so the lists are empty without being in the loading state, which is what the
  // three texts below depend on.
  MainModel m = NewMain(demoAPI()).SetSize(120, 40);
  EXPECT_EQ(lines(m.renderTeamsPanel(20, 4))[1], "│ No teams         │");
  EXPECT_EQ(lines(m.renderProjectsPanel(20, 4))[1], "│ No projects      │");
  EXPECT_EQ(lines(m.renderRunsPanel(20, 4))[1], "│ No runs          │");
  m.apps.loading = true;
  // The list is still empty here, so the loading text must win over "No projects".
  EXPECT_EQ(lines(m.renderProjectsPanel(20, 4))[1], "│ Loading...       │");
  MainModel l = loaded(demoAPI());
  auto tiny = lines(l.renderTeamsPanel(20, 3));  // no room for rows, border still drawn
  EXPECT_EQ(tiny.front(), "╭ 1 Teams ─────────╮");
  EXPECT_EQ(tiny.back(), "╰──────────────────╯");
  for (auto& line : tiny) EXPECT_EQ(line.find("Acme"), std::string::npos);
}

// A compared run gets its colour from its place in comparedRunOrder, not from its row: beta comes
// first there and is drawn in 208, alpha second in 114.
TEST(ListPanels, ComparedRunsCarryAMarkAndTheirColour) {
  auto api = demoAPI();
  MainModel m = loaded(api);
  m.focus = Panel::Teams;
  m.comparedRuns = {id(1), id(2)};
  m.comparedRunOrder = {id(2), id(1)};
  // Drawn before the AsciiProfile below exists, so that this copy keeps its colour codes for the
  // last three checks.
  std::string panel = m.renderRunsPanel(30, 7);
  {
    AsciiProfile ascii;
    auto rows = lines(m.renderRunsPanel(30, 7));
    EXPECT_EQ(rows[1], "│ >✓ ● alpha                 │");
    EXPECT_EQ(rows[2], "│  ✓ ● beta                  │");
  }
  // Selected and compared in an unfocused panel: marker in SelectedStyle, name in its colour.
  EXPECT_NE(panel.find(SelectedStyle.sgr()), std::string::npos);
  EXPECT_NE(panel.find(termui::Style().foreground("114").render("alpha")), std::string::npos);
  EXPECT_NE(panel.find(termui::Style().foreground("208").render("beta")), std::string::npos);
}

// A tab shows at most 15 columns of a name: 15 characters fit whole, 16 become 12 and three dots.
// The source has no points for these made-up names, hence the text in the body.
TEST(GraphPanel, TabsAndBodies) {
  AsciiProfile ascii;
  auto api = demoAPI();
  api->metricNames[id(1)] = {"exactly15_bytes", "sixteen_bytes_xx", "z"};
  MainModel m = loaded(api);
  auto g = lines(m.renderGraphPanel(87, 38).text);
  EXPECT_TRUE(g[0].starts_with("╭ 4 Graph ────"));
  EXPECT_TRUE(g[1].starts_with("│ alpha  ● live  "));
  // The tabs with the left border take 39 columns and the right border one, so 87 - 40 spaces lie
  // between them.
  EXPECT_EQ(g[2], "│  exactly15_bytes  sixteen_byte...  z " + std::string(87 - 40, ' ') + "│");
  EXPECT_TRUE(g[3].starts_with("│ No data points yet "));
  // Without room a window of tabs around the open one shows where it stands; the open tab
  // is always placed.
  auto narrow = lines(m.renderGraphPanel(30, 10).text);
  EXPECT_EQ(narrow[2], "│ 1/3  exactly15_bytes       │");
  m.metricIdx = 2;
  // With the last metric open, the window moves on to the end of the list, and the counter shows
  // the index plus one.
  EXPECT_EQ(lines(m.renderGraphPanel(30, 10).text)[2], "│ 3/3  sixteen_byte...  z    │");
  m.metricIdx = 0;
  std::string tiny = plain(m.renderGraphPanel(12, 10).text);
  // Twelve columns cannot hold the counter or a full tab, so the open tab is cut and its
  // neighbours are left out.
  EXPECT_NE(tiny.find("exactl"), std::string::npos);
  EXPECT_EQ(tiny.find("sixteen"), std::string::npos);
}

// "m" searches the metrics by a part of their name, case aside, from the open one on.
TEST(GraphPanel, MetricSearchOpensTheNextMatch) {
  AsciiProfile ascii;
  auto api = demoAPI();
  api->metricNames[id(1)] = {"grad/layer_1", "grad/layer_2", "loss", "val/loss"};
  MainModel m = loaded(api);
  auto type = [&](const std::string& keys) {
    // Keys go in one at a time, as from a keyboard. The commands are dropped, so no series is
    // loaded; the search needs just the names.
    for (char c : keys) m = update(m, termui::KeyMsg{std::string(1, c)}).first;
  };
  type("mLOSS");
  EXPECT_NE(plain(m.renderGraphPanel(87, 20).text).find("metric: LOSS"), std::string::npos);
  // Both loss and val/loss contain the typed text.
  EXPECT_NE(plain(m.renderGraphPanel(87, 20).text).find("2 of 4 (enter opens)"), std::string::npos);
  m = update(m, termui::KeyMsg{"enter"}).first;
  // The search starts at index 0 and passes the two grad names, so loss at index 2 is the first
  // match.
  EXPECT_EQ(m.metricIdx, 2);
  type("mloss");
  m.metricIdx = 3;
  m = update(m, termui::KeyMsg{"enter"}).first;
  // The open metric is itself a match. The search includes it, so enter stays on val/loss and does
  // not go back to loss at 2.
  EXPECT_EQ(m.metricIdx, 3);
  type("mnothing");
  m = update(m, termui::KeyMsg{"esc"}).first;
  EXPECT_FALSE(m.metricSearch.editing);
  // Esc closes the prompt and leaves the open metric as it was.
  EXPECT_EQ(m.metricIdx, 3);
}

// While the server reads a long run, the graph panel says how far it is.
TEST(GraphPanel, SaysHowFarTheServerHasRead) {
  AsciiProfile ascii;
  MainModel m = NewMain(demoAPI()).SetSize(120, 40);
  m.loadingRun = true;
  m.spinnerFrame = 2;
  m = update(m, StillReadingMsg{Reading::Run, Progress{12'300'000, 20'000'000}}).first;
  // Counts of samples are shortened to millions with one decimal, and the progress text takes the
  // place of "Loading..." after the same spinner.
  EXPECT_EQ(lines(m.renderGraphPanel(50, 5).text)[1], "│ ⠹ reading 12.3M of 20.0M samples               │");
}

TEST(GraphPanel, PlaceholdersAndSpinner) {
  AsciiProfile ascii;
  MainModel m = NewMain(demoAPI()).SetSize(120, 40);
  EXPECT_EQ(lines(m.renderGraphPanel(40, 5).text)[1], "│ Select a run to view metrics         │");
  m.loadingRun = true;
  m.spinnerFrame = 2;
  EXPECT_EQ(lines(m.renderGraphPanel(40, 5).text)[1], "│ ⠹ Loading...                         │");
  // The time appears only once run data has arrived.
  m.loadingRun = false;
  m.selectedRun = std::make_shared<client::Run>(makeRun(1, "r"));
  EXPECT_EQ(lines(m.renderGraphPanel(40, 5).text)[1], "│ r                                    │");
  m.lastUpdate = Time::now();
  // These are byte lengths, which can stand for widths because both rows hold plain ASCII between
  // the same borders.
  EXPECT_EQ(lines(m.renderGraphPanel(40, 5).text)[1].size(), lines(m.renderGraphPanel(40, 5).text)[2].size());
  // substr(11) drops the date and the space after it, so the panel shows the local time of day
  // alone.
  EXPECT_NE(lines(m.renderGraphPanel(40, 5).text)[1].find("r  " + m.lastUpdate.inLocal().longDate().substr(11)),
            std::string::npos);
}

TEST(GraphPanel, InactiveRunLine) {
  AsciiProfile ascii;
  MainModel m = NewMain(demoAPI()).SetSize(120, 40);
  auto r = makeRun(1, "quiet", "running");
  // The start is set relative to now, so the run is an hour old whenever the test runs. Its status
  // says running, yet the panel must not call it live.
  r.StartedAt = Time::fromUnix(Time::now().unixSeconds() - 3600);
  m.selectedRun = std::make_shared<client::Run>(r);
  EXPECT_NE(lines(m.renderGraphPanel(40, 5).text)[1].find("quiet  ○ inactive"), std::string::npos);
}

TEST(GraphPanel, ShowsTheChartOnceItHasPoints) {
  AsciiProfile ascii;
  MainModel m = loaded(demoAPI());
  const Drawn drawn = m.renderGraphPanel(87, 38);
  std::string g = plain(drawn.text);
  EXPECT_EQ(g.find("No data points yet"), std::string::npos);
  EXPECT_NE(g.find("acc"), std::string::npos);
  // The panel passes on where the plot lies, which the mouse handling needs to turn a column into
  // a sample.
  EXPECT_LT(drawn.plotColumns.first, drawn.plotColumns.second);
}

// The table runs at 200 columns, wide enough for the longest bar, so the order of hints is tested
// apart from the cutting. An open prompt replaces the whole bar with its own keys.
TEST(HelpBar, HintsDependOnFocusComparisonAndFilter) {
  AsciiProfile ascii;
  const std::string common = "tab panel  ↑↓ navigate  t chart mode  x x-axis  y y-scale  ";
  const std::string added = "s smoothing  / filter  m metric  g group  ? keys";
  struct Case {
    const char* name;
    std::function<void(MainModel&)> setUp;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"teams", [](MainModel&) {}, common + "r refresh  " + added},
      {"runs", [](MainModel& m) { m.focus = Panel::Runs; }, common + "space compare  r refresh  " + added},
      {"comparing",
       [](MainModel& m) {
         m.focus = Panel::Runs;
         m.comparedRuns.insert(id(2));
       },
       common + "space compare  c clear  f highlight  r refresh  " + added},
      {"filtered", [](MainModel& m) { m.filter.applied = "loss < 1"; }, common + "r refresh  esc clear filter  " + added},
      {"prompt open", [](MainModel& m) { m.filter.editing = true; }, "enter apply filter  esc clear filter  ←→ move"},
      {"grouped",
       [](MainModel& m) {
         // Filter and grouping are both set here, and esc is offered for the grouping, so that one
         // is cleared first.
         m.filter.applied = "loss < 1";
         m.grouping.by = "tag";
       },
       common + "r refresh  esc clear grouping  " + added},
      {"key prompt open", [](MainModel& m) { m.grouping.editing = true; }, "enter group  esc clear grouping  ←→ move"},
  };
  for (const auto& c : cases) {
    MainModel m = loaded(demoAPI(), 200, 40);
    c.setUp(m);
    EXPECT_EQ(m.renderHelpBar(), c.want) << c.name;
  }
  // Where the bar does not fit, the added hints go first, from the end; the others stay
  // whole, and the bar is never wider than the browser.
  MainModel m = loaded(demoAPI(), 120, 40);
  m.focus = Panel::Runs;
  m.comparedRuns.insert(id(2));
  // The hints up to "r refresh  " take 107 columns and "s smoothing  " another 13, which is
  // exactly 120, so nothing after it fits.
  EXPECT_EQ(m.renderHelpBar(), common + "space compare  c clear  f highlight  r refresh  s smoothing  ");
  // The common hints alone take 59 columns, so this bar has to be cut to stay at 60.
  EXPECT_EQ(termui::stringWidth(loaded(demoAPI(), 60, 40).renderHelpBar()), 60);
}

TEST(MainView, LayoutOfTheWholeBrowser) {
  AsciiProfile ascii;
  MainModel m = loaded(demoAPI(), 120, 38);
  auto rows = lines(m.View().text);
  ASSERT_EQ(rows.size(), 38u);
  // Left column, one space and the graph panel: the terminal width less two columns.
  for (auto& r : rows) EXPECT_EQ(termui::stringWidth(r), 118) << r;
  // 37 content rows: panels of 12, 12 and 13 rows on the left; the graph is 37 rows high.
  EXPECT_TRUE(rows[0].starts_with("╭ 1 Teams ──"));
  EXPECT_TRUE(rows[12].starts_with("╭ 2 Projects "));
  EXPECT_TRUE(rows[24].starts_with("╭ 3 Runs "));
  EXPECT_TRUE(rows[36].starts_with("╰"));
  // The graph starts after the 30 columns of the left panel and the one between. The width is
  // measured because the border characters make the byte position larger than the column.
  EXPECT_EQ(termui::stringWidth(rows[0].substr(0, rows[0].find("╭ 4 Graph"))), 31);
  EXPECT_EQ(rows[37].substr(0, 9), "tab panel");
  // A model that has not been given a size cannot lay out its panels and shows this text instead.
  EXPECT_EQ(NewMain(demoAPI()).View().text, "Loading...");
}

// Names come from outside and may hold escape sequences, line breaks or a bell; drawn as they are,
// they would move the cursor or split a row. The AsciiProfile matters here: without colour codes
// from the styles, an escape character in the result can come from a name.
TEST(MainView, HostileNamesCannotEscapeTheirCells) {
  AsciiProfile ascii;
  auto api = demoAPI();
  api->runs["acme/vision"][1].Name = "evil\x1b[2J\x1b]0;title\x07\nname";
  api->runs["acme/vision"][0].Name = "open\x1b[31m\rrun";
  std::string metric = "m\x1b[2J\x1b]0;t\x07\n";
  api->metricNames[id(1)] = {metric};
  api->points[{id(1), metric}] = series(4);
  MainModel m = loaded(api);
  // The chart is found and filled under the raw name, so the control characters are dropped in
  // drawing and not in the data. Changing the key would break the lookup.
  ASSERT_EQ(m.charts.at(metric).PointCount(), 4);
  std::string v = plain(m.View().text);
  EXPECT_EQ(v.find('\x1b'), std::string::npos);
  EXPECT_EQ(v.find('\x07'), std::string::npos);
  // One row too many would mean that a line break in a name got through.
  EXPECT_EQ(termui::splitLines(v).size(), 40u);
}

}  // namespace
}  // namespace ovk::tui
