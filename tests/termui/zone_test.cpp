/*
 * Follows zones from marking to hit testing: Mark wraps text in invisible markers, the layout
 * functions may move that text, and Scan strips the markers and records where each zone ended up.
 * The Frame from Scan carries the cleaned text and its own zone table, which Get searches by
 * identifier. Coordinates are zero-based cells, with start and end both inclusive.
 */
#include "termui/zone.h"

#include <gtest/gtest.h>

#include "termui/layout.h"
#include "termui/style.h"
#include "termui/width.h"

namespace ovk::termui {
namespace {

MouseMsg at(int x, int y) {
  MouseMsg m;
  m.X = x;
  m.Y = y;
  return m;
}

TEST(Zones, MarkersAreInvisibleAndStripped) {
  std::string marked = Mark("a", "hello");
  EXPECT_EQ(stringWidth(marked), 5);
  EXPECT_EQ(Scan(marked).Text, "hello");
}

TEST(Zones, RecordsRectanglesThroughStylingAndJoins) {
  std::string p = "p:";
  Style bold = Style().bold().foreground("208");
  std::string edge = Style().foreground("245").render("│");
  std::string box = Mark(p + "box", "╭─────╮\n" + edge + Mark(p + "row-0", bold.render("alpha")) + edge + "\n" + edge +
                                          Mark(p + "row-1", "beta") + " " + edge + "\n╰─────╯");
  // The header line moves the box down one row and "ab" moves it right two columns, so it starts
  // at (2, 1). The first row is one step further in on both axes, at (3, 2), and its five letters
  // end at column 7.
  std::string frame = joinVertical(Left, {"header line", joinHorizontal(Top, {"ab", box})});
  const Frame z = Scan(frame);
  const std::string& shown = z.Text;
  EXPECT_EQ(shown.find("\x1b[7"), std::string::npos);  // no marker left
  EXPECT_EQ(stripAnsi(shown), "header line\nab╭─────╮  \n  │alpha│  \n  │beta │  \n  ╰─────╯  ");

  auto r0 = z.Zones.Get(p + "row-0");
  ASSERT_TRUE(r0);
  EXPECT_EQ(r0->StartX, 3);
  EXPECT_EQ(r0->StartY, 2);
  EXPECT_EQ(r0->EndX, 7);
  EXPECT_EQ(r0->EndY, 2);
  EXPECT_TRUE(r0->InBounds(at(3, 2)));
  EXPECT_TRUE(r0->InBounds(at(7, 2)));
  EXPECT_FALSE(r0->InBounds(at(8, 2)));
  EXPECT_FALSE(r0->InBounds(at(3, 3)));

  auto boxZone = z.Zones.Get(p + "box");
  ASSERT_TRUE(boxZone);
  EXPECT_EQ(boxZone->StartX, 2);
  EXPECT_EQ(boxZone->StartY, 1);
  EXPECT_EQ(boxZone->EndX, 8);
  EXPECT_EQ(boxZone->EndY, 4);
  EXPECT_TRUE(boxZone->InBounds(at(2, 1)));
  EXPECT_TRUE(boxZone->InBounds(at(8, 4)));
  // Pos is relative to the zone's top left corner: (5 - 2, 3 - 1) = (3, 2).
  EXPECT_EQ(boxZone->Pos(at(5, 3)), std::make_pair(3, 2));
}

TEST(Zones, WideCharactersCountTwoColumns) {
  const Frame z = Scan("中文" + Mark("x", "ab"));
  auto x = z.Zones.Get("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->StartX, 4);
  EXPECT_EQ(x->EndX, 5);
}

TEST(Zones, AFrameHoldsOnlyItsOwnZones) {
  const Frame first = Scan(Mark("a", "1") + Mark("b", "2"));
  EXPECT_TRUE(first.Zones.Get("a"));
  const Frame z = Scan(Mark("b", "2"));
  EXPECT_FALSE(z.Zones.Get("a"));
  EXPECT_TRUE(z.Zones.Get("b"));
  EXPECT_FALSE(z.Zones.Get("never"));
}

TEST(Zones, IdentifiersOfAnyBytesRoundTrip) {
  // The explicit length keeps the embedded NUL, where a conversion from a C string would stop; the
  // eleventh byte is the literal's own terminator.
  const std::string id = std::string("z1:row-\x00\xff;", 11) + "中";
  const Frame z = Scan("x" + Mark(id, "ab") + Mark("row-1", "c"));
  EXPECT_EQ(z.Text, "xabc");
  auto r = z.Zones.Get(id);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->StartX, 1);
  EXPECT_EQ(r->EndX, 2);
  EXPECT_EQ(z.Zones.Get("row-1")->StartX, 3);
}

TEST(Zones, EmptyZoneIsNeverInBounds) {
  const Frame z = Scan("ab" + Mark("empty", ""));
  auto e = z.Zones.Get("empty");
  // Get still finds a zone that covers no cells, so InBounds has to reject both the column where
  // it stands, 2, and the one before.
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->InBounds(at(2, 0)));
  EXPECT_FALSE(e->InBounds(at(1, 0)));
}

}  // namespace
}  // namespace ovk::termui
