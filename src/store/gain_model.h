#pragma once
// The tree model behind parameter importance (param_importance.h): XGBoost through its C
// API where the build has it (gain_model.cpp), nothing elsewhere (gain_model_none.cpp).
#include <optional>
#include <vector>

#include "common/error.h"

namespace ovk::store::detail {

// A table of numbers, row after row; NaN is a missing value.
struct Table {
  std::vector<float> cells;
  size_t rows = 0, cols = 0;
};

// Each column's share of the total gain of a boosted regression of `labels` (one per row)
// on `features`, with the parameters of param_importance.h; all zero when no split was made.
// Nothing without the model library. Errors: Generic with the library's message.
Result<std::optional<std::vector<double>>> gainShares(const Table& features, const std::vector<float>& labels);

}  // namespace ovk::store::detail
