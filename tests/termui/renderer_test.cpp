/*
 * Checks the exact bytes the renderer returns: the first frame homes the cursor, clears the screen
 * and paints its lines, and a later frame holds just the differences from the one before. The
 * tests call Resize before Render and read LastRepainted to count the lines painted.
 */
#include "termui/renderer.h"

#include <gtest/gtest.h>

namespace ovk::termui {
namespace {

TEST(Renderer, FirstFrameClearsAndPaintsEveryLine) {
  Renderer r;
  r.Resize(10, 5);
  EXPECT_EQ(r.Render("ab\ncd"), "\x1b[H\x1b[2J\x1b[1;1Hab\x1b[0m\x1b[K\x1b[2;1Hcd\x1b[0m\x1b[K");
  EXPECT_EQ(r.LastRepainted(), 2);
}

TEST(Renderer, RepaintsOnlyChangedLines) {
  Renderer r;
  r.Resize(10, 5);
  r.Render("one\ntwo\nthree");
  EXPECT_EQ(r.Render("one\nTWO\nthree"), "\x1b[2;1HTWO\x1b[0m\x1b[K");
  EXPECT_EQ(r.LastRepainted(), 1);
  EXPECT_EQ(r.Render("one\nTWO\nthree"), "");
  EXPECT_EQ(r.LastRepainted(), 0);
}

TEST(Renderer, ClearsLinesThatDisappear) {
  Renderer r;
  r.Resize(10, 5);
  r.Render("a\nb\nc");
  // Rows 2 and 3 are gone, so each is addressed by its 1-based row and erased whole; row 1 is
  // unchanged and sends nothing.
  EXPECT_EQ(r.Render("a"), "\x1b[2;1H\x1b[2K\x1b[3;1H\x1b[2K");
}

TEST(Renderer, ClipsToTheScreen) {
  Renderer r;
  r.Resize(4, 2);
  // A full-width line gets no erase: the cursor is parked on its last cell.
  EXPECT_EQ(r.Render("abcdef\n\x1b[1mxy\x1b[0m\nhidden"),
            "\x1b[H\x1b[2J\x1b[1;1Habcd\x1b[0m\x1b[2;1H\x1b[1mxy\x1b[0m\x1b[0m\x1b[K");
}

TEST(Renderer, ResizeAndInvalidateRepaintEverything) {
  Renderer r;
  r.Resize(10, 5);
  r.Render("x\ny");
  r.Resize(20, 5);
  r.Render("x\ny");
  EXPECT_EQ(r.LastRepainted(), 2);
  r.Invalidate();
  r.Render("x\ny");
  EXPECT_EQ(r.LastRepainted(), 2);
  r.Resize(1, 1);
  EXPECT_EQ(r.Render("wide line\nsecond"), "\x1b[H\x1b[2J\x1b[1;1Hw\x1b[0m");
}

}  // namespace
}  // namespace ovk::termui
