// The network FMU's modelDescription.xml, which trelvo-sim export-fmu writes for a scenario.
#pragma once

#include <string>

#include "run/network_fmu_interface.h"
#include "scenario/scenario.h"

namespace trelvo1::fmu {

// FMI 3.0 or 2.0; the scenario's title names the model, else its file's name (scenarioPath).
std::string networkModelDescription(int version, const trelvo::sim::Scenario& scenario,
                                    const std::string& scenarioPath,
                                    const trelvo::sim::NetworkFmuInterface& face);

}  // namespace trelvo1::fmu
