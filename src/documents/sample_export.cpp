/*
 * Streams a run's samples from the store to a sink as table text. The header goes out first, then
 * one piece of text per chunk that the store hands over.
 */
#include "documents/sample_export.h"

#include <algorithm>

#include <fmt/format.h>

namespace ovk::documents {

Status checkMetricNames(store::Storage& st, const Deadline& deadline, const store::Run& run,
                        const std::vector<std::string>& metrics) {
  // An empty list means no filter, so the store is not asked.
  if (metrics.empty()) return {};
  auto names = OVK_TRY(st.GetMetricNames(deadline, run.ID.str()));
  for (const auto& m : metrics)
    if (!names || std::find(names->begin(), names->end(), m) == names->end())
      return fail(fmt::format("run {} has no metric \"{}\"", run.ID.str(), m), ErrorKind::Invalid);
  return {};
}

Status exportSamples(store::Storage& st, const Deadline& deadline, const store::Run& run,
                     const std::vector<std::string>& metrics, TableFormat format, const TextSink& sink) {
  static const std::vector<std::string> kColumns{"run", "metric", "step", "value", "time"};
  std::string id = run.ID.str();
  std::string text;
  appendHeader(text, format, kColumns);
  // For jsonl this piece is empty, but the sink is still called.
  OVK_TRY(sink(text));
  std::vector<Cell> cells(kColumns.size());
  // The run column is the same in each row, so it is set once and the cells are reused.
  cells[0] = id;
  auto writeChunk = [&](std::span<const store::Sample> chunk) -> Status {
    text.clear();
    for (const auto& s : chunk) {
      cells[1] = s.Name;
      cells[2] = s.Step;
      cells[3] = s.Value;
      cells[4] = s.Time.inUTC().rfc3339();
      appendRow(text, format, kColumns, cells);
    }
    // A sink error goes back to VisitSamples as the visitor's result.
    return sink(text);
  };
  return st.VisitSamples(deadline, id, {.Names = metrics}, writeChunk);
}

}  // namespace ovk::documents
