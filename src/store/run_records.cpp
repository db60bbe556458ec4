/*
 * Serves run folders from a map guarded by one mutex, going to disk only when an entry is missing
 * or was last checked too long ago. A stale record is compared by file stats and parsed again only
 * if they differ. Records and metrics are shared as pointers to const, so callers can go on using
 * one after its entry is replaced or dropped. Metrics attach only to an entry that folder() has
 * already made.
 */
#include "store/run_records.h"

namespace ovk::store::detail {

namespace {

bool sameStat(const std::optional<FileStat>& a, const std::optional<FileStat>& b) {
  // Two missing files count as the same, one missing as a change, so adding or removing
  // config.json triggers a new read.
  if (!a || !b) return !a && !b;
  return a->dev == b->dev && a->ino == b->ino && a->size == b->size && a->mtimeNs == b->mtimeNs;
}

// A run folder read afresh; stat first, so a change while reading shows at the next check.
Result<std::shared_ptr<const RunRecord>> readRecord(const std::string& dir, std::optional<FileStat> metaStat,
                                                     std::optional<FileStat> configStat) {
  if (!metaStat) return nullptr;
  auto text = readFile(joinPath(dir, "meta.json"));
  if (!text) {
    // Passed on as an error because a null record would make folder() erase the entry.
    if (text.error().is(ErrorKind::Exhausted)) return fail(text.error());
    return nullptr;
  }
  auto meta = parseRunMeta(*text);
  if (!meta) return nullptr;
  auto rec = std::make_shared<RunRecord>();
  rec->meta = std::move(*meta);
  rec->meta.folder = dir;
  rec->meta.run.Config = readRunConfig(dir);
  rec->metaStat = *metaStat;
  rec->configStat = configStat;
  return std::shared_ptr<const RunRecord>(std::move(rec));
}

}  // namespace

Result<RunRecords::Kept> RunRecords::folder(const std::string& dir, Clock::time_point now) {
  std::shared_ptr<const RunRecord> kept;
  {
    std::lock_guard lock(mu_);
    if (auto it = entries_.find(dir); it != entries_.end()) {
      if (now - it->second.recordChecked < fresh_) return keptOf(it->second, now);
      kept = it->second.record;
    }
  }
  // Files are checked and read without the lock, so slow disk access doesn't hold up other
  // threads. Two threads may read the same folder; the later one's record stays.
  auto metaStat = statFile(joinPath(dir, "meta.json"));
  auto configStat = statFile(joinPath(dir, "config.json"));
  std::shared_ptr<const RunRecord> rec;
  if (kept && sameStat(metaStat, kept->metaStat) && sameStat(configStat, kept->configStat))
    rec = std::move(kept);
  else
    rec = OVK_TRY(readRecord(dir, metaStat, configStat));
  std::lock_guard lock(mu_);
  if (!rec) {
    entries_.erase(dir);
    return Kept{};
  }
  if (entries_.size() >= kMaxRecords) entries_.clear();
  // An existing entry keeps its metrics when its record is replaced.
  Entry& e = entries_[dir];
  e.record = std::move(rec);
  e.recordChecked = now;
  return keptOf(e, now);
}

bool RunMetrics::unchanged(const std::optional<FileStat>& dbNow, const std::optional<FileStat>& walNow) const {
  constexpr int64_t kTick = 1'000'000'000;  // far coarser than any file system's clock
  // For a read at 10.0 s, a file changed at 9.5 s is not old enough, one changed at 8.9 s is. A
  // missing WAL passes, a missing database doesn't.
  auto old = [&](const std::optional<FileStat>& f) { return !f || f->mtimeNs < readAtNs - kTick; };
  return dbNow && sameStat(dbNow, db) && sameStat(walNow, wal) && old(dbNow) && old(walNow);
}

void RunRecords::keepMetrics(const std::string& dir, std::shared_ptr<const RunMetrics> metrics,
                             Clock::time_point now) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(dir);
  if (it == entries_.end()) return;
  it->second.metrics = std::move(metrics);
  it->second.metricsChecked = now;
}

}  // namespace ovk::store::detail
