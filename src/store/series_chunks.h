#pragma once
// A metric's samples in step order, cut into chunks of kChunkSamples, as the persistent
// cache keeps them: the min/max pyramid of a run that does not fit in memory.
//
// Rules:
// - Every chunk but the last holds exactly kChunkSamples samples, so position p (in step
//   order, rowid order within a step) lies in chunk p / kChunkSamples.
// - A chunk's info (its step range and its lowest and highest sample, the first in step
//   order on equal values) is small and read without the samples; a query reads the samples
//   of only the chunks a bucket boundary falls in, so its cost grows with the points it
//   returns, not with the series.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/metrics_index.h"

namespace ovk::store::detail {

constexpr size_t kChunkSamples = 512;

// What a query needs of a chunk without its samples.
struct ChunkInfo {
  int64_t firstStep = 0, lastStep = 0;
  uint32_t count = 0;
  uint32_t lo = 0, hi = 0;  // positions within the chunk of its lowest and highest sample
  Sample loSample{}, hiSample{};
  bool operator==(const ChunkInfo&) const = default;
};

// The info of a chunk's samples (at least one).
ChunkInfo chunkInfoOf(const std::vector<Sample>& samples);

// Binary forms of a chunk's info and samples; nothing when the bytes are not one.
std::string encodeChunkInfo(const ChunkInfo& info);
std::optional<ChunkInfo> decodeChunkInfo(std::string_view bytes);
std::string encodeChunk(const std::vector<Sample>& samples);
std::optional<std::vector<Sample>> decodeChunk(std::string_view bytes);

// A chunked series read through its directory (every chunk's info, in order) and a loader of
// a chunk's samples. It answers the same positions as Series (metrics_index.h). A chunk that
// cannot be loaded makes the view failed(); its answers are then meaningless.
class ChunkedSeries {
 public:
  using Loader = std::function<std::optional<std::vector<Sample>>(size_t chunk)>;
  ChunkedSeries(const std::vector<ChunkInfo>& dir, Loader load);

  size_t size() const { return size_; }
  bool failed() const { return failed_; }
  // The first position whose step is >= step (> step with `upper`); size() when none.
  size_t bound(int64_t step, bool upper) const;
  // The positions of the lowest and highest samples in [from, to), from < to.
  std::pair<size_t, size_t> extremes(size_t from, size_t to) const;
  Sample at(size_t pos) const;

 private:
  const std::vector<Sample>& chunk(size_t k) const;
  void note(size_t pos, const Sample& s) const;

  const std::vector<ChunkInfo>& dir_;
  Loader load_;
  size_t size_ = 0;
  mutable bool failed_ = false;
  mutable std::vector<std::pair<size_t, std::vector<Sample>>> recent_;  // the last chunks loaded
  mutable std::unordered_map<size_t, Sample> known_;  // samples found by extremes()
};

}  // namespace ovk::store::detail
