// The table-driven JSON form of records, tested once on a record made up for the test: every
// kind of member and each way of writing it. A new record, or a new member, is one table
// line; its reader and writer need no test of their own beyond its byte-exact form.
#include "common/json_record.h"

#include <gtest/gtest.h>

namespace ovk::recordtest {
namespace {

// A Part with Size 0 is written with its label alone, which the expected texts below rely on.
struct Part {
  std::string Label;
  int64_t Size = 0;
};
// The parameter is an empty tag that selects the overload by type, so no Part has to exist to get
// its table.
constexpr auto jsonForm(std::type_identity<Part>) {
  return JsonForm("Part",
                  field("label", &Part::Label),
                  omitEmpty("size", &Part::Size));
}

// Extra and Main hold the same type with and without optional, as do Parts and Maybe, so absent
// and empty can be told apart in the output.
struct Sample {
  Uuid ID;
  std::string Name;
  std::string Note;
  int64_t Count = 0;
  double Ratio = 0;
  bool Flag = false;
  Time At;
  std::optional<Time> EndedAt;
  std::optional<double> Score;
  std::optional<std::string> Comment;
  std::vector<std::string> Tags;
  JsonMap Config;
  std::map<std::string, double> Latest;
  std::optional<Part> Extra;
  Part Main;
  std::vector<Part> Parts;
  std::optional<std::vector<Part>> Maybe;
};
// The order of these rows is the order of the output, so moving one changes kEmpty and kFull. A
// field row is always written. An omitEmpty row vanishes for zero, false, an empty string or
// container, or an optional without a value. A nullWhenAbsent row keeps its key and writes null.
constexpr auto jsonForm(std::type_identity<Sample>) {
  return JsonForm("Sample",
                  field("id", &Sample::ID),
                  field("name", &Sample::Name),
                  omitEmpty("note", &Sample::Note),
                  omitEmpty("count", &Sample::Count),
                  omitEmpty("ratio", &Sample::Ratio),
                  omitEmpty("flag", &Sample::Flag),
                  field("at", &Sample::At),
                  nullWhenAbsent("ended_at", &Sample::EndedAt),
                  nullWhenAbsent("score", &Sample::Score),
                  omitEmpty("comment", &Sample::Comment),
                  omitEmpty("tags", &Sample::Tags),
                  omitEmpty("config", &Sample::Config),
                  field("latest", &Sample::Latest),
                  omitEmpty("extra", &Sample::Extra),
                  field("main", &Sample::Main),
                  omitEmpty("parts", &Sample::Parts),
                  nullWhenAbsent("maybe", &Sample::Maybe));
}

// The text of a default Sample: the nil UUID, the year 1 for a default Time, and {} for the empty
// map, since those rows are plain fields.
constexpr const char* kEmpty =
    R"({"id":"00000000-0000-0000-0000-000000000000","name":"","at":"0001-01-01T00:00:00Z",)"
    R"("ended_at":null,"score":null,"latest":{},"main":{"label":""},"maybe":null})";

// For an optional, only having a value counts, not what the value is: the default time in
// ended_at, the score 0, the empty comment and the empty maybe list are all written. A size of 0
// is still left out inside extra and parts, because that member is a plain integer.
constexpr const char* kFull =
    R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"n","note":"a\u003cb","count":-3,"ratio":0.25,)"
    R"("flag":true,"at":"2024-03-05T07:08:09.5+02:00","ended_at":"0001-01-01T00:00:00Z","score":0,)"
    R"("comment":"","tags":["x",""],"config":{"lr":0.001,"opt":{"a":1}},"latest":{"acc":1,"loss":1e-7},)"
    R"("extra":{"label":""},"main":{"label":"m","size":2},"parts":[{"label":"p"},{"label":""}],"maybe":[]})";

Sample full() {
  Sample s;
  // Given in upper case; kFull expects it in lower case.
  s.ID = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  s.Name = "n";
  s.Note = "a<b";
  s.Count = -3;
  s.Ratio = 0.25;
  s.Flag = true;
  s.At = *Time::parse("2024-03-05T07:08:09.5+02:00");
  s.EndedAt = Time();
  s.Score = 0.0;
  s.Comment = "";
  s.Tags = {"x", ""};
  s.Config = {{"lr", Json(0.001)}, {"opt", Json::parse(R"({"a":1})")}};
  // Inserted out of order; std::map sorts the keys, so acc comes before loss in kFull.
  s.Latest = {{"loss", 1e-7}, {"acc", 1}};
  s.Extra = Part{};
  s.Main = Part{"m", 2};
  s.Parts = {Part{"p", 0}, Part{}};
  s.Maybe = std::vector<Part>{};
  return s;
}

TEST(JsonRecord, WritesInTableOrderWithEachOmissionRule) {
  EXPECT_EQ(toJson(Sample{}), kEmpty);
  EXPECT_EQ(toJson(full()), kFull);
  EXPECT_EQ(toJson(std::vector<Part>{Part{"a", 1}}), R"([{"label":"a","size":1}])");
  // With no enclosing record there is no key to leave out, so an absent value is written as null.
  EXPECT_EQ(toJson(std::optional<std::vector<Part>>{}), "null");
}

TEST(JsonRecord, RoundTripsReadWriteRead) {
  // Both texts are in the writer's own form, so reading and writing must give back the same bytes,
  // and doing it again must change nothing.
  for (const char* text : {kEmpty, kFull}) {
    auto first = readJson<Sample>(*parseJson(text));
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(toJson(*first), text);
    auto second = readJson<Sample>(*parseJson(toJson(*first)));
    ASSERT_TRUE(second);
    EXPECT_EQ(toJson(*second), text);
  }
  auto back = readJson<Sample>(*parseJson(kFull));
  EXPECT_TRUE(back->At.identical(full().At));
  EXPECT_EQ(back->Extra.has_value(), true);
  // An empty string in the text stays a present value and does not turn into an absent one.
  EXPECT_EQ(back->Comment, std::optional<std::string>(""));
}

TEST(JsonRecord, ReadsKeysWithoutCaseAndSkipsUnknownMissingAndNull) {
  // Covers the lenient side of reading: keys match without case in nested records too, a null
  // entry in a map is dropped ("gone"), and an empty id reads as the nil UUID.
  auto s = readJson<Sample>(*parseJson(
      R"({"NAME":"n","Count":2,"unknown":[1,{}],"note":null,"score":null,"main":{"LABEL":"m"},)"
      R"("latest":{"loss":0.5,"gone":null},"id":"","maybe":null,"extra":null})"));
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->Name, "n");
  EXPECT_EQ(s->Count, 2);
  EXPECT_EQ(s->Note, "");
  EXPECT_FALSE(s->Score);
  EXPECT_EQ(s->Main.Label, "m");
  EXPECT_EQ(s->Latest, (std::map<std::string, double>{{"loss", 0.5}}));
  EXPECT_TRUE(s->ID.isNil());
  EXPECT_FALSE(s->Maybe);
  EXPECT_FALSE(s->Extra);

  // A null in place of the whole record reads as a default record, not as an error.
  auto empty = readJson<Sample>(Json(nullptr));
  ASSERT_TRUE(empty);
  EXPECT_EQ(toJson(*empty), kEmpty);
}

TEST(JsonRecord, AMemberOfTheWrongTypeFailsTheRecord) {
  // Each text holds one fault, at the top level, in a member, or deeper in a list element, map
  // value or nested record. Nothing is converted to fit: 1.5 is not cut to an integer, 1 is not
  // true, and a date without a time is not a Time.
  for (const char* text :
       {R"([])", R"("x")", R"({"name":5})", R"({"count":1.5})", R"({"ratio":"1"})", R"({"flag":1})",
        R"({"at":"yesterday"})", R"({"at":5})", R"({"ended_at":"2024-03-05"})", R"({"id":"not-a-uuid"})",
        R"({"id":7})", R"({"tags":"a"})", R"({"tags":[1]})", R"({"config":[]})", R"({"latest":[]})",
        R"({"latest":{"a":"b"}})", R"({"extra":[]})", R"({"main":{"size":"1"}})", R"({"parts":{}})",
        R"({"parts":[5]})", R"({"maybe":{}})"}) {
    auto v = parseJson(text);
    // The text must parse first, so that the failure below comes from readJson and not from the
    // syntax.
    ASSERT_TRUE(v) << text;
    auto s = readJson<Sample>(*v);
    ASSERT_FALSE(s) << text;
    EXPECT_EQ(s.error().kind(), ErrorKind::Invalid) << text;
  }
}

}  // namespace
}  // namespace ovk::recordtest
