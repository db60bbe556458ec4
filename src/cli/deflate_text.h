#pragma once
// Text packed to travel inside a page: compressed in the zlib format (RFC 1950, which the
// report page inflates, web/src/api/embedded.ts), then written in base64 (RFC 4648, with
// padding), whose letters need no escaping anywhere in HTML or JSON.
#include <string>
#include <string_view>

#include "common/error.h"

namespace ovk::cli {

// Errors: Exhausted when zlib runs out of memory.
Result<std::string> deflateBase64(std::string_view bytes);

}  // namespace ovk::cli
