// What the commands print on the terminal beside their results: the component's messages as
// they arrive, and the host's warnings about a scenario.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "element/host_services.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

// Prints each message of the component on err.
std::function<void(const HostMessage&)> messagePrinter(std::ostream& err);

// The warnings that reading the elements left, one line each.
void printWarnings(const std::vector<ScenarioElement>& elements, std::ostream& err);

// The last part of a path ("run.toml" of "examples/run.toml").
std::string baseName(const std::string& path);

}  // namespace trelvo::sim
