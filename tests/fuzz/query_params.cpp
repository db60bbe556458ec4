// Query strings as the API reads them.
#include <string_view>

#include "fuzz.h"
#include "server/request.h"

// The results are dropped: the target looks for crashes, not wrong values. The empty key is looked
// up as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto q = ovk::server::QueryValues::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* key : {"max_points", "limit", "min_step", "max_step", "downsample", "source", "team", ""})
    (void)q.first(key);
  return 0;
}
