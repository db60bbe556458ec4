#pragma once
// A point in time with the UTC offset it was recorded in, written and read as RFC 3339.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace ovk {

class Time {
 public:
  // The zero time (no value): 0001-01-01T00:00:00Z.
  Time() = default;

  // Seconds since the Unix epoch plus nanoseconds (0..999999999), shown in `offsetSeconds`.
  static Time fromUnix(int64_t seconds, int64_t nanos = 0, int offsetSeconds = 0);
  // As fromUnix, shown in the local time zone's offset at that instant.
  static Time fromUnixLocal(int64_t seconds, int64_t nanos = 0);
  // Seconds since the epoch as a real number (run.db); whole seconds and nanoseconds are
  // each truncated toward zero. Shown in the local time zone.
  static Time fromUnixFloatLocal(double seconds);
  static Time now();       // local offset
  static Time fromSystem(std::chrono::system_clock::time_point tp);  // local offset

  bool isZero() const { return sec_ == kZeroSec && nsec_ == 0; }
  int64_t unixSeconds() const { return sec_; }
  int32_t nanos() const { return nsec_; }
  int offsetSeconds() const { return offset_; }
  int64_t unixMillis() const { return sec_ * 1000 + nsec_ / 1000000; }
  int64_t unixNanos() const { return sec_ * 1000000000 + nsec_; }
  // Seconds since the epoch as a real number.
  double unixFloat() const { return double(sec_) + double(nsec_) / 1e9; }

  Time withOffset(int offsetSeconds) const;  // same instant, other offset
  Time inLocal() const;                      // same instant, local offset
  Time inUTC() const { return withOffset(0); }
  Time truncateToSecond() const;

  // RFC 3339 with up to nine fraction digits (trailing zeros dropped), in the own offset;
  // "Z" for a zero offset.
  std::string rfc3339() const;
  // Date and time in the own offset, year-month-day and 24-hour clock with leading zeros:
  // "2024-01-02 15:04" (to the minute) and "2024-01-02 15:04:05" (to the second).
  std::string shortDate() const;
  std::string longDate() const;
  // "2024/01/02 15:04:05": the same to the second with slashes in the date (log line prefix).
  std::string logStamp() const;

  // Parses RFC 3339 ("2024-01-02T03:04:05.123+02:00", "Z" or offset, lower-case t/z too);
  // date and time are joined by the T alone (a space is not accepted).
  static Result<Time> parse(std::string_view text);

  // Same instant (the offset does not matter).
  friend bool operator==(const Time& a, const Time& b) { return a.sec_ == b.sec_ && a.nsec_ == b.nsec_; }
  friend auto operator<=>(const Time& a, const Time& b) {
    if (a.sec_ != b.sec_) return a.sec_ <=> b.sec_;
    return a.nsec_ <=> b.nsec_;
  }
  // Identical instant and offset.
  bool identical(const Time& o) const { return *this == o && offset_ == o.offset_; }

  static constexpr int64_t kZeroSec = -62135596800;  // 0001-01-01T00:00:00Z

 private:
  int64_t sec_ = kZeroSec;
  int32_t nsec_ = 0;
  int32_t offset_ = 0;
};

// The local time zone's offset from UTC, in seconds, at the given instant.
int localOffsetAt(int64_t unixSeconds);

}  // namespace ovk
