#pragma once
// The few operating-system calls of the front end, kept in one place.
#include <string>
#include <vector>

#include "common/error.h"

namespace ovk::cli::platform {

// Looks up an executable along PATH; relative entries (and empty ones, meaning the current
// folder) are skipped. "" when not found.
std::string findExecutable(const std::string& name);
// Replaces the running process; returns only on failure.
Error replaceProcess(const std::string& path, const std::vector<std::string>& argv);

}  // namespace ovk::cli::platform
