#pragma once
// Mouse zones: regions of rendered text marked with invisible markers so that, once the
// frame is laid out, the program can tell where each region ended up on screen.
//
// A marker is a private CSI sequence ("ESC [ 70000 ; <identifier> z", the identifier's bytes
// as pairs of parameter characters), which every width and layout function counts as zero
// columns, so marked text can be styled, padded, wrapped in borders and joined like any
// other. An identifier's first marker opens its zone and the second closes it. Scan records
// the rectangles and strips every marker; the zones are a value of the frame they came from,
// so a view draws without touching shared state and the mouse handling reads the zones of
// the frame on screen (the program loop hands them over with each MouseMsg).
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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

// The zones of one frame by identifier.
class ZoneMap {
 public:
  // The zone, if the frame held it.
  std::optional<ZoneInfo> Get(std::string_view id) const;
  // Records a zone found by other means than markers (a region inside a marked one).
  void Put(std::string id, ZoneInfo z) { zones_.insert_or_assign(std::move(id), z); }

 private:
  std::unordered_map<std::string, ZoneInfo> zones_;
};

// A laid-out screen: the text to show, free of markers, and where its zones are.
struct Frame {
  std::string Text;
  ZoneMap Zones;
};

// `text` wrapped in the zone markers of `id`.
std::string Mark(std::string_view id, std::string_view text);
// The rectangle of every marked region of `marked` and the text without the markers.
Frame Scan(std::string_view marked);

}  // namespace ovk::termui
