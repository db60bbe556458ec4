/*
 * Defines the colours and styles that the panels share. Including the header here matters: its
 * extern declarations give these constants external linkage, which const objects at namespace
 * scope otherwise lack.
 */
#include "tui/styles.h"

namespace ovk::tui {

using termui::Color;
using termui::Style;

const Style HeaderStyle = Style().bold().foreground("232").background("208").padding(0, 1);
const Style PanelTitleStyle = Style().foreground("208");
// The first adaptive value is for light backgrounds, the second for dark ones.
const Style NormalStyle = Style().foreground(Color::adaptive("0", "252"));
const Style SelectedStyle = Style().foreground(Color::adaptive("0", "255"));
const Style ActiveItemStyle = Style().foreground("232").background("208").bold();
const Style HelpKeyStyle = Style().foreground("208").bold();
const Style HelpDescStyle = Style().foreground(Color::adaptive("0", "245"));
const Style StatusRunningStyle = Style().foreground("114").bold();
const Style StatusCompletedStyle = Style().foreground("252").bold();
const Style StatusFailedStyle = Style().foreground("203").bold();
const Style StatusCanceledStyle = Style().foreground("214").bold();
const Style StatusInactiveStyle = Style().foreground("178");

// runRow wraps around this list by its size. Entry i must stay paired with entry i of
// GroupBandColors.
const std::array<std::string, 5> ComparisonColors = {"208", "114", "75", "213", "222"};
const std::array<Color, 5> GroupBandColors = {Color::adaptive("223", "130"), Color::adaptive("194", "65"),
                                              Color::adaptive("153", "25"), Color::adaptive("225", "96"),
                                              Color::adaptive("230", "137")};

}  // namespace ovk::tui
