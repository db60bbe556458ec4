/*
 * Checks how terminal input bytes become key and mouse messages. Results are turned into one line
 * of text by describe, so a whole message list compares as a string and a failure is readable. One
 * table covers complete inputs through DecodeInput; the other tests drive an InputDecoder by hand,
 * where Feed may hold back an unfinished sequence and Flush gives it up as keys.
 */
#include "termui/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovk::termui {
namespace {

const char* actionName(MouseAction a) {
  switch (a) {
    case MouseAction::Press: return "press";
    case MouseAction::Release: return "release";
    case MouseAction::Motion: return "motion";
  }
  // Reached only by a value outside the enumerators. The switch has no default label, so compilers
  // that check enum switches can point out an enumerator without a name.
  return "?";
}

const char* buttonName(MouseButton b) {
  switch (b) {
    case MouseButton::None: return "none";
    case MouseButton::Left: return "left";
    case MouseButton::Middle: return "middle";
    case MouseButton::Right: return "right";
    case MouseButton::WheelUp: return "wheelup";
    case MouseButton::WheelDown: return "wheeldown";
    case MouseButton::WheelLeft: return "wheelleft";
    case MouseButton::WheelRight: return "wheelright";
    case MouseButton::Backward: return "backward";
    case MouseButton::Forward: return "forward";
    case MouseButton::Button10: return "b10";
    case MouseButton::Button11: return "b11";
  }
  return "?";
}

// One line per message: "key" or "mouse x,y action button [shift][alt][ctrl]".
std::string describe(const std::vector<Msg>& msgs) {
  std::string out;
  for (const auto& m : msgs) {
    if (!out.empty()) out += " | ";
    // The pointer form of any_cast gives null on another type instead of throwing, which lets the
    // branches try one type after the other.
    if (auto* k = std::any_cast<KeyMsg>(&m)) {
      out += "[" + k->Key + "]";
    } else if (auto* mm = std::any_cast<MouseMsg>(&m)) {
      out += "mouse " + std::to_string(mm->X) + "," + std::to_string(mm->Y) + " " + actionName(mm->Action) +
             " " + buttonName(mm->Button);
      if (mm->Shift) out += " shift";
      if (mm->Alt) out += " alt";
      if (mm->Ctrl) out += " ctrl";
    } else {
      // An unexpected message type shows up as "?" and fails the comparison rather than vanishing
      // from it.
      out += "?";
    }
  }
  return out;
}

// The bytes are a std::string and not a C string because an input may hold a NUL: the ctrl+@ case
// passes its length of 1 explicitly.
struct Case {
  const char* name;
  std::string bytes;
  std::string want;
};

// SGR mouse reports count columns and rows from 1 and messages from 0, so "<0;10;5M" is 9,4, and
// "<0;0;0M" has no valid position. The first number holds the button plus flags: 28 is left (0)
// with shift 4, alt 8 and ctrl 16; 35 is motion 32 plus 3 for no button. A final M is a press, m a
// release. The older X10 form adds 32 to the button and 33 to a zero-based position, so char(33 +
// 4) is column 4.
TEST(InputDecoder, DecodesTableOfSequences) {
  // Well-formed but unknown sequences vanish whole, while a broken one falls back to keys: in
  // "\x1b[1;\x01q" the control byte cannot belong to the sequence, so ESC and "[" become alt+[ and
  // the rest is read key by key. If the input merely ends inside a sequence, ESC comes out as esc
  // and the other bytes singly.
  const std::vector<Case> cases = {
      {"letter", "q", "[q]"},
      {"digits", "14", "[1] | [4]"},
      {"space", " ", "[ ]"},
      {"enter", "\r", "[enter]"},
      {"line feed", "\n", "[ctrl+j]"},
      {"tab", "\t", "[tab]"},
      {"ctrl+c", "\x03", "[ctrl+c]"},
      {"ctrl+a", "\x01", "[ctrl+a]"},
      {"ctrl+@", std::string("\0", 1), "[ctrl+@]"},
      {"backspace", "\x7f", "[backspace]"},
      {"ctrl+h", "\x08", "[ctrl+h]"},
      {"question", "?", "[?]"},
      {"up", "\x1b[A", "[up]"},
      {"down", "\x1b[B", "[down]"},
      {"right", "\x1b[C", "[right]"},
      {"left", "\x1b[D", "[left]"},
      {"ss3 up", "\x1bOA", "[up]"},
      {"shift+tab", "\x1b[Z", "[shift+tab]"},
      {"home", "\x1b[H", "[home]"},
      {"end tilde", "\x1b[4~", "[end]"},
      {"delete", "\x1b[3~", "[delete]"},
      {"pgup", "\x1b[5~", "[pgup]"},
      {"pgdown", "\x1b[6~", "[pgdown]"},
      {"f1 ss3", "\x1bOP", "[f1]"},
      {"f5", "\x1b[15~", "[f5]"},
      {"f12", "\x1b[24~", "[f12]"},
      {"ctrl+up", "\x1b[1;5A", "[ctrl+up]"},
      {"shift+right", "\x1b[1;2C", "[shift+right]"},
      {"alt+left", "\x1b[1;3D", "[alt+left]"},
      {"ctrl+delete", "\x1b[3;5~", "[ctrl+delete]"},
      {"alt+x", "\x1bx", "[alt+x]"},
      {"alt+enter", "\x1b\r", "[alt+enter]"},
      {"alt+up", "\x1b\x1b[A", "[alt+up]"},
      {"lone esc", "\x1b", "[esc]"},
      {"utf8 letter", "\xc3\xa9", "[\xc3\xa9]"},
      {"cjk", "\xe4\xb8\xad", "[\xe4\xb8\xad]"},
      {"emoji", "\xf0\x9f\x98\x80", "[\xf0\x9f\x98\x80]"},
      {"keys then arrow", "ab\x1b[Bc", "[a] | [b] | [down] | [c]"},
      {"sgr left press", "\x1b[<0;10;5M", "mouse 9,4 press left"},
      {"sgr left release", "\x1b[<0;10;5m", "mouse 9,4 release left"},
      {"sgr motion no button", "\x1b[<35;1;1M", "mouse 0,0 motion none"},
      {"sgr drag left", "\x1b[<32;3;4M", "mouse 2,3 motion left"},
      {"sgr right press", "\x1b[<2;7;8M", "mouse 6,7 press right"},
      {"sgr middle", "\x1b[<1;2;2M", "mouse 1,1 press middle"},
      {"sgr wheel up", "\x1b[<64;5;5M", "mouse 4,4 press wheelup"},
      {"sgr wheel down", "\x1b[<65;5;5M", "mouse 4,4 press wheeldown"},
      {"sgr modifiers", "\x1b[<28;5;5M", "mouse 4,4 press left shift alt ctrl"},
      {"sgr extra button", "\x1b[<128;1;1M", "mouse 0,0 press backward"},
      {"sgr large coords", "\x1b[<0;300;120m", "mouse 299,119 release left"},
      {"x10 press", std::string("\x1b[M") + char(32 + 0) + char(33 + 4) + char(33 + 2), "mouse 4,2 press left"},
      {"x10 release", std::string("\x1b[M") + char(32 + 3) + char(33 + 4) + char(33 + 2), "mouse 4,2 release none"},
      // Garbage is dropped without disturbing what follows.
      {"focus report dropped", "\x1b[Iq", "[q]"},
      {"unknown csi dropped", "\x1b[99xq", "[q]"},
      {"private reply dropped", "\x1b[?1;2cq", "[q]"},
      {"sgr malformed dropped", "\x1b[<0;0;0Mq", "[q]"},
      {"invalid utf8 dropped", "\xff\xfeq", "[q]"},
      {"stray continuation", "\x80q", "[q]"},
      {"overlong dropped", "\xe0\x80\x80q", "[q]"},
      {"truncated utf8 at end", "q\xe4\xb8", "[q]"},
      {"broken csi", "\x1b[1;\x01q", "[alt+[] | [1] | [;] | [ctrl+a] | [q]"},
      {"unterminated csi", "\x1b[12", "[esc] | [[] | [1] | [2]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(DecodeInput(c.bytes)), c.want) << c.name;
  }
}

TEST(InputDecoder, WaitsForSplitSequences) {
  // Every split point of a mixed input gives the same result as the whole input.
  const std::string input = "a\x1b[<35;12;7M\x1b[1;5A\xe4\xb8\xad\x1b[Zz";
  const std::string want = describe(DecodeInput(input));
  // The cuts at 0 and at the full size leave one part empty, so an empty Feed is covered as well.
  // Other cuts fall inside the mouse report, the arrow and the three-byte character.
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    InputDecoder d;
    std::vector<Msg> out;
    d.Feed(input.substr(0, cut), out);
    d.Feed(input.substr(cut), out);
    // A no-op unless something is still held; without it, bytes stuck in the decoder would be
    // missed only by their absence from out.
    d.Flush(out);
    EXPECT_EQ(describe(out), want) << "cut at " << cut;
  }
}

TEST(InputDecoder, LoneEscapeIsHeldUntilFlush) {
  InputDecoder d;
  std::vector<Msg> out;
  d.Feed("\x1b", out);
  // ESC may be the start of a longer sequence, so the decoder cannot name it yet. HasPending tells
  // the caller that a Flush is due.
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.HasPending());
  d.Flush(out);
  EXPECT_EQ(describe(out), "[esc]");
  EXPECT_FALSE(d.HasPending());
}

TEST(InputDecoder, RandomGarbageNeverThrowsOrStalls) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    for (int i = 0; i < 64; ++i) {
      // Unsigned arithmetic wraps at 32 bits, which this generator needs. The byte is taken from
      // bits 16 to 23, since the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245 + 12345;
      bytes += char((seed >> 16) & 0xff);
    }
    InputDecoder d;
    std::vector<Msg> out;
    d.Feed(bytes, out);
    d.Flush(out);
    // Whatever the garbage ended with, Flush must leave nothing held.
    EXPECT_FALSE(d.HasPending());
  }
}

}  // namespace
}  // namespace ovk::termui
