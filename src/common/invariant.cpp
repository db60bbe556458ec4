/*
 * Ends the process on a broken invariant, once unbuffered standard error has the report.
 */
#include "common/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace ovk {

void invariantFailed(const char* cond, const char* file, int line) {
  std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", cond, file, line);
  std::abort();
}

}  // namespace ovk
