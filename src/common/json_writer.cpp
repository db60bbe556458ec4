/*
 * Turns single values and parsed JSON trees into JSON text, appended to one string. Each call that
 * writes a key or a value first goes through beforeValue, which places the comma and the line
 * break, so callers never write separators. hasItems_ is a stack of the open containers and
 * afterKey_ marks a key still waiting for its value; both hold only if each begin has its end and
 * each key is followed by one value. A parsed tree is written through the same public calls, so it
 * can sit inside a larger document.
 */
#include "common/json_writer.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "common/json_reader.h"
#include "common/time.h"
#include "common/utf8.h"

namespace ovk {

// The size picks the notation: 0.5 and 1500 come out plain, 1e-7 and 1e+21 with an exponent.
// Without a precision, to_chars gives the fewest digits that read back as the same double.
std::string formatJsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  // Zero is settled here because it would otherwise count as below 1e-6 and come out as 0e+0. The
  // sign bit is asked for since -0.0 == 0.
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  char buf[64];
  double a = std::fabs(v);
  if (a < 1e-6 || a >= 1e21) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // Exponents keep at least one digit: 1e-07 becomes 1e-7, as the wire form has it.
    size_t e = s.find('e');
    if (e != std::string::npos && e + 2 < s.size() && s[e + 2] == '0' && s.size() - (e + 2) == 2) s.erase(e + 2, 1);
    return s;
  }
  if (a < 9007199254740992.0) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
  }
  // Large integers: the shortest digits padded with zeros (1e20 + 1 reads back as
  // 100000000000000000000), not the exact binary value's digits.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  size_t e = sci.find('e');
  int exp = std::atoi(sci.c_str() + e + 1);
  std::string out = v < 0 ? "-" : "";
  std::string digits;
  for (size_t i = v < 0 ? 1 : 0; i < e; i++)
    if (sci[i] != '.') digits += sci[i];
  // 1.5e+20 gives the digits 15 and the exponent 20, so it is padded to 21 digits: 15 and 19
  // zeros.
  digits.resize(std::max<size_t>(digits.size(), size_t(exp) + 1), '0');
  out += digits;
  return out;
}

void appendJsonString(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
          } else {
            out += char(c);
          }
      }
      i++;
      continue;
    }
    // Multi-byte UTF-8: copy valid sequences, replace invalid bytes with U+FFFD;
    // U+2028 and U+2029 are escaped so the output is safe inside scripts.
    const Utf8Char u = decodeUtf8(s, i);
    if (!u.valid)
      out += "\\ufffd";
    else if (u.cp == 0x2028 || u.cp == 0x2029)
      out += u.cp == 0x2028 ? "\\u2028" : "\\u2029";
    else
      out.append(s.substr(i, u.len));
    i += u.len;
  }
  out += '"';
}

JsonWriter::JsonWriter(std::string indent) : indent_(std::move(indent)) {}

// One indent per open container. The end calls pop their entry first, which puts the closing
// bracket at the level of the line that opened it.
void JsonWriter::newline() {
  if (indent_.empty()) return;
  out_ += '\n';
  for (size_t i = 0; i < hasItems_.size(); i++) out_ += indent_;
}

// The value after a key stays on the key's line and needs no comma, as key() came through here
// itself. At the top level nothing is added, so two values in a row would run together.
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasItems_.empty()) {
    if (hasItems_.back()) out_ += ',';
    hasItems_.back() = true;
    newline();
  }
}

JsonWriter& JsonWriter::key(std::string_view k) {
  beforeValue();
  appendJsonString(out_, k);
  out_ += ':';
  if (!indent_.empty()) out_ += ' ';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  hasItems_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  // Needs an open container: back() on an empty stack is undefined. An empty object stays {} even
  // when indented.
  bool had = hasItems_.back();
  hasItems_.pop_back();
  if (had) newline();
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  hasItems_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  bool had = hasItems_.back();
  hasItems_.pop_back();
  if (had) newline();
  out_ += ']';
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
  beforeValue();
  appendJsonString(out_, s);
  return *this;
}

JsonWriter& JsonWriter::value(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(int64_t v) {
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::value(uint64_t v) {
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::value(double v) {
  beforeValue();
  out_ += formatJsonNumber(v);
  return *this;
}

JsonWriter& JsonWriter::value(const Time& t) {
  beforeValue();
  // Written without escaping, which holds because an RFC 3339 time has only digits, letters and
  // the signs - + : and the dot.
  out_ += '"';
  out_ += t.rfc3339();
  out_ += '"';
  return *this;
}

JsonWriter& JsonWriter::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view encoded) {
  beforeValue();
  out_.append(encoded);
  return *this;
}

namespace {

// A parsed value inside `depth` of its own containers. A container deeper than any document
// the reader accepts is written as null, so the recursion stays bounded.
void writeParsed(JsonWriter& w, const nlohmann::json& v, int depth) {
  switch (v.type()) {
    case nlohmann::json::value_t::object:
      // The outermost container has depth 0, so 512 levels are written and the next one becomes
      // null. The break leads to the null() at the end, which also gives a waiting key its value.
      if (depth >= kMaxJsonDepth) break;
      // nlohmann's default object keeps its keys in ascending byte order.
      w.beginObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        w.key(it.key());
        writeParsed(w, *it, depth + 1);
      }
      w.endObject();
      return;
    case nlohmann::json::value_t::array:
      if (depth >= kMaxJsonDepth) break;
      w.beginArray();
      for (const auto& e : v) writeParsed(w, e, depth + 1);
      w.endArray();
      return;
    case nlohmann::json::value_t::string:
      w.value(std::string_view(v.get_ref<const std::string&>()));
      return;
    case nlohmann::json::value_t::boolean:
      w.value(v.get<bool>());
      return;
    case nlohmann::json::value_t::number_integer:
      // Whole numbers pass through a double, so those beyond 2^53 can change: 9007199254740993 is
      // written as 9007199254740992.
      w.value(double(v.get<int64_t>()));
      return;
    case nlohmann::json::value_t::number_unsigned:
      w.value(double(v.get<uint64_t>()));
      return;
    case nlohmann::json::value_t::number_float:
      w.value(v.get<double>());
      return;
    default:
      break;
  }
  w.null();
}

}  // namespace

JsonWriter& JsonWriter::value(const nlohmann::json& v) {
  writeParsed(*this, v, 0);
  return *this;
}

std::string encodeJson(const nlohmann::json& v, const std::string& indent) {
  JsonWriter w(indent);
  w.value(v);
  return w.take();
}

}  // namespace ovk
