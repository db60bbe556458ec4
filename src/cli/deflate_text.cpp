/*
 * Packs bytes in two passes in memory: zlib compresses the whole input in one call, then base64
 * spells the result in letters.
 */
#include "cli/deflate_text.h"

#include <zlib.h>

namespace ovk::cli {

namespace {

std::string base64(std::string_view bytes) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; k++) v = v << 8 | (k < n ? uint8_t(bytes[i + k]) : 0);
    // A last group of n bytes gives n + 1 letters and is filled up with "=": the single byte "A"
    // becomes "QQ==".
    for (size_t k = 0; k < 4; k++) out += k <= n ? kLetters[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

}  // namespace

Result<std::string> deflateBase64(std::string_view bytes) {
  // compressBound gives the largest size the output can need; compress2 then replaces `size` with
  // the length really used.
  uLongf size = compressBound(uLong(bytes.size()));
  std::string packed(size, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                     uLong(bytes.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) return fail("compress: out of memory", ErrorKind::Exhausted);
  packed.resize(size);
  return base64(packed);
}

}  // namespace ovk::cli
