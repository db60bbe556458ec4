#pragma once
// The store's only writes: replacing a file of the log directory (what stopping a sweep
// does), and removing files of its own index cache. Reading never calls these.
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/error.h"

namespace ovk::store::detail {

// Replaces the content of the file `file` in the folder `folders` below `root` (at `path`,
// for messages) without a moment where it is partial: the new bytes go to the folder's one
// temporary file `temp`, which takes the old file's owner, group and permission bits and is
// renamed over it. Writers of one folder take turns on a lock of it, so a crash leaves at
// most that one temporary file behind, and the next writer removes it. No symbolic link
// below `root` is followed, and a file that is a link or anything but a regular file, or
// that the user cannot write, stays untouched.
Status replaceFileBelow(const std::string& root, std::initializer_list<std::string_view> folders, const char* file,
                        const char* temp, std::string_view bytes, const std::string& path);

// Removes a file, ignoring failures.
void removeFile(const std::string& path);

}  // namespace ovk::store::detail
