/*
 * Finds where marked pieces of text end up on the screen. Mark puts the same marker, an escape
 * sequence of no width that carries the identifier, before and after a text. Scan walks the
 * finished frame, takes the markers out and turns each pair into the corners of a zone, against
 * which ZoneInfo tests mouse positions.
 */
#include "termui/zone.h"

#include "termui/width.h"

namespace ovk::termui {
namespace {

// Markers lead with this parameter so they cannot be mistaken for anything a style emits.
constexpr std::string_view kLead = "\x1b[70000;";

// Each identifier byte as two CSI parameter characters (0x30 + nibble).
std::string marker(std::string_view id) {
  std::string m(kLead);
  m.reserve(kLead.size() + 2 * id.size() + 1);
  // The letter k (6B) becomes "6;", as '0' + 11 is ';'. These characters are all CSI parameters,
  // so escapeLength takes the marker as one sequence.
  for (unsigned char b : id) {
    m += char('0' + (b >> 4));
    m += char('0' + (b & 15));
  }
  m += 'z';
  return m;
}

// The identifier of the marker of length `len` at s[i]; nullopt when it is another sequence.
std::optional<std::string> markerId(std::string_view s, size_t i, size_t len) {
  const std::string_view seq = s.substr(i, len);
  // The prefix and suffix tests come first: they ensure that len is at least 9, so the subtraction
  // cannot wrap around.
  if (!seq.starts_with(kLead) || !seq.ends_with('z') || (len - kLead.size() - 1) % 2 != 0) return std::nullopt;
  std::string id;
  id.reserve((len - kLead.size() - 1) / 2);
  for (size_t k = kLead.size(); k + 1 < len; k += 2) id += char(((seq[k] - '0') << 4) | (seq[k + 1] - '0'));
  return id;
}

}  // namespace

bool ZoneInfo::InBounds(const MouseMsg& m) const {
  if (EndX < StartX || EndY < StartY) return false;
  return m.X >= StartX && m.X <= EndX && m.Y >= StartY && m.Y <= EndY;
}

std::pair<int, int> ZoneInfo::Pos(const MouseMsg& m) const { return {m.X - StartX, m.Y - StartY}; }

std::optional<ZoneInfo> ZoneMap::Get(std::string_view id) const {
  auto it = zones_.find(std::string(id));
  if (it == zones_.end()) return std::nullopt;
  return it->second;
}

std::string Mark(std::string_view id, std::string_view text) {
  const std::string m = marker(id);
  std::string out;
  out.reserve(text.size() + 2 * m.size());
  out += m;
  out += text;
  out += m;
  return out;
}

Frame Scan(std::string_view marked) {
  Frame f;
  f.Text.reserve(marked.size());
  struct Open {
    int x, y;
  };
  // Keyed by identifier, so different zones may nest or overlap. A marker without a partner leaves
  // no zone but is still removed.
  std::unordered_map<std::string, Open> open;
  int row = 0, col = 0;
  size_t i = 0;
  while (i < marked.size()) {
    char c = marked[i];
    if (c == '\x1b') {
      size_t len = escapeLength(marked, i);
      std::optional<std::string> id = markerId(marked, i, len);
      if (!id) {
        f.Text.append(marked.substr(i, len));
      } else if (auto it = open.find(*id); it != open.end()) {
        // The end column is inclusive: two columns starting at 3 leave col at 5 and give EndX 4. A
        // text of no width gives EndX below StartX, which InBounds treats as empty.
        f.Zones.Put(std::move(*id), ZoneInfo{it->second.x, it->second.y, col - 1, row});
        open.erase(it);
      } else {
        open.emplace(std::move(*id), Open{col, row});
      }
      i += len;
      continue;
    }
    if (c == '\n') {
      ++row;
      col = 0;
      f.Text += c;
      ++i;
      continue;
    }
    char32_t cp;
    size_t len = decodeRune(marked, i, cp);
    col += runeWidth(cp);
    f.Text.append(marked.substr(i, len));
    i += len;
  }
  return f;
}

}  // namespace ovk::termui
