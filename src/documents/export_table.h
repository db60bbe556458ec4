#pragma once
// The table forms of `ovk export` and of the export endpoint: a header and rows of cells,
// written as
//   csv:   RFC 4180. Every line (the header included) ends in CRLF; a field holding a comma,
//          a double quote, CR or LF is enclosed in double quotes, a double quote inside it
//          doubled. Text is written byte for byte (bytes that are not UTF-8 pass through).
//          Numbers in the shortest form that reads back the same; NaN, inf and -inf as
//          such; an empty cell as an empty field.
//   jsonl: one JSON object per line (LF), the columns as keys in column order, through the
//          one JSON writer: text with bytes that are not UTF-8 replaced by U+FFFD, NaN and
//          infinities as null (JSON has no form for them), an empty cell as null. No header.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/error.h"

namespace ovk::documents {

enum class TableFormat { Csv, Jsonl };

// "csv" or "jsonl"; anything else is an Invalid error naming the choices.
Result<TableFormat> parseTableFormat(std::string_view name);

// One cell: empty, text, a whole number or a real number.
using Cell = std::variant<std::monostate, std::string, int64_t, double>;

// Appends the header line (nothing for jsonl).
void appendHeader(std::string& out, TableFormat format, std::span<const std::string> columns);
// Appends one row; `cells` has one entry per column.
void appendRow(std::string& out, TableFormat format, std::span<const std::string> columns,
               std::span<const Cell> cells);

}  // namespace ovk::documents
