# Writes common/build_commit.h: the short hash of the commit the sources are at, or
# "unknown" when they are not in a git work tree (or git is missing). Run at every build
# (cmake -DSOURCE_DIR=... -DOUTPUT=... -P BuildCommit.cmake); the file is rewritten only
# when its text changes, so only what includes it is compiled again, and only after a commit.
find_program(GIT git)
set(commit "unknown")
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short HEAD
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0 AND out MATCHES "^[0-9a-f]+$")
    set(commit "${out}")
  endif()
endif()
set(text "#pragma once
// Generated at build time by cmake/BuildCommit.cmake: the commit the build is from.
#include <string_view>

namespace ovk {

inline constexpr std::string_view kBuildCommit = \"${commit}\";

}  // namespace ovk
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
