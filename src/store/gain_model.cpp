// The importance model through XGBoost's C API: a few fixed parameters, one thread, and the
// total gain of each feature.
#include "store/gain_model.h"

#include <xgboost/c_api.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

#include "store/param_importance.h"

namespace ovk::store {

bool importanceModelAvailable() { return true; }

namespace detail {

namespace {

// The parameters, in the order they are set. `hist` trees and one thread give the same
// model for the same table; the random state matters only if sampling is ever turned on.
constexpr std::pair<const char*, const char*> kParams[] = {
    {"objective", "reg:squarederror"}, {"tree_method", "hist"}, {"max_depth", "3"}, {"eta", "0.3"},
    {"nthread", "1"},                  {"seed", "0"},           {"verbosity", "0"},
};
constexpr int kRounds = 50;

Error lastError(std::string_view what) {
  return Error(std::string(what) + ": " + XGBGetLastError());
}

struct MatrixFree {
  void operator()(void* h) const { XGDMatrixFree(h); }
};
struct BoosterFree {
  void operator()(void* h) const { XGBoosterFree(h); }
};

// The column of a feature name "f<column>" as XGBoost names unnamed features.
std::optional<size_t> columnOf(std::string_view name) {
  size_t col = 0;
  if (name.size() < 2 || name[0] != 'f') return std::nullopt;
  auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), col);
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return col;
}

}  // namespace

Result<std::optional<std::vector<double>>> gainShares(const Table& features, const std::vector<float>& labels) {
  DMatrixHandle m = nullptr;
  if (XGDMatrixCreateFromMat(features.cells.data(), features.rows, features.cols, NAN, &m) != 0)
    return fail(lastError("importance model"));
  std::unique_ptr<void, MatrixFree> matrix(m);
  if (XGDMatrixSetFloatInfo(m, "label", labels.data(), labels.size()) != 0) return fail(lastError("importance model"));
  BoosterHandle b = nullptr;
  if (XGBoosterCreate(&m, 1, &b) != 0) return fail(lastError("importance model"));
  std::unique_ptr<void, BoosterFree> booster(b);
  for (auto [name, value] : kParams)
    if (XGBoosterSetParam(b, name, value) != 0) return fail(lastError("importance model"));
  for (int round = 0; round < kRounds; round++)
    if (XGBoosterUpdateOneIter(b, round, m) != 0) return fail(lastError("importance model"));

  bst_ulong n = 0, dim = 0;
  const char** names = nullptr;
  const bst_ulong* shape = nullptr;
  const float* scores = nullptr;
  if (XGBoosterFeatureScore(b, R"({"importance_type": "total_gain"})", &n, &names, &dim, &shape, &scores) != 0)
    return fail(lastError("importance model"));
  std::vector<double> shares(features.cols, 0.0);
  double total = 0;
  for (bst_ulong i = 0; i < n; i++) {
    auto col = columnOf(names[i]);
    if (!col || *col >= shares.size() || !std::isfinite(scores[i])) continue;
    shares[*col] = scores[i];
    total += scores[i];
  }
  if (total > 0)
    for (double& s : shares) s /= total;
  return shares;
}

}  // namespace detail
}  // namespace ovk::store
