#pragma once
// Mouse zones: regions of rendered text marked with invisible markers so that, once the
// frame is laid out, the program can ask where each region ended up on screen.
//
// A marker is a private CSI sequence ("ESC [ <n> z"), which every width and layout function
// counts as zero columns, so marked text can be styled, padded, wrapped in borders and joined
// like any other. Each identifier's first marker opens its zone and the second closes it.
// Scan records the rectangles and strips every marker before the frame reaches the terminal.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "termui/input.h"

namespace ovk::termui {

// Where a zone was drawn: first and last column and row, inclusive, 0-based screen cells.
struct ZoneInfo {
  int StartX = 0;
  int StartY = 0;
  int EndX = -1;
  int EndY = -1;

  // The zone is non-empty and the event lies inside it, edges included.
  bool InBounds(const MouseMsg& m) const;
  // The event's column and row relative to the zone's first column and row.
  std::pair<int, int> Pos(const MouseMsg& m) const;
};

class ZoneManager {
 public:
  // A string unique to the caller, to prefix its zone identifiers with.
  std::string NewPrefix();
  // `text` wrapped in the zone markers of `id`.
  std::string Mark(std::string_view id, std::string_view text);
  // Records the rectangle of every marked region of `frame` (replacing the previous frame's
  // zones: a zone the frame does not contain is forgotten) and returns the frame without the
  // markers.
  std::string Scan(std::string_view frame);
  // The zone recorded by the last Scan, if the frame held it.
  std::optional<ZoneInfo> Get(std::string_view id) const;

 private:
  int numberFor(std::string_view id);

  mutable std::mutex mu_;
  int prefixes_ = 0;
  std::unordered_map<std::string, int> numbers_;
  std::vector<std::string> ids_;                  // number - kBase -> identifier
  std::unordered_map<std::string, ZoneInfo> zones_;
};

// The single process-wide manager: created on first NewGlobalZoneManager call and kept for
// the life of the process.
void NewGlobalZoneManager();
ZoneManager& GlobalZoneManager();

}  // namespace ovk::termui
