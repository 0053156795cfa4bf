// What a failed run's message adds about the settings the host chose for the scenario, so that a
// user sees where a number in it came from.
#pragma once

#include <string>

#include "scenario/scenario.h"

namespace trelvo::sim {

// The message, and when it speaks of the minimum step while [solver] gives no min_step, how that
// step was derived ("...; that minimum step, 2 s, is max_step * 1e-6 ...").
std::string withDerivedSettings(const Scenario& scenario, const std::string& message);

}  // namespace trelvo::sim
