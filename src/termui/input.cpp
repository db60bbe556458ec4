#include "termui/input.h"

#include <charconv>
#include <cstdint>

namespace ovk::termui {
namespace {

constexpr char kEsc = '\x1b';
constexpr size_t kMaxSequence = 64;  // longer "sequences" are garbage, not something to wait for

std::string controlName(unsigned char c) {
  switch (c) {
    case 0x00: return "ctrl+@";
    case 0x08: return "ctrl+h";
    case 0x09: return "tab";
    case 0x0a: return "ctrl+j";
    case 0x0d: return "enter";
    case 0x1b: return "esc";
    case 0x1c: return "ctrl+\\";
    case 0x1d: return "ctrl+]";
    case 0x1e: return "ctrl+^";
    case 0x1f: return "ctrl+_";
    case 0x7f: return "backspace";
    default: break;
  }
  if (c >= 0x01 && c <= 0x1a) return std::string("ctrl+") + char('a' + c - 1);
  return {};
}

// Length of the UTF-8 sequence introduced by `lead`, or 0 for a byte that cannot start one.
size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// xterm modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4 | meta 8).
std::string modifierPrefix(int param) {
  if (param < 2) return {};
  int bits = param - 1;
  std::string p;
  if (bits & (2 | 8)) p += "alt+";
  if (bits & 4) p += "ctrl+";
  if (bits & 1) p += "shift+";
  return p;
}

std::vector<int> parseParams(std::string_view s) {
  std::vector<int> out;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find(';', i);
    if (j == std::string_view::npos) j = s.size();
    int v = 0;
    std::from_chars(s.data() + i, s.data() + j, v);
    out.push_back(v);
    i = j + 1;
  }
  return out;
}

std::string tildeKey(int code) {
  switch (code) {
    case 1: case 7: return "home";
    case 2: return "insert";
    case 3: return "delete";
    case 4: case 8: return "end";
    case 5: return "pgup";
    case 6: return "pgdown";
    case 11: return "f1";
    case 12: return "f2";
    case 13: return "f3";
    case 14: return "f4";
    case 15: return "f5";
    case 17: return "f6";
    case 18: return "f7";
    case 19: return "f8";
    case 20: return "f9";
    case 21: return "f10";
    case 23: return "f11";
    case 24: return "f12";
    default: return {};
  }
}

std::string letterKey(char final) {
  switch (final) {
    case 'A': return "up";
    case 'B': return "down";
    case 'C': return "right";
    case 'D': return "left";
    case 'H': return "home";
    case 'F': return "end";
    case 'P': return "f1";
    case 'Q': return "f2";
    case 'R': return "f3";
    case 'S': return "f4";
    default: return {};
  }
}

// Mouse button code as reported by SGR and X10 encodings.
MouseMsg mouseFromCode(int code, int x, int y, bool release) {
  MouseMsg m;
  m.X = x;
  m.Y = y;
  m.Shift = code & 4;
  m.Alt = code & 8;
  m.Ctrl = code & 16;
  bool motion = code & 32;
  int base = code & 3;
  if (code & 128) {
    static constexpr MouseButton extra[] = {MouseButton::Backward, MouseButton::Forward,
                                            MouseButton::Button10, MouseButton::Button11};
    m.Button = extra[base];
  } else if (code & 64) {
    static constexpr MouseButton wheel[] = {MouseButton::WheelUp, MouseButton::WheelDown,
                                            MouseButton::WheelLeft, MouseButton::WheelRight};
    m.Button = wheel[base];
  } else {
    static constexpr MouseButton plain[] = {MouseButton::Left, MouseButton::Middle,
                                            MouseButton::Right, MouseButton::None};
    m.Button = plain[base];
  }
  if (motion) {
    m.Action = MouseAction::Motion;
  } else if (release || (!(code & 64) && !(code & 128) && base == 3)) {
    // X10 reports every release as button 3 without saying which button it was.
    m.Action = MouseAction::Release;
  } else {
    m.Action = MouseAction::Press;
  }
  return m;
}

}  // namespace

void InputDecoder::Feed(std::string_view bytes, std::vector<Msg>& out) {
  buf_.append(bytes);
  decodeAll(false, out);
}

void InputDecoder::Flush(std::vector<Msg>& out) { decodeAll(true, out); }

void InputDecoder::decodeAll(bool final, std::vector<Msg>& out) {
  size_t pos = 0;
  while (pos < buf_.size()) {
    size_t n = decodeOne(pos, final, out);
    if (n == 0) break;  // incomplete; wait for more
    pos += n;
  }
  buf_.erase(0, pos);
}

size_t InputDecoder::decodeOne(size_t pos, bool final, std::vector<Msg>& out) {
  auto c = static_cast<unsigned char>(buf_[pos]);
  if (c == kEsc) return decodeEscape(pos, final, out);
  if (c == ' ') {
    out.emplace_back(KeyMsg{" "});
    return 1;
  }
  if (c < 0x20 || c == 0x7f) {
    out.emplace_back(KeyMsg{controlName(c)});
    return 1;
  }
  size_t len = utf8Length(c);
  if (len == 0) return 1;  // stray continuation or invalid lead byte: dropped
  if (pos + len > buf_.size()) {
    if (!final) return 0;
    return 1;  // truncated character at the very end: dropped byte by byte
  }
  for (size_t i = 1; i < len; ++i) {
    auto cc = static_cast<unsigned char>(buf_[pos + i]);
    if ((cc & 0xc0) != 0x80) return 1;  // malformed: drop the lead byte, resync
  }
  // Reject overlong / surrogate / out-of-range forms that the lead byte alone does not exclude.
  auto c1 = static_cast<unsigned char>(buf_[pos + 1 < buf_.size() ? pos + 1 : pos]);
  if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) ||
      (c == 0xf4 && c1 >= 0x90))
    return 1;
  out.emplace_back(KeyMsg{buf_.substr(pos, len)});
  return len;
}

size_t InputDecoder::decodeEscape(size_t pos, bool final, std::vector<Msg>& out) {
  const size_t avail = buf_.size() - pos;
  if (avail == 1) {
    if (!final) return 0;
    out.emplace_back(KeyMsg{"esc"});
    return 1;
  }
  const char next = buf_[pos + 1];

  if (next == '[') {
    // CSI: parameters 0x30-0x3f, intermediates 0x20-0x2f, final 0x40-0x7e.
    size_t i = pos + 2;
    // X10 mouse: ESC [ M followed by three raw bytes.
    if (i < buf_.size() && buf_[i] == 'M') {
      if (buf_.size() - i < 4) {
        if (!final) return 0;
        out.emplace_back(KeyMsg{"alt+["});
        return 2;
      }
      int cb = static_cast<unsigned char>(buf_[i + 1]) - 32;
      int cx = static_cast<unsigned char>(buf_[i + 2]) - 33;
      int cy = static_cast<unsigned char>(buf_[i + 3]) - 33;
      if (cb >= 0 && cx >= 0 && cy >= 0) out.emplace_back(mouseFromCode(cb, cx, cy, false));
      return 6;
    }
    while (i < buf_.size() && static_cast<unsigned char>(buf_[i]) >= 0x20 &&
           static_cast<unsigned char>(buf_[i]) <= 0x3f && i - pos < kMaxSequence)
      ++i;
    if (i >= buf_.size()) {
      if (!final) return 0;
      // Never completed: the escape stands alone, the rest is ordinary input.
      out.emplace_back(KeyMsg{"esc"});
      return 1;
    }
    auto fin = static_cast<unsigned char>(buf_[i]);
    if (fin < 0x40 || fin > 0x7e) {
      // Not a well-formed sequence: drop the introducer and decode the rest normally.
      out.emplace_back(KeyMsg{"alt+["});
      return 2;
    }
    const size_t consumed = i - pos + 1;
    std::string_view params(buf_.data() + pos + 2, i - pos - 2);

    if (!params.empty() && params[0] == '<') {  // SGR mouse
      if (fin == 'M' || fin == 'm') {
        auto p = parseParams(params.substr(1));
        if (p.size() == 3 && p[1] >= 1 && p[2] >= 1)
          out.emplace_back(mouseFromCode(p[0], p[1] - 1, p[2] - 1, fin == 'm'));
      }
      return consumed;
    }
    if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '='))
      return consumed;  // replies to queries we never send

    auto p = parseParams(params);
    if (fin == '~') {
      std::string key = tildeKey(p.empty() ? 0 : p[0]);
      if (!key.empty()) out.emplace_back(KeyMsg{modifierPrefix(p.size() > 1 ? p[1] : 0) + key});
      return consumed;
    }
    if (fin == 'Z') {
      out.emplace_back(KeyMsg{"shift+tab"});
      return consumed;
    }
    std::string key = letterKey(static_cast<char>(fin));
    if (!key.empty()) {
      int mod = p.size() > 1 ? p[1] : 0;
      out.emplace_back(KeyMsg{modifierPrefix(mod) + key});
    }
    return consumed;  // focus reports and unknown sequences are dropped
  }

  if (next == 'O') {  // SS3: application cursor keys and F1-F4
    if (avail < 3) {
      if (!final) return 0;
      out.emplace_back(KeyMsg{"alt+O"});
      return 2;
    }
    std::string key = letterKey(buf_[pos + 2]);
    if (!key.empty()) out.emplace_back(KeyMsg{key});
    return 3;
  }

  // ESC followed by a key: that key with alt held.
  std::vector<Msg> inner;
  size_t n = decodeOne(pos + 1, final, inner);
  if (n == 0) return 0;
  for (auto& m : inner) {
    if (auto* k = std::any_cast<KeyMsg>(&m)) out.emplace_back(KeyMsg{"alt+" + k->Key});
  }
  return 1 + n;
}

std::vector<Msg> DecodeInput(std::string_view bytes) {
  InputDecoder d;
  std::vector<Msg> out;
  d.Feed(bytes, out);
  d.Flush(out);
  return out;
}

}  // namespace ovk::termui
