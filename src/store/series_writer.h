#pragma once
// Appends the rows of a run, read in rowid order, to the chunked series the persistent cache
// keeps of each of its metrics (series_chunks.h), inside one write transaction.
//
// Rules:
// - A sample whose step is not below the last one stored for its metric is appended.
// - One logged with a lower step (a resumed run logging earlier steps again) goes after every
//   stored sample of its step: the chunks from the first one holding a later step are read,
//   merged and written again. When that tail is longer than kMergeSamples, the series are
//   to be built again from the database in step order instead (needsRebuild()).
// - At most kHeldSamples samples are held in memory in all; beyond, every open chunk is
//   written out and read again when it grows.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/index_cache.h"

namespace ovk::store::detail {

class SeriesWriter {
 public:
  static constexpr size_t kHeldSamples = size_t(1) << 20;
  static constexpr size_t kMergeSamples = size_t(4) << 20;

  explicit SeriesWriter(IndexCache::Txn& txn) : txn_(txn) {}
  void add(std::string_view name, const Sample& s);
  // Writes what is held; false when the cache failed or the series need rebuilding.
  bool finish();
  bool needsRebuild() const { return rebuild_; }

 private:
  struct Open {
    int64_t key = 0;
    size_t chunk = 0;           // the index of the chunk `tail` is written to
    int64_t lastStep = INT64_MIN;  // of the last full chunk
    std::vector<Sample> tail;   // its samples
    std::vector<Sample> late;   // samples with a step below the last one stored
  };
  Open* open(std::string_view name);
  void writeOut(Open& o);
  void merge(Open& o);
  void flush();

  IndexCache::Txn& txn_;
  std::map<std::string, Open, std::less<>> open_;
  size_t held_ = 0;
  bool rebuild_ = false;
};

}  // namespace ovk::store::detail
