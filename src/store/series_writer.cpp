#include "store/series_writer.h"

#include <algorithm>

namespace ovk::store::detail {

SeriesWriter::Open* SeriesWriter::open(std::string_view name) {
  if (auto it = open_.find(name); it != open_.end()) return &it->second;
  auto key = txn_.seriesKey(name);
  if (!key) return nullptr;
  Open o;
  o.key = *key;
  if (auto last = txn_.lastChunk(*key)) {
    auto [k, info] = *last;
    o.chunk = k + 1;
    o.lastStep = info.lastStep;
    if (info.count < kChunkSamples) {
      auto samples = txn_.chunk(*key, k);
      if (!samples) return nullptr;
      o.chunk = k;
      o.tail = std::move(*samples);
      held_ += o.tail.size();
    }
  }
  return &open_.emplace(std::string(name), std::move(o)).first->second;
}

void SeriesWriter::add(std::string_view name, const Sample& s) {
  Open* o = open(name);
  if (!o) return;
  int64_t last = o->tail.empty() ? o->lastStep : o->tail.back().step;
  held_++;
  if (s.step < last) {
    o->late.push_back(s);
  } else {
    o->tail.push_back(s);
    if (o->tail.size() == kChunkSamples) {
      txn_.putChunk(o->key, o->chunk++, o->tail);
      o->lastStep = o->tail.back().step;
      held_ -= o->tail.size();
      o->tail.clear();
    }
  }
  if (held_ > kHeldSamples) flush();
}

void SeriesWriter::merge(Open& o) {
  std::stable_sort(o.late.begin(), o.late.end(), [](const Sample& a, const Sample& b) { return a.step < b.step; });
  auto dir = txn_.directory(o.key);
  if (!dir) return;
  // Stored samples of the late samples' steps stay before them: the merge starts at the
  // first chunk that holds a later step.
  int64_t first = o.late.front().step;
  size_t j = size_t(std::partition_point(dir->begin(), dir->end(), [&](const ChunkInfo& c) { return c.lastStep <= first; }) -
                    dir->begin());
  if ((dir->size() - j) * kChunkSamples > kMergeSamples) {
    rebuild_ = true;
    return;
  }
  std::vector<Sample> stored;
  for (size_t k = j; k < dir->size(); k++) {
    auto c = txn_.chunk(o.key, k);
    if (!c) return;
    stored.insert(stored.end(), c->begin(), c->end());
  }
  std::vector<Sample> merged;
  merged.reserve(stored.size() + o.late.size());
  std::merge(stored.begin(), stored.end(), o.late.begin(), o.late.end(), std::back_inserter(merged),
             [](const Sample& a, const Sample& b) { return a.step < b.step; });
  for (size_t from = 0, k = j; from < merged.size(); from += kChunkSamples, k++) {
    std::vector<Sample> piece(merged.begin() + ptrdiff_t(from),
                              merged.begin() + ptrdiff_t(std::min(merged.size(), from + kChunkSamples)));
    txn_.putChunk(o.key, k, piece);
  }
}

void SeriesWriter::writeOut(Open& o) {
  if (!o.tail.empty()) txn_.putChunk(o.key, o.chunk, o.tail);
  if (!o.late.empty()) merge(o);
}

void SeriesWriter::flush() {
  for (auto& [name, o] : open_) writeOut(o);
  open_.clear();
  held_ = 0;
}

bool SeriesWriter::finish() {
  flush();
  return !txn_.failed() && !rebuild_;
}

}  // namespace ovk::store::detail
