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
// - Each metric's last, partly filled chunk is kept in memory between transactions
//   (SeriesTails) and written at the end of each, only when it grew: a run of thousands of
//   metrics logged step by step costs no read per metric and transaction. At most
//   kHeldSamples samples are kept in all; beyond, every one is written out and dropped.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "store/index_cache.h"

namespace ovk::store::detail {

// What a run's writers keep between write transactions: valid only while no one else
// wrote the run's entry (the caller drops it otherwise).
struct SeriesTails {
  struct Open {
    int64_t key = 0;
    size_t chunk = 0;              // the index of the chunk `tail` is written to
    int64_t lastStep = INT64_MIN;  // of the last full chunk
    std::vector<Sample> tail;      // its samples
    std::vector<Sample> late;      // samples with a step below the last one stored
    bool grew = false;             // `tail` changed since it was last written
  };
  // Looked up by every row: hashed, and by the row's own text without a copy.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Open, Hash, std::equal_to<>> open;
  size_t held = 0;  // samples in every `tail` and `late`
};

class SeriesWriter {
 public:
  static constexpr size_t kHeldSamples = size_t(2) << 20;
  static constexpr size_t kMergeSamples = size_t(4) << 20;

  SeriesWriter(IndexCache::Txn& txn, SeriesTails& tails) : txn_(txn), tails_(tails) {}
  void add(std::string_view name, const Sample& s);
  // Writes what grew; false when the cache failed or the series need rebuilding.
  bool finish();
  bool needsRebuild() const { return rebuild_; }

 private:
  using Open = SeriesTails::Open;
  Open* open(std::string_view name);
  // Writes a metric's grown tail and merges its late samples; false when it must be read
  // again from the cache (after a merge).
  bool writeOut(Open& o);
  void merge(Open& o);
  void flush();

  IndexCache::Txn& txn_;
  SeriesTails& tails_;
  bool rebuild_ = false;
};

}  // namespace ovk::store::detail
