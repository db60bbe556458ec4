/*
 * Keeps a progress count on a single terminal row by returning to its start and writing over it.
 * The callback holds its state through a shared_ptr, so copies of the std::function draw on the
 * same row. A report with done at or past total clears the row and restarts the quiet second for
 * the next read.
 */
#include "cli/progress_line.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cli/platform.h"
#include "common/progress_text.h"

namespace ovk::cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);

struct Line {
  std::optional<Clock::time_point> started, drawn;
  size_t width = 0;

  void show(const std::string& text) {
    std::string out = "\r" + text;
    // Padded to the width of the text before, so that no old tail stays visible: 20 characters
    // after 24 get 4 spaces.
    if (text.size() < width) out.append(width - text.size(), ' ');
    width = text.size();
    (void)platform::writeAll(2, out);
  }
  void wipe() {
    if (width > 0) (void)platform::writeAll(2, "\r" + std::string(width, ' ') + "\r");
    width = 0;
  }
};

}  // namespace

std::function<void(Progress)> progressOnStandardError() {
  if (!platform::isTerminal(2)) return {};
  auto line = std::make_shared<Line>();
  return [line](Progress p) {
    auto now = Clock::now();
    if (p.done >= p.total) {
      line->wipe();
      line->started.reset();
      return;
    }
    if (!line->started) line->started = now;
    if (now - *line->started < kQuiet || (line->drawn && now - *line->drawn < kRedraw)) return;
    line->drawn = now;
    line->show(readingText(p));
  };
}

}  // namespace ovk::cli
