#pragma once
// How long work is shown to a person: "reading 12.3M of 20.0M samples".
#include <string>

#include "common/error.h"

namespace ovk {

// "reading D of T samples", counts as 950, 12.3K, 4.0M.
std::string readingText(const Progress& p);

}  // namespace ovk
