// Notes on derived settings in the messages of failed runs.
#include "run/failure_notes.h"

namespace trelvo::sim {

std::string withDerivedSettings(const Scenario& s, const std::string& message) {
  const bool minimumStep = message.find("minimum step") != std::string::npos ||
                           message.find("minimum size") != std::string::npos;
  if (!s.derivedMinStep || !minimumStep) return message;
  return message + "; that minimum step, " + numberToken(s.solver.minStep) +
         " s, is derived as max_step * 1e-6 (max_step = " + numberToken(s.solver.maxStep) +
         " s), since [solver] gives no min_step";
}

}  // namespace trelvo::sim
