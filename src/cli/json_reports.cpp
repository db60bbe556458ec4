/*
 * Prints store records as JSON documents. Each public function fills a writer, and one shared
 * helper sends the finished text out and turns a failure into exit status 1.
 */
#include "cli/json_reports.h"

#include <cstdio>

#include "cli/output.h"
#include "common/display_text.h"
#include "documents/api_documents.h"

namespace ovk::cli {

namespace {

int print(JsonWriter&& w) {
  std::string text = w.take();
  text += '\n';
  auto out = Output::open("");
  Status st = out ? out->write(text) : fail(out.error());
  // `out` may be used here because a good status implies that it was opened; a failed open or
  // write skips the commit and is reported below.
  if (st) st = out->commit();
  if (!st) {
    std::fprintf(stderr, "Error: %s\n", displayText(st.error().message()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int printProjectsJson(const std::vector<store::Project>& projects) {
  JsonWriter w;
  documents::writeProjectList(w, projects);
  return print(std::move(w));
}

int printRunsJson(const store::NullableList<store::Run>& runs) {
  JsonWriter w;
  store::writeJson(w, runs);
  return print(std::move(w));
}

int printRunJson(store::Storage& st, const store::Run& run) {
  // The summary is fetched before the document is begun, so a storage error leaves standard output
  // empty.
  auto summary = st.GetMetricsSummary(Deadline(), run.ID.str());
  if (!summary) {
    std::fprintf(stderr, "Error getting metrics: %s\n", displayText(summary.error().message()).c_str());
    return 1;
  }
  JsonWriter w;
  w.beginObject().key("run");
  store::writeJson(w, run);
  w.key("metrics");
  store::writeJson(w, *summary);
  w.endObject();
  return print(std::move(w));
}

}  // namespace ovk::cli
