#include "survey/stations/least_squares.h"

#include <algorithm>
#include <stdexcept>

namespace survey::companion {

Eigen::VectorXd LeastSquares::solve() {
  std::vector<Eigen::Triplet<double>> terms;
  terms.reserve(rows_.size() * 9);
  Eigen::VectorXd right = Eigen::VectorXd::Zero(unknowns_);
  for (const ModelRow& r : rows_) {
    const double weight = 1 / (r.sigma * r.sigma);
    for (int i = 0; i < r.terms; ++i) {
      right[r.unknown[i]] += weight * r.derivative[i] * r.misclosure;
      for (int j = 0; j < r.terms; ++j)
        terms.emplace_back(r.unknown[i], r.unknown[j], weight * r.derivative[i] * r.derivative[j]);
    }
  }
  normal_.resize(unknowns_, unknowns_);
  normal_.setFromTriplets(terms.begin(), terms.end());
  if (unknowns_ == 0) return right;
  solver_.compute(normal_);
  // A zero (or a rounding-sized) pivot: an unknown the rows do not fix.
  const double largest = normal_.diagonal().cwiseAbs().maxCoeff();
  if (solver_.info() != Eigen::Success || solver_.vectorD().minCoeff() <= 1e-12 * largest)
    throw std::runtime_error(
        "the observations do not fix every station (singular normal equations)");
  return solver_.solve(right);
}

std::vector<double> LeastSquares::cofactors() {
  // The inverse column by column, a block of columns at a time, kept where
  // the normal equations have an entry.
  inverse_ = normal_;
  constexpr int kBlock = 64;
  for (int first = 0; first < unknowns_; first += kBlock) {
    const int count = std::min(kBlock, unknowns_ - first);
    Eigen::MatrixXd unit = Eigen::MatrixXd::Zero(unknowns_, count);
    for (int c = 0; c < count; ++c) unit(first + c, c) = 1;
    const Eigen::MatrixXd columns = solver_.solve(unit);
    for (int c = 0; c < count; ++c)
      for (Eigen::SparseMatrix<double>::InnerIterator it(inverse_, first + c); it; ++it)
        it.valueRef() = columns(it.row(), c);
  }
  std::vector<double> q;
  q.reserve(rows_.size());
  for (const ModelRow& r : rows_) {
    double sum = 0;
    for (int i = 0; i < r.terms; ++i)
      for (int j = 0; j < r.terms; ++j)
        sum += r.derivative[i] * r.derivative[j] * inverse_.coeff(r.unknown[i], r.unknown[j]);
    q.push_back(sum);
  }
  return q;
}

}  // namespace survey::companion
