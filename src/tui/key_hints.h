#pragma once
// The key hints of the status and help bars, and the list of every key the `?` overlay
// shows. A bar's own hints (those it has always shown) stay whole; hints added since are
// the first to go when the bar is too narrow, from its end.
#include <string>
#include <string_view>
#include <vector>

namespace ovk::tui {

struct KeyHint {
  std::string_view key, desc;
  bool added = false;  // dropped first when the bar does not fit
};

// The hints drawn key then description, joined by `separator`, within `width` columns:
// added hints are left out from the last on until the rest fits, then the line is cut.
std::string renderHints(std::vector<KeyHint> hints, int width, std::string_view separator);

// Every key of the terminal interface with what it does, for the `?` overlay.
const std::vector<KeyHint>& everyKey();

}  // namespace ovk::tui
