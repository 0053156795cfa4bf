// The parameter and output tables and the names of the contributions as the inspection interface
// shows them to our tools.
#include "instance/feature_flags.h"
#include "outputs/output_table.h"
#include "parameters/parameter_table.h"
#include "trelvo1_inspect.h"

extern "C" {

// Gives read access by index to the parameter table, the output table and the feature names.
// Indices start at 0 and end below the matching count; one outside that range gives 0 or a null
// name and leaves the caller's structure untouched.
int32_t Trelvo1InspectParameterCount(void) { return trelvo1::kParameterCount; }

int32_t Trelvo1InspectOutputCount(void) { return trelvo1::kOutputCount; }

int32_t Trelvo1InspectParameter(int32_t index, Trelvo1ParameterInfo* info) {
  if (info == nullptr || index < 0 || index >= trelvo1::kParameterCount) return 0;
  const trelvo1::ParameterInfo& row = trelvo1::kParameters[index];
  *info =
      Trelvo1ParameterInfo{row.keyword, row.description, row.defaultValue, row.lowest, row.highest};
  return 1;
}

int32_t Trelvo1InspectOutput(int32_t index, Trelvo1OutputInfo* info) {
  if (info == nullptr || index < 0 || index >= trelvo1::kOutputCount) return 0;
  const int outputIndex = index + 1;
  int32_t echoed = -1;
  // Output numbers start at 1 with the computed outputs. With 10 of those, index 10 becomes number
  // 11 and takes entry 0 of kEchoedParameters; a computed output keeps -1.
  if (outputIndex > trelvo1::kComputedOutputCount) {
    echoed = static_cast<int32_t>(
        trelvo1::kEchoedParameters[outputIndex - 1 - trelvo1::kComputedOutputCount]);
  }
  *info = Trelvo1OutputInfo{trelvo1::outputKeyword(outputIndex),
                            trelvo1::outputDescription(outputIndex), echoed};
  return 1;
}

const char* Trelvo1InspectFeatureName(int32_t feature) {
  if (feature < 0 || feature >= TRELVO1_FEATURE_COUNT) return nullptr;
  return trelvo1::kFeatureFlags[feature].name;
}

}  // extern "C"
