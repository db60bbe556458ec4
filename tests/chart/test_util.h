#pragma once
// Helpers for chart tests: the drawing as plain lines (styles stripped).
#include <string>
#include <vector>

#include "chart/chart.h"
#include "termui/width.h"

namespace ovk::chart::testing {

inline std::vector<std::string> plainLines(const std::string& view) {
  std::vector<std::string> out;
  const std::string plain = termui::stripAnsi(view);
  for (auto l : termui::splitLines(plain)) out.emplace_back(l);
  return out;
}

// The code points of a line, so that columns can be indexed.
inline std::u32string cells(const std::string& utf8) {
  std::u32string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    i += termui::decodeRune(utf8, i, cp);
    out += cp;
  }
  return out;
}

inline std::string utf8(char32_t cp) {
  std::string s;
  termui::appendRune(s, cp);
  return s;
}

// Row `row` of the canvas as UTF-8 text.
inline std::string canvasRow(const Canvas& c, int row) {
  std::string s;
  for (int x = 0; x < c.width(); ++x) {
    char32_t ch = c.at(x, row);
    termui::appendRune(s, ch ? ch : U' ');
  }
  return s;
}

inline std::vector<DataPoint> steps(std::initializer_list<std::pair<int64_t, double>> pts) {
  std::vector<DataPoint> out;
  for (auto [s, v] : pts) out.push_back(DataPoint{s, v, 0});
  return out;
}

}  // namespace ovk::chart::testing
