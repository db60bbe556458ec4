#pragma once
// Block layout: joining blocks side by side or stacked, and word wrapping. All measures are display columns (see width.h), so styled text
// and invisible markers lay out like plain text.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "termui/style.h"

namespace ovk::termui {

// Blocks side by side. Shorter blocks are filled with blank lines according to `pos` (Top,
// Center, Bottom); every block's lines are filled with spaces to the block's own width.
std::string joinHorizontal(double pos, std::span<const std::string> blocks);
std::string joinHorizontal(double pos, std::initializer_list<std::string_view> blocks);

// Blocks stacked. Narrower lines are filled with spaces to the widest line according to `pos`
// (Left, Center, Right).
std::string joinVertical(double pos, std::span<const std::string> blocks);
std::string joinVertical(double pos, std::initializer_list<std::string_view> blocks);

// Word wrap at `width` columns: lines break at spaces, words longer than the width are cut.
// Escape sequences are kept and count zero. A width below 1 returns the text unchanged.
std::string wrap(std::string_view text, int width);

// The text repeated n times (n <= 0: empty).
std::string repeat(std::string_view text, int n);

}  // namespace ovk::termui
