// The element FMU that trelvo-sim export-fmu writes: the built FMU's model description with a
// scenario element's start values, its scenario's default experiment and the instantiation token
// that names those start values, and the start values for the resources, from which the binary
// takes the same at instantiation.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "solver/solver_settings.h"

namespace trelvo1::fmu {

struct StartValue {
  std::string name;  // the FMU variable
  std::vector<double> values;
  bool table = false;  // a column of a characteristic's table
};

struct ExportedElement {
  std::string modelDescription;
  std::string startValues;  // resources/start_values.txt
};

// From the built FMU's model description (FMI `version` 3 or 2); `heading` is the first line of
// the start values, a comment. Throws std::invalid_argument for a variable the description does
// not have, or one without a start value.
ExportedElement exportedElement(std::string modelDescription, int version,
                                const std::vector<StartValue>& starts,
                                const trelvo::sim::SolverSettings& experiment,
                                const std::string& heading);

}  // namespace trelvo1::fmu
