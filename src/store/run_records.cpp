#include "store/run_records.h"

namespace ovk::store::detail {

namespace {

bool sameStat(const std::optional<FileStat>& a, const std::optional<FileStat>& b) {
  if (!a || !b) return !a && !b;
  return a->dev == b->dev && a->ino == b->ino && a->size == b->size && a->mtimeNs == b->mtimeNs;
}

// A run folder read afresh; stat first, so a change while reading shows at the next check.
Result<std::shared_ptr<const RunRecord>> readRecord(const std::string& dir, std::optional<FileStat> metaStat,
                                                     std::optional<FileStat> configStat) {
  if (!metaStat) return nullptr;
  auto text = readFile(joinPath(dir, "meta.json"));
  if (!text) {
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

Result<std::shared_ptr<const RunRecord>> RunRecords::folder(const std::string& dir, Clock::time_point now) {
  std::shared_ptr<const RunRecord> kept;
  {
    std::lock_guard lock(mu_);
    if (auto it = records_.find(dir); it != records_.end()) {
      if (now - it->second.checked < fresh_) return it->second.value;
      kept = it->second.value;
    }
  }
  auto metaStat = statFile(joinPath(dir, "meta.json"));
  auto configStat = statFile(joinPath(dir, "config.json"));
  std::shared_ptr<const RunRecord> rec;
  if (kept && sameStat(metaStat, kept->metaStat) && sameStat(configStat, kept->configStat))
    rec = std::move(kept);
  else
    rec = OVK_TRY(readRecord(dir, metaStat, configStat));
  std::lock_guard lock(mu_);
  if (!rec) {
    records_.erase(dir);
    return rec;
  }
  if (records_.size() >= kMaxRecords) records_.clear();
  records_[dir] = Kept<RunRecord>{rec, now};
  return rec;
}

std::shared_ptr<const RunMetrics> RunRecords::freshMetrics(const std::string& dir, Clock::time_point now) {
  std::lock_guard lock(mu_);
  auto it = metrics_.find(dir);
  if (it == metrics_.end() || now - it->second.checked >= fresh_) return nullptr;
  return it->second.value;
}

void RunRecords::keepMetrics(const std::string& dir, std::shared_ptr<const RunMetrics> metrics,
                             Clock::time_point now) {
  std::lock_guard lock(mu_);
  if (metrics_.size() >= kMaxRecords) metrics_.clear();
  metrics_[dir] = Kept<RunMetrics>{std::move(metrics), now};
}

}  // namespace ovk::store::detail
