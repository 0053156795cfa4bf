// Backlash and second-step zone tracking: restore on a fresh step, limit repair, transitions
// measured from the accepted zone, and step halving at a zone limit down to the minimum step.
#include "force_model/zones.h"

#include "instance/messages.h"
#include "parameters/parameter_table.h"

namespace trelvo1 {

namespace {

constexpr Zone kInside{1, 0, 0};
constexpr Zone kBelow{0, 1, 0};
constexpr Zone kAbove{0, 0, 1};

// A zone change above the minimum step halves the step; at the minimum step it stands, and a
// jump over the whole range is reported once.
StepOutcome verdict(const ForceModelState& m, const SolverContext& context, SolverReply& reply,
                    uint8_t& jumped, const char* jumpMessage, const HostSession& host) {
  if (rejectStepAboveMinimum(m, context, reply) == StepOutcome::Rejected) {
    return StepOutcome::Rejected;
  }
  if (jumped) {
    jumped = 0;
    host.sendAboutInstance(TRELVO1_MESSAGE_WARNING, jumpMessage, m.evaluationTime);
  }
  return StepOutcome::Continue;
}

}  // namespace

// Moves the current zone with DS against the limits L and U, measured from the accepted zone;
// true when the trial has left it. The first rule that holds writes the current zone:
//   accepted above or below, L < DS < U   -> inside
//   accepted inside, DS >= U               -> above
//   accepted inside, DS <= L               -> below
//   accepted above, DS <= L                -> below, the range jumped within one step
//   accepted below, DS >= U                -> above, the range jumped within one step
// A NaN DS meets none of the limit tests.
bool zoneTransition(double ds, double lower, double upper, const Zone& accepted, Zone& current,
                    uint8_t& jumped) {
  if ((accepted.above || accepted.below) && upper > ds && ds > lower) {
    current = kInside;
  } else if (accepted.inside && ds >= upper) {
    current = kAbove;
  } else if (accepted.inside && ds <= lower) {
    current = kBelow;
  } else if (accepted.above && ds <= lower) {
    current = kBelow;
    jumped = 1;
  } else if (accepted.below && ds >= upper) {
    current = kAbove;
    jumped = 1;
  } else {
    return false;
  }
  return true;
}

StepOutcome updateZones(InstanceRecord& record, const SolverContext& context, SolverReply& reply,
                        const HostSession& host) {
  ForceModelState& m = record.model;
  const double ds = m.out.DS;

  // A fresh step, or one the host repeats, is judged against the last accepted step.
  if (m.evaluationTime > 0.0 && (context.iterationMarker == 0.0 || m.timeRepeated)) {
    m.backlashZone = m.acceptedBacklashZone;
    m.secondStepZone = m.acceptedSecondStepZone;
  }

  const double backlashLower = valueOf(record, Param::DSBKLL);
  const double backlashUpper = valueOf(record, Param::DSBKLU);
  if (m.backlashOn &&
      zoneTransition(ds, backlashLower, backlashUpper, m.acceptedBacklashZone, m.backlashZone,
                     m.backlashRangeJumped) &&
      verdict(m, context, reply, m.backlashRangeJumped, messages::kBacklashNotHit, host) ==
          StepOutcome::Rejected) {
    return StepOutcome::Rejected;
  }

  if (!m.secondStepOn) return StepOutcome::Continue;
  double& stepUpper = valueOf(record, Param::DSSTPU);
  double& stepLower = valueOf(record, Param::DSSTPL);
  // Named limits may drift inside the backlash; the second step is widened to enclose it for
  // the rest of this call.
  if (m.backlashOn && (backlashUpper > stepUpper || stepLower > backlashLower)) {
    if (backlashUpper > stepUpper) stepUpper = backlashUpper;
    if (backlashLower < stepLower) stepLower = backlashLower;
    host.sendAboutInstance(TRELVO1_MESSAGE_WARNING, messages::kSecondStepInvalid, m.evaluationTime);
  }
  if (zoneTransition(ds, stepLower, stepUpper, m.acceptedSecondStepZone, m.secondStepZone,
                     m.secondStepRangeJumped) &&
      verdict(m, context, reply, m.secondStepRangeJumped, messages::kSecondStepNotHit, host) ==
          StepOutcome::Rejected) {
    return StepOutcome::Rejected;
  }
  return StepOutcome::Continue;
}

}  // namespace trelvo1
