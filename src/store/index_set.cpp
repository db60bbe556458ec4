/*
 * Hands out one shared RunIndex per database path and evicts by age, all under one mutex. Each
 * lookup stamps its entry with a rising tick, and trimming walks the entries from the lowest tick
 * up. Callers share ownership, so an entry dropped here lives on until they release it.
 */
#include "store/index_set.h"

#include <algorithm>
#include <vector>

namespace ovk::store::detail {

std::shared_ptr<RunIndex> IndexSet::entry(const std::string& dbPath) {
  std::lock_guard lock(mu_);
  auto& slot = runs_[dbPath];
  bool created = !slot;
  if (created) {
    slot = std::make_shared<RunIndex>();
    if (cache_)
      if (auto stored = cache_->load(dbPath)) {
        slot->stats = std::move(stored->stats);
        slot->gen = stored->gen;
      }
  }
  slot->lastUse = ++tick_;
  auto out = slot;
  // With 50000 as the ceiling, the 50001st entry trims down to 37500.
  if (created && runs_.size() > kMaxIndexedRuns) trimLocked(kMaxIndexedRuns - kMaxIndexedRuns / 4);
  return out;
}

void IndexSet::trim() {
  std::lock_guard lock(mu_);
  trimLocked(kMaxIndexedRuns);
}

void IndexSet::trimLocked(size_t keepRuns) {
  size_t seriesBytes = 0;
  for (auto& [path, idx] : runs_) seriesBytes += idx->seriesBytes;
  if (seriesBytes <= kSeriesBudget && runs_.size() <= keepRuns) return;
  std::vector<std::pair<uint64_t, std::string>> byAge;
  byAge.reserve(runs_.size());
  for (auto& [path, idx] : runs_) byAge.emplace_back(idx->lastUse, path);
  std::sort(byAge.begin(), byAge.end());
  size_t extraRuns = runs_.size() > keepRuns ? runs_.size() - keepRuns : 0;
  for (const auto& [use, path] : byAge) {
    if (seriesBytes <= kSeriesBudget && extraRuns == 0) break;
    auto it = runs_.find(path);
    // Waiting here would stall every lookup, since mu_ is held.
    std::unique_lock entryLock(it->second->mu, std::try_to_lock);
    if (!entryLock) continue;
    seriesBytes -= it->second->seriesBytes;
    it->second->series.reset();
    it->second->seriesBytes = 0;
    if (extraRuns > 0) {
      // Erasing may destroy the entry and its mutex, so the lock must be released first.
      entryLock.unlock();
      runs_.erase(it);
      extraRuns--;
    }
  }
}

}  // namespace ovk::store::detail
