/*
 * Splits each metric's samples into an in-order tail, stored whenever it fills a chunk, and late
 * ones, merged into the stored chunks when too many samples are held or at the end. This state
 * lives in the caller's SeriesTails, so a metric still open there needs no read from the cache.
 * Calls to add come first, then finish, which reports failures that add passes over silently.
 */
#include "store/series_writer.h"

#include <algorithm>

namespace ovk::store::detail {

SeriesWriter::Open* SeriesWriter::open(std::string_view name) {
  if (auto it = tails_.open.find(name); it != tails_.open.end()) return &it->second;
  auto key = txn_.seriesKey(name);
  if (!key) return nullptr;
  Open o;
  o.key = *key;
  if (auto last = txn_.lastChunk(*key)) {
    auto [k, info] = *last;
    o.chunk = k + 1;
    o.lastStep = info.lastStep;
    // A full last chunk is not read: samples go on in chunk k + 1, and lastStep alone tells which
    // are late.
    if (info.count < kChunkSamples) {
      auto samples = txn_.chunk(*key, k);
      if (!samples) return nullptr;
      o.chunk = k;
      o.tail = std::move(*samples);
      tails_.held += o.tail.size();
    }
  }
  return &tails_.open.emplace(std::string(name), std::move(o)).first->second;
}

void SeriesWriter::add(std::string_view name, const Sample& s) {
  Open* o = open(name);
  if (!o) return;
  int64_t last = o->tail.empty() ? o->lastStep : o->tail.back().step;
  tails_.held++;
  if (s.step < last) {
    o->late.push_back(s);
  } else {
    o->tail.push_back(s);
    o->grew = true;
    if (o->tail.size() == kChunkSamples) {
      txn_.putChunk(o->key, o->chunk++, o->tail);
      o->lastStep = o->tail.back().step;
      tails_.held -= o->tail.size();
      o->tail.clear();
      o->grew = false;
    }
  }
  // Must stay last: flush empties the map that `o` points into.
  if (tails_.held > kHeldSamples) flush();
}

void SeriesWriter::merge(Open& o) {
  std::stable_sort(o.late.begin(), o.late.end(), [](const Sample& a, const Sample& b) { return a.step < b.step; });
  auto dir = txn_.directory(o.key);
  if (!dir) return;
  // Stored samples of the late samples' steps stay before them: the merge starts at the
  // first chunk that holds a later step.
  int64_t first = o.late.front().step;
  // With chunks ending at steps 10, 20, 20, 30 and a first late step of 20, j is 3.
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
  // On equal steps std::merge takes from the first range first, so stored samples precede late
  // ones.
  std::merge(stored.begin(), stored.end(), o.late.begin(), o.late.end(), std::back_inserter(merged),
             [](const Sample& a, const Sample& b) { return a.step < b.step; });
  if (j + 1 < dir->size()) txn_.rewrote(o.key);
  for (size_t from = 0, k = j; from < merged.size(); from += kChunkSamples, k++) {
    std::vector<Sample> piece(merged.begin() + ptrdiff_t(from),
                              merged.begin() + ptrdiff_t(std::min(merged.size(), from + kChunkSamples)));
    txn_.putChunk(o.key, k, piece);
  }
}

bool SeriesWriter::writeOut(Open& o) {
  // The tail goes out before the merge, which reads the chunks back through the transaction.
  if (o.grew && !o.tail.empty()) txn_.putChunk(o.key, o.chunk, o.tail);
  o.grew = false;
  if (o.late.empty()) return true;
  merge(o);
  return false;
}

void SeriesWriter::flush() {
  for (auto& [name, o] : tails_.open) writeOut(o);
  tails_ = {};
}

bool SeriesWriter::finish() {
  for (auto it = tails_.open.begin(); it != tails_.open.end();) {
    if (writeOut(it->second)) {
      ++it;
      continue;
    }
    // After a merge the kept tail and chunk index no longer match the stored chunks, so the metric
    // is dropped and its samples leave the count.
    tails_.held -= it->second.tail.size() + it->second.late.size();
    it = tails_.open.erase(it);
  }
  return !txn_.failed() && !rebuild_;
}

}  // namespace ovk::store::detail
