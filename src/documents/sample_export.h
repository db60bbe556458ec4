#pragma once
// A run's samples as a table: what `ovk export RUN` writes and GET /api/v1/runs/ID/export
// answers, in the forms of export_table.h.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/deadline.h"
#include "common/error.h"
#include "documents/export_table.h"
#include "store/storage.h"

namespace ovk::documents {

// Receives the table's text piece by piece; an error stops the export and is its result.
using TextSink = std::function<Status(std::string_view)>;

// Columns run, metric, step, value, time (RFC 3339 in UTC, full precision); one row per
// sample in the order the samples were logged, streamed chunk by chunk from the store, so
// memory stays within one chunk. Only the samples of `metrics` when it is not empty (see
// checkMetricNames). Errors: those of Storage::VisitSamples and of `sink`.
Status exportSamples(store::Storage& st, const Deadline& deadline, const store::Run& run,
                     const std::vector<std::string>& metrics, TableFormat format, const TextSink& sink);

// Succeeds when the run has a metric of every one of these names; the first unknown one is
// an Invalid error.
Status checkMetricNames(store::Storage& st, const Deadline& deadline, const store::Run& run,
                        const std::vector<std::string>& metrics);

}  // namespace ovk::documents
