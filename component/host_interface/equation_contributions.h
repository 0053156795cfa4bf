// The element's share of the host's equation system: header, sparse pattern, initial state
// and the per-evaluation Jacobian values and right-hand side.
#ifndef TRELVO1_EQUATION_CONTRIBUTIONS_H
#define TRELVO1_EQUATION_CONTRIBUTIONS_H

#include "instance/exchange_blocks.h"
#include "instance/instance_record.h"
#include "trelvo1.h"

namespace trelvo1 {

// Declares four internal unknowns, sixteen matrix entries and no extras.
void writeExchangeHeader(ExchangeDescriptor& descriptor);
// Rows, columns and constant values of the sixteen entries; flags the two derivative terms.
void writeMatrixPattern(const MatrixBlock& matrix, double C, double KVSC);
// DS and the auxiliary position difference start at DS0.
void writeInitialState(const SolutionBlock& solution, double DS0);
// The eight changing entry values and the six right-hand-side values of one evaluation.
void writeEquationContribution(const ForceModelState& m, double integrationCoefficient,
                               const SolutionBlock& solution, const MatrixBlock& matrix);

}  // namespace trelvo1

#endif
