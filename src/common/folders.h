#pragma once
// Folders on disk and the errors of file-system calls, phrased the same way everywhere:
// "<op> <path>: <reason>", with a NotFound kind for a missing path and an Exhausted kind
// when the process ran out of descriptors or memory.
#include <string>
#include <string_view>

#include "common/error.h"

namespace ovk {

// An error for a failed system call on a path, from errno.
Error osError(std::string_view op, std::string_view path, int err);
// Creates a folder and its missing parents with `mode`; an existing folder is fine.
Status makeDirs(const std::string& path, unsigned mode);
// True when `path` is `folder` or lies below it, once links, "." and ".." are resolved as far
// as each exists (what does not exist yet is taken as written): where a file or folder made
// at `path` would end up.
bool isWithinFolder(const std::string& path, const std::string& folder);

}  // namespace ovk
