/*
 * Stamps each line and hands it to the sink or standard error, with one mutex guarding the
 * settings and keeping lines whole.
 */
#include "common/log.h"

#include <cstdio>
#include <mutex>

#include "common/time.h"

namespace ovk::log {

namespace {
std::mutex mu;
std::function<void(std::string_view)> sink;
bool silent = false;
}  // namespace

void write(std::string_view line) {
  std::string text = Time::now().logStamp();
  text += ' ';
  text.append(line);
  if (text.empty() || text.back() != '\n') text += '\n';
  std::lock_guard lock(mu);
  if (silent) return;
  if (sink) {
    // Runs with mu held, so a sink that logs would deadlock.
    sink(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void setSink(std::function<void(std::string_view)> s) {
  std::lock_guard lock(mu);
  sink = std::move(s);
  // Even a null sink ends an earlier discard().
  silent = false;
}

void discard() {
  std::lock_guard lock(mu);
  silent = true;
}

}  // namespace ovk::log
