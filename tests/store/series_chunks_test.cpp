// The stored form of a chunk of samples: every bit back, and damaged bytes refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "store/series_chunks.h"

namespace ovk::store::detail {
namespace {

// Compares bit patterns because `==` treats 0.0 and -0.0 as equal and would hide a lost sign. The
// first member is not compared; the tests set it to 0 throughout.
bool sameBits(const Sample& a, const Sample& b) {
  return a.step == b.step && std::bit_cast<uint64_t>(a.value) == std::bit_cast<uint64_t>(b.value) &&
         std::bit_cast<uint64_t>(a.time) == std::bit_cast<uint64_t>(b.time);
}

TEST(SeriesChunks, EncodingGivesBackEveryBitAndRefusesDamage) {
  std::mt19937_64 rng(11);
  const double odd[] = {0.0, -0.0, INFINITY, -INFINITY, std::numeric_limits<double>::denorm_min(), 1e308, -1e-308};
  for (int trial = 0; trial < 300; trial++) {
    size_t n = 1 + rng() % kChunkSamples;
    std::vector<Sample> samples(n);
    // Every third trial starts within 1000 of the smallest 64-bit step, the others between -500
    // and 499.
    int64_t step = trial % 3 == 0 ? std::numeric_limits<int64_t>::min() + int64_t(rng() % 1000) : int64_t(rng() % 1000) - 500;
    double t = 1.7e9 + double(rng() % 1000);
    for (auto& s : samples) {
      // Every fifth trial allows gaps up to 2^40; the rest use 0 to 2, so repeated steps occur as
      // well.
      uint64_t gap = trial % 5 == 0 ? rng() % (uint64_t(1) << 40) : rng() % 3;
      if (uint64_t(std::numeric_limits<int64_t>::max() - step) > gap) step += int64_t(gap);
      double v = rng() % 10 == 0 ? odd[rng() % std::size(odd)] : std::normal_distribution<double>(0, 1)(rng);
      s = Sample{0, step, v, t += 0.01 * double(rng() % 7)};
    }
    std::string bytes = encodeChunk(samples);
    auto back = decodeChunk(bytes);
    ASSERT_TRUE(back.has_value()) << trial;
    ASSERT_EQ(back->size(), n);
    for (size_t i = 0; i < n; i++) ASSERT_TRUE(sameBits((*back)[i], samples[i])) << trial << " at " << i;
    // The decoder must use up the input exactly: one byte too few and one too many are both
    // refused.
    EXPECT_FALSE(decodeChunk(bytes.substr(0, bytes.size() - 1)).has_value()) << trial;
    EXPECT_FALSE(decodeChunk(bytes + "x").has_value()) << trial;
  }
  // Steps logged every step cost a byte each.
  std::vector<Sample> regular(kChunkSamples);
  for (size_t i = 0; i < regular.size(); i++) regular[i] = Sample{0, int64_t(i), 0.5, 1.7e9 + double(i)};
  // Step, value and time take 24 bytes raw, so the bound demands less than half of that.
  EXPECT_LT(encodeChunk(regular).size(), kChunkSamples * 12);
}

}  // namespace
}  // namespace ovk::store::detail
