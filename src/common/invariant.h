#pragma once
// Invariants, checked in debug and sanitizer builds as SQLite checks its own: OVK_ASSERT(c)
// states what must hold at that point. Where OVK_CHECK_INVARIANTS is defined (debug builds,
// and every sanitizer and fuzz build; see CMakeLists.txt) a condition that does not hold stops
// the process with its text, file and line; elsewhere the condition is not evaluated, so it
// must have no effect of its own.
#if !defined(NDEBUG) && !defined(OVK_CHECK_INVARIANTS)
#define OVK_CHECK_INVARIANTS 1
#endif

#ifdef OVK_CHECK_INVARIANTS
#define OVK_ASSERT(cond) ((cond) ? void(0) : ::ovk::invariantFailed(#cond, __FILE__, __LINE__))
#else
#define OVK_ASSERT(cond) ((void)sizeof(!(cond)))
#endif

namespace ovk {

// Prints "invariant failed: <cond> (<file>:<line>)" on standard error and aborts.
[[noreturn]] void invariantFailed(const char* cond, const char* file, int line);

}  // namespace ovk
