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

TEST(ZoneManager, MarkersAreInvisibleAndStripped) {
  ZoneManager z;
  std::string marked = z.Mark("a", "hello");
  EXPECT_EQ(stringWidth(marked), 5);
  EXPECT_EQ(z.Scan(marked), "hello");
}

TEST(ZoneManager, RecordsRectanglesThroughStylingAndJoins) {
  ZoneManager z;
  std::string p = z.NewPrefix();
  Style bold = Style().bold().foreground("208");
  std::string edge = Style().foreground("245").render("│");
  std::string box = z.Mark(p + "box", "╭─────╮\n" + edge + z.Mark(p + "row-0", bold.render("alpha")) + edge + "\n" + edge +
                                          z.Mark(p + "row-1", "beta") + " " + edge + "\n╰─────╯");
  std::string frame = joinVertical(Left, {"header line", joinHorizontal(Top, {"ab", box})});
  std::string shown = z.Scan(frame);
  EXPECT_EQ(shown.find("\x1b[7"), std::string::npos);  // no marker left
  EXPECT_EQ(stripAnsi(shown), "header line\nab╭─────╮  \n  │alpha│  \n  │beta │  \n  ╰─────╯  ");

  auto r0 = z.Get(p + "row-0");
  ASSERT_TRUE(r0);
  EXPECT_EQ(r0->StartX, 3);
  EXPECT_EQ(r0->StartY, 2);
  EXPECT_EQ(r0->EndX, 7);
  EXPECT_EQ(r0->EndY, 2);
  EXPECT_TRUE(r0->InBounds(at(3, 2)));
  EXPECT_TRUE(r0->InBounds(at(7, 2)));
  EXPECT_FALSE(r0->InBounds(at(8, 2)));
  EXPECT_FALSE(r0->InBounds(at(3, 3)));

  auto boxZone = z.Get(p + "box");
  ASSERT_TRUE(boxZone);
  EXPECT_EQ(boxZone->StartX, 2);
  EXPECT_EQ(boxZone->StartY, 1);
  EXPECT_EQ(boxZone->EndX, 8);
  EXPECT_EQ(boxZone->EndY, 4);
  EXPECT_TRUE(boxZone->InBounds(at(2, 1)));
  EXPECT_TRUE(boxZone->InBounds(at(8, 4)));
  EXPECT_EQ(boxZone->Pos(at(5, 3)), std::make_pair(3, 2));
}

TEST(ZoneManager, WideCharactersCountTwoColumns) {
  ZoneManager z;
  z.Scan("中文" + z.Mark("x", "ab"));
  auto x = z.Get("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->StartX, 4);
  EXPECT_EQ(x->EndX, 5);
}

TEST(ZoneManager, ForgetsZonesMissingFromTheLatestFrame) {
  ZoneManager z;
  z.Scan(z.Mark("a", "1") + z.Mark("b", "2"));
  EXPECT_TRUE(z.Get("a"));
  z.Scan(z.Mark("b", "2"));
  EXPECT_FALSE(z.Get("a"));
  EXPECT_TRUE(z.Get("b"));
  EXPECT_FALSE(z.Get("never"));
}

TEST(ZoneManager, EmptyZoneIsNeverInBounds) {
  ZoneManager z;
  z.Scan("ab" + z.Mark("empty", ""));
  auto e = z.Get("empty");
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->InBounds(at(2, 0)));
  EXPECT_FALSE(e->InBounds(at(1, 0)));
}

TEST(ZoneManager, PrefixesAreUnique) {
  ZoneManager z;
  EXPECT_NE(z.NewPrefix(), z.NewPrefix());
}

}  // namespace
}  // namespace ovk::termui
