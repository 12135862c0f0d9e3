// A matrix of single-precision numbers stored column by column.
#pragma once

#include <memory>
#include <vector>

namespace pagora {

// COLUMNS x ROWS floats in one block; column x is a contiguous array of ROWS
// values reached through Column(x). Values start uninitialised (Clear sets
// them to 0). The constructor throws std::bad_alloc when the block cannot be
// allocated; sizes below 1 give an empty matrix.
class FloatMatrix {
 public:
  FloatMatrix(int columns, int rows);
  virtual ~FloatMatrix();
  FloatMatrix(const FloatMatrix&) = delete;
  FloatMatrix& operator=(const FloatMatrix&) = delete;

  virtual void Clear();

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  float* Column(int x) { return columnStart_[x]; }
  const float* Column(int x) const { return columnStart_[x]; }
  float& At(int x, int y) { return columnStart_[x][y]; }
  float At(int x, int y) const { return columnStart_[x][y]; }

 private:
  int columns_;
  int rows_;
  struct Release {
    void operator()(float* p) const noexcept;
  };
  std::unique_ptr<float, Release> block_;
  std::vector<float*> columnStart_;
};

}  // namespace pagora
