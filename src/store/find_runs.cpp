// Finding runs: filtering, sorting and paging the runs of one project or of every project.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "store/metrics_store.h"
#include "store/run_catalogue.h"
#include "store/run_records.h"
#include "store/storage.h"

namespace ovk::store {

using detail::RunMetrics;
using detail::RunRecords;

namespace {

bool readsMetrics(const RunQuery& q) {
  auto field = [](const RunField& f) { return f.readsMetrics(); };
  return (q.Filter && q.Filter->readsMetrics()) || std::any_of(q.Sort.begin(), q.Sort.end(), field) ||
         std::any_of(q.Columns.begin(), q.Columns.end(), field);
}

// The facts are built from pointers into `rec` and `metrics`, so both must stay alive while they
// are used. Null `metrics` gives null metric facts.
RunFacts factsOf(const detail::RunRecord& rec, const RunMetrics* metrics, const Time& now) {
  return RunFacts{&rec.meta.run, metrics ? &metrics->byName : nullptr, now};
}

}  // namespace

// Brings one run's metrics up to date with its run.db. On success the result is non-null: `kept`
// again when the file and its -wal still match, or a new object. Errors other than Pending leave
// `byName` empty, so the run stays listed without metrics; Pending goes back to the caller and
// ends the query.
Result<std::shared_ptr<const RunMetrics>> Storage::runMetrics(const Deadline& deadline, const detail::RunMeta& meta,
                                                             std::shared_ptr<const RunMetrics> kept) {
  auto now = RunRecords::Clock::now();
  std::string path = detail::joinPath(meta.folder, "run.db");
  auto out = std::make_shared<RunMetrics>();
  // The time and the file states are taken before the reading. A write that lands during the
  // reading then differs from the recorded state, instead of passing as already read.
  out->readAtNs = Time::now().unixNanos();
  out->db = detail::statFile(path);
  out->wal = detail::statFile(path + "-wal");
  if (kept && kept->unchanged(out->db, out->wal)) {
    catalogue_->records().keepMetrics(meta.folder, kept, now);
    return kept;
  }
  // An index whose statistics match the files as they are now needs no connection.
  if (auto settled = metrics_->settled(meta.folder, out->db, out->wal)) {
    out->byName = std::move(settled->facts);
    out->lastTime = settled->lastTime;
  } else {
    auto facts = metrics_->facts(deadline, meta.folder);
    if (facts) out->byName = std::move(*facts);
    else if (facts.error().is(ErrorKind::Pending)) return fail(facts.error());
    if (!out->byName.empty()) out->lastTime = metrics_->lastSampleTime(meta.folder);
  }
  catalogue_->records().keepMetrics(meta.folder, out, now);
  return std::shared_ptr<const RunMetrics>(std::move(out));
}

Status Storage::collectRuns(const Deadline& deadline, const std::string& project, const RunQuery& query,
                            bool withMetrics, std::vector<Candidate>& out) {
  auto now = RunRecords::Clock::now();
  Time wall = Time::now();
  auto batch = metrics_->batch();
  for (auto& kept : OVK_TRY(catalogue_->recordsOf(deadline, project, now))) {
    batch.next();
    const auto& rec = kept.record;
    if (query.Status && rec->meta.run.Status != *query.Status) continue;
    Candidate c{rec, std::move(kept.metrics), kept.metricsFresh};
    // The filter needs current metrics, so stale ones are read again here and FindRuns finds them
    // fresh. Without `withMetrics` a stale copy just travels along and is refreshed for the runs
    // of the page.
    if (withMetrics && !c.metricsFresh) {
      c.metrics = OVK_TRY(runMetrics(deadline, rec->meta, std::move(c.metrics)));
      c.metricsFresh = true;
    }
    if (query.Filter && !query.Filter->matches(factsOf(*rec, withMetrics ? c.metrics.get() : nullptr, wall))) continue;
    out.push_back(std::move(c));
  }
  return {};
}

bool Storage::Candidate::in(const RunSet& runs) const {
  return !runs || runs->contains(record->meta.run.ID.str());
}

// An empty project means every project; a name that is not a single folder name gives no runs
// rather than an error. Newest runs come first, and equal start times keep the order in which they
// were collected.
Result<std::vector<Storage::Candidate>> Storage::candidates(const Deadline& deadline, std::string_view project,
                                                            const RunQuery& query, bool withMetrics) {
  std::vector<Candidate> found;
  if (project.empty()) {
    auto projects = catalogue_->projects();
    if (!projects) return fail(Error::wrap("failed to read logdir", projects.error()));
    for (const auto& name : *projects) OVK_TRY(collectRuns(deadline, name, query, withMetrics, found));
  } else if (detail::isSingleFolderName(project)) {
    OVK_TRY(collectRuns(deadline, std::string(project), query, withMetrics, found));
  }
  const RunSet only = runSetOf(query.Runs);
  std::erase_if(found, [&](const Candidate& c) { return !c.in(only); });
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return b.record->meta.run.StartedAt < a.record->meta.run.StartedAt;
  });
  return found;
}

Result<RunPage> Storage::FindRuns(const Deadline& deadline, std::string_view project, const RunQuery& query) {
  bool withMetrics = readsMetrics(query);
  std::vector<Candidate> found = OVK_TRY(candidates(deadline, project, query, withMetrics));

  Time wall = Time::now();
  // Positions are sorted instead of the candidates, because `keys` is laid out by position in
  // `found`. With two sort keys, run 3's second key is keys[3 * 2 + 1], that is keys[7].
  std::vector<size_t> order(found.size());
  std::iota(order.begin(), order.end(), 0);
  // Each run's sort keys, computed once: keys[i * n + k] is run i's value of key k.
  size_t n = query.Sort.size();
  std::vector<Json> keys;
  keys.reserve(found.size() * n);
  for (const auto& c : found)
    for (const auto& key : query.Sort)
      keys.push_back(key.sortKey(factsOf(*c.record, withMetrics ? c.metrics.get() : nullptr, wall)));
  // Runs equal on every key keep the default order of `found`.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (size_t k = 0; k < n; k++)
      if (int c = query.Sort[k].compareKeys(keys[a * n + k], keys[b * n + k])) return c < 0;
    return false;
  });

  RunPage page;
  page.total = found.size();
  // 25 runs with Offset 20 and Limit 10 give from = 20 and count = 5; Offset 30 is cut to 25 and
  // gives an empty page. A negative offset counts as 0, and a limit of 0 or less means no limit.
  size_t from = query.Offset > 0 ? std::min<size_t>(size_t(query.Offset), found.size()) : 0;
  size_t count = found.size() - from;
  if (query.Limit > 0) count = std::min<size_t>(count, size_t(query.Limit));
  for (size_t i = from; i < from + count; i++) {
    Candidate& c = found[order[i]];
    if (!c.metricsFresh) c.metrics = OVK_TRY(runMetrics(deadline, c.record->meta, std::move(c.metrics)));
    FoundRun r{c.record->meta.run, {}};
    for (const auto& [name, m] : c.metrics->byName)
      if (m.latest) r.run.LatestMetrics.emplace(name, *m.latest);
    if (r.run.Status == kRunRunning) r.run.LastMetricTime = detail::lastMetricTime(c.metrics->lastTime);
    // The instant is the one the sort keys used, so values that depend on the time agree with the
    // order of the page.
    RunFacts f = factsOf(*c.record, c.metrics.get(), wall);
    for (const auto& col : query.Columns) r.columns.push_back(col.value(f));
    page.runs.push_back(std::move(r));
  }
  return page;
}

}  // namespace ovk::store
