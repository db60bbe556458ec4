#pragma once
// The one JSON writer of the system. It produces the wire form byte for byte:
// members in the order written, `<`, `>` and `&` escaped as \u003c \u003e \u0026,
// numbers in the shortest form that reads back the same (exponent form below 1e-6 and
// from 1e21 on, as in 1e-7 and 1e+21), optional indentation of two spaces per level.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ovk {

class Time;

class JsonWriter {
 public:
  // indent: "" for compact output, "  " for the indented form.
  explicit JsonWriter(std::string indent = "");

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(std::string_view k);

  JsonWriter& value(std::string_view s);
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
  JsonWriter& value(bool b);
  JsonWriter& value(int v) { return value(int64_t(v)); }
  JsonWriter& value(int64_t v);
  JsonWriter& value(uint64_t v);
  JsonWriter& value(double v);  // NaN and infinities have no JSON form: written as null
  JsonWriter& value(const Time& t);
  JsonWriter& null();
  // Any parsed JSON value, re-encoded in this writer's form (object keys in ascending
  // byte order, numbers through 64-bit floats). Containers nested more than kMaxJsonDepth
  // levels within the value, which parseJson never produces, are written as null.
  JsonWriter& value(const nlohmann::json& v);
  // A complete JSON text inserted as is (already encoded by this writer's rules).
  JsonWriter& raw(std::string_view encoded);

  // key + value shorthands
  template <class T>
  JsonWriter& field(std::string_view k, const T& v) {
    key(k);
    return value(v);
  }
  // Writes the member only when the value is not empty (text, number zero, false).
  JsonWriter& fieldOmitEmpty(std::string_view k, std::string_view v) { return v.empty() ? *this : field(k, v); }
  JsonWriter& fieldOmitEmpty(std::string_view k, int64_t v) { return v == 0 ? *this : field(k, v); }
  JsonWriter& fieldOmitEmpty(std::string_view k, double v) { return v == 0 ? *this : field(k, v); }
  JsonWriter& fieldOmitEmpty(std::string_view k, bool v) { return !v ? *this : field(k, v); }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void beforeValue();
  void newline();
  std::string out_;
  std::string indent_;
  // One entry per open container: whether it has members yet.
  std::vector<bool> hasItems_;
  bool afterKey_ = false;
};

// Number and text forms shared by every JSON producer.
std::string formatJsonNumber(double v);
void appendJsonString(std::string& out, std::string_view s);

// Encodes a parsed value in the writer's form; indent "" or "  ".
std::string encodeJson(const nlohmann::json& v, const std::string& indent = "");

}  // namespace ovk
