#pragma once
// Drawing without escape sequences for the duration of a test, so that screens compare as text.
#include "termui/style.h"

namespace ovk::tui::testing {

struct AsciiProfile {
  AsciiProfile() { termui::setColorProfile(termui::ColorProfile::Ascii); }
  ~AsciiProfile() { termui::setColorProfile(termui::ColorProfile::ANSI256); }
};

}  // namespace ovk::tui::testing
