// The 56 outputs: rows 1 to 28 are quantities the force model computes, rows 29 to 56 echo
// parameter values. Catalogue, lookup and readout all read this one table.
#ifndef TRELVO1_OUTPUT_TABLE_H
#define TRELVO1_OUTPUT_TABLE_H

#include "instance/instance_record.h"
#include "parameters/parameter_table.h"

namespace trelvo1 {

constexpr int kOutputCount = 56;
constexpr int kComputedOutputCount = 28;

struct ComputedOutput {
  const char* keyword;
  const char* description;
  double ElementOutputs::*field;
};

extern const ComputedOutput kComputedOutputs[kComputedOutputCount];
// Rows 29 to 56: every parameter except FSTFCH, FFRCCH and FEXT, in table order.
extern const Param kEchoedParameters[kOutputCount - kComputedOutputCount];

// Keyword and description of output index 1 ... 56.
const char* outputKeyword(int index);
const char* outputDescription(int index);
// Current value of output index 1 ... 56 as it stands in the record.
double outputValue(const InstanceRecord& record, int index);

}  // namespace trelvo1

#endif
