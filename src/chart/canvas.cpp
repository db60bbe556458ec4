#include "chart/canvas.h"

#include "termui/width.h"

namespace ovk::chart {

// A chart uses a dozen styles at most; beyond this many the table starts afresh so that it
// cannot grow without bound over the life of a chart.
static constexpr std::size_t kMaxStyles = 1024;

void Canvas::reset(int width, int height) {
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  cells_.assign(static_cast<std::size_t>(width_) * height_, Cell{});
}

uint16_t Canvas::styleId(const termui::Style& s) {
  for (std::size_t i = 0; i < styles_.size(); ++i) {
    if (styles_[i] == s) return static_cast<uint16_t>(i);
  }
  if (styles_.size() >= kMaxStyles) {
    // Only reachable with ever-new colours; ids in use by the cells would dangle, so the
    // cells fall back to the plain style.
    styles_.resize(1);
    for (auto& c : cells_) c.style = 0;
  }
  styles_.push_back(s);
  return static_cast<uint16_t>(styles_.size() - 1);
}

void Canvas::write(int x, int y, std::string_view utf8, uint16_t style) {
  if (y < 0 || y >= height_) return;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    i += termui::decodeRune(utf8, i, cp);
    set(x, y, cp, style);
    ++x;
  }
}

void Canvas::renderTo(std::string& out) const {
  sgr_.resize(styles_.size());
  for (std::size_t i = 0; i < styles_.size(); ++i) {
    sgr_[i].clear();
    styles_[i].appendSgr(sgr_[i]);
  }
  out.reserve(out.size() + cells_.size() * 3 + static_cast<std::size_t>(height_) * 16);
  for (int y = 0; y < height_; ++y) {
    if (y) out += '\n';
    int open = -1;  // style id whose sequence is active, -1 for none
    for (int x = 0; x < width_; ++x) {
      const Cell& c = cells_[idx(x, y)];
      const std::string& seq = sgr_[c.style];
      const int want = seq.empty() ? -1 : c.style;
      if (want != open) {
        if (open >= 0) out += termui::kReset;
        if (want >= 0) out += seq;
        open = want;
      }
      if (c.ch == 0) out += ' ';
      else termui::appendRune(out, c.ch);
    }
    if (open >= 0) out += termui::kReset;
  }
}

std::string Canvas::render() const {
  std::string out;
  renderTo(out);
  return out;
}

std::string Canvas::plain() const {
  std::string out;
  out.reserve(cells_.size() + static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    if (y) out += '\n';
    for (int x = 0; x < width_; ++x) {
      const Cell& c = cells_[idx(x, y)];
      if (c.ch == 0) out += ' ';
      else termui::appendRune(out, c.ch);
    }
  }
  return out;
}

}  // namespace ovk::chart
