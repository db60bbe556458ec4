#pragma once
// The system's socket calls under one set of names, from system_posix.cpp or
// platform_windows.cpp; system.cpp builds the socket helpers of system.h on them.
#include <chrono>
#include <cstddef>

namespace ovk::testing::calls {

// poll(2) for input on one socket: above 0 when readable, 0 when `wait` passed, below 0 on error.
int waitReadable(int socket, std::chrono::milliseconds wait);
// accept(2); -1 on failure.
int accept(int socket);
// One send(2), never raising SIGPIPE; the count sent, or -1.
long send(int socket, const char* data, size_t size);
// One recv(2); the count, 0 when the peer closed, or -1.
long receive(int socket, char* buffer, size_t size);

}  // namespace ovk::testing::calls
