// Equation contributions. Rows: 0 and 1 are the shares in the node balances at TR1 and TR2,
// 2 the internal node's balance, 3 ties the internal node to TR1, 4 and 5 the two states.
#include "host_interface/equation_contributions.h"

#include <cstring>

namespace trelvo1 {

namespace {

// What an entry holds. Initialize writes the pattern with C and KVSC for the rigidity and
// viscosity terms and flags the derivative terms; every Evaluate overwrites the same terms with the
// Jacobian coefficients and the integration coefficient, and leaves the constant ones alone.
enum class Term { One, MinusOne, Rigidity, MinusRigidity, Viscosity, MinusViscosity, Derivative };

struct PatternEntry {
  int32_t row;
  int32_t column;
  Term term;
};

// clang-format off
constexpr PatternEntry kPattern[TRELVO1_MATRIX_ENTRY_COUNT] = {
    {0, 3, Term::One},            {3, 0, Term::One},
    {2, 3, Term::MinusOne},       {3, 2, Term::MinusOne},
    {2, 4, Term::Rigidity},       {4, 2, Term::One},
    {1, 4, Term::MinusRigidity},  {4, 1, Term::MinusOne},
    {4, 4, Term::Derivative},     {2, 2, Term::Viscosity},
    {2, 1, Term::MinusViscosity}, {1, 2, Term::MinusViscosity},
    {1, 1, Term::Viscosity},      {5, 0, Term::One},
    {5, 1, Term::MinusOne},       {5, 5, Term::Derivative},
};
// clang-format on

// The value of a rigidity or viscosity term for the given coefficients.
double coefficientTerm(Term term, double rigidity, double viscosity) {
  switch (term) {
    case Term::Rigidity:
      return rigidity;
    case Term::MinusRigidity:
      return -rigidity;
    case Term::Viscosity:
      return viscosity;
    case Term::MinusViscosity:
      return -viscosity;
    default:
      return 0.0;
  }
}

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
    switch (e.term) {
      case Term::One:
        matrix.setValue(k, 1.0);
        break;
      case Term::MinusOne:
        matrix.setValue(k, -1.0);
        break;
      case Term::Derivative:
        matrix.markDerivative(k);
        break;
      default:
        matrix.setValue(k, coefficientTerm(e.term, C, KVSC));
        break;
    }
  }
}

void writeInitialState(const SolutionBlock& solution, double DS0) {
  solution.setValue(TRELVO1_X_DS, DS0);
  solution.setValue(TRELVO1_X_DS_AUX, DS0);
}

// The entries that every Evaluate writes, by term.
static_assert(kPattern[4].term == Term::Rigidity && kPattern[6].term == Term::MinusRigidity &&
                  kPattern[8].term == Term::Derivative && kPattern[9].term == Term::Viscosity &&
                  kPattern[10].term == Term::MinusViscosity &&
                  kPattern[11].term == Term::MinusViscosity &&
                  kPattern[12].term == Term::Viscosity && kPattern[15].term == Term::Derivative,
              "the changing entries of the pattern");

void writeEquationContribution(const ForceModelState& m, double integrationCoefficient,
                               const SolutionBlock& solution, const MatrixBlock& matrix) {
  // Everything is read before the first store: the host's bytes may lie anywhere, so each store
  // would otherwise make the compiler read the record and the block addresses again.
  const double rigidity = m.jacobianRigidity;
  const double viscosity = m.jacobianViscosity;
  const double derivative = -integrationCoefficient;
  const double S = m.characteristicRigidityPart + m.rigiditySum + m.frictionSum +
                   m.characteristicFrictionPart + m.out.FEXT_VAL;
  // b2 is subtracted term by term in its own order, not taken as -S: the two differ in the last
  // bit for some forces, and hosts have always seen this one.
  const double negatedS = -m.rigiditySum - m.characteristicRigidityPart - m.frictionSum -
                          m.characteristicFrictionPart - m.out.FEXT_VAL;
  unsigned char* const a = matrix.valueBytes();
  unsigned char* const b = solution.rightHandSideBytes();
  const auto put = [](unsigned char* at, int i, double v) {
    std::memcpy(at + sizeof(double) * static_cast<unsigned>(i), &v, sizeof v);
  };
  put(a, 4, rigidity);
  put(a, 6, -rigidity);
  put(a, 8, derivative);
  put(a, 9, viscosity);
  put(a, 10, -viscosity);
  put(a, 11, -viscosity);
  put(a, 12, viscosity);
  put(a, 15, derivative);
  put(b, 0, 0.0);
  put(b, 1, S);
  put(b, 2, negatedS);
  put(b, 3, 0.0);
  put(b, 4, 0.0);
  put(b, 5, 0.0);
}

}  // namespace trelvo1
