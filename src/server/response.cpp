/*
 * Fills a Response in memory: each writer sets headers, status and body, and a later writer
 * overwrites the ones it also sets. The JSON answers built here end in writeJSON and the
 * plain-text errors in writeTextError, so content type and line ending are decided in one place
 * for each.
 */
#include "server/response.h"

namespace ovk::server {

void setHeader(Response& res, const std::string& name, const std::string& value) {
  // Header names may repeat, so emplace alone would leave the old line beside the new one.
  res.headers.erase(name);
  res.headers.emplace(name, value);
}

void addHeader(Response& res, const std::string& name, const std::string& value) { res.headers.emplace(name, value); }

void writeJSON(Response& res, int status, std::string encoded) {
  setHeader(res, "Content-Type", "application/json");
  res.status = status;
  encoded += '\n';
  res.body = std::move(encoded);
}

void writeError(Response& res, int status, std::string_view message) {
  JsonWriter w;
  w.beginObject().field("error", message).endObject();
  writeJSON(res, status, std::move(w));
}

void writeProgress(Response& res, const Progress& progress) {
  JsonWriter w;
  w.beginObject().key("indexing").beginObject();
  w.field("samples_read", progress.done).field("samples_total", progress.total);
  w.endObject().endObject();
  setHeader(res, "Retry-After", "1");
  writeJSON(res, 202, std::move(w));
}

void writeTextError(Response& res, int status, std::string_view text) {
  setHeader(res, "Content-Type", "text/plain; charset=utf-8");
  setHeader(res, "X-Content-Type-Options", "nosniff");
  res.status = status;
  res.body.assign(text);
  res.body += '\n';
}

void writeNotFound(Response& res) { writeTextError(res, 404, "404 page not found"); }

void writeRawJSON(Response& res, std::string body) {
  setHeader(res, "Content-Type", "application/json");
  res.status = 200;
  // No line break is added here, unlike writeJSON: the relayed bytes stay as they came.
  res.body = std::move(body);
}

}  // namespace ovk::server
