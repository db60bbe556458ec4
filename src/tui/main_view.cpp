// Drawing of the browser area: three list panels, the graph panel and the help bar.
#include <fmt/format.h>

#include <array>

#include "common/display_text.h"
#include "termui/layout.h"
#include "termui/width.h"
#include "termui/zone.h"
#include "tui/main_model.h"
#include "tui/panel_box.h"
#include "tui/styles.h"

namespace ovk::tui {

using termui::Style;

namespace {

constexpr std::array<const char*, 4> kSpinner = {"⠋", "⠙", "⠹", "⠸"};

std::string borderColor(bool focused) { return focused ? "208" : "245"; }

struct StatusIcon {
  const char* icon;
  const Style* style;
};

StatusIcon statusIcon(const client::Run& r) {
  if (r.Status == "running") {
    if (r.IsInactive()) return {"○", &StatusInactiveStyle};
    return {"●", &StatusRunningStyle};
  }
  if (r.Status == "completed") return {"●", &StatusCompletedStyle};
  if (r.Status == "failed") return {"●", &StatusFailedStyle};
  if (r.Status == "canceled" || r.Status == "aborted") return {"●", &StatusCanceledStyle};
  return {"○", &NormalStyle};
}

std::string mark(const std::string& id, const std::string& text) {
  return termui::GlobalZoneManager().Mark(id, text);
}

}  // namespace

std::string MainModel::View() const {
  if (width == 0) return "Loading...";
  const int lw = leftPanelWidth();
  const int ph = panelHeight();
  const Size2 g = graphPanelSize();
  std::string left = termui::joinVertical(
      termui::Left, {renderTeamsPanel(lw, ph), renderProjectsPanel(lw, ph), renderRunsPanel(lw, ph + contentHeight() % 3)});
  std::string body = termui::joinHorizontal(termui::Top, {left, " ", renderGraphPanel(g.Width, g.Height)});
  return termui::joinVertical(termui::Left, {body, renderHelpBar()});
}

std::string MainModel::renderTeamsPanel(int w, int h) const {
  const bool focused = focus == PanelTeams;
  std::string content;
  if (loadingTeams) {
    content = NormalStyle.render("Loading...");
  } else if (teams.empty()) {
    content = NormalStyle.render("No teams");
  } else {
    const int end = std::min<int>(int(teams.size()), teamsOffset + h - 3);
    for (int i = std::max(teamsOffset, 0); i < end; ++i) {
      const bool sel = i == teamIdx;
      std::string text = std::string(sel ? "> " : "  ") + truncateStr(displayCell(teams[size_t(i)].Name), w - 6);
      std::string row;
      if (sel && focused) row = ActiveItemStyle.render(padRight(text, w - 4));
      else if (sel) row = SelectedStyle.render(text);
      else row = NormalStyle.render(text);
      content += mark(zoneID + "team-" + std::to_string(i), row);
      content += '\n';
    }
  }
  return renderPanelBox(w, h, borderColor(focused), "1 Teams", content);
}

std::string MainModel::renderProjectsPanel(int w, int h) const {
  const bool focused = focus == PanelProjects;
  std::string content;
  if (loadingApps) {
    content = NormalStyle.render("Loading...");
  } else if (apps.empty()) {
    content = NormalStyle.render("No projects");
  } else {
    const int end = std::min<int>(int(apps.size()), appsOffset + h - 3);
    for (int i = std::max(appsOffset, 0); i < end; ++i) {
      const auto& app = apps[size_t(i)];
      const bool sel = i == appIdx;
      std::string text = fmt::format("{}{} {}", sel ? "> " : "  ", truncateStr(displayCell(app.Name), w - 10),
                                     fmt::format("({})", app.RunCount));
      std::string row;
      if (sel && focused) row = ActiveItemStyle.render(padRight(text, w - 4));
      else if (sel) row = SelectedStyle.render(text);
      else row = NormalStyle.render(text);
      content += mark(zoneID + "project-" + std::to_string(i), row);
      content += '\n';
    }
  }
  return renderPanelBox(w, h, borderColor(focused), "2 Projects", content);
}

std::string MainModel::renderRunsPanel(int w, int h) const {
  const bool focused = focus == PanelRuns;
  std::string content;
  if (loadingRuns) {
    content = NormalStyle.render("Loading...");
  } else if (runs.empty()) {
    content = NormalStyle.render("No runs");
  } else {
    const int end = std::min<int>(int(runs.size()), runsOffset + h - 3);
    for (int i = std::max(runsOffset, 0); i < end; ++i) {
      const auto& run = runs[size_t(i)];
      const bool sel = i == runIdx;
      const bool compared = comparedRuns.contains(run.ID);
      std::string marker = std::string(sel ? ">" : " ") + (compared ? "✓" : " ");
      StatusIcon icon = statusIcon(run);
      std::string name = truncateStr(displayCell(run.Name), w - 11);
      const Style& rowStyle = sel ? SelectedStyle : NormalStyle;
      std::string row;
      if (sel && focused) {
        row = ActiveItemStyle.render(padRight(fmt::format("{} {} {}", marker, icon.icon, name), w - 4));
      } else if (compared) {
        std::string color;
        for (size_t k = 0; k < comparedRunOrder.size(); ++k) {
          if (comparedRunOrder[k] == run.ID) {
            color = ComparisonColors[k % ComparisonColors.size()];
            break;
          }
        }
        row = rowStyle.render(fmt::format("{} {} ", marker, icon.style->render(icon.icon))) +
              Style().foreground(color).render(name);
      } else {
        row = rowStyle.render(fmt::format("{} {} {}", marker, icon.style->render(icon.icon), name));
      }
      content += mark(zoneID + "run-" + std::to_string(i), row);
      content += '\n';
    }
  }
  return renderPanelBox(w, h, borderColor(focused), "3 Runs", content);
}

std::string MainModel::renderGraphPanel(int w, int h) const {
  std::string content;
  if (selectedRun) {
    content += NormalStyle.render(displayCell(selectedRun->Name));
    if (selectedRun->Status == "running") {
      content += "  ";
      content += selectedRun->IsInactive() ? StatusInactiveStyle.render("○ inactive") : StatusRunningStyle.render("● live");
    }
    if (!lastUpdate.isZero()) {
      content += "  ";
      content += Style().foreground("245").render(lastUpdate.inLocal().longDate().substr(11));
    }
    content += '\n';
  }
  if (!metricNames.empty()) {
    std::vector<std::string> tabs;
    int total = 0;
    for (size_t i = 0; i < metricNames.size(); ++i) {
      std::string label = truncateStr(displayCell(metricNames[i]), 15);
      total += termui::stringWidth(label) + 3;
      if (total > w - 6 && !tabs.empty()) {
        tabs.push_back(NormalStyle.render("..."));
        break;
      }
      const Style& st = int(i) == metricIdx ? ActiveItemStyle : NormalStyle;
      tabs.push_back(mark(zoneID + "metric-" + std::to_string(i), st.render(" " + label + " ")));
    }
    content += termui::joinHorizontal(termui::Top, std::span<const std::string>(tabs));
    content += '\n';
  }
  if (loadingRun || loadingMetric) {
    content += NormalStyle.render(std::string(kSpinner[size_t(spinnerFrame) % kSpinner.size()]) + " Loading...");
  } else if (selectedRun && !metricNames.empty()) {
    auto c = selectedChart();
    if (c && c->PointCount() > 0) content += c->View();
    else content += NormalStyle.render("No data points yet");
  } else if (selectedRun) {
    content += NormalStyle.render("No metrics logged for this run");
  } else {
    content += NormalStyle.render("Select a run to view metrics");
  }
  return mark(zoneID + "graph-area", renderPanelBox(w, h, borderColor(focus == PanelGraph), "4 Graph", content));
}

std::string MainModel::renderHelpBar() const {
  std::string out;
  auto hint = [&](const char* key, const char* desc) {
    out += HelpKeyStyle.render(key);
    out += HelpDescStyle.render(desc);
  };
  const bool runsOrGraph = focus == PanelRuns || focus == PanelGraph;
  hint("tab", " panel  ");
  hint("↑↓", " navigate  ");
  hint("t", " chart mode  ");
  hint("x", " x-axis  ");
  hint("y", " y-scale  ");
  if (runsOrGraph) hint("space", " compare  ");
  if (runsOrGraph && !comparedRuns.empty()) {
    hint("c", " clear  ");
    hint("f", " highlight  ");
  }
  hint("r", " refresh");
  return out;
}

}  // namespace ovk::tui
