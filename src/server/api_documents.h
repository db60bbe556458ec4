#pragma once
// Documents of the JSON API that the console commands print too (`ovk ls --json`), written
// here once so that both give the same bytes for the same log directory. The other
// documents those commands print are store records, written by store::writeJson.
#include <span>
#include <string>
#include <vector>

#include "common/json_writer.h"
#include "store/records.h"

namespace ovk::server {

// The body of GET /api/v1/projects: {"projects": [...]}, each local project as
// {"last_updated", "name", "run_count", "slug", "source": "local"} in the store's order,
// then `moreEntries` (objects already encoded by the writer, such as the cloud's apps) as
// they are. "projects" is null, not [], when there is no entry at all.
void writeProjectList(JsonWriter& w, const std::vector<store::Project>& local,
                      std::span<const std::string> moreEntries = {});

}  // namespace ovk::server
