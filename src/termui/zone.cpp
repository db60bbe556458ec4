#include "termui/zone.h"

#include <charconv>
#include <memory>

#include "termui/width.h"

namespace ovk::termui {
namespace {

// Marker numbers start high so they cannot be mistaken for anything a style emits.
constexpr int kBase = 70000;

// The marker number of a "ESC [ digits z" sequence of length `len` at s[i], or -1.
int markerNumber(std::string_view s, size_t i, size_t len) {
  if (len < 4 || s[i + 1] != '[' || s[i + len - 1] != 'z') return -1;
  int n = 0;
  auto [p, ec] = std::from_chars(s.data() + i + 2, s.data() + i + len - 1, n);
  if (ec != std::errc() || p != s.data() + i + len - 1 || n < kBase) return -1;
  return n;
}

}  // namespace

bool ZoneInfo::InBounds(const MouseMsg& m) const {
  if (EndX < StartX || EndY < StartY) return false;
  return m.X >= StartX && m.X <= EndX && m.Y >= StartY && m.Y <= EndY;
}

std::pair<int, int> ZoneInfo::Pos(const MouseMsg& m) const { return {m.X - StartX, m.Y - StartY}; }

std::string ZoneManager::NewPrefix() {
  std::lock_guard lk(mu_);
  return "z" + std::to_string(++prefixes_) + ":";
}

int ZoneManager::numberFor(std::string_view id) {
  auto it = numbers_.find(std::string(id));
  if (it != numbers_.end()) return it->second;
  int n = kBase + static_cast<int>(ids_.size());
  ids_.emplace_back(id);
  numbers_.emplace(std::string(id), n);
  return n;
}

std::string ZoneManager::Mark(std::string_view id, std::string_view text) {
  int n;
  {
    std::lock_guard lk(mu_);
    n = numberFor(id);
  }
  std::string marker = "\x1b[" + std::to_string(n) + "z";
  std::string out;
  out.reserve(text.size() + 2 * marker.size());
  out += marker;
  out += text;
  out += marker;
  return out;
}

std::string ZoneManager::Scan(std::string_view frame) {
  std::string out;
  out.reserve(frame.size());
  struct Open {
    int x, y;
  };
  std::unordered_map<int, Open> open;
  std::unordered_map<int, ZoneInfo> found;
  int row = 0, col = 0;
  size_t i = 0;
  while (i < frame.size()) {
    char c = frame[i];
    if (c == '\x1b') {
      size_t len = escapeLength(frame, i);
      int n = markerNumber(frame, i, len);
      if (n < 0) {
        out.append(frame.substr(i, len));
      } else if (auto it = open.find(n); it != open.end()) {
        found[n] = ZoneInfo{it->second.x, it->second.y, col - 1, row};
        open.erase(it);
      } else {
        open[n] = Open{col, row};
      }
      i += len;
      continue;
    }
    if (c == '\n') {
      ++row;
      col = 0;
      out += c;
      ++i;
      continue;
    }
    char32_t cp;
    size_t len = decodeRune(frame, i, cp);
    col += runeWidth(cp);
    out.append(frame.substr(i, len));
    i += len;
  }
  std::lock_guard lk(mu_);
  zones_.clear();
  for (auto& [n, z] : found) {
    size_t idx = static_cast<size_t>(n - kBase);
    if (idx < ids_.size()) zones_[ids_[idx]] = z;
  }
  return out;
}

std::optional<ZoneInfo> ZoneManager::Get(std::string_view id) const {
  std::lock_guard lk(mu_);
  auto it = zones_.find(std::string(id));
  if (it == zones_.end()) return std::nullopt;
  return it->second;
}

namespace {
std::mutex g_globalMu;
std::unique_ptr<ZoneManager> g_global;
}  // namespace

void NewGlobalZoneManager() {
  std::lock_guard lk(g_globalMu);
  if (!g_global) g_global = std::make_unique<ZoneManager>();
}

ZoneManager& GlobalZoneManager() {
  std::lock_guard lk(g_globalMu);
  if (!g_global) g_global = std::make_unique<ZoneManager>();
  return *g_global;
}

}  // namespace ovk::termui
