#pragma once
// The page `ovk report` writes: the dashboard's report page (web/report.html, built into the
// executable as one file with its scripts and styles inlined) with the runs' data in it, so
// that it opens from disk with no server and no network.
//
// The data is one JSON document in <script type="application/json" id="ovk-report-data">,
// holding the bodies the API answers (web/src/api/embedded.ts reads it):
//   {"generated": RFC 3339, "runs": [{"id", "run", "metrics", "latest", "summary",
//    "continuations", "series": {NAME: packed}}], "diff": body | null, "diff_all": body | null,
//    "importance": {METRIC: body} | null}
// "series" holds each metric's whole run reduced by the store's min/max downsampling to
// kReportSeriesPoints points, its body packed by deflateBase64. "diff" and "diff_all" are the
// diff endpoint's bodies without and with all=true; null for a single run. "importance" holds
// the importance endpoint's body (latest values) over the report's runs for each metric that
// at least kReportImportanceRuns of them have, the first kReportImportanceMetrics by name;
// null with fewer runs than that.
// The document is written by the one JSON writer, which escapes <, >, & and U+2028/2029 in
// every text, so no run name, metric name or config value can end the element or form markup.
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/time.h"
#include "server/asset_tree.h"
#include "store/storage.h"

namespace ovk::cli {

// Points of each embedded series: as many as the dashboard's charts ask for.
inline constexpr int64_t kReportSeriesPoints = 1000;
// Runs from which a report weighs configuration keys against metrics (and draws parallel
// coordinates), and the most metrics it does so for.
inline constexpr size_t kReportImportanceRuns = 3;
inline constexpr size_t kReportImportanceMetrics = 20;

// The report page built into this executable, or nullptr when the build embedded none.
const server::AssetTree* embeddedReportPage();

// The data document for `runs` (distinct, found by the store). Errors: those of the store's
// metric queries, and deflateBase64's.
Result<std::string> reportData(store::Storage& st, const std::vector<store::Run>& runs, const Time& generated);

// The page with `data` in its data element. Errors: NotFound when this build embedded no
// report page (or one without the data element).
Result<std::string> reportPage(std::string_view data);

}  // namespace ovk::cli
