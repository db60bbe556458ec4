#pragma once
// The `--json` forms of the console reports: one JSON document on standard output, the
// same one the HTTP API gives for the same data (documents/api_documents.h, store records).
// Each returns the exit status; errors go to standard error.
#include <string>

#include "store/storage.h"

namespace ovk::cli {

// `ls --json`: the body of GET /api/v1/projects for the local projects.
int printProjectsJson(const std::vector<store::Project>& projects);
// `ls --project P --json`: the body of GET /api/v1/projects/P/runs.
int printRunsJson(const store::NullableList<store::Run>& runs);
// `show --json`: {"run": the body of GET /api/v1/runs/ID, "metrics": the body of
// GET /api/v1/runs/ID/metrics/summary}.
int printRunJson(store::Storage& st, const store::Run& run);

}  // namespace ovk::cli
