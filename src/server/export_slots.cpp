/*
 * Lends out slots from an atomic count that each slot's deleter co-owns, so a slot may outlive the
 * ExportSlots.
 */
#include "server/export_slots.h"

namespace ovk::server {

std::shared_ptr<void> ExportSlots::take() {
  int n = free_->load();
  // A failed exchange reloads n, so the loop stops once none is free.
  while (n > 0)
    if (free_->compare_exchange_weak(n, n - 1)) return std::shared_ptr<void>(free_.get(), [free = free_](void*) { ++*free; });
  return nullptr;
}

}  // namespace ovk::server
