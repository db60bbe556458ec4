// A build without XGBoost: importances are unavailable (param_importance.h).
#include "store/gain_model.h"
#include "store/param_importance.h"

namespace ovk::store {

bool importanceModelAvailable() { return false; }

namespace detail {

Result<std::optional<std::vector<double>>> gainShares(const Table&, const std::vector<float>&) {
  return std::nullopt;
}

}  // namespace detail
}  // namespace ovk::store
