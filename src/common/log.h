#pragma once
// The process-wide logger: standard error, each line prefixed with the local date and time
// as "YYYY/MM/DD hh:mm:ss ". It can be silenced (the terminal UI) or redirected (tests).
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace ovk::log {

void write(std::string_view line);  // adds the prefix and a line end when missing
void setSink(std::function<void(std::string_view)> sink);  // nullptr: standard error
void discard();                                            // drop every line

template <class... A>
void printf(fmt::format_string<A...> f, A&&... a) {
  write(fmt::format(f, std::forward<A>(a)...));
}

}  // namespace ovk::log
