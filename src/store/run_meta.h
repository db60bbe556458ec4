#pragma once
// The files of a run folder that describe the run: meta.json (required; its validity decides
// whether the folder is a run at all) and config.json (optional).
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json_reader.h"
#include "store/records.h"

namespace ovk::store::detail {

// A run as described by its meta.json, before configuration and metrics are added.
struct RunMeta {
  Run run;
  std::string idText;  // the `id` exactly as written, which keys the run's database
  std::string folder;  // the run folder, when the caller keeps it for later
};

// Decodes meta.json. Fails on invalid JSON, a member of the wrong JSON type or an `id` that
// is not a UUID; unparseable times become the zero time instead.
Result<RunMeta> parseRunMeta(std::string_view text);
// Decodes only the `id` text of meta.json (no UUID check).
Result<std::string> parseRunMetaId(std::string_view text);
// The last metric time a running run shows for its newest sample's time: whole seconds,
// nothing for none, a time not after the epoch or one beyond the representable range.
std::optional<Time> lastMetricTime(std::optional<double> newestSample);
// The run's configuration from config.json; empty when missing, unreadable or not an object.
JsonMap readRunConfig(const std::string& runDir);

}  // namespace ovk::store::detail
