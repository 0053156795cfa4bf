// The element hosted as an FMU instance. The component keeps its callbacks process-wide and calls
// them without a context, so the instance being called is marked for the duration of each call.
#include "element_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include "trelvo1_globalmem.h"
#include "trelvo1_inspect.h"

namespace trelvo1::fmu {

// Runs the element behind the Model Exchange and Co-Simulation calls of one FMU instance. Setters
// store values and mark what they outdate: a parameter or curve asks for a new build, an input,
// the time or the state only for a new evaluation. ensureElement and ensureEvaluated do that work
// when a result is next needed, through call, which holds the process-wide lock and marks the
// instance for the callbacks. An evaluated point becomes the reference for later ones only through
// acceptStep, which also moves the accepted zones. doStep is composed of the Model Exchange calls.
const char* const kLogCategories[3] = {"logEvents", "logStatusWarning", "logStatusError"};

namespace {

// Indices into kLogCategories and categoryOn_, so the order here and in that array must stay the
// same.
enum Category { kEvents = 0, kWarnings = 1, kErrors = 2 };

// Set only inside call, while the lock is held. It is null at other times, and the callbacks then
// drop the message or answer 1.
thread_local ElementModel* t_calling = nullptr;

// The component keeps process-wide state (its callbacks, the numeric literal parser's result, the
// catalogue record), so calls into it must not overlap, while an importer may run instances of the
// FMU in threads of its own.
std::mutex& componentLock() {
  // Created on first use, which C++ makes thread-safe. The mutex is not recursive: code that holds
  // it, and a callback that runs under it, must not enter call again.
  static std::mutex lock;
  return lock;
}

// Where this host lays out the two data blocks (the element reads the offsets from the
// descriptor). A few leading bytes are the host's own, so that no array starts at 0.
constexpr std::size_t kHeader = 16;
// evaluate fills its arrays with six values in the element's order of unknowns, so this count and
// those lists belong together.
constexpr std::size_t kUnknowns = TRELVO1_UNKNOWN_COUNT;
constexpr std::size_t kEntries = TRELVO1_MATRIX_ENTRY_COUNT;
constexpr std::size_t kValuesAt = kHeader;
// Each array follows the one before it, at 8 bytes per double. With six unknowns the values start
// at 16, the derivatives at 64 and the right-hand side at 112, and the block takes 160 bytes.
constexpr std::size_t kDerivativesAt = kValuesAt + 8 * kUnknowns;
constexpr std::size_t kRightHandSideAt = kDerivativesAt + 8 * kUnknowns;
constexpr std::size_t kSolutionBytes = kRightHandSideAt + 8 * kUnknowns;
constexpr std::size_t kColumnsAt = kHeader;
constexpr std::size_t kRowsAt = kColumnsAt + 4 * kEntries;
// The two index arrays take 4 bytes per entry each, 8 together, so the doubles after them start at
// a multiple of 8 from the start of the block. The one-byte flags come last and disturb no
// alignment.
constexpr std::size_t kEntryValuesAt = kRowsAt + 4 * kEntries;
constexpr std::size_t kFlagsAt = kEntryValuesAt + 8 * kEntries;
constexpr std::size_t kMatrixBytes = kFlagsAt + kEntries;

// Matrix entries that carry the Jacobian coefficients of the force (fixed by the pattern).
constexpr std::size_t kRigidityEntry = 4;
// Both numbers count entries, not bytes: readers multiply them by 8 and add kEntryValuesAt.
constexpr std::size_t kViscosityEntry = 9;
// Right-hand side row that holds the explicit force sum.
constexpr std::size_t kForceSumRow = 1;

// Handles for the names the FMU gives the element: the external force input and the two curves.
constexpr double kQuantityHandle = 1.0;
// onQuery hands a handle out when it resolves a name and tests for it when a value is asked for,
// so the two must differ.
constexpr double kCurveHandle = 2.0;

// The element's default step size before its first step, used when two points coincide.
constexpr double kFallbackStep = 1e-16;

// Gives a movable, zeroed block. The result is a handle and not an address, so its contents are
// reached only between GlobalLock and GlobalUnlock, as store and load do.
void* allocate(std::size_t bytes) { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes); }

// Copies the bytes of T as given, so the argument's type must match the field's width; this is why
// callers cast offsets to uint16_t. If the block cannot be locked, nothing is written.
template <typename T>
void store(void* block, std::size_t offset, T value) {
  auto* p = static_cast<unsigned char*>(GlobalLock(static_cast<HGLOBAL>(block)));
  if (p == nullptr) return;
  std::memcpy(p + offset, &value, sizeof value);
  GlobalUnlock(static_cast<HGLOBAL>(block));
}

// The caller names T, which must match what lies at the offset. A block that cannot be locked
// reads as zero.
template <typename T>
T load(void* block, std::size_t offset) {
  T value{};
  auto* p = static_cast<unsigned char*>(GlobalLock(static_cast<HGLOBAL>(block)));
  if (p == nullptr) return value;
  std::memcpy(&value, p + offset, sizeof value);
  GlobalUnlock(static_cast<HGLOBAL>(block));
  return value;
}

// A number as the element's parameter text takes it: the shortest text that reads back as the
// same double, as the reference host writes it.
std::string numberToken(double value) {
  // The shortest form of a double needs far fewer than 64 characters. to_chars writes no
  // terminator, so the string is built from the end pointer.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Walks the outputs until the component reports no more and returns the first that echoes the
// parameter, or -1 when none does.
int echoOutputOf(const char* keyword) {
  const int parameter = parameterIndex(keyword);
  Trelvo1OutputInfo info{};
  for (int i = 0; Trelvo1InspectOutput(i, &info) != 0; ++i)
    if (info.echoedParameter == parameter) return i;
  return -1;
}

// Output indices (0-based) read by the FMU itself.
struct KnownOutputs {
  int df = outputIndex("DF");
  int backlashUpper = echoOutputOf("DSBKLU");
  int backlashLower = echoOutputOf("DSBKLL");
  int stepUpper = echoOutputOf("DSSTPU");
  int stepLower = echoOutputOf("DSSTPL");
  // This and the next two are parameter indices, not output indices; parameterText and onQuery use
  // them to recognise the names passed to the element.
  int fext = parameterIndex("FEXT");
  int fstfch = parameterIndex("FSTFCH");
  int ffrcch = parameterIndex("FFRCCH");
};
const KnownOutputs& known() {
  static const KnownOutputs k;
  return k;
}

// The order is the component's parameter order, which parameterText relies on when it writes the
// values by position.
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

ElementModel::ElementModel(std::string instanceName, LogSink sink, bool loggingOn,
                           bool coSimulation)
    : instanceName_(std::move(instanceName)), sink_(std::move(sink)), coSimulation_(coSimulation) {
  categoryOn_.fill(loggingOn);
  // The component keeps one pair of callbacks for the process; installing them again is harmless.
  ModelInfo info{};
  {
    // The lock is dropped at the end of this block, before reset, because reset can reach call,
    // which takes the same lock.
    std::lock_guard<std::mutex> hold(componentLock());
    UDMInit(&ElementModel::onMessage, &ElementModel::onQuery, &info);
  }
  reset();
}

// The element is released first, because that call still hands record_ and descriptor_ to the
// component; only then are the blocks freed.
ElementModel::~ElementModel() {
  releaseElement();
  for (void* block : {record_, descriptor_, solution_, matrix_})
    if (block != nullptr) GlobalFree(static_cast<HGLOBAL>(block));
}

// The category is matched by its text, and a message with a category outside the three is dropped.
void ElementModel::log(Status status, const char* category, const std::string& text) {
  for (std::size_t i = 0; i < categoryOn_.size(); ++i) {
    if (std::strcmp(kLogCategories[i], category) == 0) {
      if (categoryOn_[i] && sink_) sink_(status, category, text);
      return;
    }
  }
}

// With no categories named, the switch applies to all three. With names, only those change and the
// others keep their setting; names ahead of an unknown one have already been switched when the
// call fails.
Status ElementModel::setDebugLogging(bool on, std::size_t count, const char* const* categories) {
  if (count == 0) {
    categoryOn_.fill(on);
    return Status::OK;
  }
  if (categories == nullptr) return fail("SetDebugLogging", "categories is null");
  for (std::size_t c = 0; c < count; ++c) {
    bool found = false;
    for (std::size_t i = 0; i < categoryOn_.size(); ++i) {
      if (categories[c] != nullptr && std::strcmp(categories[c], kLogCategories[i]) == 0) {
        categoryOn_[i] = on;
        found = true;
      }
    }
    if (!found)
      return fail("SetDebugLogging", std::string("unknown log category '") +
                                         (categories[c] == nullptr ? "(null)" : categories[c]) +
                                         "'");
  }
  return Status::OK;
}

namespace {
const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::Instantiated:
      return "Instantiated";
    case Mode::Initialization:
      return "Initialization Mode";
    case Mode::Event:
      return "Event Mode";
    case Mode::Continuous:
      return "Continuous-Time Mode";
    case Mode::Terminated:
      return "Terminated";
    case Mode::Step:
      return "Step Mode";
  }
  return "?";
}
// Relies on the enumerators of Mode standing in the order of the ModeSet bits: Event is 2, so its
// bit is 1 << 2 = 4, which is kEvent.
unsigned bitOf(Mode mode) { return 1u << static_cast<unsigned>(mode); }
}  // namespace

// A refusal is not without effect: it goes through fail, so the instance is Terminated afterwards.
bool ElementModel::allowed(const char* function, unsigned modes) {
  if ((modes & bitOf(mode_)) != 0) return true;
  fail(function, std::string("not allowed in ") + modeName(mode_));
  return false;
}

// The common end of errors found here: the message is logged, then the mode becomes Terminated, so
// later calls are judged by that mode until reset puts it back to Instantiated.
Status ElementModel::fail(const char* function, const std::string& why) {
  log(Status::Error, kLogCategories[kErrors], instanceName_ + ": " + function + ": " + why);
  mode_ = Mode::Terminated;
  return Status::Error;
}

// --- the element's callbacks, routed to the instance being called ---

void ElementModel::onMessage(int32_t code, const char* text) {
  if (t_calling != nullptr) t_calling->noteElementMessage(code, text);
}

// callStatus_ keeps the worst message of a call: after an Error, a later Warning does not lower
// it. Entry points set it to OK before they work and return it at the end. Codes other than the
// warning code count as errors.
void ElementModel::noteElementMessage(int32_t code, const char* text) {
  const Status status = code == TRELVO1_MESSAGE_WARNING ? Status::Warning : Status::Error;
  if (status > callStatus_) callStatus_ = status;
  log(status, kLogCategories[status == Status::Warning ? kWarnings : kErrors],
      text == nullptr ? std::string() : std::string(text));
}

// Answers 0 when the query is served and 1 when it is not. It runs inside call, on the thread that
// holds the lock.
int32_t ElementModel::onQuery(int32_t mode, char* text, const double* in, intptr_t fourth) {
  ElementModel* self = t_calling;
  if (self == nullptr) return 1;
  // The fourth argument has two meanings: for most queries the address of the results, for the
  // instance name the size of the text buffer. In that case out must not be dereferenced.
  double* out = reinterpret_cast<double*>(fourth);
  switch (mode) {
    case TRELVO1_QUERY_RESOLVE_NAME: {
      if (text == nullptr) return 1;
      const KnownOutputs& k = known();
      Trelvo1ParameterInfo fext{}, fstfch{}, ffrcch{};
      Trelvo1InspectParameter(k.fext, &fext);
      Trelvo1InspectParameter(k.fstfch, &fstfch);
      Trelvo1InspectParameter(k.ffrcch, &ffrcch);
      // These keywords are the ones parameterText writes in place of numbers. The pair stored in
      // out is what the later queries test in in[0] and in[1].
      if (std::strcmp(text, fext.keyword) == 0) {
        out[0] = kQuantityHandle;
        out[1] = 0.0;
      } else if (std::strcmp(text, fstfch.keyword) == 0) {
        out[0] = kCurveHandle;
        out[1] = static_cast<double>(Curve::Rigidity);
      } else if (std::strcmp(text, ffrcch.keyword) == 0) {
        out[0] = kCurveHandle;
        out[1] = static_cast<double>(Curve::Friction);
      } else {
        return 1;
      }
      return 0;
    }
    case TRELVO1_QUERY_READ_VALUE:
      if (in == nullptr || in[0] != kQuantityHandle) return 1;
      out[0] = self->inputs_[static_cast<std::size_t>(Input::FEXT)];
      return 0;
    case TRELVO1_QUERY_CHARACTERISTIC:
      // in[0] and in[1] name the curve and in[2] is the position on it. A number other than 0 or 1
      // is refused before it can select a curve.
      if (in == nullptr || in[0] != kCurveHandle || (in[1] != 0.0 && in[1] != 1.0)) return 1;
      out[0] = self->curveAt(in[1] == 0.0 ? Curve::Rigidity : Curve::Friction, in[2]);
      return 0;
    case TRELVO1_QUERY_INSTANCE_NAME: {
      const std::size_t capacity = static_cast<std::size_t>(fourth);
      if (text == nullptr || capacity == 0) return 1;
      // One byte is kept for the terminator, which the zero fill provides: with a capacity of 8, a
      // name of 10 characters is cut to 7.
      const std::size_t n = std::min(capacity - 1, self->instanceName_.size());
      std::memset(text, 0, capacity);
      std::memcpy(text, self->instanceName_.data(), n);
      return 0;
    }
    default:
      return 1;
  }
}

// Linear between the points in use, continued along the end segments beyond them (as the
// reference host's curves do by default).
std::size_t ElementModel::curveSegment(Curve curve, double x) const {
  // Gives the index of the right end of the segment, from 1 to n - 1, so that i - 1 and i are both
  // valid points. It needs at least two points, which the callers check first.
  const std::size_t c = static_cast<std::size_t>(curve);
  const std::size_t n = static_cast<std::size_t>(curvePoints_[c]);
  const std::vector<double>& xs = curves_[c][0];
  if (x <= xs[0]) return 1;
  if (x >= xs[n - 1]) return n - 1;
  // A position on an inner point belongs to the segment on its right: for the abscissae 0, 1, 3
  // and x = 1 the loop stops at 2, while x = 0.5 stops at 1.
  std::size_t i = 1;
  while (i < n - 1 && xs[i] <= x) ++i;
  return i;
}

double ElementModel::curveAt(Curve curve, double x) const {
  const std::size_t c = static_cast<std::size_t>(curve);
  // A curve that is not in use has no segment to interpolate in and counts as zero.
  if (curvePoints_[c] < 2) return 0.0;
  const std::vector<double>& xs = curves_[c][0];
  const std::vector<double>& ys = curves_[c][1];
  const std::size_t i = curveSegment(curve, x);
  // Beyond the ends w leaves 0 ... 1, which continues the line: for the points (0, 0) and (2, 10),
  // x = 3 gives w = 1.5 and the value 15. The divisor is not zero because checkCurves demands
  // increasing abscissae before the element is built.
  const double w = (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
  return ys[i - 1] + w * (ys[i] - ys[i - 1]);
}

// Takes the same segment as curveAt, so value and slope belong to the same line. At an inner
// point, where the slope may jump, this is the slope to the right.
double ElementModel::curveSlopeAt(Curve curve, double x) const {
  const std::size_t c = static_cast<std::size_t>(curve);
  if (curvePoints_[c] < 2) return 0.0;
  const std::vector<double>& xs = curves_[c][0];
  const std::vector<double>& ys = curves_[c][1];
  const std::size_t i = curveSegment(curve, x);
  return (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1]);
}

// Looks only at the points in use; what stands in the columns beyond the count does not matter.
// The order of the names must match the curve indices, rigidity first.
Status ElementModel::checkCurves() {
  const char* names[2] = {"FSTFCH", "FFRCCH"};
  for (std::size_t c = 0; c < 2; ++c) {
    const std::size_t n = static_cast<std::size_t>(curvePoints_[c]);
    if (n == 1)
      return fail(
          "ExitInitializationMode",
          std::string(names[c]) + "_POINTS is 1: a characteristic needs 0 or 2 ... 64 points");
    for (std::size_t i = 1; i < n; ++i) {
      // Written as a negation so that a NaN is refused too, since every ordering comparison with
      // NaN is false.
      if (!(curves_[c][0][i] > curves_[c][0][i - 1]))
        return fail("ExitInitializationMode",
                    std::string("the abscissae of ") + names[c] + " must increase strictly");
    }
  }
  return Status::OK;
}

// --- the element's calls ---

int32_t ElementModel::call(int32_t callType, char* text, const SolverContext& context,
                           SolverReply& reply) {
  // The lock comes before the mark and outlives its removal, so a callback finds the instance
  // whose call is running.
  std::lock_guard<std::mutex> hold(componentLock());
  t_calling = this;
  const int32_t code = UDMMain64(callType, text, &context, &reply, record_, descriptor_);
  t_calling = nullptr;
  return code;
}

Status ElementModel::checkCode(int32_t code, const char* what) {
  if (code == TRELVO1_OK) return Status::OK;
  return fail(what, "the element answered " + std::to_string(code));
}

// Writes one field per parameter, by position and separated by commas. The FEXT field is the
// keyword in every case, so the stored number of that parameter does not enter the text; a curve
// field becomes a keyword once the curve has points.
std::string ElementModel::parameterText() const {
  const KnownOutputs& k = known();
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
      text += numberToken(parameters_[i]);
    }
  }
  return text;
}

// Does nothing without a built element, so reset, rebuild and destructor can all call it.
void ElementModel::releaseElement() {
  if (!elementBuilt_) return;
  SolverContext context{};
  SolverReply reply{};
  call(TRELVO1_CALL_RELEASE, nullptr, context, reply);
  elementBuilt_ = false;
}

// Brings up a new element from the stored settings. The order matters: the old element is released
// before its record is used again, the parameters are parsed before the descriptor is read and
// completed, and the blocks must be announced before the element initializes in them.
Status ElementModel::buildElement() {
  if (checkCurves() != Status::OK) return Status::Error;
  // The blocks are allocated at the first build and used again by later ones; only the destructor
  // frees them.
  if (record_ == nullptr) {
    record_ = allocate(TRELVO1_INSTANCE_SIZE);
    descriptor_ = allocate(sizeof(ExchangeDescriptor));
    solution_ = allocate(kSolutionBytes);
    matrix_ = allocate(kMatrixBytes);
    if (record_ == nullptr || descriptor_ == nullptr || solution_ == nullptr || matrix_ == nullptr)
      return fail("ExitInitializationMode", "cannot allocate the element's memory");
  }
  releaseElement();

  // The call takes a writable char pointer, so the text is kept in a local string that outlives
  // the call.
  std::string text = parameterText();
  SolverContext context{};
  SolverReply reply{};
  if (checkCode(call(TRELVO1_CALL_PARSE_PARAMETERS, &text[0], context, reply), "ParseParameters") !=
      Status::OK)
    return Status::Error;
  // Set as soon as the parsing has succeeded, so that a failure further down still leaves an
  // element that releaseElement will release.
  elementBuilt_ = true;
  // The layout above is fixed at compile time, so the counts the element declares must agree with
  // it. Two of the unknowns are not internal, hence kUnknowns - 2.
  if (load<uint16_t>(descriptor_, offsetof(ExchangeDescriptor, internalUnknownCount)) !=
          kUnknowns - 2 ||
      load<uint16_t>(descriptor_, offsetof(ExchangeDescriptor, matrixEntryCount)) != kEntries)
    return fail("ExitInitializationMode", "the element declares other sizes than its header");

  // What is stored is the handle of the block, not a locked address; the offsets that follow count
  // from the start of the block. They are 16 bits wide, so the layout must stay below 65536 bytes.
  store(descriptor_, offsetof(ExchangeDescriptor, solutionBlock), solution_);
  store(descriptor_, offsetof(ExchangeDescriptor, valuesOffset), static_cast<uint16_t>(kValuesAt));
  store(descriptor_, offsetof(ExchangeDescriptor, derivativesOffset),
        static_cast<uint16_t>(kDerivativesAt));
  store(descriptor_, offsetof(ExchangeDescriptor, rightHandSideOffset),
        static_cast<uint16_t>(kRightHandSideAt));
  store(descriptor_, offsetof(ExchangeDescriptor, matrixBlock), matrix_);
  store(descriptor_, offsetof(ExchangeDescriptor, columnIndexOffset),
        static_cast<uint16_t>(kColumnsAt));
  store(descriptor_, offsetof(ExchangeDescriptor, rowIndexOffset), static_cast<uint16_t>(kRowsAt));
  store(descriptor_, offsetof(ExchangeDescriptor, entryValueOffset),
        static_cast<uint16_t>(kEntryValuesAt));
  store(descriptor_, offsetof(ExchangeDescriptor, entryFlagOffset),
        static_cast<uint16_t>(kFlagsAt));

  context.time = startTime_;
  if (checkCode(call(TRELVO1_CALL_INITIALIZE, nullptr, context, reply), "Initialize") != Status::OK)
    return Status::Error;
  // The initialization leaves the starting position in the solution block, and the state is taken
  // from there.
  ds_ = load<double>(solution_, kValuesAt + 8 * TRELVO1_X_DS);
  df_ = 0.0;
  if (initialZones() != Status::OK) return Status::Error;
  // Cleared only when every step has succeeded, so after a failure the next ensureElement builds
  // again.
  elementStale_ = false;
  evaluated_ = false;
  acceptedTime_ = startTime_;
  lastStep_ = 0.0;
  anyAccepted_ = false;
  return Status::OK;
}

// Lets many settings share one build: setters only mark the element stale, and the first call that
// needs it pays for them all.
Status ElementModel::ensureElement() {
  if (!elementStale_ && elementBuilt_) return Status::OK;
  return buildElement();
}

// The component counts outputs from 1, so index 0 asks for output 1. A failed read gives NaN and
// does not call fail, so the mode stays as it is.
double ElementModel::readOutput(int index) {
  SolverContext context{};
  context.outputIndex = index + 1;
  SolverReply reply{};
  const int32_t code = call(TRELVO1_CALL_READ_OUTPUT, nullptr, context, reply);
  return code == TRELVO1_OK ? reply.answer : std::numeric_limits<double>::quiet_NaN();
}

// Writes the point into the solution block, lets the element compose its equations and works out
// the force from them. It moves neither the accepted time nor the zones, so it can be repeated for
// trial points.
Status ElementModel::evaluate(double minimumStep, bool& rejected) {
  const double v1 = inputs_[static_cast<std::size_t>(Input::V1)];
  const double v2 = inputs_[static_cast<std::size_t>(Input::V2)];
  const double a1 = inputs_[static_cast<std::size_t>(Input::A1)];
  const double a2 = inputs_[static_cast<std::size_t>(Input::A2)];
  // The order is that of the element's unknowns: V1 and DS each fill two places, and the fourth
  // holds the force of the last evaluation. The derivatives below follow the same order.
  const double values[kUnknowns] = {v1, v2, v1, df_, ds_, ds_};
  const double derivatives[kUnknowns] = {a1, a2, a1, 0.0, v1 - v2, v1 - v2};
  for (std::size_t i = 0; i < kUnknowns; ++i) {
    store(solution_, kValuesAt + 8 * i, values[i]);
    store(solution_, kDerivativesAt + 8 * i, derivatives[i]);
  }
  // Rates are measured against the last accepted point; a point on top of it takes the last step.
  double step = time_ - acceptedTime_;
  // Also catches a time before the accepted point. With the accepted point at 1.0, the time at 1.0
  // and a last step of 0.01, the step is 0.01 and the coefficient 100; the fallback keeps the
  // division finite before a first step.
  if (!(step > 0.0)) step = lastStep_ > 0.0 ? lastStep_ : kFallbackStep;
  SolverContext context{};
  context.time = time_;
  context.step = step;
  context.integrationCoefficient = 1.0 / step;
  context.iterationMarker = 0.0;  // every evaluation is judged against the accepted zones
  // Decides whether the element may reject the point: callers pass infinity to have it stand and 0
  // to learn of a zone change or jump.
  context.minimumStep = minimumStep;
  SolverReply reply{0.0, 0.0};
  if (checkCode(call(TRELVO1_CALL_EVALUATE, nullptr, context, reply), "Evaluate") != Status::OK)
    return Status::Error;
  rejected = reply.answer == 1.0;
  if (rejected) {
    // A rejected point leaves df_ as it was and counts as not evaluated, though the call itself
    // succeeded.
    evaluated_ = false;
    return Status::OK;
  }
  // Rows 2 and 3 of the element's equations give its force: DF = jR DS + jV (V1 - V2) + S.
  const double jR = load<double>(matrix_, kEntryValuesAt + 8 * kRigidityEntry);
  const double jV = load<double>(matrix_, kEntryValuesAt + 8 * kViscosityEntry);
  const double s = load<double>(solution_, kRightHandSideAt + 8 * kForceSumRow);
  // With jR = 100, DS = 0.01, jV = 5, V1 - V2 = 0.2 and S = 3, the force is 1 + 1 + 3 = 5.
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

// Must follow an evaluation at the present time and state, since that is the point the element
// accepts.
Status ElementModel::acceptStep() {
  SolverContext context{};
  SolverReply reply{};
  if (checkCode(call(TRELVO1_CALL_ACCEPT_STEP, nullptr, context, reply), "AcceptStep") !=
      Status::OK)
    return Status::Error;
  // The mirrored zones move with the same position that the element has just accepted; left out,
  // the event indicators would go on judging by the old zone.
  for (Range* r : {&backlash_, &secondStep_})
    if (r->on) r->accepted = transition(r->accepted, ds_, r->lower, r->upper);
  // Accepting again at the same time keeps the last step, which evaluate needs as a divisor.
  if (time_ > acceptedTime_) lastStep_ = time_ - acceptedTime_;
  acceptedTime_ = time_;
  anyAccepted_ = true;
  return Status::OK;
}

// --- zones, mirrored from the element's rules so that their limits can be event indicators ---

ElementModel::Zone ElementModel::transition(Zone accepted, double ds, double lower, double upper) {
  // Both comparisons are strict, so a limit lies outside. For limits -1 and 1, DS = 1 leads from
  // Inside to Above, and from Above it stays Above; a jump from Above to -1 goes straight to
  // Below.
  const bool inside = upper > ds && ds > lower;
  if ((accepted == Zone::Above || accepted == Zone::Below) && inside) return Zone::Inside;
  if (accepted == Zone::Inside && ds >= upper) return Zone::Above;
  if (accepted == Zone::Inside && ds <= lower) return Zone::Below;
  if (accepted == Zone::Above && ds <= lower) return Zone::Below;
  if (accepted == Zone::Below && ds >= upper) return Zone::Above;
  // Also the result for a NaN position, for which each test above fails.
  return accepted;
}

Status ElementModel::initialZones() {
  const KnownOutputs& k = known();
  // The limits are read back from the initialized element. These reads take the lock through call,
  // so they come before the block below that holds it.
  backlash_.upper = readOutput(k.backlashUpper);
  backlash_.lower = readOutput(k.backlashLower);
  secondStep_.upper = readOutput(k.stepUpper);
  secondStep_.lower = readOutput(k.stepLower);
  // Which ranges are on and where the element starts, as the component's own feature selection
  // decides them for this parameter text.
  const std::string text = parameterText();
  Trelvo1TextCheck* check = nullptr;
  {
    std::lock_guard<std::mutex> hold(componentLock());
    check = Trelvo1InspectCheckText(text.c_str(), nullptr);
  }
  if (check == nullptr) return fail("ExitInitializationMode", "out of memory");
  // The features and values are copied because the check is freed below, while
  // directionalDerivative needs them for as long as the element stands.
  for (int f = 0; f < TRELVO1_FEATURE_COUNT; ++f) laws_.features[f] = check->features[f];
  for (int p = 0; p < Trelvo1InspectParameterCount(); ++p)
    laws_.values[p] = check->parameters[p].value;
  laws_.rigidityCurve = curvePoints_[0] > 0 ? 1 : 0;
  laws_.frictionCurve = curvePoints_[1] > 0 ? 1 : 0;
  backlash_.on = check->features[TRELVO1_FEATURE_BACKLASH] == TRELVO1_ON;
  secondStep_.on = check->features[TRELVO1_FEATURE_SECOND_STEP] == TRELVO1_ON;
  // Copied out before the check is freed; the order, backlash first, matches the ranges below.
  const int32_t zones[2] = {check->backlashZone, check->secondStepZone};
  Trelvo1InspectFreeCheck(check);
  Range* ranges[2] = {&backlash_, &secondStep_};
  for (int i = 0; i < 2; ++i) {
    switch (zones[i]) {
      case TRELVO1_ZONE_BELOW:
        ranges[i]->accepted = Zone::Below;
        break;
      case TRELVO1_ZONE_ABOVE:
        ranges[i]->accepted = Zone::Above;
        break;
      case TRELVO1_ZONE_INSIDE:
        ranges[i]->accepted = Zone::Inside;
        break;
      default:
        // A range that is off has no zone, and neither has one whose DS0 is not a number.
        ranges[i]->on = false;
        break;
    }
  }
  return Status::OK;
}

// Fills four values: above and below for the backlash, then the same for the second step. The
// zones are only read, so asking for indicators does not change them.
Status ElementModel::eventIndicators(double* z, std::size_t n) {
  if (n != kEventIndicatorCount)
    return fail("GetEventIndicators", "there are " + std::to_string(kEventIndicatorCount) +
                                          " event indicators, not " + std::to_string(n));
  if (ensureElement() != Status::OK) return Status::Error;
  // Each indicator is positive on the side of its limit where the accepted zone lies. A position
  // on a limit belongs to the zone beyond it, so there the indicator stays just above zero.
  const double onLimit = std::numeric_limits<double>::min();
  std::size_t i = 0;
  for (const Range* r : {&backlash_, &secondStep_}) {
    if (!r->on) {
      // A constant positive value has no sign change, so a range that is off raises no event.
      z[i++] = 1.0;
      z[i++] = 1.0;
      continue;
    }
    const double above = ds_ - r->upper;
    const double below = r->lower - ds_;
    // With an upper limit of 1 and the zone Inside, DS = 0.8 gives 0.2 and DS = 1.3 gives -0.3;
    // the change of sign is the event. Once Above is accepted, DS = 1.3 gives 0.3.
    z[i++] = r->accepted == Zone::Above ? (above == 0.0 ? onLimit : above) : -above;
    z[i++] = r->accepted == Zone::Below ? (below == 0.0 ? onLimit : below) : -below;
  }
  return Status::OK;
}

// --- life cycle ---

bool ElementModel::loadStartValues(const std::string& resourceDirectory) {
  std::string path = resourceDirectory;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += "start_values.txt";
  std::ifstream in(path);
  // A folder without the file is no error: the instance keeps the defaults it was constructed
  // with.
  if (!in) return true;  // the element's own defaults
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string name;
    // Blank lines and lines whose first word starts with # are skipped, but they still count in
    // the line number of messages.
    if (!(fields >> name) || name[0] == '#') continue;
    const Variable* v = nullptr;
    for (const Variable& candidate : variables())
      if (candidate.name == name) v = &candidate;
    const bool settable =
        v != nullptr && (v->role == Role::Parameter || v->role == Role::Input ||
                         v->role == Role::CurvePoints || v->role == Role::CurveColumn);
    std::vector<double> values;
    std::string text;
    bool numbers = true;
    while (fields >> text) {
      // Independent of the importer's locale.
      double value = 0.0;
      const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
      // The number must use up the whole word: in "1.5x" the parser stops before the x and the
      // line is refused. Infinity and NaN are refused as well.
      numbers = numbers && result.ec == std::errc() && result.ptr == text.data() + text.size() &&
                std::isfinite(value);
      // The counts of curve points are whole numbers from 0 to kCurveCapacity, which lets reset
      // convert them to int32_t without loss.
      if (v != nullptr && v->integer)
        numbers = numbers && value == std::floor(value) && value >= 0.0 &&
                  value <= static_cast<double>(kCurveCapacity);
      values.push_back(value);
    }
    // A line may give fewer values than the variable holds; the remaining elements keep what reset
    // gives them, but more values than fit are refused.
    if (!settable || !numbers || values.empty() || values.size() > v->size) {
      log(Status::Error, kLogCategories[kErrors],
          instanceName_ + ": " + path + ":" + std::to_string(number) +
              ": not a start value of this FMU: " + line);
      return false;
    }
    // Keeps a pointer into the list that variables() returns, so that list must stay in place
    // while the instance lives.
    startValues_.push_back({v, values});
  }
  // The values take effect only here, and every later reset applies them again.
  reset();
  return true;
}

// Back to the state after instantiation. The release comes first, while the old element is still
// marked as built, and the start values come after the defaults so that they win.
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
  // Applied in the order of the file, so of two lines for the same variable the later one counts,
  // element by element.
  for (const auto& start : startValues_) {
    const Variable& v = *start.first;
    for (std::size_t e = 0; e < start.second.size(); ++e) {
      const double value = start.second[e];
      switch (v.role) {
        case Role::Parameter:
          parameters_[static_cast<std::size_t>(v.index)] = value;
          break;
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
  if (!std::isfinite(startTime)) return fail("EnterInitializationMode", "startTime is not finite");
  startTime_ = time_ = acceptedTime_ = startTime;
  mode_ = Mode::Initialization;
  // The start time goes into the element's initialization, so an element built earlier cannot be
  // kept.
  elementStale_ = true;
  return Status::OK;
}

Status ElementModel::exitInitialization() {
  callStatus_ = Status::OK;
  // A get during Initialization Mode may already have built the element; it is then used as it is
  // unless a setting has changed since.
  if (ensureElement() != Status::OK) return Status::Error;
  mode_ = Mode::Event;
  if (coSimulation_) {
    // The initial event, which a Model Exchange importer handles in Event Mode.
    const Status built = callStatus_;
    // updateDiscreteStates clears callStatus_, so the status of the build is saved first and the
    // worse of the two is returned: a warning from the build survives an OK here.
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

// Only the mode changes; the work at an event is done in updateDiscreteStates.
Status ElementModel::enterContinuousTimeMode() {
  mode_ = Mode::Continuous;
  return Status::OK;
}

Status ElementModel::terminate() {
  mode_ = Mode::Terminated;
  return Status::OK;
}

// --- values ---

Status ElementModel::getReal(const Variable& v, std::size_t element, double& value) {
  // A get can set off a build or an evaluation, and the warnings of either should reach the caller
  // through callStatus_.
  callStatus_ = Status::OK;
  const bool initialized = mode_ != Mode::Instantiated;
  // Two switches: this one serves stored values, which can be read in any mode, and the one below
  // serves results that need an initialized element.
  switch (v.role) {
    case Role::Time:
      value = time_;
      return Status::OK;
    case Role::Parameter:
      value = parameters_[static_cast<std::size_t>(v.index)];
      return Status::OK;
    case Role::Input:
      value = inputs_[static_cast<std::size_t>(v.index)];
      return Status::OK;
    case Role::CurveColumn:
      value = curves_[static_cast<std::size_t>(v.index)][static_cast<std::size_t>(v.axis)][element];
      return Status::OK;
    case Role::CurvePoints:
      return fail("GetFloat64", v.name + " is an integer");
    default:
      break;
  }
  if (!initialized) return fail("GetFloat64", v.name + " has no value before the initialization");
  switch (v.role) {
    case Role::State:
      // In Initialization Mode this builds the element, so DS already reflects the parameters set
      // so far.
      if (ensureElement() != Status::OK) return Status::Error;
      value = ds_;
      break;
    case Role::Derivative:
      value = inputs_[static_cast<std::size_t>(Input::V1)] -
              inputs_[static_cast<std::size_t>(Input::V2)];
      break;
    case Role::Output:
      if (ensureEvaluated() != Status::OK) return Status::Error;
      // The force is worked out by evaluate and kept in df_; the other outputs are asked of the
      // element, which answers for the point it evaluated last.
      value = v.index == known().df ? df_ : readOutput(v.index);
      break;
    case Role::EventIndicator: {
      double z[kEventIndicatorCount];
      // All indicators are computed to give the one at v.index.
      if (eventIndicators(z, kEventIndicatorCount) != Status::OK) return Status::Error;
      value = z[v.index];
      break;
    }
    default:
      break;
  }
  return callStatus_;
}

Status ElementModel::setReal(const Variable& v, std::size_t element, double value) {
  const bool configurable = mode_ == Mode::Instantiated || mode_ == Mode::Initialization;
  switch (v.role) {
    case Role::Parameter:
    case Role::CurveColumn:
      if (!configurable)
        return fail("SetFloat64", v.name + " is a fixed parameter: it can be set only before " +
                                      "the end of the initialization");
      if (!std::isfinite(value)) return fail("SetFloat64", v.name + " must be a finite number");
      if (v.role == Role::Parameter)
        parameters_[static_cast<std::size_t>(v.index)] = value;
      else
        curves_[static_cast<std::size_t>(v.index)][static_cast<std::size_t>(v.axis)][element] =
            value;
      // The number is only stored here; it reaches the element when the next build writes the
      // parameter text or checks the curves.
      elementStale_ = true;
      evaluated_ = false;
      return Status::OK;
    case Role::Input:
      if (mode_ == Mode::Terminated) return fail("SetFloat64", "not allowed in Terminated");
      inputs_[static_cast<std::size_t>(v.index)] = value;
      // An input needs no new build, since the element fetches FEXT by query and evaluate writes
      // the speeds and accelerations.
      evaluated_ = false;
      return Status::OK;
    case Role::State:
      if (mode_ != Mode::Event && mode_ != Mode::Continuous)
        return fail("SetFloat64", "DS is set from DS0 at the initialization; it can be set only " +
                                      std::string("in Event or Continuous-Time Mode"));
      return setState(value);
    case Role::Time:
      return fail("SetFloat64", "the independent variable cannot be set");
    default:
      return fail("SetFloat64", v.name + " is computed by the element and cannot be set");
  }
}

Status ElementModel::getInteger(const Variable& v, int32_t& value) {
  if (v.role != Role::CurvePoints) return fail("GetInt32", v.name + " is not an integer");
  value = curvePoints_[static_cast<std::size_t>(v.index)];
  return Status::OK;
}

Status ElementModel::setInteger(const Variable& v, int32_t value) {
  if (v.role != Role::CurvePoints) return fail("SetInt32", v.name + " is not an integer");
  if (mode_ != Mode::Instantiated && mode_ != Mode::Initialization)
    return fail("SetInt32", v.name + " is a fixed parameter: it can be set only before the end " +
                                "of the initialization");
  if (value < 0 || value > static_cast<int32_t>(kCurveCapacity))
    return fail("SetInt32", v.name + " must lie in 0 ... " + std::to_string(kCurveCapacity));
  curvePoints_[static_cast<std::size_t>(v.index)] = value;
  // The count also decides whether the parameter text holds a number or the curve's name, so a
  // change needs a new build.
  elementStale_ = true;
  evaluated_ = false;
  return Status::OK;
}

// --- Model Exchange ---

Status ElementModel::setTime(double time) {
  if (!std::isfinite(time)) return fail("SetTime", "the time is not finite");
  if (time < startTime_) return fail("SetTime", "the time lies before the start time");
  // Setting the same time again keeps the evaluation. A time before the accepted point is taken as
  // long as it is not before the start.
  if (time != time_) evaluated_ = false;
  time_ = time;
  return Status::OK;
}

Status ElementModel::setState(double ds) {
  // The negated comparison also holds for NaN, so such a state is never taken for one already
  // evaluated.
  if (!(ds == ds_)) evaluated_ = false;
  ds_ = ds;
  return Status::OK;
}

Status ElementModel::state(double& ds) {
  // DS comes from the initialization, so the element must stand before the value means anything.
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
  // Without progress since the accepted point there is nothing to accept, and the element is not
  // called.
  if (!(time_ > acceptedTime_)) return Status::OK;
  // Judged like a step above the minimum step: a zone change or a jump rejects it, and the point
  // is then accepted in Event Mode instead, where the importer restarts its integration.
  bool rejected = false;
  if (evaluate(0.0, rejected) != Status::OK) return Status::Error;
  if (rejected) {
    // acceptedTime_ stays where it was, which is how updateDiscreteStates later knows that this
    // point still has to be accepted.
    enterEventMode = true;
    log(Status::OK, kLogCategories[kEvents],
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
    // A trial only: the accepted zone itself moves in acceptStep.
    const Zone next = transition(Zone::Inside, ds_, secondStep_.lower, secondStep_.upper);
    if (next != Zone::Inside) {
      const double ds = ds_;
      // The nearest double on the inner side is used because the limit itself already belongs to
      // the zone beyond: for an upper limit of 1 this is the largest double below 1.
      ds_ = next == Zone::Above ? std::nextafter(secondStep_.upper, -HUGE_VAL)
                                : std::nextafter(secondStep_.lower, HUGE_VAL);
      const Status edge = evaluate(std::numeric_limits<double>::infinity(), rejected);
      // Put back before the status is looked at, so that a failed evaluation does not leave the
      // shifted position behind.
      ds_ = ds;
      if (edge != Status::OK) return Status::Error;
    }
  }
  // Evaluates at the true position, so df_ and the matrix belong to it and not to the limit. The
  // infinite minimum step lets the change stand.
  if (evaluate(std::numeric_limits<double>::infinity(), rejected) != Status::OK)
    return Status::Error;
  // At the initial event no time has passed, so the zones found at the initialization are kept and
  // nothing is accepted.
  if (time_ > acceptedTime_ && acceptStep() != Status::OK) return Status::Error;
  return callStatus_;
}

Status ElementModel::doStep(double currentTime, double step) {
  const char* function = "DoStep";
  if (!std::isfinite(currentTime) || !std::isfinite(step) || !(step > 0.0))
    return fail(function, "the communication step must be a positive, finite size");
  // The importer's communication point may differ from ours by rounding; ours is moved to it.
  if (std::fabs(currentTime - time_) > 1e-9 * std::max(1.0, std::fabs(time_)))
    return fail(function, "the current communication point " + numberToken(currentTime) +
                              " s is not the FMU's time " + numberToken(time_) + " s");
  callStatus_ = Status::OK;
  if (ensureElement() != Status::OK) return Status::Error;
  // The calls in the loop clear callStatus_, so the worst status of the whole step is gathered
  // apart from it. note returns false once a status reaches Error.
  Status worst = Status::OK;
  auto note = [&worst](Status s) {
    if (s > worst) worst = s;
    return s < Status::Error;
  };
  const double end = currentTime + step;
  time_ = currentTime;
  // The inputs are held over the step, so DS moves along a straight line and the crossings can be
  // computed without iteration.
  const double dv =
      inputs_[static_cast<std::size_t>(Input::V1)] - inputs_[static_cast<std::size_t>(Input::V2)];
  // Each pass crosses one zone limit; with a constant rate there are at most four in one step.
  for (int pass = 0; pass <= 4; ++pass) {
    // The next position at which a range changes zone: onto a limit from inside (a position on a
    // limit belongs to the zone beyond it), or to the nearest double inside from beyond it.
    double target = 0.0;
    // Stays infinite when no limit lies ahead, and the pass then goes to the end of the step.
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
      // The time to the limit at the constant rate: from DS = 0.9 to an upper limit of 1 at 0.5
      // per second it is 0.2 s. The smallest time over both ranges wins.
      const double t = (at - ds_) / dv;
      if (t < tau) {
        tau = t;
        target = at;
      }
    }
    // The fifth pass is not allowed to cross, so the loop ends at the end of the step in any case.
    const bool crossing = pass < 4 && time_ + tau < end;
    // The time must grow by at least one double, even when the limit is reached at once; otherwise
    // completedIntegratorStep would see no progress and return without looking at the zones.
    const double next = crossing ? std::max(time_ + tau, std::nextafter(time_, HUGE_VAL)) : end;
    // On a crossing DS is set to the target itself, since rounding in dv * tau could miss it. In
    // the example, with a step of 1 s, DS is exactly 1 at 0.2 s and the remaining 0.8 s bring it
    // to 1.4.
    ds_ = crossing ? target : ds_ + dv * (end - time_);
    time_ = next;
    evaluated_ = false;
    // As an event-locating importer does: the step to the point is completed, and a zone change
    // or a jump there is handled in Event Mode.
    bool event = false;
    if (!note(completedIntegratorStep(event))) return Status::Error;
    // A computed crossing is handled as an event even if the element did not reject the point. If
    // the point has been accepted by then, this only evaluates it anew.
    if ((event || crossing) && !note(updateDiscreteStates())) return Status::Error;
    if (!crossing) break;
  }
  time_ = end;
  mode_ = Mode::Step;
  return worst;
}

Status ElementModel::directionalDerivative(const uint32_t* unknowns, std::size_t nUnknowns,
                                           const uint32_t* knowns, std::size_t nKnowns,
                                           const double* seed, double* sensitivity) {
  const char* function = "GetDirectionalDerivative";
  if ((nUnknowns > 0 && (unknowns == nullptr || sensitivity == nullptr)) ||
      (nKnowns > 0 && (knowns == nullptr || seed == nullptr)))
    return fail(function, "an array is null");
  callStatus_ = Status::OK;
  // The slopes are built on the matrix and outputs of an evaluation at the present point, so one
  // must exist before anything is read.
  if (ensureEvaluated() != Status::OK) return Status::Error;
  const uint32_t dfReference = kFirstOutputReference + static_cast<uint32_t>(known().df);
  const uint32_t v1 = kInputReference + static_cast<uint32_t>(Input::V1);
  const uint32_t v2 = kInputReference + static_cast<uint32_t>(Input::V2);
  const uint32_t fext = kInputReference + static_cast<uint32_t>(Input::FEXT);
  // Knowns and unknowns are all checked before the first result is written, so a refused call
  // leaves the sensitivities untouched.
  for (std::size_t j = 0; j < nKnowns; ++j) {
    const Variable* v = findVariable(knowns[j]);
    if (v == nullptr || (v->role != Role::State && v->role != Role::Input))
      return fail(function, "the known " + std::to_string(knowns[j]) +
                                " is neither the state DS nor an input");
  }
  Trelvo1ForceSlopes force{0.0, 0.0, 0.0};
  bool forceNeeded = false;
  for (std::size_t i = 0; i < nUnknowns; ++i) {
    if (unknowns[i] != dfReference && unknowns[i] != kDerivativeReference &&
        unknowns[i] != kStateReference)
      return fail(function, "derivatives are given of DF, DV and DS, not of the variable " +
                                std::to_string(unknowns[i]));
    // The slopes of the force are worked out only when DF is asked for; the rows of DV and DS are
    // constants.
    forceNeeded = forceNeeded || unknowns[i] == dfReference;
  }
  if (forceNeeded) {
    // The zones the element composes for at this point: the accepted ones moved with DS.
    auto side = [this](const Range& r) -> int32_t {
      if (!r.on) return TRELVO1_SIDE_OFF;
      // The transition is computed and not stored, so asking for a derivative does not change the
      // accepted zone.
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
    at.jacobianRigidity = load<double>(matrix_, kEntryValuesAt + 8 * kRigidityEntry);
    at.jacobianViscosity = load<double>(matrix_, kEntryValuesAt + 8 * kViscosityEntry);
    at.resultingViscosity = readOutput(outputIndex("KVSCRES"));
    // Values and slopes are supplied only for curves in use. The rigidity curve is read at the
    // position DS, the friction curve at the speed difference V1 - V2.
    if (laws_.rigidityCurve != 0) {
      at.rigidityCurveValue = curveAt(Curve::Rigidity, at.ds);
      at.rigidityCurveSlope = curveSlopeAt(Curve::Rigidity, at.ds);
    }
    if (laws_.frictionCurve != 0) {
      at.frictionCurveValue = curveAt(Curve::Friction, at.dv);
      at.frictionCurveSlope = curveSlopeAt(Curve::Friction, at.dv);
    }
    at.externalForce = inputs_[static_cast<std::size_t>(Input::FEXT)];
    Trelvo1InspectForceSlopes(&laws_, &at, &force);
  }
  for (std::size_t i = 0; i < nUnknowns; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < nKnowns; ++j) {
      const uint32_t k = knowns[j];
      double partial = 0.0;
      if (unknowns[i] == dfReference) {
        // The force depends on the speeds through V1 - V2, so V2 counts with the opposite sign.
        // With force.dv = 5 and seeds of 1 for V1 and 0.5 for V2 the sum is 5 - 2.5 = 2.5. The
        // accelerations count as zero.
        partial = k == kStateReference ? force.ds
                  : k == v1            ? force.dv
                  : k == v2            ? -force.dv
                  : k == fext          ? force.fext
                                       : 0.0;
      } else if (unknowns[i] == kDerivativeReference) {
        // DV is V1 - V2, whatever the zones or curves are.
        partial = k == v1 ? 1.0 : k == v2 ? -1.0 : 0.0;
      } else {
        partial = k == kStateReference ? 1.0 : 0.0;
      }
      sum += partial * seed[j];
    }
    // Without knowns the sum is empty and the sensitivity is 0.
    sensitivity[i] = sum;
  }
  return callStatus_;
}

}  // namespace trelvo1::fmu
