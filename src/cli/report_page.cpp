/*
 * Builds a report's data document and splices it into the embedded page. reportData writes each
 * run through one JsonWriter, then the two diffs and the importance bodies, which are worked out
 * across the runs; a store query that fails while a run is written ends the whole document with
 * its error. reportPage takes the finished text as it is and only finds the place for it, so the
 * text must already be escaped for a script element.
 */
#include "cli/report_page.h"

#include <map>

#include "cli/deflate_text.h"
#include "documents/api_documents.h"

namespace ovk::cli {

namespace {

// Has to match the built page's tag byte for byte, attribute order included, since reportPage
// searches for exactly this text.
constexpr std::string_view kDataElement = R"(<script type="application/json" id="ovk-report-data"></script>)";

// A metric query's answer; for a run without a database (NotFound) that of a run without
// samples.
template <class T>
Result<T> noneWhenMissing(Result<T> r, T none = T{}) {
  // Other errors pass through, so that a failed read does not look like a run without samples.
  if (!r && r.error().is(ErrorKind::NotFound)) return none;
  return r;
}

// Each metric's whole-run series, packed.
Status writeSeries(JsonWriter& w, store::Storage& st, const std::string& id) {
  auto names = OVK_TRY(noneWhenMissing(st.GetMetricNames(Deadline(), id)));
  store::MetricSeriesOptions opts;
  opts.MaxPoints = kReportSeriesPoints;
  opts.Downsample = store::Downsample::MinMax;
  w.beginObject();
  for (const auto& name : names.value_or(std::vector<std::string>{})) {
    auto points = OVK_TRY(st.GetMetricSeries(Deadline(), id, name, opts));
    // Each series has a writer of its own because its body is packed as a complete JSON text and
    // then stored as one string.
    JsonWriter body;
    documents::writeMetricSeries(body, name, points);
    w.field(name, OVK_TRY(deflateBase64(body.str())));
  }
  w.endObject();
  return {};
}

Status writeRun(JsonWriter& w, store::Storage& st, const store::Run& run) {
  std::string id = run.ID.str();
  w.beginObject().field("id", id).key("run");
  store::writeJson(w, run);
  w.key("metrics");
  documents::writeMetricNames(w, OVK_TRY(noneWhenMissing(st.GetMetricNames(Deadline(), id))));
  w.key("latest");
  documents::writeLatestMetrics(w, OVK_TRY(noneWhenMissing(st.GetLatestMetrics(Deadline(), id))));
  w.key("summary");
  store::MetricsSummary noSamples;
  noSamples.RunID = id;
  store::writeJson(w, OVK_TRY(noneWhenMissing(st.GetMetricsSummary(Deadline(), id), noSamples)));
  w.key("continuations");
  documents::writeContinuations(w, OVK_TRY(st.GetContinuations(Deadline(), id)));
  w.key("series");
  OVK_TRY(writeSeries(w, st, id));
  w.endObject();
  return {};
}

// The metrics at least kReportImportanceRuns of the runs have, the first
// kReportImportanceMetrics by name.
std::vector<std::string> sharedMetrics(const std::vector<store::Run>& runs) {
  // The map keeps the names sorted, so the cap falls on the last ones: of 25 shared metrics the
  // first 20 stay.
  std::map<std::string, size_t> counts;
  for (const auto& run : runs)
    for (const auto& [name, value] : run.LatestMetrics) counts[name]++;
  std::vector<std::string> names;
  for (const auto& [name, n] : counts)
    if (n >= kReportImportanceRuns && names.size() < kReportImportanceMetrics) names.push_back(name);
  return names;
}

// How the runs' configuration keys go with each shared metric; null for too few runs.
Status writeImportance(JsonWriter& w, store::Storage& st, const std::vector<store::Run>& runs) {
  if (runs.size() < kReportImportanceRuns) {
    w.null();
    return {};
  }
  store::ImportanceQuery q;
  q.Runs.emplace();
  for (const auto& run : runs) q.Runs->push_back(run.ID.str());
  w.beginObject();
  for (const auto& name : sharedMetrics(runs)) {
    q.Metric = name;
    w.key(name);
    store::writeJson(w, OVK_TRY(st.GetParamImportance(Deadline(), "", q)));
  }
  w.endObject();
  return {};
}

}  // namespace

Result<std::string> reportData(store::Storage& st, const std::vector<store::Run>& runs, const Time& generated) {
  JsonWriter w;
  w.beginObject().field("generated", generated).key("runs").beginArray();
  for (const auto& run : runs) OVK_TRY(writeRun(w, st, run));
  w.endArray();
  for (bool all : {false, true}) {
    w.key(all ? "diff_all" : "diff");
    if (runs.size() < 2) {
      w.null();
      continue;
    }
    documents::writeRunsDiff(w, st, Deadline(), runs, all);
  }
  w.key("importance");
  OVK_TRY(writeImportance(w, st, runs));
  w.endObject();
  return w.take();
}

Result<std::string> reportPage(std::string_view data) {
  const server::AssetTree* tree = embeddedReportPage();
  auto page = tree ? tree->read("report.html") : std::nullopt;
  // Searched from the end, so that the same text earlier in the page, in an inlined script for
  // instance, is not taken for the element.
  size_t at = page ? page->rfind(kDataElement) : std::string_view::npos;
  if (at == std::string_view::npos)
    return fail("this build of ovk holds no report page (web/dist-report was not built)", ErrorKind::NotFound);
  // Points at the closing tag, so the data lands between the two tags and the rest of the page is
  // copied unchanged.
  size_t open = at + kDataElement.find("</script>");
  std::string out;
  out.reserve(page->size() + data.size());
  out.append(page->substr(0, open)).append(data).append(page->substr(open));
  return out;
}

}  // namespace ovk::cli
