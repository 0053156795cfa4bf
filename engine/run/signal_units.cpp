// Units by what a quantity is: the network's motion and energy are the host's own, the element's
// outputs and parameters its catalogue's.
#include "run/signal_units.h"

#include "element/units.h"

namespace trelvo::sim {

namespace {

// Serves both signals and sweep keys, which name the same things differently: "x" and "v" in a
// signal, "position" and "velocity" in a key.
const char* nodeQuantityUnit(const std::string& quantity) {
  if (quantity == "x" || quantity == "position") return "m";
  if (quantity == "v" || quantity == "velocity") return "m/s";
  if (quantity == "a") return "m/s^2";
  if (quantity == "kinetic_energy") return "J";
  if (quantity == "mass") return "kg";
  return "";
}

// The energy account's signals: powers in W, the rest in J.
const char* energyUnit(const std::string& quantity) {
  for (const char* power : {"friction_power", "external_power"})
    if (quantity == power) return "W";
  for (const char* energy : {"stored_energy", "friction_work", "external_work", "kinetic_energy",
                             "work_in", "dissipated", "balance_error"})
    if (quantity == energy) return "J";
  // Null, not "", tells signalUnit that this is no energy signal and the catalogue is to be asked.
  return nullptr;
}

}  // namespace

std::string outputUnit(const Catalogue& catalogue, const std::string& keyword) {
  const CatalogueEntry* entry = catalogue.output(keyword);
  return entry != nullptr ? entryUnit(entry->name, entry->description) : "";
}

std::string parameterUnit(const Catalogue& catalogue, const std::string& keyword) {
  const int position = catalogue.parameterPosition(keyword);
  // The position is negative for an unknown keyword and must not reach the cast below.
  if (position < 0) return "";
  const CatalogueEntry& entry = catalogue.parameters[static_cast<std::size_t>(position)];
  return entryUnit(entry.name, entry.description);
}

std::string signalUnit(const Scenario& scenario, const Catalogue& catalogue,
                       const std::string& label) {
  // Splits at the last dot, so an owner may contain dots itself: "rig.cart.v" gives owner
  // "rig.cart" and quantity "v".
  const auto dot = label.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string owner = label.substr(0, dot), quantity = label.substr(dot + 1);
  if (scenario.node(owner) != nullptr) return nodeQuantityUnit(quantity);
  // Comes before the owner is looked up as an element, so "network.work_in" gets its J here too,
  // and an element's energy names take precedence over catalogue outputs.
  if (const char* unit = energyUnit(quantity)) return unit;
  if (scenario.element(owner) != nullptr) return outputUnit(catalogue, quantity);
  return "";
}

std::string sweepKeyUnit(const Scenario& scenario, const Catalogue& catalogue,
                         const std::string& owner, const std::string& key) {
  if (scenario.element(owner) != nullptr) return parameterUnit(catalogue, key);
  if (scenario.node(owner) != nullptr) return nodeQuantityUnit(key);
  if (owner == "solver") {
    // Only these solver settings are times; another solver key falls through to "".
    for (const char* time : {"end_time", "output_interval", "max_step", "min_step", "initial_step"})
      if (key == time) return "s";
  }
  return "";
}

}  // namespace trelvo::sim
