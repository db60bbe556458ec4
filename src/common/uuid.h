#pragma once
// 16-byte identifiers with canonical lower-case text.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace ovk {

class Uuid {
 public:
  Uuid() = default;  // the nil identifier
  // Accepts the 36-character hyphenated form, the same in braces, with a "urn:uuid:"
  // prefix, or 32 bare hexadecimal digits; hexadecimal digits in either case.
  static Result<Uuid> parse(std::string_view text);
  static Uuid random();  // version 4

  std::string str() const;  // 8-4-4-4-12 lower-case
  bool isNil() const;
  const std::array<uint8_t, 16>& bytes() const { return b_; }
  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<uint8_t, 16> b_{};
};

}  // namespace ovk
