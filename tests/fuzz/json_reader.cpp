// The JSON reader on any bytes, and the writer on whatever it accepts: the written text must
// read back.
#include <cstdlib>
#include <string_view>

#include "common/json_reader.h"
#include "common/json_writer.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto v = ovk::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v) return 0;
  ovk::JsonWriter w;
  w.value(*v);
  if (!ovk::parseJson(w.take())) std::abort();
  return 0;
}
