/*
 * Allocates one block of columns * rows floats plus a table of column start pointers, so value (x,
 * y) lies at x * rows + y.
 */
#include "enhance/FloatMatrix.h"

#include <algorithm>
#include <cstddef>

#include "enhance/FilterSupport.h"

namespace pagora {

FloatMatrix::FloatMatrix(int columns, int rows)
    : columns_(std::max(columns, 0)), rows_(std::max(rows, 0)) {
  // Either size at 0 makes both 0, so the block stays null and Clear has no values to fill.
  if (columns_ == 0 || rows_ == 0) {
    columns_ = rows_ = 0;
    return;
  }
  // Left uninitialised: the filters fill every value they read, and a
  // page-sized matrix is large.
  block_.reset(static_cast<float*>(filters::AllocateLarge(static_cast<std::size_t>(columns_) * rows_ * sizeof(float))));
  columnStart_.resize(columns_);
  for (int x = 0; x < columns_; ++x) {
    columnStart_[x] = block_.get() + static_cast<std::size_t>(x) * rows_;
  }
}

FloatMatrix::~FloatMatrix() = default;

void FloatMatrix::Release::operator()(float* p) const noexcept { filters::FreeDeleter()(p); }

void FloatMatrix::Clear() {
  std::fill_n(block_.get(), static_cast<std::size_t>(columns_) * rows_, 0.0f);
}

}  // namespace pagora
