#pragma once
// The styles the chart draws with. They follow the terminal UI's palette (tui/styles.cpp:
// NormalStyle and SelectedStyle have the same colours); kept here because the chart sits
// below the UI.
#include "termui/style.h"

namespace ovk::chart::styles {

inline termui::Style ChartTitleStyle() { return termui::Style().bold().foreground("208"); }
inline termui::Style SelectedStyle() { return termui::Style().foreground(termui::Color::adaptive("0", "255")); }
inline termui::Style NormalStyle() { return termui::Style().foreground(termui::Color::adaptive("0", "252")); }
inline termui::Style ChartAxisStyle() { return termui::Style().foreground(termui::Color::adaptive("0", "245")); }
inline termui::Style ChartLineStyle() { return termui::Style().foreground("208"); }
// Continuation markers and cursor guides.
inline termui::Style GreyStyle() { return termui::Style().foreground("244"); }
// The cursor read-out box: the foreground of SelectedStyle.
inline termui::Style BoxStyle() { return termui::Style().foreground(SelectedStyle().fg()); }

}  // namespace ovk::chart::styles
