/*
 * Writes response bodies straight into the caller's JsonWriter, one function per document, with
 * keys in a fixed order so that equal data gives equal bytes. The run comparison is the exception
 * in that it first gathers data from the store, lets diffRuns compute the rows and only then
 * writes.
 */
#include "documents/api_documents.h"

namespace ovk::documents {

void writeProjectList(JsonWriter& w, const std::vector<store::Project>& local,
                      std::span<const std::string> moreEntries) {
  w.beginObject().key("projects");
  if (local.empty() && moreEntries.empty()) {
    w.null().endObject();
    return;
  }
  w.beginArray();
  for (const auto& p : local) {
    w.beginObject();
    w.field("last_updated", p.LastUpdated).field("name", p.Name).field("run_count", p.RunCount);
    w.field("slug", p.Slug).field("source", "local");
    w.endObject();
  }
  // These entries go in unparsed, so each must already be one complete JSON value.
  for (const auto& e : moreEntries) w.raw(e);
  w.endArray().endObject();
}


void writeMetricNames(JsonWriter& w, const store::NullableList<std::string>& names) {
  w.beginObject().key("metrics");
  // An absent list is written as null, while a list that is present but empty gives [].
  if (names) {
    w.beginArray();
    for (const auto& n : *names) w.value(n);
    w.endArray();
  } else {
    w.null();
  }
  w.endObject();
}

void writeLatestMetrics(JsonWriter& w, const std::map<std::string, double>& latest) {
  w.beginObject();
  // The map iterates in name order, which fixes the order of the keys.
  for (const auto& [name, value] : latest) w.field(name, value);
  w.endObject();
}

void writeContinuations(JsonWriter& w, const std::vector<store::Continuation>& list) {
  w.beginObject().key("continuations");
  store::writeJson(w, list);
  w.endObject();
}

void writeMetricSeries(JsonWriter& w, std::string_view name, const std::vector<store::MetricPoint>& points) {
  w.beginObject().field("metric", name).field("name", name).key("points").beginArray();
  for (const auto& p : points) {
    w.beginObject();
    // The fraction is cut, not rounded: 12:00:00.9 is written as 12:00:00.
    w.field("step", p.Step).field("value", p.Value).field("time", p.Time.truncateToSecond());
    w.endObject();
  }
  w.endArray().endObject();
}

namespace {

void writeDiff(JsonWriter& w, const std::vector<std::string>& ids, const store::RunDiff& diff) {
  w.beginObject().key("runs").beginArray();
  for (const auto& id : ids) w.value(id);
  w.endArray().key("config").beginArray();
  for (const auto& row : diff.config) {
    w.beginObject().field("key", row.key).key("values").beginArray();
    // The casts to void give both arms of the conditional the same type.
    for (const auto& v : row.values) v ? (void)w.value(*v) : (void)w.null();
    w.endArray().endObject();
  }
  w.endArray().key("metrics").beginArray();
  using Facts = std::optional<store::MetricFacts>;
  // Writes one array with an entry for each run, so that positions match the runs array; a run
  // without the metric gets null and pick is not called.
  auto list = [&](std::string_view key, const std::vector<Facts>& values, auto pick) {
    w.key(key).beginArray();
    for (const auto& f : values) f ? pick(*f) : (void)w.null();
    w.endArray();
  };
  for (const auto& row : diff.metrics) {
    w.beginObject().field("name", row.name);
    // The latest value can be missing even where the run has facts for the metric, so it has its
    // own null.
    list("latest", row.values, [&](const store::MetricFacts& f) { f.latest ? (void)w.value(*f.latest) : (void)w.null(); });
    list("min", row.values, [&](const store::MetricFacts& f) { w.value(f.min); });
    list("max", row.values, [&](const store::MetricFacts& f) { w.value(f.max); });
    list("count", row.values, [&](const store::MetricFacts& f) { w.value(f.count); });
    w.endObject();
  }
  w.endArray().endObject();
}

}  // namespace

void writeRunsDiff(JsonWriter& w, store::Storage& st, const Deadline& deadline, const std::vector<store::Run>& runs,
                   bool all) {
  // These three lists run in parallel: index i stands for the same run in each, and diffRuns gets
  // the last two by position.
  std::vector<std::string> ids;
  std::vector<JsonMap> configs;
  std::vector<std::map<std::string, store::MetricFacts>> metrics;
  for (const auto& run : runs) {
    ids.push_back(run.ID.str());
    configs.push_back(run.Config);
    auto facts = st.GetMetricFacts(deadline, ids.back());
    // A failed read still adds an empty map. Skipping it would shift the metrics of later runs
    // onto the wrong identifiers.
    metrics.push_back(facts ? std::move(*facts) : std::map<std::string, store::MetricFacts>{});
  }
  writeDiff(w, ids, store::diffRuns(configs, metrics, all));
}

}  // namespace ovk::documents
