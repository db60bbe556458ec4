#pragma once
// The response writers shared by every handler. Nothing reaches the socket before the
// handler returns, so "writing" here means filling the response the listener then sends.
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json_writer.h"
#include "store/records.h"
#include "server/request.h"

namespace ovk::server {

// Sets a header, replacing any earlier value of the same name.
void setHeader(Response& res, const std::string& name, const std::string& value);
// Adds one more header line of that name (Vary, Allow).
void addHeader(Response& res, const std::string& name, const std::string& value);
// True once a handler or layer has chosen the status.
inline bool statusWritten(const Response& res) { return res.status != -1; }

// `writeJSON`: Content-Type "application/json", the status, the encoded value and one line
// break. `encoded` must come from JsonWriter (compact form).
void writeJSON(Response& res, int status, std::string encoded);
inline void writeJSON(Response& res, int status, JsonWriter&& w) { writeJSON(res, status, w.take()); }
// A 200 answer holding a store record (store::writeJson), or a document `write` makes of
// `value`.
template <class T>
void writeRecord(Response& res, const T& value) {
  JsonWriter w;
  store::writeJson(w, value);
  writeJSON(res, 200, std::move(w));
}
template <class T>
void writeDocument(Response& res, void (*write)(JsonWriter&, const T&), const T& value) {
  JsonWriter w;
  write(w, value);
  writeJSON(res, 200, std::move(w));
}
// `writeError`: {"error": message} through writeJSON.
void writeError(Response& res, int status, std::string_view message);
// `writeProgress`: 202 with Retry-After: 1 and {"indexing": {"samples_read": N,
// "samples_total": M}}, the answer while a run's rows are still being read
// (ErrorKind::Pending), which the client asks again for.
void writeProgress(Response& res, const Progress& progress);
// A plain-text answer in the form of the usual HTTP error helper: "text/plain;
// charset=utf-8", X-Content-Type-Options: nosniff, the text and a line break.
void writeTextError(Response& res, int status, std::string_view text);
// "404 page not found" in plain text.
void writeNotFound(Response& res);
// A body relayed unchanged with status 200 and Content-Type "application/json".
void writeRawJSON(Response& res, std::string body);

}  // namespace ovk::server
