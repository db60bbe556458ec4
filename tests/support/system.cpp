/*
 * Holds the helpers that need no platform branch: UTF-8 paths and temporary folders from the
 * standard library, and socket steps composed from the calls:: functions. Accepting and receiving
 * first wait for readability within a time limit, then make one call; sending just repeats until
 * done.
 */
#include "support/system.h"

#include <random>
#include <stdexcept>

#include "support/socket_calls.h"

namespace ovk::testing {

std::filesystem::path utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::filesystem::path makeTempDir(std::string_view prefix) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 rng(seed());
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string name(prefix);
    for (int i = 0; i < 10; i++) name += kLetters[rng() % (sizeof kLetters - 1)];
    auto dir = std::filesystem::temp_directory_path() / name;
    // create_directory gives false when the folder already exists, so a taken name leads to a new
    // draw and the returned folder is one this call made.
    if (std::filesystem::create_directory(dir)) return dir;
  }
  throw std::runtime_error("no new temporary folder");
}

int acceptConnection(int socket, std::chrono::milliseconds wait) {
  return calls::waitReadable(socket, wait) > 0 ? calls::accept(socket) : -1;
}

bool sendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    long n = calls::send(socket, bytes.data(), bytes.size());
    if (n <= 0) return false;
    // One send may take only part of the bytes; the rest goes round again.
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

long receiveSome(int socket, char* buffer, size_t size, std::chrono::milliseconds wait) {
  int ready = calls::waitReadable(socket, wait);
  if (ready == 0) return -2;
  if (ready < 0) return -1;
  return calls::receive(socket, buffer, size);
}

}  // namespace ovk::testing
