// The weighted least-squares solution of a linearised model, built as
// sparse normal equations (Eigen's simplicial LDL^T with a fill-reducing
// ordering): each row is one observation, its derivatives by the few
// unknowns it involves, observed minus computed, and its a priori standard
// deviation (weight 1 / sigma^2, unit weight 1).
//
// After solve(), cofactors() gives for each row a Q a^T (the cofactor of
// the adjusted observation) and block() the cofactors of any two unknowns
// that share a row; only the inverse's entries on the pattern of the
// normal equations are formed, so memory grows with the rows, not with the
// square of the unknowns.
//
// Failure: solve() throws std::runtime_error when the normal equations are
// singular (the observations do not fix every unknown).
#pragma once

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <array>
#include <vector>

namespace survey::companion {

struct ModelRow {
  static constexpr int kMaxTerms = 5;
  std::array<int, kMaxTerms> unknown{};
  std::array<double, kMaxTerms> derivative{};
  int terms = 0;
  double misclosure = 0;  // observed minus computed
  double sigma = 1;

  void add(int u, double d) {
    unknown[terms] = u;
    derivative[terms] = d;
    ++terms;
  }
};

class LeastSquares {
 public:
  explicit LeastSquares(int unknowns) : unknowns_(unknowns) {}
  void add(const ModelRow& row) { rows_.push_back(row); }
  const std::vector<ModelRow>& rows() const { return rows_; }
  int unknowns() const { return unknowns_; }

  // The corrections to the unknowns.
  Eigen::VectorXd solve();
  // For every row, a Q a^T.
  std::vector<double> cofactors();
  // The cofactor of unknowns i and j (which share a row, or i == j).
  double cofactor(int i, int j) const { return inverse_.coeff(i, j); }

 private:
  int unknowns_;
  std::vector<ModelRow> rows_;
  Eigen::SparseMatrix<double> normal_;
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver_;
  Eigen::SparseMatrix<double> inverse_;  // on the pattern of normal_
};

}  // namespace survey::companion
