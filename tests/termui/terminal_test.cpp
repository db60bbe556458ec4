/*
 * Runs the terminal layer against a pseudo-terminal pair, so raw mode, screen modes and size
 * changes are exercised on a real tty without a screen. Terminal and Program get the slave side;
 * the tests read what was written from the master and inspect the slave's line settings.
 * SizeRecorder is a small model whose view shows how many sizes it has received, which lets a test
 * wait for one.
 */
#include "termui/terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "termui/program.h"

namespace ovk::termui {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal pair; the program side is the slave, the test reads the master.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  // Reads until the master has been quiet for roughly 100 ms: an empty read sleeps 5 ms, and new
  // data starts the count again. The master is non-blocking, so a read with nothing to fetch
  // returns at once instead of hanging the test.
  std::string drain() {
    std::string s;
    char buf[4096];
    for (int i = 0; i < 20; ++i) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        s.append(buf, size_t(n));
        i = 0;
        continue;
      }
      std::this_thread::sleep_for(5ms);
    }
    return s;
  }
  bool canonical() const {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }
};

TEST(Terminal, RawModeAndScreenModesAreRestored) {
  Pty p;
  ASSERT_TRUE(p.canonical());
  {
    Terminal t(p.slave, p.slave);
    ASSERT_TRUE(t.Open());
    EXPECT_TRUE(t.IsTerminal());
    EXPECT_FALSE(p.canonical());
    TerminalSize s;
    ASSERT_TRUE(t.Size(s));
    EXPECT_EQ(s.Width, 100);
    EXPECT_EQ(s.Height, 30);
    t.EnterAltScreen();
    t.EnableMouseAllMotion();
    std::string out = p.drain();
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?1003h\x1b[?1006h"), std::string::npos);
  }  // destructor restores
  EXPECT_TRUE(p.canonical());
  std::string out = p.drain();
  EXPECT_NE(out.find("\x1b[?1003l"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
}

TEST(Terminal, EmergencyRestoreUndoesAnOpenTerminal) {
  Pty p;
  Terminal t(p.slave, p.slave);
  ASSERT_TRUE(t.Open());
  t.EnterAltScreen();
  EXPECT_FALSE(p.canonical());
  // The call takes no argument, so the open terminal has to be known outside t for this to work.
  EmergencyRestoreTerminal();
  EXPECT_TRUE(p.canonical());
  EXPECT_NE(p.drain().find("\x1b[?1049l"), std::string::npos);
  t.Restore();  // nothing left to do, and no harm
  EXPECT_TRUE(p.canonical());
}

struct SizeRecorder {
  std::vector<std::pair<int, int>> sizes;
  Cmd Init() const { return nullptr; }
  std::pair<SizeRecorder, Cmd> Update(const Msg& msg) && {
    SizeRecorder& m = *this;
    if (auto* w = std::any_cast<WindowSizeMsg>(&msg)) m.sizes.emplace_back(w->Width, w->Height);
    if (auto* k = std::any_cast<KeyMsg>(&msg); k && k->Key == "q") return {std::move(m), Quit()};
    return {std::move(m), nullptr};
  }
  Frame View() const { return {"sizes " + std::to_string(sizes.size()), {}}; }
};

TEST(Terminal, ProgramFollowsWindowSizeChanges) {
  Pty p;
  ProgramOptions o;
  o.InFd = p.slave;
  o.OutFd = p.slave;
  o.AltScreen = true;
  o.MouseAllMotion = true;
  Program<SizeRecorder> prog(SizeRecorder{}, o);
  auto done = std::async(std::launch::async, [&] { return prog.Run(); });
  std::string seen;
  // Run works on another thread, so the test waits until the first size has been drawn before
  // changing it; otherwise 100x30 might never be recorded. The loop bound ends the wait if the
  // frame never comes.
  for (int i = 0; i < 3000 && seen.find("sizes 1") == std::string::npos; ++i) seen += p.drain();
  winsize ws{};
  ws.ws_col = 40;
  ws.ws_row = 12;
  // The kernel reports a size change only to the foreground process group of that terminal, and
  // this pty is not made the test's controlling terminal, so SIGWINCH is sent by hand afterwards.
  ASSERT_EQ(::ioctl(p.master, TIOCSWINSZ, &ws), 0);
  ::kill(::getpid(), SIGWINCH);
  for (int i = 0; i < 3000 && seen.find("sizes 2") == std::string::npos; ++i) seen += p.drain();
  ASSERT_EQ(::write(p.master, "q", 1), 1);
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  auto r = done.get();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sizes, (std::vector<std::pair<int, int>>{{100, 30}, {40, 12}}));
  EXPECT_TRUE(p.canonical());
  seen += p.drain();
  EXPECT_NE(seen.find("\x1b[?1049l"), std::string::npos);
}

}  // namespace
}  // namespace ovk::termui
