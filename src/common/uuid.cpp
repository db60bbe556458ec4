/*
 * Reads, makes and writes 16-byte identifiers. Parsing first strips any wrapper by length, then
 * reads digit pairs in text order, the same order in which str writes them.
 */
#include "common/uuid.h"

#include <random>

#include <fmt/format.h>

namespace ovk {

namespace {
int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

Result<Uuid> Uuid::parse(std::string_view s) {
  auto bad = [&] { return fail(fmt::format("invalid UUID length: {}", s.size()), ErrorKind::Invalid); };
  if (s.size() == 45) {
    if (s.substr(0, 9) != "urn:uuid:" && s.substr(0, 9) != "URN:UUID:") return fail("invalid urn prefix", ErrorKind::Invalid);
    s.remove_prefix(9);
  } else if (s.size() == 38) {
    if (s.front() != '{' || s.back() != '}') return fail("invalid UUID format", ErrorKind::Invalid);
    s = s.substr(1, 36);
  } else if (s.size() != 36 && s.size() != 32) {
    return bad();
  }
  Uuid u;
  size_t j = 0;
  for (size_t i = 0; i < s.size();) {
    // Digits are taken in pairs from 0, so i lands exactly on each hyphen position.
    if (s.size() == 36 && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (s[i] != '-') return fail("invalid UUID format", ErrorKind::Invalid);
      i++;
      continue;
    }
    int hi = hexVal(s[i]), lo = i + 1 < s.size() ? hexVal(s[i + 1]) : -1;
    if (hi < 0 || lo < 0) return fail("invalid UUID format", ErrorKind::Invalid);
    // At this point s has 32 digits, besides hyphens, so j cannot pass 16.
    u.b_[j++] = uint8_t(hi << 4 | lo);
    i += 2;
  }
  if (j != 16) return fail("invalid UUID format", ErrorKind::Invalid);
  return u;
}

Uuid Uuid::random() {
  // One generator per thread, seeded on first use, so calls share no state across threads.
  thread_local std::mt19937_64 gen{std::random_device{}()};
  Uuid u;
  for (int i = 0; i < 16; i += 8) {
    uint64_t r = gen();
    for (int k = 0; k < 8; k++) u.b_[i + k] = uint8_t(r >> (k * 8));
  }
  // Sets the version and variant bits that mark a version 4 identifier: a byte FF becomes 4F here
  // and BF below.
  u.b_[6] = (u.b_[6] & 0x0F) | 0x40;
  u.b_[8] = (u.b_[8] & 0x3F) | 0x80;
  return u;
}

std::string Uuid::str() const {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; i++) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b_[i] >> 4];
    out += hex[b_[i] & 15];
  }
  return out;
}

bool Uuid::isNil() const {
  for (auto b : b_)
    if (b) return false;
  return true;
}

}  // namespace ovk
