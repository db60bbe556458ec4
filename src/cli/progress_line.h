#pragma once
// A line on standard error that says how far a long first read of a run's rows has come
// ("reading 12.3M of 20.0M samples"), redrawn in place: only when standard error is a
// terminal, only once a read has taken a second, and wiped when the read is done, so that
// nothing of it stays between the lines a command prints.
#include <functional>

#include "common/error.h"

namespace ovk::cli {

// The progress callback for the store (StorageOptions::OnIndexProgress); empty when
// standard error is not a terminal.
std::function<void(Progress)> progressOnStandardError();

}  // namespace ovk::cli
