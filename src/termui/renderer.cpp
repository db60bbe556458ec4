#include "termui/renderer.h"

#include <fmt/format.h>

#include "termui/width.h"

namespace ovk::termui {

void Renderer::Resize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  full_ = true;
}

void Renderer::Invalidate() { full_ = true; }

std::string Renderer::Render(std::string_view view) {
  std::vector<std::string> next;
  for (auto line : splitLines(view)) {
    if (height_ > 0 && static_cast<int>(next.size()) >= height_) break;
    if (width_ > 0 && stringWidth(line) > width_) {
      next.push_back(truncateWidth(line, width_));
    } else {
      next.emplace_back(line);
    }
  }

  std::string out;
  lastRepainted_ = 0;
  if (full_) {
    out += "\x1b[H\x1b[2J";  // home, clear screen
    lines_.clear();
  }
  for (size_t i = 0; i < next.size(); ++i) {
    if (!full_ && i < lines_.size() && lines_[i] == next[i]) continue;
    ++lastRepainted_;
    fmt::format_to(std::back_inserter(out), "\x1b[{};1H", i + 1);
    out += next[i];
    out += "\x1b[0m";
    // Erasing from a cursor parked in the last column would wipe that column's character.
    if (width_ <= 0 || stringWidth(next[i]) < width_) out += "\x1b[K";
  }
  // Lines that the previous frame had and this one does not.
  for (size_t i = next.size(); i < lines_.size(); ++i) {
    ++lastRepainted_;
    fmt::format_to(std::back_inserter(out), "\x1b[{};1H\x1b[2K", i + 1);
  }
  full_ = false;
  lines_ = std::move(next);
  return out;
}

}  // namespace ovk::termui
