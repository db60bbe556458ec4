/*
 * Converts between instants and calendar text. An instant is kept as seconds since the Unix epoch
 * plus nanoseconds, and the offset beside it only matters for display: the formatters add it to
 * the seconds before splitting them into fields, and parse subtracts it to get back to the
 * instant. Factories and parse build their values through fromUnix, which keeps the nanoseconds
 * within 0..999999999, as comparison and rfc3339 need.
 */
#include "common/time.h"

#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace ovk {

namespace {

struct Civil {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

// Calendar fields of a count of seconds since the epoch (already shifted by the offset).
Civil civilFromSeconds(int64_t s) {
  // Rounds down rather than toward zero, so that a time before 1970 falls on the earlier day and
  // rem stays within 0..86399. For s = -1, days is -1 and rem is 86399, which is 1969-12-31
  // 23:59:59.
  int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  int64_t rem = s - days * 86400;
  std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  return Civil{int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), unsigned(rem / 3600),
               unsigned(rem % 3600 / 60), unsigned(rem % 60)};
}

// The inverse of civilFromSeconds. It checks no field: parse does that before calling, and
// localOffsetAt passes what localtime_r filled in.
int64_t secondsFromCivil(int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
  std::chrono::sys_days days{std::chrono::year(int(y)) / std::chrono::month(mo) / std::chrono::day(d)};
  return int64_t(days.time_since_epoch().count()) * 86400 + h * 3600 + mi * 60 + s;
}

// Appends `v` as exactly `width` decimal digits, leading zeros included (v < 10^width).
void appendDigits(std::string& out, unsigned v, int width) {
  // The buffer limits width to 10.
  char digits[10];
  for (int i = width - 1; i >= 0; i--, v /= 10) digits[i] = char('0' + v % 10);
  out.append(digits, size_t(width));
}

std::string offsetText(int off) {
  if (off == 0) return "Z";
  char sign = off < 0 ? '-' : '+';
  // The sign is taken off first, so that hours and minutes divide as positive numbers: -19800
  // gives -05:30.
  int a = off < 0 ? -off : off;
  return fmt::format("{}{:02}:{:02}", sign, a / 3600, a % 3600 / 60);
}

}  // namespace

int localOffsetAt(int64_t unixSeconds) {
  time_t t = time_t(unixSeconds);
  struct tm tm{};
  // When the local time cannot be found, the offset falls back to 0, which is shown as UTC.
  if (!localtime_r(&t, &tm)) return 0;
  // The local clock's reading less the instant: the offset, without tm_gmtoff (which not
  // every C library has).
  return int(secondsFromCivil(int64_t(tm.tm_year) + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday),
                              unsigned(tm.tm_hour), unsigned(tm.tm_min), unsigned(tm.tm_sec)) -
             unixSeconds);
}

Time Time::fromUnix(int64_t seconds, int64_t nanos, int offsetSeconds) {
  // Nanoseconds out of range carry into the seconds. As % keeps the sign, a negative rest borrows
  // one second: 5 s and -1 ns become 4 s and 999999999 ns.
  seconds += nanos / 1000000000;
  nanos %= 1000000000;
  if (nanos < 0) {
    nanos += 1000000000;
    seconds -= 1;
  }
  Time t;
  t.sec_ = seconds;
  t.nsec_ = int32_t(nanos);
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::fromUnixLocal(int64_t seconds, int64_t nanos) {
  Time t = fromUnix(seconds, nanos, 0);
  // Looks up the offset for t.sec_, not the argument, because fromUnix may have carried into the
  // seconds.
  t.offset_ = localOffsetAt(t.sec_);
  return t;
}

Time Time::fromUnixFloatLocal(double seconds) {
  // Converting NaN, an infinity or a value too large for int64_t would be undefined, so these give
  // the zero time instead.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9.2e12) return Time();
  double whole = std::trunc(seconds);
  // For a negative input the fraction is negative too: -1.5 splits into -1 and -500000000, which
  // fromUnix turns into -2 s and 500000000 ns.
  int64_t nanos = int64_t(std::trunc((seconds - whole) * 1e9));
  return fromUnixLocal(int64_t(whole), nanos);
}

Time Time::fromSystem(std::chrono::system_clock::time_point tp) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  int64_t s = ns / 1000000000, n = ns % 1000000000;
  return fromUnixLocal(s, n);
}

Time Time::now() { return fromSystem(std::chrono::system_clock::now()); }

Time Time::withOffset(int offsetSeconds) const {
  Time t = *this;
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::inLocal() const {
  // The zero time means no value, so it keeps its own offset rather than taking a local one.
  if (isZero()) return *this;
  return withOffset(localOffsetAt(sec_));
}

Time Time::truncateToSecond() const {
  Time t = *this;
  t.nsec_ = 0;
  return t;
}

std::string Time::rfc3339() const {
  Civil c = civilFromSeconds(sec_ + offset_);
  std::string out;
  out.reserve(36);
  // Other years go through fmt, since appendDigits can write neither a sign nor a fifth digit.
  if (c.year >= 0 && c.year <= 9999)
    appendDigits(out, unsigned(c.year), 4);
  else
    out += fmt::format("{:04}", c.year);
  out += '-';
  appendDigits(out, c.month, 2);
  out += '-';
  appendDigits(out, c.day, 2);
  out += 'T';
  appendDigits(out, c.hour, 2);
  out += ':';
  appendDigits(out, c.minute, 2);
  out += ':';
  appendDigits(out, c.second, 2);
  if (nsec_ != 0) {
    unsigned frac = unsigned(nsec_);
    int width = 9;
    // Each trailing zero dropped also narrows the field, which keeps the leading zeros right:
    // 5000000 ns ends as frac 5 with width 3, written .005. The loop ends because nsec_ is not 0
    // here.
    for (; frac % 10 == 0; frac /= 10) width--;
    out += '.';
    appendDigits(out, frac, width);
  }
  out += offsetText(offset_);
  return out;
}

std::string Time::shortDate() const {
  Civil c = civilFromSeconds(sec_ + offset_);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute);
}

std::string Time::longDate() const {
  Civil c = civilFromSeconds(sec_ + offset_);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::string Time::logStamp() const {
  Civil c = civilFromSeconds(sec_ + offset_);
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

Result<Time> Time::parse(std::string_view s) {
  auto bad = [&] { return fail(fmt::format("parsing time \"{}\": invalid RFC 3339 time", s), ErrorKind::Invalid); };
  auto digits = [&](size_t pos, size_t n, unsigned& out) {
    if (pos + n > s.size()) return false;
    unsigned v = 0;
    for (size_t i = pos; i < pos + n; i++) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + unsigned(s[i] - '0');
    }
    out = v;
    return true;
  };
  unsigned y, mo, d, h, mi, se;
  // The shortest accepted text, such as 2024-01-02T03:04:05Z, has 20 characters. Testing the size
  // first keeps the fixed positions below within the text.
  if (s.size() < 20 || !digits(0, 4, y) || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' || !digits(8, 2, d) ||
      (s[10] != 'T' && s[10] != 't') || !digits(11, 2, h) || s[13] != ':' || !digits(14, 2, mi) ||
      s[16] != ':' || !digits(17, 2, se))
    return bad();
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || se > 59) return bad();
  std::chrono::year_month_day ymd{std::chrono::year(int(y)), std::chrono::month(mo), std::chrono::day(d)};
  // Catches days that the month does not have, such as 2023-02-29.
  if (!ymd.ok()) return bad();
  size_t pos = 19;
  int64_t nanos = 0;
  if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
    pos++;
    size_t start = pos;
    // The first fraction digit counts 100000000 ns, so .5 gives 500000000. After nine digits scale
    // is 0, and further digits are read but add nothing.
    int64_t scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      nanos += (s[pos] - '0') * scale;
      scale /= 10;
      pos++;
    }
    if (pos == start) return bad();
  }
  if (pos >= s.size()) return bad();
  int offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    pos++;
  } else if (s[pos] == '+' || s[pos] == '-') {
    unsigned oh, om;
    if (!digits(pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(pos + 4, 2, om) || oh > 23 ||
        om > 59)
      return bad();
    offset = int(oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return bad();
  }
  // Text left over after the zone makes the whole input invalid.
  if (pos != s.size()) return bad();
  int64_t local = secondsFromCivil(y, mo, d, h, mi, se);
  // The fields read are local, so the offset is subtracted: 03:04:05+02:00 is the instant 01:04:05
  // UTC.
  return fromUnix(local - offset, nanos, offset);
}

}  // namespace ovk
