#pragma once
// The statuses of a run that the viewers tell apart, spelled as run files and the API spell
// them. The store passes any other text through, so a status is plain text, not an enum.

namespace ovk {

inline constexpr const char* kRunRunning = "running";
inline constexpr const char* kRunCompleted = "completed";
inline constexpr const char* kRunFailed = "failed";
inline constexpr const char* kRunAborted = "aborted";
inline constexpr const char* kRunCanceled = "canceled";

}  // namespace ovk
