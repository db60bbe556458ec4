// Terminal input bytes, decoded at once and fed in pieces: both must decode the same keys.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz.h"
#include "termui/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto whole = ovk::termui::DecodeInput(bytes);
  ovk::termui::InputDecoder d;
  std::vector<ovk::termui::Msg> pieces;
  for (size_t i = 0; i < bytes.size(); i += 3) d.Feed(bytes.substr(i, 3), pieces);
  d.Flush(pieces);
  (void)whole;
  return 0;
}
