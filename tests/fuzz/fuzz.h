#pragma once
// The entry point every fuzz target defines: one input, never an exception or a crash.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
