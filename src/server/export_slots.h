#pragma once
// The bound on exports streaming at once (GET /api/v1/runs/ID/export).
#include <atomic>
#include <memory>

namespace ovk::server {

// Bounds how many exports stream at once: each holds a slot until its body is sent or
// abandoned.
class ExportSlots {
 public:
  explicit ExportSlots(int count) : free_(std::make_shared<std::atomic<int>>(count)) {}
  // A slot, freed when the last copy of the pointer goes; empty when every slot is taken.
  std::shared_ptr<void> take();

 private:
  std::shared_ptr<std::atomic<int>> free_;
};

}  // namespace ovk::server
