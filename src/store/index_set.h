#pragma once
// Every run's metrics index held by one store, within fixed ceilings that do not grow with
// the number of runs asked for:
// - at most kMaxRuns runs; beyond, the least recently used run's index is dropped;
// - whole series of at most kSeriesBudget bytes in all; beyond, the least recently used
//   runs' series are dropped (their statistics stay).
// With a persistent copy, a run's statistics are loaded from it on first use, and flush()
// writes back the ones that changed.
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

constexpr size_t kMaxRuns = 10000;
constexpr size_t kSeriesBudget = size_t(64) << 20;

class IndexSet {
 public:
  explicit IndexSet(std::unique_ptr<IndexCache> cache) : cache_(std::move(cache)) {}

  // The run's entry, created (and loaded from the persistent copy) on first use; creating
  // one beyond kMaxRuns drops the least recently used.
  std::shared_ptr<RunIndex> entry(const std::string& dbPath);
  // Drops series and entries until the ceilings hold; entries in use are skipped. Called
  // after a run's series grew.
  void trim();
  // Writes the changed statistics to the persistent copy, when there is one.
  void flush();

 private:
  void trimLocked();  // trim() with mu_ held

  std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<RunIndex>> runs_;
  uint64_t tick_ = 0;
  std::unique_ptr<IndexCache> cache_;
};

}  // namespace ovk::store::detail
