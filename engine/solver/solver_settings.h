// What the integrator is told by whoever sets up the run: the span, the step limits, the
// tolerances and the output times.
#pragma once

namespace trelvo::sim {

struct SolverSettings {
  double endTime = 0.0;      // s
  double maxStep = 0.0;      // s
  double minStep = 0.0;      // s
  double initialStep = 0.0;  // s; 0 = chosen by the integrator
  double relativeTolerance = 1e-6;
  double absoluteTolerance = 1e-9;
  double outputInterval = 0.0;  // s
  int maxNewtonIterations = 4;
  int maxOrder = 5;  // of the BDF formulas
};

}  // namespace trelvo::sim
