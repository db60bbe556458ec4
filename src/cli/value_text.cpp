/*
 * Turns doubles and JSON values into short console text. formatValue sends its numbers through
 * formatFloat, so an integer and an equal float print alike, and calls itself for the elements of
 * lists and objects.
 */
#include "cli/value_text.h"

#include <charconv>
#include <cmath>

namespace ovk::cli {

std::string formatFloat(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  // Large enough for both forms, since the fixed one is used only for exponents from -4 to 5.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  size_t e = sci.find('e');
  // Reading the exponent back from the text avoids the rounding of a logarithm: 123456 gives
  // 1.23456e+05, so 5, and goes on to the fixed form; 1000000 gives 1e+06 and is returned.
  int exp = std::atoi(sci.c_str() + e + 1);
  if (exp < -4 || exp >= 6) return sci;  // to_chars already writes at least two exponent digits
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string formatValue(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::string: return v.get<std::string>();
    case T::boolean: return v.get<bool>() ? "true" : "false";
    case T::number_integer: return formatFloat(double(v.get<int64_t>()));
    case T::number_unsigned: return formatFloat(double(v.get<uint64_t>()));
    case T::number_float: return formatFloat(v.get<double>());
    case T::array: {
      std::string out = "[";
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ' ';
        first = false;
        out += formatValue(e);
      }
      return out + "]";
    }
    case T::object: {
      std::string out = "map[";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ' ';
        first = false;
        out += it.key() + ":" + formatValue(*it);
      }
      return out + "]";
    }
    default: return "<nil>";
  }
}

}  // namespace ovk::cli
