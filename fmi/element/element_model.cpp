// The element hosted as an FMU instance, through the reference host's client of the five exports:
// the component linked into this binary, one instance of it per FMU instance, and host services
// that serve the element this instance's input and tables. Importers may run instances on threads
// of their own, so every call of the element holds the component's lock.
#include "element_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "element/component_library.h"
#include "element/curve_table.h"
#include "text/number_text.h"

namespace trelvo1::fmu {

namespace sim = trelvo::sim;
using trelvo::sim::numberToken;

namespace {

// The element's unknowns and matrix entries, as its header declares them.
constexpr std::size_t kUnknowns = TRELVO1_UNKNOWN_COUNT;
constexpr std::size_t kEntries = TRELVO1_MATRIX_ENTRY_COUNT;

// Matrix entries that carry the Jacobian coefficients of the force (fixed by the pattern).
constexpr std::size_t kRigidityEntry = 4;
constexpr std::size_t kViscosityEntry = 9;
// Right-hand side row that holds the explicit force sum.
constexpr std::size_t kForceSumRow = 1;

// The element's default step size before its first step, used when two points coincide.
constexpr double kFallbackStep = 1e-16;

// The component inside this binary, as the host's client reaches it.
const sim::ComponentLibrary& linkedComponent() {
  static const sim::ComponentLibrary component(sim::ComponentLibrary::linkedIn(),
                                               "the element inside the FMU");
  return component;
}

std::string keywordOf(int parameter) {
  Trelvo1ParameterInfo info{};
  Trelvo1InspectParameter(parameter, &info);
  return info.keyword;
}

std::vector<double> defaultParameters() {
  std::vector<double> values(static_cast<std::size_t>(Trelvo1InspectParameterCount()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    Trelvo1ParameterInfo info{};
    Trelvo1InspectParameter(static_cast<int>(i), &info);
    values[i] = info.defaultValue;
  }
  return values;
}

}  // namespace

ElementModel::Names::Names(const ElementModel& model)
    : model_(model),
      externalForce_(keywordOf(known().fext)),
      curves_{keywordOf(known().fstfch), keywordOf(known().ffrcch)} {}

double ElementModel::Names::quantityAt(std::size_t, double) const {
  return model_.inputs_[static_cast<std::size_t>(Input::FEXT)];
}

double ElementModel::Names::curveAt(std::size_t c, double x) const {
  return model_.curveAt(c == 0 ? Curve::Rigidity : Curve::Friction, x);
}

ElementModel::ElementModel(std::string instanceName, LogSink sink, bool loggingOn,
                           bool coSimulation, int version)
    : instanceName_(std::move(instanceName)),
      sink_(std::move(sink)),
      coSimulation_(coSimulation),
      version_(version),
      names_(*this),
      services_(names_) {
  categoryOn_.fill(loggingOn);
  services_.keepMessages(false);
  services_.onMessage([this](const sim::HostMessage& m) { noteElementMessage(m.code, m.text); });
  // The component keeps one pair of callbacks for the process; installing them again is harmless.
  sim::HostServices::installShared(linkedComponent());
  reset();
}

ElementModel::~ElementModel() { releaseElement(); }

void ElementModel::log(Status status, const char* category, const std::string& text) {
  for (std::size_t i = 0; i < categoryOn_.size(); ++i) {
    if (std::strcmp(kLogCategories[i], category) == 0) {
      if (categoryOn_[i] && sink_) sink_(status, category, text);
      return;
    }
  }
}

Status ElementModel::setDebugLogging(bool on, std::size_t count, const char* const* categories) {
  if (count == 0) {
    categoryOn_.fill(on);
    return Status::OK;
  }
  for (std::size_t c = 0; c < count; ++c) {
    bool found = false;
    for (std::size_t i = 0; i < categoryOn_.size(); ++i) {
      if (categories[c] != nullptr && std::strcmp(categories[c], kLogCategories[i]) == 0) {
        categoryOn_[i] = on;
        found = true;
      }
    }
    if (!found)
      return fail(std::string("unknown log category '") +
                  (categories[c] == nullptr ? "(null)" : categories[c]) + "'");
  }
  return Status::OK;
}

Status ElementModel::fail(const std::string& why) {
  log(Status::Error, kLogCategories[kLogErrors], instanceName_ + ": " + function() + ": " + why);
  mode_ = Mode::Terminated;
  return Status::Error;
}

// --- the element's messages, which the host services pass on as they arrive ---

void ElementModel::noteElementMessage(int32_t code, const std::string& text) {
  const Status status = code == TRELVO1_MESSAGE_WARNING ? Status::Warning : Status::Error;
  if (status > callStatus_) callStatus_ = status;
  log(status, kLogCategories[status == Status::Warning ? kLogWarnings : kLogErrors], text);
}

// The tables in use, linear between their points and continued along their end segments beyond
// them (as the reference host's curves are by default).
double ElementModel::curveAt(Curve curve, double x) const {
  const std::size_t c = static_cast<std::size_t>(curve);
  const std::size_t n = static_cast<std::size_t>(curvePoints_[c]);
  if (n < 2) return 0.0;
  return sim::curveValue(curves_[c][0].data(), curves_[c][1].data(), n, false, x);
}

double ElementModel::curveSlopeAt(Curve curve, double x) const {
  const std::size_t c = static_cast<std::size_t>(curve);
  const std::size_t n = static_cast<std::size_t>(curvePoints_[c]);
  if (n < 2) return 0.0;
  return sim::curveSlope(curves_[c][0].data(), curves_[c][1].data(), n, x);
}

Status ElementModel::checkCurves() {
  const char* names[2] = {"FSTFCH", "FFRCCH"};
  for (std::size_t c = 0; c < 2; ++c) {
    const std::size_t n = static_cast<std::size_t>(curvePoints_[c]);
    if (n == 1)
      return fail(std::string(names[c]) +
                  "_POINTS is 1: a characteristic needs 0 or 2 ... 64 points");
    for (std::size_t i = 1; i < n; ++i) {
      if (!(curves_[c][0][i] > curves_[c][0][i - 1]))
        return fail(std::string("the abscissae of ") + names[c] + " must increase strictly");
    }
  }
  return Status::OK;
}

// --- the element's calls ---

template <typename Call>
Status ElementModel::callElement(Call&& call) {
  try {
    call();
    return Status::OK;
  } catch (const sim::CallError& e) {
    return fail(std::string("the element's ") + e.call() + " answered " + std::to_string(e.code()));
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

std::string ElementModel::parameterText() const {
  const KnownIndices& k = known();
  std::string text;
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (i > 0) text += ',';
    const int index = static_cast<int>(i);
    Trelvo1ParameterInfo info{};
    Trelvo1InspectParameter(index, &info);
    // The external force is the input of that name, a curve in use is the table of that name;
    // the element reads both from the FMU as host quantities.
    if (index == k.fext || (index == k.fstfch && curvePoints_[0] > 0) ||
        (index == k.ffrcch && curvePoints_[1] > 0)) {
      text += info.keyword;
    } else {
      // The scenario reader's token; the values set were made ones that it writes unchanged.
      bool adjusted = false;
      text += trelvo::sim::elementNumberToken(parameters_[i], adjusted);
    }
  }
  return text;
}

void ElementModel::releaseElement() { element_.reset(); }

Status ElementModel::buildElement() {
  if (checkCurves() != Status::OK) return Status::Error;
  releaseElement();
  try {
    element_ = std::make_unique<sim::ElementInstance>(linkedComponent(), services_, instanceName_,
                                                      TRELVO1_INSTANCE_SIZE,
                                                      sim::ElementInstance::Locking::EveryCall);
    element_->parseParameters(parameterText());
    if (element_->unknownCount() != static_cast<int>(kUnknowns) ||
        element_->entryCount() != static_cast<int>(kEntries))
      return fail("the element declares other sizes than its header");
    element_->initialize(startTime_);
  } catch (const sim::CallError& e) {
    return fail(std::string("the element's ") + e.call() + " answered " + std::to_string(e.code()));
  } catch (const sim::ComponentError& e) {
    return fail(e.what());
  } catch (const std::exception&) {
    return fail("cannot allocate the element's memory");
  }
  ds_ = element_->initialValues()[TRELVO1_X_DS];
  df_ = 0.0;
  if (initialZones() != Status::OK) return Status::Error;
  elementStale_ = false;
  evaluated_ = false;
  acceptedTime_ = startTime_;
  lastStep_ = 0.0;
  anyAccepted_ = false;
  return Status::OK;
}

Status ElementModel::ensureElement() {
  if (!elementStale_ && element_ != nullptr) return Status::OK;
  return buildElement();
}

double ElementModel::readOutput(int index) {
  // What the element's readout throws (a block that cannot be locked, memory) is the call's error.
  if (element_ != nullptr) return element_->readOutput(index + 1);
  return std::numeric_limits<double>::quiet_NaN();
}

Status ElementModel::evaluate(double minimumStep, bool& rejected) {
  const double v1 = inputs_[static_cast<std::size_t>(Input::V1)];
  const double v2 = inputs_[static_cast<std::size_t>(Input::V2)];
  const double a1 = inputs_[static_cast<std::size_t>(Input::A1)];
  const double a2 = inputs_[static_cast<std::size_t>(Input::A2)];
  const double values[kUnknowns] = {v1, v2, v1, df_, ds_, ds_};
  const double derivatives[kUnknowns] = {a1, a2, a1, 0.0, v1 - v2, v1 - v2};
  // Rates are measured against the last accepted point; a point on top of it takes the last step.
  double step = time_ - acceptedTime_;
  if (!(step > 0.0)) step = lastStep_ > 0.0 ? lastStep_ : kFallbackStep;
  SolverContext context{};
  context.time = time_;
  context.step = step;
  context.integrationCoefficient = 1.0 / step;
  context.iterationMarker = 0.0;  // every evaluation is judged against the accepted zones
  context.minimumStep = minimumStep;
  sim::ElementInstance::EvaluateOutcome outcome;
  const Status called =
      callElement([&] { outcome = element_->evaluate(context, values, derivatives); });
  if (called != Status::OK) return called;
  rejected = outcome.rejected;
  if (rejected) {
    evaluated_ = false;
    return Status::OK;
  }
  // Rows 2 and 3 of the element's equations give its force: DF = jR DS + jV (V1 - V2) + S.
  const double jR = element_->entries()[kRigidityEntry].value;
  const double jV = element_->entries()[kViscosityEntry].value;
  const double s = element_->rightHandSide()[kForceSumRow];
  df_ = jR * ds_ + jV * v1 - jV * v2 + s;
  evaluated_ = true;
  return Status::OK;
}

Status ElementModel::ensureEvaluated() {
  if (ensureElement() != Status::OK) return Status::Error;
  if (evaluated_) return Status::OK;
  bool rejected = false;
  // Outside Event Mode the zones and jumps the element sees stand without a step rejection; the
  // event indicators and completedIntegratorStep bring them to Event Mode.
  return evaluate(std::numeric_limits<double>::infinity(), rejected);
}

Status ElementModel::acceptStep() {
  if (callElement([this] { element_->acceptStep(); }) != Status::OK) return Status::Error;
  for (Range* r : {&backlash_, &secondStep_})
    if (r->on) r->accepted = transition(r->accepted, ds_, r->lower, r->upper);
  if (time_ > acceptedTime_) lastStep_ = time_ - acceptedTime_;
  acceptedTime_ = time_;
  anyAccepted_ = true;
  return Status::OK;
}

// --- zones, followed by the element's own rule so that their limits can be event indicators ---

ElementModel::Zone ElementModel::transition(Zone accepted, double ds, double lower, double upper) {
  return static_cast<Zone>(
      Trelvo1InspectZoneTransition(static_cast<int32_t>(accepted), ds, lower, upper));
}

Status ElementModel::initialZones() {
  const KnownIndices& k = known();
  backlash_.upper = readOutput(k.backlashUpper);
  backlash_.lower = readOutput(k.backlashLower);
  secondStep_.upper = readOutput(k.stepUpper);
  secondStep_.lower = readOutput(k.stepLower);
  // Which ranges are on and where the element starts, as its own feature selection left them in
  // its record.
  int32_t zones[2] = {TRELVO1_ZONE_NONE, TRELVO1_ZONE_NONE};
  if (Trelvo1InspectInstance(element_->recordHandle(), &laws_, &zones[0], &zones[1]) == 0)
    return fail("the element's record cannot be read");
  Range* ranges[2] = {&backlash_, &secondStep_};
  for (int i = 0; i < 2; ++i) {
    // A range that is off has no zone, and neither has one whose DS0 is not a number.
    ranges[i]->on = zones[i] != TRELVO1_ZONE_NONE;
    if (ranges[i]->on) ranges[i]->accepted = static_cast<Zone>(zones[i]);
  }
  return Status::OK;
}

Status ElementModel::eventIndicators(double* z, std::size_t n) {
  if (n != kEventIndicatorCount)
    return fail("there are " + std::to_string(kEventIndicatorCount) + " event indicators, not " +
                std::to_string(n));
  if (ensureElement() != Status::OK) return Status::Error;
  // Each indicator is positive on the side of its limit where the accepted zone lies. A position
  // on a limit belongs to the zone beyond it, so there the indicator stays just above zero.
  const double onLimit = std::numeric_limits<double>::min();
  std::size_t i = 0;
  for (const Range* r : {&backlash_, &secondStep_}) {
    if (!r->on) {
      z[i++] = 1.0;
      z[i++] = 1.0;
      continue;
    }
    const double above = ds_ - r->upper;
    const double below = r->lower - ds_;
    z[i++] = r->accepted == Zone::Above ? (above == 0.0 ? onLimit : above) : -above;
    z[i++] = r->accepted == Zone::Below ? (below == 0.0 ? onLimit : below) : -below;
  }
  return Status::OK;
}

// --- life cycle ---

Status ElementModel::reset() {
  releaseElement();
  mode_ = Mode::Instantiated;
  parameters_ = defaultParameters();
  inputs_.fill(0.0);
  curvePoints_.fill(0);
  for (auto& curve : curves_)
    for (auto& column : curve) column.assign(kCurveCapacity, 0.0);
  startTime_ = time_ = 0.0;
  ds_ = df_ = 0.0;
  elementStale_ = true;
  evaluated_ = false;
  acceptedTime_ = lastStep_ = 0.0;
  anyAccepted_ = false;
  backlash_ = Range{};
  secondStep_ = Range{};
  for (const auto& start : startValues_) {
    const Variable& v = *start.first;
    for (std::size_t e = 0; e < start.second.size(); ++e) {
      const double value = start.second[e];
      switch (v.role) {
        case Role::Parameter: {
          std::string why;  // logged when the start values were read
          parameters_[static_cast<std::size_t>(v.index)] = parameterValueUsed(v, value, why);
          break;
        }
        case Role::Input:
          inputs_[static_cast<std::size_t>(v.index)] = value;
          break;
        case Role::CurvePoints:
          curvePoints_[static_cast<std::size_t>(v.index)] = static_cast<int32_t>(value);
          break;
        case Role::CurveColumn:
          curves_[static_cast<std::size_t>(v.index)][static_cast<std::size_t>(v.axis)][e] = value;
          break;
        default:
          break;
      }
    }
  }
  return Status::OK;
}

Status ElementModel::enterInitialization(double startTime) {
  if (!std::isfinite(startTime)) return fail("startTime is not finite");
  startTime_ = time_ = acceptedTime_ = startTime;
  mode_ = Mode::Initialization;
  elementStale_ = true;
  return Status::OK;
}

Status ElementModel::exitInitialization() {
  callStatus_ = Status::OK;
  if (ensureElement() != Status::OK) return Status::Error;
  mode_ = Mode::Event;
  if (coSimulation_) {
    // The initial event, which a Model Exchange importer handles in Event Mode.
    const Status built = callStatus_;
    const Status initial = updateDiscreteStates();
    if (initial >= Status::Error) return initial;
    mode_ = Mode::Step;
    return std::max(built, initial);
  }
  return callStatus_;
}

Status ElementModel::enterEventMode() {
  mode_ = Mode::Event;
  return Status::OK;
}

Status ElementModel::enterContinuousTimeMode() {
  mode_ = Mode::Continuous;
  return Status::OK;
}

Status ElementModel::terminate() {
  mode_ = Mode::Terminated;
  return Status::OK;
}

// --- Model Exchange ---

Status ElementModel::setTime(double time) {
  if (!std::isfinite(time)) return fail("the time is not finite");
  if (time < startTime_) return fail("the time lies before the start time");
  if (time != time_) evaluated_ = false;
  time_ = time;
  return Status::OK;
}

Status ElementModel::setState(double ds) {
  if (!(ds == ds_)) evaluated_ = false;
  ds_ = ds;
  return Status::OK;
}

Status ElementModel::state(double& ds) {
  if (ensureElement() != Status::OK) return Status::Error;
  ds = ds_;
  return Status::OK;
}

Status ElementModel::derivative(double& dv) {
  dv = inputs_[static_cast<std::size_t>(Input::V1)] - inputs_[static_cast<std::size_t>(Input::V2)];
  return Status::OK;
}

Status ElementModel::completedIntegratorStep(bool& enterEventMode) {
  enterEventMode = false;
  callStatus_ = Status::OK;
  if (!(time_ > acceptedTime_)) return Status::OK;
  // Judged like a step above the minimum step: a zone change or a jump rejects it, and the point
  // is then accepted in Event Mode instead, where the importer restarts its integration.
  bool rejected = false;
  if (evaluate(0.0, rejected) != Status::OK) return Status::Error;
  if (rejected) {
    enterEventMode = true;
    log(Status::OK, kLogCategories[kLogEvents],
        instanceName_ + ": zone change or force jump at t = " + numberToken(time_) +
            " s, handled in Event Mode");
    return callStatus_;
  }
  if (acceptStep() != Status::OK) return Status::Error;
  return callStatus_;
}

Status ElementModel::updateDiscreteStates() {
  callStatus_ = Status::OK;
  bool rejected = false;
  if (ensureElement() != Status::OK) return Status::Error;
  // Beyond a second-step limit the element's force carries on from its last composition inside
  // the range, which a DLL host's step halving brings to the limit. The FMU composes it at the
  // limit itself before the zone changes.
  if (secondStep_.on && secondStep_.accepted == Zone::Inside) {
    const Zone next = transition(Zone::Inside, ds_, secondStep_.lower, secondStep_.upper);
    if (next != Zone::Inside) {
      const double ds = ds_;
      ds_ = next == Zone::Above ? std::nextafter(secondStep_.upper, -HUGE_VAL)
                                : std::nextafter(secondStep_.lower, HUGE_VAL);
      const Status edge = evaluate(std::numeric_limits<double>::infinity(), rejected);
      ds_ = ds;
      if (edge != Status::OK) return Status::Error;
    }
  }
  if (evaluate(std::numeric_limits<double>::infinity(), rejected) != Status::OK)
    return Status::Error;
  if (time_ > acceptedTime_ && acceptStep() != Status::OK) return Status::Error;
  return callStatus_;
}

Status ElementModel::doStep(double currentTime, double step) {
  if (!std::isfinite(currentTime) || !std::isfinite(step) || !(step > 0.0))
    return fail("the communication step must be a positive, finite size");
  // The importer's communication point may differ from ours by rounding; ours is moved to it.
  if (std::fabs(currentTime - time_) > 1e-9 * std::max(1.0, std::fabs(time_)))
    return fail("the current communication point " + numberToken(currentTime) +
                " s is not the FMU's time " + numberToken(time_) + " s");
  callStatus_ = Status::OK;
  if (ensureElement() != Status::OK) return Status::Error;
  Status worst = Status::OK;
  auto note = [&worst](Status s) {
    if (s > worst) worst = s;
    return s < Status::Error;
  };
  const double end = currentTime + step;
  time_ = currentTime;
  const double dv =
      inputs_[static_cast<std::size_t>(Input::V1)] - inputs_[static_cast<std::size_t>(Input::V2)];
  // Each pass crosses one zone limit; with a constant rate there are at most four in one step.
  for (int pass = 0; pass <= 4; ++pass) {
    // The next position at which a range changes zone: onto a limit from inside (a position on a
    // limit belongs to the zone beyond it), or to the nearest double inside from beyond it.
    double target = 0.0;
    double tau = std::numeric_limits<double>::infinity();
    for (const Range* r : {&backlash_, &secondStep_}) {
      if (!r->on || dv == 0.0) continue;
      double at = 0.0;
      if (r->accepted == Zone::Inside)
        at = dv > 0.0 ? r->upper : r->lower;
      else if (r->accepted == Zone::Above && dv < 0.0)
        at = std::nextafter(r->upper, -HUGE_VAL);
      else if (r->accepted == Zone::Below && dv > 0.0)
        at = std::nextafter(r->lower, HUGE_VAL);
      else
        continue;
      const double t = (at - ds_) / dv;
      if (t < tau) {
        tau = t;
        target = at;
      }
    }
    const bool crossing = pass < 4 && time_ + tau < end;
    const double next = crossing ? std::max(time_ + tau, std::nextafter(time_, HUGE_VAL)) : end;
    ds_ = crossing ? target : ds_ + dv * (end - time_);
    time_ = next;
    evaluated_ = false;
    // As an event-locating importer does: the step to the point is completed, and a zone change
    // or a jump there is handled in Event Mode.
    bool event = false;
    if (!note(completedIntegratorStep(event))) return Status::Error;
    if ((event || crossing) && !note(updateDiscreteStates())) return Status::Error;
    if (!crossing) break;
  }
  time_ = end;
  mode_ = Mode::Step;
  return worst;
}

Trelvo1ForceSlopes ElementModel::forceSlopes() {
  // The zones the element composes for at this point: the accepted ones moved with DS.
  auto side = [this](const Range& r) -> int32_t {
    if (!r.on) return TRELVO1_SIDE_OFF;
    switch (transition(r.accepted, ds_, r.lower, r.upper)) {
      case Zone::Below:
        return TRELVO1_SIDE_BELOW;
      case Zone::Above:
        return TRELVO1_SIDE_ABOVE;
      default:
        return TRELVO1_SIDE_INSIDE;
    }
  };
  Trelvo1ForcePoint at{};
  at.ds = ds_;
  at.dv =
      inputs_[static_cast<std::size_t>(Input::V1)] - inputs_[static_cast<std::size_t>(Input::V2)];
  at.backlashSide = side(backlash_);
  at.secondStepSide = side(secondStep_);
  at.jacobianRigidity = element_->entries()[kRigidityEntry].value;
  at.jacobianViscosity = element_->entries()[kViscosityEntry].value;
  at.resultingViscosity = readOutput(known().resultingViscosity);
  if (laws_.rigidityCurve != 0) {
    at.rigidityCurveValue = curveAt(Curve::Rigidity, at.ds);
    at.rigidityCurveSlope = curveSlopeAt(Curve::Rigidity, at.ds);
  }
  if (laws_.frictionCurve != 0) {
    at.frictionCurveValue = curveAt(Curve::Friction, at.dv);
    at.frictionCurveSlope = curveSlopeAt(Curve::Friction, at.dv);
  }
  at.externalForce = inputs_[static_cast<std::size_t>(Input::FEXT)];
  Trelvo1ForceSlopes force{0.0, 0.0, 0.0};
  Trelvo1InspectForceSlopes(&laws_, &at, &force);
  return force;
}

namespace {

const uint32_t kV1Reference = kInputReference + static_cast<uint32_t>(Input::V1);
const uint32_t kV2Reference = kInputReference + static_cast<uint32_t>(Input::V2);
const uint32_t kFextReference = kInputReference + static_cast<uint32_t>(Input::FEXT);

uint32_t forceReference() { return kFirstOutputReference + static_cast<uint32_t>(known().df); }

// d unknown / d known: DF through the force's slopes, DV = V1 - V2, DS itself.
double partialOf(uint32_t unknown, uint32_t known, const Trelvo1ForceSlopes& force) {
  if (unknown == forceReference())
    return known == kStateReference  ? force.ds
           : known == kV1Reference   ? force.dv
           : known == kV2Reference   ? -force.dv
           : known == kFextReference ? force.fext
                                     : 0.0;
  if (unknown == kDerivativeReference)
    return known == kV1Reference ? 1.0 : known == kV2Reference ? -1.0 : 0.0;
  return known == kStateReference ? 1.0 : 0.0;
}

}  // namespace

Status ElementModel::directionalDerivative(const uint32_t* unknowns, std::size_t nUnknowns,
                                           const uint32_t* knowns, std::size_t nKnowns,
                                           const double* seed, double* sensitivity) {
  callStatus_ = Status::OK;
  if (ensureEvaluated() != Status::OK) return Status::Error;
  for (std::size_t j = 0; j < nKnowns; ++j) {
    const Variable* v = findVariable(knowns[j]);
    if (v == nullptr || (v->role != Role::State && v->role != Role::Input))
      return fail("the known " + std::to_string(knowns[j]) +
                  " is neither the state DS nor an input");
  }
  bool forceNeeded = false;
  for (std::size_t i = 0; i < nUnknowns; ++i) {
    if (unknowns[i] != forceReference() && unknowns[i] != kDerivativeReference &&
        unknowns[i] != kStateReference)
      return fail("derivatives are given of DF, DV and DS, not of the variable " +
                  std::to_string(unknowns[i]));
    forceNeeded = forceNeeded || unknowns[i] == forceReference();
  }
  const Trelvo1ForceSlopes force = forceNeeded ? forceSlopes() : Trelvo1ForceSlopes{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < nUnknowns; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < nKnowns; ++j)
      sum += partialOf(unknowns[i], knowns[j], force) * seed[j];
    sensitivity[i] = sum;
  }
  return callStatus_;
}

// --- instantiation ---

std::unique_ptr<Model> instantiate(const Instantiation& r) {
  const bool coSimulation = r.interface == Instantiation::Interface::CoSimulation;
  auto model = std::make_unique<ElementModel>(r.name, r.log, r.loggingOn, coSimulation, r.version);
  model->serve(r.function);
  // The start values in the resources are those the token names, or there are none of either.
  bool found = false;
  if (r.resources != nullptr && !model->loadStartValues(r.resources, found)) return nullptr;
  const std::string expected = instantiationToken(GetVersionNumber(), model->startValuesText());
  if (expected == r.token) return model;
  const std::string what = r.version == 3 ? "the instantiation token" : "the GUID";
  if (!isTokenOfVersion(r.token, GetVersionNumber()))
    return refused(r, what + " is not that of this FMU's binary");
  if (r.resources == nullptr)
    return refused(r, what + " names start values that the FMU's resources hold (" +
                          kStartValuesResource + "), and no resources folder was given");
  if (!found)
    return refused(r,
                   what + " names start values, and the resources hold no " + kStartValuesResource);
  return refused(r, "the start values in the resources are not those that " + what + " names");
}

}  // namespace trelvo1::fmu
