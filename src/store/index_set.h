#pragma once
// Every run's metrics index held by one store, within ceilings that keep memory bounded
// whatever the number of runs asked for:
// - at most kMaxIndexedRuns runs; past it, the least recently used quarter of the entries is
//   dropped at once (one sort per kMaxIndexedRuns / 4 new entries, never one per entry);
// - whole series in memory (without a persistent cache) of at most kSeriesBudget bytes in
//   all; beyond, the least recently used runs' series are dropped (their statistics stay).
// With a persistent cache, a run's statistics are loaded from it on first use, and every
// refresh writes what it read there (index_cache.h); a dropped entry costs one read of it.
//
// Threading: safe from many threads. An entry's contents are guarded by its own mutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "store/index_cache.h"
#include "store/metrics_index.h"

namespace ovk::store::detail {

constexpr size_t kMaxIndexedRuns = 50000;
constexpr size_t kSeriesBudget = size_t(64) << 20;

class IndexSet {
 public:
  explicit IndexSet(std::unique_ptr<IndexCache> cache) : cache_(std::move(cache)) {}

  // The run's entry, created (and loaded from the persistent copy) on first use.
  std::shared_ptr<RunIndex> entry(const std::string& dbPath);
  // Drops series and entries until the ceilings hold; entries in use are skipped. Called
  // after a run's series grew.
  void trim();
  // The persistent copy; null without one.
  IndexCache* cache() const { return cache_.get(); }

 private:
  void trimLocked(size_t keepRuns);  // trim() with mu_ held

  std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<RunIndex>> runs_;
  uint64_t tick_ = 0;
  std::unique_ptr<IndexCache> cache_;
};

}  // namespace ovk::store::detail
