// The runs filter: the prompt's keys, applying and clearing, and the filtered list arriving.
#include <algorithm>
#include <cctype>

#include "tui/main_model.h"

namespace ovk::tui {

void MainModel::openFilter() {
  if (!apps.current()) return;
  filter.editing = true;
  focus = Panel::Runs;
}

Cmd MainModel::handleFilterKey(const std::string& key) {
  if (key == "enter") return applyFilter();
  if (key == "esc") return clearFilter();
  filter.prompt.HandleKey(key);
  return {};
}

Cmd MainModel::applyFilter() {
  filter.editing = false;
  // Entering an empty prompt means no filter, so it takes the same path as esc.
  if (filter.prompt.Text().empty()) return clearFilter();
  runs.loading = true;
  return loadFilteredRuns(filter.prompt.Text());
}

Cmd MainModel::clearFilter() {
  // Without a filter in force the list is already complete, and closing the prompt needs no
  // request. The applied text itself changes when the answer arrives, in onRunsFiltered.
  const bool inForce = !filter.applied.empty();
  filter.prompt = {};
  filter.editing = false;
  if (!inForce) return {};
  runs.loading = true;
  return loadFilteredRuns("");
}

// The applied filter is stored first because askGroups puts it in its query, and the list is
// replaced before the current run is read.
void MainModel::onRunsFiltered(const RunsFilteredMsg& msg, std::vector<Cmd>& cmds) {
  filter.applied = msg.Filter;
  runs.loading = false;
  onRunsRefreshed(msg.Runs);
  // The groups are of the listed runs.
  cmds.push_back(askGroups());
  // The open run stays open while it is listed; otherwise the first listed run opens.
  const client::Run* run = runs.current();
  if (selectedRun && run && run->ID == selectedRun->ID) return;
  closeRun();
  if (!run) return;
  loadingRun = true;
  cmds.push_back(loadRun());
}

std::vector<int> MainModel::metricMatches() const {
  auto lower = [](std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which bytes of non-ASCII
    // text can be where char is signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // An empty search text is found in every name, so all metrics match.
  const std::string part = lower(metricSearch.prompt.Text());
  std::vector<int> out;
  for (size_t i = 0; i < metricNames.size(); i++)
    if (lower(metricNames[i]).find(part) != std::string::npos) out.push_back(int(i));
  return out;
}

Cmd MainModel::handleMetricSearchKey(const std::string& key) {
  if (key == "esc") {
    metricSearch = {};
    return {};
  }
  if (key != "enter") {
    metricSearch.prompt.HandleKey(key);
    return {};
  }
  // Ends typing but leaves the text in the prompt; esc resets both.
  metricSearch.editing = false;
  auto matches = metricMatches();
  if (matches.empty()) return {};
  // Takes the first match at or after the current metric and wraps round: with matches 1, 4 and 7,
  // metric 5 goes to 7 and metric 8 goes to 1. A current metric that matches stays selected and is
  // loaded again.
  auto next = std::find_if(matches.begin(), matches.end(), [&](int i) { return i >= metricIdx; });
  return changeMetric(next == matches.end() ? matches.front() : *next);
}

}  // namespace ovk::tui
