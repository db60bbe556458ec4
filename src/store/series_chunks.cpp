#include "store/series_chunks.h"

#include "common/invariant.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ovk::store::detail {

namespace {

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
  OVK_ASSERT(!samples.empty() && samples.size() <= kChunkSamples);
  // A chunk holds its samples in step order (equal steps in the order they were logged).
  OVK_ASSERT(std::is_sorted(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.step < b.step; }));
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

namespace {

// The bytes of a chunk: a count, then the steps as the first and the unsigned differences
// from each to the next (steps only grow), then values and times each as the first one's
// bits and every next one's bits XOR the previous one's (neighbours share their high bits),
// each number stored as its low non-zero bytes behind a length: about 14 bytes a sample
// instead of 24, whole bits kept.
void putVarint(std::string& out, uint64_t v) {
  for (; v >= 0x80; v >>= 7) out += char(uint8_t(v) | 0x80);
  out += char(uint8_t(v));
}

bool getVarint(std::string_view& in, uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (in.empty()) return false;
    auto byte = uint8_t(in.front());
    in.remove_prefix(1);
    v |= uint64_t(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

void putBits(std::string& out, uint64_t v) {
  uint8_t n = uint8_t((64 - std::countl_zero(v) + 7) / 8);
  out += char(n);
  for (uint8_t i = 0; i < n; i++) out += char(uint8_t(v >> (8 * i)));
}

bool getBits(std::string_view& in, uint64_t& v) {
  if (in.empty()) return false;
  size_t n = uint8_t(in.front());
  if (n > 8 || in.size() < 1 + n) return false;
  v = 0;
  for (size_t i = 0; i < n; i++) v |= uint64_t(uint8_t(in[1 + i])) << (8 * i);
  in.remove_prefix(1 + n);
  return true;
}

void putDoubles(std::string& out, const std::vector<Sample>& samples, double Sample::*field) {
  uint64_t prev = 0;
  for (const auto& s : samples) {
    uint64_t bits = std::bit_cast<uint64_t>(s.*field);
    putBits(out, bits ^ prev);
    prev = bits;
  }
}

bool getDoubles(std::string_view& in, std::vector<Sample>& samples, double Sample::*field) {
  uint64_t prev = 0;
  for (auto& s : samples) {
    uint64_t x = 0;
    if (!getBits(in, x)) return false;
    prev ^= x;
    s.*field = std::bit_cast<double>(prev);
  }
  return true;
}

}  // namespace

std::string encodeChunk(const std::vector<Sample>& samples) {
  std::string out;
  out.reserve(samples.size() * 16);
  putVarint(out, samples.size());
  int64_t prev = 0;
  for (size_t i = 0; i < samples.size(); i++) {
    if (i == 0) putBits(out, uint64_t(samples[0].step));
    else putVarint(out, uint64_t(samples[i].step) - uint64_t(prev));
    prev = samples[i].step;
  }
  putDoubles(out, samples, &Sample::value);
  putDoubles(out, samples, &Sample::time);
  return out;
}

std::optional<std::vector<Sample>> decodeChunk(std::string_view bytes) {
  uint64_t n = 0;
  if (!getVarint(bytes, n) || n == 0 || n > kChunkSamples) return std::nullopt;
  std::vector<Sample> out(n);
  uint64_t step = 0;
  for (size_t i = 0; i < n; i++) {
    uint64_t d = 0;
    if (!(i == 0 ? getBits(bytes, d) : getVarint(bytes, d))) return std::nullopt;
    uint64_t next = i == 0 ? d : step + d;
    // Steps only grow; one that wrapped past the largest was not written here.
    if (i > 0 && int64_t(next) < int64_t(step)) return std::nullopt;
    step = next;
    out[i] = Sample{0, int64_t(step), 0, 0};
  }
  if (!getDoubles(bytes, out, &Sample::value) || !getDoubles(bytes, out, &Sample::time) || !bytes.empty())
    return std::nullopt;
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
  OVK_ASSERT(from < to && to <= size_);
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
