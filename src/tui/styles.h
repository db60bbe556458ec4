#pragma once
// The browser's palette and named styles. Colours are 256-colour indexes as decimal text;
// adaptive colours pick their light or dark value when drawn.
#include <array>
#include <string>

#include "termui/style.h"

namespace ovk::tui {

extern const termui::Style HeaderStyle;           // header label
extern const termui::Style PanelTitleStyle;       // panel titles in the top border
extern const termui::Style NormalStyle;           // unselected rows, placeholders
extern const termui::Style SelectedStyle;         // selected row of an unfocused panel
extern const termui::Style ActiveItemStyle;       // selected row of the focused panel, metric tab
extern const termui::Style HelpKeyStyle;          // key names in the status and help bars
extern const termui::Style HelpDescStyle;         // key descriptions
extern const termui::Style StatusRunningStyle;    // running runs, "● live"
extern const termui::Style StatusCompletedStyle;  // completed runs
extern const termui::Style StatusFailedStyle;     // failed runs
extern const termui::Style StatusCanceledStyle;   // canceled and aborted runs
extern const termui::Style StatusInactiveStyle;   // running runs gone quiet, "○ inactive"

// Colours of compared runs, by position in the comparison.
extern const std::array<std::string, 5> ComparisonColors;
// The band of a group drawn in ComparisonColors[i]: a dimmer shade of it (darker on a dark
// background, lighter on a light one), so the group's line stands out on top.
extern const std::array<termui::Color, 5> GroupBandColors;

}  // namespace ovk::tui
