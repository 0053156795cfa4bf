// Equation contributions. Rows: 0 and 1 are the shares in the node balances at TR1 and TR2,
// 2 the internal node's balance, 3 ties the internal node to TR1, 4 and 5 the two states.
#include "host_interface/equation_contributions.h"

namespace trelvo1 {

namespace {

struct PatternEntry {
  int32_t row;
  int32_t column;
  enum Initial { One, MinusOne, Rigidity, MinusRigidity, Viscosity, MinusViscosity, Derivative } initial;
};

constexpr PatternEntry kPattern[TRELVO1_MATRIX_ENTRY_COUNT] = {
    {0, 3, PatternEntry::One},          {3, 0, PatternEntry::One},
    {2, 3, PatternEntry::MinusOne},     {3, 2, PatternEntry::MinusOne},
    {2, 4, PatternEntry::Rigidity},     {4, 2, PatternEntry::One},
    {1, 4, PatternEntry::MinusRigidity}, {4, 1, PatternEntry::MinusOne},
    {4, 4, PatternEntry::Derivative},   {2, 2, PatternEntry::Viscosity},
    {2, 1, PatternEntry::MinusViscosity}, {1, 2, PatternEntry::MinusViscosity},
    {1, 1, PatternEntry::Viscosity},    {5, 0, PatternEntry::One},
    {5, 1, PatternEntry::MinusOne},     {5, 5, PatternEntry::Derivative},
};

}  // namespace

void writeExchangeHeader(ExchangeDescriptor& descriptor) {
  descriptor.internalUnknownCount = 4;
  descriptor.matrixEntryCount = TRELVO1_MATRIX_ENTRY_COUNT;
  descriptor.extraCount = 0;
}

void writeMatrixPattern(const MatrixBlock& matrix, double C, double KVSC) {
  for (int k = 0; k < TRELVO1_MATRIX_ENTRY_COUNT; ++k) {
    const PatternEntry& e = kPattern[k];
    matrix.setRow(k, e.row);
    matrix.setColumn(k, e.column);
    switch (e.initial) {
      case PatternEntry::One: matrix.setValue(k, 1.0); break;
      case PatternEntry::MinusOne: matrix.setValue(k, -1.0); break;
      case PatternEntry::Rigidity: matrix.setValue(k, C); break;
      case PatternEntry::MinusRigidity: matrix.setValue(k, -C); break;
      case PatternEntry::Viscosity: matrix.setValue(k, KVSC); break;
      case PatternEntry::MinusViscosity: matrix.setValue(k, -KVSC); break;
      case PatternEntry::Derivative: matrix.markDerivative(k); break;
    }
  }
}

void writeInitialState(const SolutionBlock& solution, double DS0) {
  solution.setValue(TRELVO1_X_DS, DS0);
  solution.setValue(TRELVO1_X_DS_AUX, DS0);
}

void writeEquationContribution(const ForceModelState& m, double integrationCoefficient,
                               const SolutionBlock& solution, const MatrixBlock& matrix) {
  const double jR = m.jacobianRigidity;
  const double jV = m.jacobianViscosity;
  matrix.setValue(4, jR);
  matrix.setValue(6, -jR);
  matrix.setValue(8, -integrationCoefficient);
  matrix.setValue(9, jV);
  matrix.setValue(10, -jV);
  matrix.setValue(11, -jV);
  matrix.setValue(12, jV);
  matrix.setValue(15, -integrationCoefficient);

  const double S = m.characteristicRigidityPart + m.rigiditySum + m.frictionSum +
                   m.characteristicFrictionPart + m.out.FEXT_VAL;
  const double negatedS = -m.rigiditySum - m.characteristicRigidityPart - m.frictionSum -
                          m.characteristicFrictionPart - m.out.FEXT_VAL;
  solution.setRightHandSide(0, 0.0);
  solution.setRightHandSide(1, S);
  solution.setRightHandSide(2, negatedS);
  solution.setRightHandSide(3, 0.0);
  solution.setRightHandSide(4, 0.0);
  solution.setRightHandSide(5, 0.0);
}

}  // namespace trelvo1
