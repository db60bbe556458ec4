#pragma once
// Decoding of terminal input bytes into key presses and mouse events.
//
// Keys get canonical names: printable characters are their own UTF-8 text (" " for the
// space bar), control keys are "enter", "tab", "backspace", "esc", "ctrl+a" ... "ctrl+z",
// cursor and editing keys "up", "down", "left", "right", "home", "end", "pgup", "pgdown",
// "insert", "delete", "f1" ... "f12", with "ctrl+", "alt+" and "shift+" prefixes where the
// terminal reports modifiers ("shift+tab", "ctrl+up", "alt+x").
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "termui/program_cmd.h"

namespace ovk::termui {

class ZoneMap;  // zone.h

struct KeyMsg {
  std::string Key;  // canonical name
};

enum class MouseAction { Press, Release, Motion };

enum class MouseButton {
  None,
  Left,
  Middle,
  Right,
  WheelUp,
  WheelDown,
  WheelLeft,
  WheelRight,
  Backward,
  Forward,
  Button10,
  Button11,
};

struct MouseMsg {
  int X = 0;  // 0-based column
  int Y = 0;  // 0-based row
  bool Shift = false;
  bool Alt = false;
  bool Ctrl = false;
  MouseAction Action = MouseAction::Press;
  MouseButton Button = MouseButton::None;
  // The zones of the frame on screen when the event came (set by the program loop; empty
  // before the first frame).
  std::shared_ptr<const ZoneMap> Zones;
};

// Incremental decoder: bytes may arrive split anywhere. A trailing incomplete escape
// sequence or UTF-8 character is kept until more bytes come or `Flush` is called (the loop
// flushes after a short quiet period, which is how a lone Escape key is told apart from the
// start of a sequence). Bytes that form no known key are dropped.
class InputDecoder {
 public:
  // Decodes as much of the buffered input as is complete, appending messages to `out`.
  void Feed(std::string_view bytes, std::vector<Msg>& out);
  // Decodes whatever is still buffered as if no more bytes will follow.
  void Flush(std::vector<Msg>& out);
  bool HasPending() const { return !buf_.empty(); }

 private:
  // Tries to decode one event at buf_[pos]; returns the bytes consumed, or 0 when the
  // input there is an incomplete prefix and `final` is false.
  size_t decodeOne(size_t pos, bool final, std::vector<Msg>& out);
  size_t decodeEscape(size_t pos, bool final, std::vector<Msg>& out);
  void decodeAll(bool final, std::vector<Msg>& out);

  std::string buf_;
};

// Decodes a complete byte string at once (Feed followed by Flush).
std::vector<Msg> DecodeInput(std::string_view bytes);

}  // namespace ovk::termui
