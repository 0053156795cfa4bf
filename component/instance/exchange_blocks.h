// Typed access to the host's solution and matrix blocks at the descriptor's byte offsets.
// Offsets need not be aligned, so every access goes through memcpy.
#ifndef TRELVO1_EXCHANGE_BLOCKS_H
#define TRELVO1_EXCHANGE_BLOCKS_H

#include <cstdint>
#include <cstring>

#include "trelvo1.h"

namespace trelvo1 {

class SolutionBlock {
 public:
  SolutionBlock(void* base, const ExchangeDescriptor& d)
      : base_(static_cast<unsigned char*>(base)),
        values_(d.valuesOffset),
        derivatives_(d.derivativesOffset),
        rightHandSide_(d.rightHandSideOffset) {}

  double value(int i) const { return load(values_, i); }
  double derivative(int i) const { return load(derivatives_, i); }
  void setValue(int i, double v) const { store(values_, i, v); }
  void setRightHandSide(int i, double v) const { store(rightHandSide_, i, v); }
  // Where the six right-hand-side values start, for writers that keep the address in a local.
  unsigned char* rightHandSideBytes() const { return base_ + rightHandSide_; }

 private:
  double load(unsigned offset, int i) const {
    double v;
    std::memcpy(&v, base_ + offset + sizeof(double) * static_cast<unsigned>(i), sizeof v);
    return v;
  }
  void store(unsigned offset, int i, double v) const {
    std::memcpy(base_ + offset + sizeof(double) * static_cast<unsigned>(i), &v, sizeof v);
  }
  unsigned char* base_;
  unsigned values_, derivatives_, rightHandSide_;
};

class MatrixBlock {
 public:
  MatrixBlock(void* base, const ExchangeDescriptor& d)
      : base_(static_cast<unsigned char*>(base)),
        columns_(d.columnIndexOffset),
        rows_(d.rowIndexOffset),
        values_(d.entryValueOffset),
        flags_(d.entryFlagOffset) {}

  void setColumn(int k, int32_t column) const { store(columns_, k, column); }
  void setRow(int k, int32_t row) const { store(rows_, k, row); }
  void setValue(int k, double v) const { store(values_, k, v); }
  // Marks entry k as a derivative term, keeping the flag's other bits.
  void markDerivative(int k) const { base_[flags_ + static_cast<unsigned>(k)] |= 1u; }
  // Where the sixteen entry values start, for writers that keep the address in a local.
  unsigned char* valueBytes() const { return base_ + values_; }

 private:
  template <typename T>
  void store(unsigned offset, int k, T v) const {
    std::memcpy(base_ + offset + sizeof(T) * static_cast<unsigned>(k), &v, sizeof v);
  }
  unsigned char* base_;
  unsigned columns_, rows_, values_, flags_;
};

}  // namespace trelvo1

#endif
