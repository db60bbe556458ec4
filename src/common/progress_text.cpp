/*
 * Words a Progress as a short phrase with rounded counts.
 */
#include "common/progress_text.h"

#include <fmt/format.h>

namespace ovk {

namespace {

// 999 stays 999, 1234 becomes 1.2K and 2500000 becomes 2.5M.
std::string compactCount(int64_t n) {
  if (n >= 1'000'000) return fmt::format("{:.1f}M", double(n) / 1e6);
  if (n >= 1'000) return fmt::format("{:.1f}K", double(n) / 1e3);
  return fmt::format("{}", n);
}

}  // namespace

std::string readingText(const Progress& p) {
  return fmt::format("reading {} of {} samples", compactCount(p.done), compactCount(p.total));
}

}  // namespace ovk
