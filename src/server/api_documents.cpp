/*
 * Drives the caller's JsonWriter through one complete object, closing each scope it opens on both
 * the empty and the filled path.
 */
#include "server/api_documents.h"

namespace ovk::server {

void writeProjectList(JsonWriter& w, const std::vector<store::Project>& local,
                      std::span<const std::string> moreEntries) {
  w.beginObject().key("projects");
  // Decided before an array is opened, because null takes the array's place as the value of the
  // key.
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
  for (const auto& e : moreEntries) w.raw(e);
  w.endArray().endObject();
}

}  // namespace ovk::server
