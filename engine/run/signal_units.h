// The units of what a run, a sweep and a characteristic write, for the axes of their pictures and
// the headers of their tables with --units.
#pragma once

#include <string>

#include "element/element_catalogue.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

// A signal "owner.quantity" of a run: m, m/s and m/s^2 of a node's motion, J and W of the energy
// account, the catalogue's unit of an element's output; "" for a pure number or an unknown one.
std::string signalUnit(const Scenario& scenario, const Catalogue& catalogue,
                       const std::string& label);

// An element's output or parameter by its keyword.
std::string outputUnit(const Catalogue& catalogue, const std::string& keyword);
std::string parameterUnit(const Catalogue& catalogue, const std::string& keyword);

// A varied key of a sweep, "OWNER.KEY": an element's parameter, a node's mass, velocity or
// position, a solver setting.
std::string sweepKeyUnit(const Scenario& scenario, const Catalogue& catalogue,
                         const std::string& owner, const std::string& key);

}  // namespace trelvo::sim
