#include "store/series_chunks.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace ovk::store::detail {

namespace {

// Samples as three arrays (steps, values, times) behind a count.
constexpr size_t kSampleBytes = sizeof(int64_t) + 2 * sizeof(double);

template <class T>
void put(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T>
T get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

ChunkInfo chunkInfoOf(const std::vector<Sample>& samples) {
  assert(!samples.empty());
  ChunkInfo c;
  c.firstStep = samples.front().step;
  c.lastStep = samples.back().step;
  c.count = uint32_t(samples.size());
  for (uint32_t i = 1; i < c.count; i++) {
    if (samples[i].value < samples[c.lo].value) c.lo = i;
    if (samples[i].value > samples[c.hi].value) c.hi = i;
  }
  c.loSample = samples[c.lo];
  c.hiSample = samples[c.hi];
  return c;
}

std::string encodeChunkInfo(const ChunkInfo& info) {
  std::string out;
  put(out, info);
  return out;
}

std::optional<ChunkInfo> decodeChunkInfo(std::string_view bytes) {
  if (bytes.size() != sizeof(ChunkInfo)) return std::nullopt;
  auto info = get<ChunkInfo>(bytes.data());
  if (info.count == 0 || info.count > kChunkSamples || info.lo >= info.count || info.hi >= info.count)
    return std::nullopt;
  return info;
}

std::string encodeChunk(const std::vector<Sample>& samples) {
  std::string out;
  out.reserve(sizeof(uint32_t) + samples.size() * kSampleBytes);
  put(out, uint32_t(samples.size()));
  for (const auto& s : samples) put(out, s.step);
  for (const auto& s : samples) put(out, s.value);
  for (const auto& s : samples) put(out, s.time);
  return out;
}

std::optional<std::vector<Sample>> decodeChunk(std::string_view bytes) {
  if (bytes.size() < sizeof(uint32_t)) return std::nullopt;
  size_t n = get<uint32_t>(bytes.data());
  if (n == 0 || n > kChunkSamples || bytes.size() != sizeof(uint32_t) + n * kSampleBytes) return std::nullopt;
  const char* steps = bytes.data() + sizeof(uint32_t);
  const char* values = steps + n * sizeof(int64_t);
  const char* times = values + n * sizeof(double);
  std::vector<Sample> out(n);
  for (size_t i = 0; i < n; i++) {
    out[i] = Sample{0, get<int64_t>(steps + i * 8), get<double>(values + i * 8), get<double>(times + i * 8)};
    if (i > 0 && out[i].step < out[i - 1].step) return std::nullopt;
  }
  return out;
}

ChunkedSeries::ChunkedSeries(const std::vector<ChunkInfo>& dir, Loader load) : dir_(dir), load_(std::move(load)) {
  for (size_t k = 0; k < dir_.size(); k++) {
    size_t expected = k + 1 < dir_.size() ? kChunkSamples : dir_[k].count;
    if (dir_[k].count != expected) failed_ = true;
    size_ += dir_[k].count;
  }
}

const std::vector<Sample>& ChunkedSeries::chunk(size_t k) const {
  for (const auto& [index, samples] : recent_)
    if (index == k) return samples;
  auto samples = load_(k);
  if (!samples || samples->size() != dir_[k].count) {
    failed_ = true;
    samples = std::vector<Sample>(dir_[k].count);
  }
  if (recent_.size() == 4) recent_.erase(recent_.begin());
  recent_.emplace_back(k, std::move(*samples));
  return recent_.back().second;
}

size_t ChunkedSeries::bound(int64_t step, bool upper) const {
  auto past = [&](int64_t s) { return upper ? s > step : s >= step; };
  // The first chunk whose last step is past `step` holds the answer, if any does.
  auto it = std::partition_point(dir_.begin(), dir_.end(), [&](const ChunkInfo& c) { return !past(c.lastStep); });
  if (it == dir_.end()) return size_;
  size_t k = size_t(it - dir_.begin());
  const auto& samples = chunk(k);
  auto in = std::partition_point(samples.begin(), samples.end(), [&](const Sample& s) { return !past(s.step); });
  return k * kChunkSamples + size_t(in - samples.begin());
}

void ChunkedSeries::note(size_t pos, const Sample& s) const {
  known_.emplace(pos, s);
}

std::pair<size_t, size_t> ChunkedSeries::extremes(size_t from, size_t to) const {
  assert(from < to && to <= size_);
  std::optional<std::pair<size_t, Sample>> lo, hi;
  auto consider = [&](size_t pos, const Sample& s) {
    if (!lo || s.value < lo->second.value) lo = {pos, s};
    if (!hi || s.value > hi->second.value) hi = {pos, s};
  };
  for (size_t k = from / kChunkSamples; k * kChunkSamples < to; k++) {
    size_t begin = k * kChunkSamples, end = begin + dir_[k].count;
    if (from <= begin && end <= to) {
      // A whole chunk: its info suffices, and its lowest comes before its highest on ties.
      consider(begin + dir_[k].lo, dir_[k].loSample);
      consider(begin + dir_[k].hi, dir_[k].hiSample);
      continue;
    }
    const auto& samples = chunk(k);
    for (size_t p = std::max(from, begin); p < std::min(to, end); p++) consider(p, samples[p - begin]);
  }
  note(lo->first, lo->second);
  note(hi->first, hi->second);
  return {lo->first, hi->first};
}

Sample ChunkedSeries::at(size_t pos) const {
  if (auto it = known_.find(pos); it != known_.end()) return it->second;
  return chunk(pos / kChunkSamples)[pos % kChunkSamples];
}

}  // namespace ovk::store::detail
