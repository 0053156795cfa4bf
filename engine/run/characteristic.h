// The element's static force characteristic: one instance evaluated at a sweep of DS or DV,
// always at the minimum step so that the element never asks to repeat it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "element/host_services.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

struct CharacteristicOptions {
  std::string componentPath;  // empty: the component beside the program
  // Set: this component (one linked into the program) instead of loading componentPath.
  const ComponentLibrary* component = nullptr;
  std::string instanceName = "curve";
  std::string parameterText;
  std::vector<HostQuantity> quantities;  // served by name, read at t = i * minimumStep
  std::vector<HostCurve> curves;
  enum class Sweep { PositionDifference, VelocityDifference } sweep = Sweep::PositionDifference;
  double from = -0.01, to = 0.01;
  int points = 201;
  double fixedPositionDifference = 0.0;  // DS while DV is swept
  double fixedVelocityDifference = 0.0;  // DV while DS is swept
  std::vector<std::string> outputs = {"FSTF", "FFRC"};
  double minimumStep = 1e-9;
  std::function<void(const HostMessage&)> messageSink;
};

struct CharacteristicTable {
  // "DS" or "DV", then "force" (the difference force as the element's equations give it:
  // its matrix terms plus its right-hand side), then the requested outputs.
  std::vector<std::string> columns;
  std::vector<std::vector<double>> rows;
  std::vector<HostMessage> messages;
};

class ElementInstance;
// The difference force DF that the element's equations give at the unknowns x (after an
// Evaluate there): its rows without derivative terms solved for the unknowns without derivative
// terms, which are written into x, and the share of row 0.
double differenceForce(const ElementInstance& element, std::vector<double>& x, int pins);

// Throws ComponentError, std::invalid_argument (an unknown output, a bad range) or
// std::runtime_error (a name the host cannot serve).
CharacteristicTable sweepCharacteristic(const CharacteristicOptions& options);

}  // namespace trelvo::sim
