// Backlash and second-step zone tracking: restore on a fresh step, limit repair, transitions
// measured from the accepted zone, and step halving at a zone limit down to the minimum step.
#include "force_model/zones.h"

#include "instance/messages.h"
#include "parameters/parameter_table.h"

namespace trelvo1 {

namespace {

enum class Where : uint8_t { Inside, Below, Above };

bool is(const Zone& z, Where w) {
  switch (w) {
    case Where::Inside:
      return z.inside != 0;
    case Where::Below:
      return z.below != 0;
    case Where::Above:
      return z.above != 0;
  }
  return false;
}

Zone zoneOf(Where w) {
  return Zone{static_cast<uint8_t>(w == Where::Inside), static_cast<uint8_t>(w == Where::Below),
              static_cast<uint8_t>(w == Where::Above)};
}

// Tests of DS against the limits L and U; a NaN DS meets none of them.
enum class Position : uint8_t { Between, AtOrAboveUpper, AtOrBelowLower };

bool holds(Position p, double ds, double lower, double upper) {
  switch (p) {
    case Position::Between:
      return upper > ds && ds > lower;
    case Position::AtOrAboveUpper:
      return ds >= upper;
    case Position::AtOrBelowLower:
      return ds <= lower;
  }
  return false;
}

struct TransitionRule {
  Where accepted;
  Position position;
  Where becomes;
  bool jumpsRange;  // from one side to the other within one step
};

// The first rule that matches the accepted zone and DS writes the current zone.
constexpr TransitionRule kTransitions[] = {
    {Where::Above, Position::Between, Where::Inside, false},
    {Where::Below, Position::Between, Where::Inside, false},
    {Where::Inside, Position::AtOrAboveUpper, Where::Above, false},
    {Where::Inside, Position::AtOrBelowLower, Where::Below, false},
    {Where::Above, Position::AtOrBelowLower, Where::Below, true},
    {Where::Below, Position::AtOrAboveUpper, Where::Above, true},
};

// Moves the current zone with DS; true when the trial has left the accepted zone.
bool transition(double ds, double lower, double upper, const Zone& accepted, Zone& current,
                uint8_t& jumped) {
  for (const TransitionRule& rule : kTransitions) {
    if (is(accepted, rule.accepted) && holds(rule.position, ds, lower, upper)) {
      current = zoneOf(rule.becomes);
      if (rule.jumpsRange) jumped = 1;
      return true;
    }
  }
  return false;
}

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
      transition(ds, backlashLower, backlashUpper, m.acceptedBacklashZone, m.backlashZone,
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
  if (transition(ds, stepLower, stepUpper, m.acceptedSecondStepZone, m.secondStepZone,
                 m.secondStepRangeJumped) &&
      verdict(m, context, reply, m.secondStepRangeJumped, messages::kSecondStepNotHit, host) ==
          StepOutcome::Rejected) {
    return StepOutcome::Rejected;
  }
  return StepOutcome::Continue;
}

}  // namespace trelvo1
