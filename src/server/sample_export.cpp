/*
 * Streams a run's samples as table text and limits how many exports run at once. The text goes out
 * through a sink, chunk by chunk, so a long run is not gathered in memory here.
 */
#include "server/sample_export.h"

#include <algorithm>

#include <fmt/format.h>

namespace ovk::server {

Status checkMetricNames(store::Storage& st, const Deadline& ctx, const store::Run& run,
                        const std::vector<std::string>& metrics) {
  // No names means no metric filter to check, so the store is not asked.
  if (metrics.empty()) return {};
  auto names = OVK_TRY(st.GetMetricNames(ctx, run.ID.str()));
  for (const auto& m : metrics)
    if (!names || std::find(names->begin(), names->end(), m) == names->end())
      return fail(fmt::format("run {} has no metric \"{}\"", run.ID.str(), m), ErrorKind::Invalid);
  return {};
}

std::shared_ptr<void> ExportSlots::take() {
  int n = free_->load();
  // A failed exchange reloads n, so the loop tests the fresh count and gives up at zero. The
  // deleter gives the slot back when the last copy goes, and its own hold on the counter keeps
  // that alive until then.
  while (n > 0)
    if (free_->compare_exchange_weak(n, n - 1)) return std::shared_ptr<void>(free_.get(), [free = free_](void*) { ++*free; });
  return nullptr;
}

Status exportSamples(store::Storage& st, const Deadline& ctx, const store::Run& run,
                     const std::vector<std::string>& metrics, TableFormat format, const TextSink& sink) {
  static const std::vector<std::string> kColumns{"run", "metric", "step", "value", "time"};
  std::string id = run.ID.str();
  std::string text;
  appendHeader(text, format, kColumns);
  OVK_TRY(sink(text));
  std::vector<Cell> cells(kColumns.size());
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
    return sink(text);
  };
  return st.VisitSamples(ctx, id, {.Names = metrics}, writeChunk);
}

}  // namespace ovk::server
