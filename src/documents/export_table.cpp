/*
 * Turns a header and rows of typed cells into CSV or JSON lines, appending to a string that the
 * caller owns. Each cell is written according to the type it holds, and the two formats part ways
 * in appendHeader and appendRow.
 */
#include "documents/export_table.h"

#include <cmath>

#include <fmt/format.h>

#include "common/json_writer.h"

namespace ovk::documents {

namespace {

bool needsQuotes(std::string_view text) {
  for (char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

// Quotes only where needed: a,b"c becomes "a,b""c", while plain text is copied as it is.
void appendCsvText(std::string& out, std::string_view text) {
  if (!needsQuotes(text)) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string csvNumber(double v) {
  // These values are handled before formatJsonNumber, since JSON has no form for them.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return formatJsonNumber(v);
}

void appendCsvCell(std::string& out, const Cell& cell) {
  // An empty cell matches none of the branches and appends nothing, which leaves an empty field
  // between the commas.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          appendCsvText(out, v);
        else if constexpr (std::is_same_v<T, int64_t>)
          fmt::format_to(std::back_inserter(out), "{}", v);
        else if constexpr (std::is_same_v<T, double>)
          out += csvNumber(v);
      },
      cell);
}

void writeJsonCell(JsonWriter& w, const Cell& cell) {
  std::visit(
      [&](const auto& v) {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
          w.null();
        else
          w.value(v);
      },
      cell);
}

}  // namespace

Result<TableFormat> parseTableFormat(std::string_view name) {
  if (name == "csv") return TableFormat::Csv;
  if (name == "jsonl") return TableFormat::Jsonl;
  return fail(fmt::format("unknown format \"{}\" (choose csv or jsonl)", name), ErrorKind::Invalid);
}

void appendHeader(std::string& out, TableFormat format, std::span<const std::string> columns) {
  // In jsonl each row carries the column names as its keys.
  if (format == TableFormat::Jsonl) return;
  for (size_t i = 0; i < columns.size(); i++) {
    if (i) out += ',';
    appendCsvText(out, columns[i]);
  }
  out += "\r\n";
}

void appendRow(std::string& out, TableFormat format, std::span<const std::string> columns,
               std::span<const Cell> cells) {
  if (format == TableFormat::Csv) {
    for (size_t i = 0; i < cells.size(); i++) {
      if (i) out += ',';
      appendCsvCell(out, cells[i]);
    }
    out += "\r\n";
    return;
  }
  // A new writer for each row makes every line a JSON document of its own.
  JsonWriter w;
  w.beginObject();
  for (size_t i = 0; i < cells.size(); i++) {
    // Columns are indexed by cell position, so there must be at least as many columns as cells.
    w.key(columns[i]);
    writeJsonCell(w, cells[i]);
  }
  w.endObject();
  out += w.str();
  out += '\n';
}

}  // namespace ovk::documents
