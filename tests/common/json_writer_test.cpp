/*
 * Pins the exact bytes produced by formatJsonNumber, appendJsonString, JsonWriter and encodeJson.
 * The first two cover single numbers and strings, JsonWriter builds a document call by call, and
 * encodeJson writes a finished nlohmann value. The depth test ties the writer to the reader's
 * kMaxJsonDepth.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/json_reader.h"
#include "common/json_writer.h"
#include "common/time.h"

namespace ovk {
namespace {

TEST(JsonNumber, ShortestFormsWithExponentOutsideTheFixedRange) {
  // Plain digits run from 0.000001 up to 1e20; 1e-7 and 1e21 switch to an exponent.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it prints as ...992. JSON has no
  // NaN or infinity, hence null.
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {0, "0"},           {1, "1"},          {-2.5, "-2.5"},     {0.1, "0.1"},
      {1e20, "100000000000000000000"},       {1e21, "1e+21"},    {1.5e300, "1.5e+300"},
      {0.000001, "0.000001"},                {1e-7, "1e-7"},     {1.25e-10, "1.25e-10"},
      {123456789.123, "123456789.123"},      {9007199254740993.0, "9007199254740992"},
      {std::nan(""), "null"},                {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatJsonNumber(c.v), c.want) << c.v;
}

TEST(JsonString, EscapesHtmlControlAndInvalidUtf8) {
  std::string out;
  // The accented letter passes through as is, while the stray FF and the valid U+2028 both come
  // out as ASCII escapes.
  appendJsonString(out, "a<b>&\"\\\n\t\x01 é \xff\xe2\x80\xa8");
  EXPECT_EQ(out, R"("a\u003cb\u003e\u0026\"\\\n\t\u0001 é \ufffd\u2028")");
}

// The report page embeds the writer's text in a <script type="application/json"> element: no
// key or value may end it, open a comment or a tag, or break a line inside a script.
TEST(JsonWriter, TextStaysInsideAScriptElement) {
  JsonWriter w;
  // The slash stays as it is; escaping the angle brackets is enough to break up the tag.
  w.beginObject().field("</script><!--", "\xe2\x80\xa8\xe2\x80\xa9<img src=x onerror=alert(1)>&amp;").endObject();
  EXPECT_EQ(w.str(), R"({"\u003c/script\u003e\u003c!--":"\u2028\u2029\u003cimg src=x onerror=alert(1)\u003e\u0026amp;"})");
}

TEST(JsonWriter, CompactAndIndentedForms) {
  // One set of calls feeds both writers, so the two texts can differ only in white space.
  auto build = [](JsonWriter& w) {
    w.beginObject();
    w.field("name", "x").key("list").beginArray().value(int64_t(1)).value(2.5).endArray();
    w.key("empty").beginObject().endObject();
    w.key("none").beginArray().endArray();
    // Half a second past the epoch at an offset of 3600 seconds, so the local hour reads 01.
    w.key("t").value(Time::fromUnix(0, 500000000, 3600));
    w.key("null").null();
    w.endObject();
  };
  JsonWriter compact;
  build(compact);
  EXPECT_EQ(compact.str(),
            R"({"name":"x","list":[1,2.5],"empty":{},"none":[],"t":"1970-01-01T01:00:00.5+01:00","null":null})");
  // The argument is the indent for one level: list items sit two levels down and get four spaces.
  // Empty containers stay on one line.
  JsonWriter indented("  ");
  build(indented);
  EXPECT_EQ(indented.str(),
            "{\n  \"name\": \"x\",\n  \"list\": [\n    1,\n    2.5\n  ],\n  \"empty\": {},\n  \"none\": [],\n"
            "  \"t\": \"1970-01-01T01:00:00.5+01:00\",\n  \"null\": null\n}");
}

TEST(JsonWriter, AnyValueSortsKeysAndPassesNumbersThroughFloats) {
  // Numbers go through a double: 1.0 becomes 1, and the 20-digit integer keeps 17 digits and is
  // filled up with zeros.
  auto v = nlohmann::json::parse(R"({"b":1.0,"a":[true,null,"<"],"c":{"z":1e6,"y":12345678901234567890}})");
  EXPECT_EQ(encodeJson(v), R"({"a":[true,null,"\u003c"],"b":1,"c":{"y":12345678901234567000,"z":1000000}})");
}

TEST(JsonWriter, ContainersDeeperThanTheReaderAcceptsAreWrittenAsNull) {
  for (int depth : {kMaxJsonDepth, kMaxJsonDepth + 1, 50000}) {
    nlohmann::json v = 1;
    for (int i = 0; i < depth; i++) {  // built by moves: no copy recurses
      nlohmann::json outer = nlohmann::json::array();
      outer.push_back(std::move(v));
      v = std::move(outer);
    }
    // At one level past the limit, the outer kMaxJsonDepth arrays are kept and the innermost [1]
    // becomes null, so the output is still nested no deeper than the reader allows.
    const int kept = std::min(depth, kMaxJsonDepth);
    const std::string inner = depth <= kMaxJsonDepth ? "1" : "null";
    EXPECT_EQ(encodeJson(v), std::string(size_t(kept), '[') + inner + std::string(size_t(kept), ']')) << depth;
  }
}

}  // namespace
}  // namespace ovk
