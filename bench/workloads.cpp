// The bench host and its cases.
#include "workloads.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floor_element.h"
#include "trelvo1_globalmem.h"
#include "trelvo1_maths.h"

namespace bench {

namespace {

// C, KVSC, CMUL, CEXP, KMUL, KEXP, KVSCMUL, KVSCEXP, CPGR, KPGR, CDGR, KDGR, DSBKLU, DSBKLL, CBKL,
// KBKL, KBKLEXP, KBKLCND, DSSTPU, DSSTPL, CSTP, KSTP, KSTPEXP, KSTPCND, FSTFCH, KSTFCH, FFRCCH,
// KFRCCH, FEXT, KEXT, DS0
constexpr double kEveryLaw[31] = {1000, 2,    50,    2,  1, 1.5, 3, 2,    4,     0.5,  2,
                                  0.3,  0.01, -0.01, 10, 5, 2,   1, 0.02, -0.02, 5000, 8,
                                  2,    1,    0,     1,  0, 1,   3, 1,    0};
constexpr int kFSTFCH = 24;
constexpr int kFFRCCH = 26;

std::string numbers(const double* values, int count) {
  std::string text;
  char token[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(token, sizeof token, "%s%.17g", i == 0 ? "" : ",", values[i]);
    text += token;
  }
  return text;
}

// Every parameter named "p<index>"; the host serves kEveryLaw, and a curve for each characteristic.
std::string allNamed() {
  std::string text;
  for (int i = 0; i < 31; ++i) text += (i == 0 ? "p" : ",p") + std::to_string(i);
  return text;
}

void ignoreMessage(int32_t, const char*) {}

int32_t serve(int32_t mode, char* text, const double* in, intptr_t fourth) {
  double* out = reinterpret_cast<double*>(fourth);
  switch (mode) {
    case TRELVO1_QUERY_RESOLVE_NAME:
      out[0] = text != nullptr && text[0] == 'p' ? std::atoi(text + 1) : -1;
      out[1] = 0;
      return 0;
    case TRELVO1_QUERY_READ_VALUE: {
      const int i = static_cast<int>(in[0]);
      out[0] = i >= 0 && i < 31 ? kEveryLaw[i] : 0.0;
      return 0;
    }
    case TRELVO1_QUERY_CHARACTERISTIC:
      out[0] = static_cast<int>(in[0]) == kFSTFCH ? 200.0 * in[2] : 0.5 * in[2];
      return 0;
    case TRELVO1_QUERY_INSTANCE_NAME:
      std::snprintf(text, static_cast<size_t>(fourth), "bench");
      return 0;
    default:
      return 1;
  }
}

const Element kOurs{"ours", &UDMMain64};
const Element kFloor{"floor", &FloorMain64};

// One full swing of DS from -0.03 to 0.03 and back in 0.0005 m steps: through both second-step
// limits (+-0.02) and both backlash limits (+-0.01), no step jumping over a whole range.
std::vector<double> walk() {
  std::vector<double> path;
  for (int i = -60; i < 60; ++i) path.push_back(0.0005 * i);
  for (int i = 60; i > -60; --i) path.push_back(0.0005 * i);
  return path;
}
const std::vector<double>& walkPath() {
  static const std::vector<double> path = walk();
  return path;
}

HGLOBAL allocate(size_t bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  if (h == nullptr) {
    std::fprintf(stderr, "bench: GlobalAlloc failed\n");
    std::exit(1);
  }
  return h;
}

constexpr double kStep = 1e-4;

const Element kMathLibrary{"libm", &UDMMain64};
const Element kPlatformMaths{"platform", &FloorMain64};
const Element kPortableMaths{"portable", &UDMMain64};

// The maths of one Evaluate of every law beyond the backlash (DS 0.015, DV 0.05), with its
// arguments, as the element computes it: the polynomial, progressive and degressive laws of the
// rigidity, the two conditioned coefficients, and the four friction laws, with the portable
// library, and the powers of exponent 2 as the products that the element takes for them.
double mathLibraryOfOneEvaluation(const volatile double* in) {
  // From the host's side of the compiler, as the element gets them: no call is folded.
  const double ds = in[0], dv = in[1], threeHalves = in[2];
  const double h = ds - 0.01;
  double sum = h * h + trelvo1_musl_sinh(h * 4);
  const double u = h * 2;
  sum += trelvo1_musl_log(std::sqrt(u * u + 1) + u);
  sum += trelvo1_musl_exp(-(ds * ds * 10000)) + trelvo1_musl_exp(-(ds * ds * 2500));
  sum += ds * ds + trelvo1_musl_pow(dv, threeHalves) + trelvo1_musl_sinh(dv * 0.5);
  const double w = dv * 0.3;
  return sum + trelvo1_musl_log(std::sqrt(w * w + 1) + w);
}

}  // namespace

std::vector<const Element*> elementsOf(const Case& c) {
  if (c.operation == Operation::MathLibrary) return {&kMathLibrary};
  if (c.operation == Operation::Maths) return {&kPlatformMaths, &kPortableMaths};
  return {&kFloor, &kOurs};
}

void installHost() {
  ModelInfo info;
  UDMInit(&ignoreMessage, &serve, &info);
  FloorInit(&ignoreMessage, &serve, &info);
}

const Element& ours() { return kOurs; }
const Element& floorElement() { return kFloor; }

const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    const std::string linear = "100,2";
    const std::string backlash = "1000,2,,,,,,,,,,,0.01,-0.01,10,5";
    const std::string everyLaw = numbers(kEveryLaw, 31);
    const std::string named = allNamed();
    using Op = Operation;
    return std::vector<Case>{
        {"Evaluate/linear", Op::Evaluate, linear, 0.005},
        {"Evaluate/backlash/inside", Op::Evaluate, backlash, 0.005},
        {"Evaluate/backlash/below", Op::Evaluate, backlash, -0.015},
        {"Evaluate/backlash/above", Op::Evaluate, backlash, 0.015},
        {"Evaluate/every-law/inside-backlash", Op::Evaluate, everyLaw, 0.005},
        {"Evaluate/every-law/beyond-backlash", Op::Evaluate, everyLaw, 0.015},
        {"Evaluate/every-law/beyond-step", Op::Evaluate, everyLaw, 0.025},
        {"Evaluate/all-named", Op::Evaluate, named, 0.015},
        {"EvaluateAccept/linear/walk", Op::EvaluateAccept, linear, 0},
        {"EvaluateAccept/backlash/walk", Op::EvaluateAccept, backlash, 0},
        {"EvaluateAccept/every-law/walk", Op::EvaluateAccept, everyLaw, 0},
        {"AcceptStep/every-law", Op::AcceptStep, everyLaw, 0.015},
        {"ReadOutput/every-law", Op::ReadOutput, everyLaw, 0.015},
        {"LookupOutput", Op::LookupOutput, linear, 0},
        {"ParseInitialize/every-law", Op::ParseInitialize, everyLaw, 0},
        {"ParseInitialize/all-named", Op::ParseInitialize, named, 0},
        {"MathLibrary/every-law/beyond-backlash", Op::MathLibrary, linear, 0.015},
        {"Maths/pow", Op::Maths, linear, 0, MathsFunction::Pow},
        {"Maths/exp", Op::Maths, linear, 0, MathsFunction::Exp},
        {"Maths/log", Op::Maths, linear, 0, MathsFunction::Log},
        {"Maths/sinh", Op::Maths, linear, 0, MathsFunction::Sinh},
        {"Maths/cosh", Op::Maths, linear, 0, MathsFunction::Cosh},
    };
  }();
  return all;
}

// The arguments of a Maths case, one operation's: enough to leave the branch predictor no pattern
// to learn, few enough to stay in the first-level cache.
constexpr std::size_t kMathsArguments = kMathsCallsPerOperation;

Workload::Workload(const Case& c, const Element& element) : case_(c), main_(element.main) {
  if (c.operation == Operation::Maths) {
    arguments_ = mathsArguments(c.function, kMathsArguments);
    portable_ = element.main == &UDMMain64;
  }
  record_ = allocate(TRELVO1_INSTANCE_SIZE);
  descriptor_ = allocate(sizeof(ExchangeDescriptor));
  solution_ = allocate(18 * sizeof(double));
  matrix_ = allocate(16 * (4 + 4 + 8 + 1));
  auto* d = static_cast<ExchangeDescriptor*>(GlobalLock(descriptor_));
  d->solutionBlock = solution_;
  d->valuesOffset = 0;
  d->derivativesOffset = 48;
  d->rightHandSideOffset = 96;
  d->matrixBlock = matrix_;
  d->columnIndexOffset = 0;
  d->rowIndexOffset = 64;
  d->entryValueOffset = 128;
  d->entryFlagOffset = 256;
  GlobalUnlock(descriptor_);
  // The host keeps its solution block open, so that setting DS costs it no lock.
  values_ = static_cast<unsigned char*>(GlobalLock(solution_));

  text_ = case_.parameters;
  call(TRELVO1_CALL_PARSE_PARAMETERS, &text_[0]);
  call(TRELVO1_CALL_INITIALIZE);
  context_.step = kStep;
  context_.integrationCoefficient = 1 / kStep;
  context_.minimumStep = 1.0;  // every step at the minimum: nothing is rejected
  context_.outputIndex = 8;    // FSTF
  // Two accepted steps at the case's state, so that the history holds it and nothing jumps.
  setState(case_.ds);
  for (double t : {1.0 - kStep, 1.0}) {
    context_.time = t;
    context_.iterationMarker = 0;
    call(TRELVO1_CALL_EVALUATE);
    call(TRELVO1_CALL_ACCEPT_STEP);
  }
  context_.iterationMarker = 1;
}

Workload::~Workload() {
  call(TRELVO1_CALL_RELEASE);
  GlobalUnlock(solution_);
  for (HGLOBAL h : {record_, descriptor_, solution_, matrix_}) GlobalFree(h);
}

int32_t Workload::call(int32_t type, char* text) {
  return main_(type, text, &context_, &reply_, record_, descriptor_);
}

void Workload::setState(double ds) {
  const double v1 = 0.1, v2 = 0.05;
  std::memcpy(values_ + 8 * TRELVO1_X_DS, &ds, sizeof ds);
  std::memcpy(values_ + 8 * TRELVO1_X_V1, &v1, sizeof v1);
  std::memcpy(values_ + 8 * TRELVO1_X_V2, &v2, sizeof v2);
  std::memcpy(values_ + 8 * TRELVO1_X_INTERNAL, &v1, sizeof v1);
}

int Workload::callsPerOperation() const {
  switch (case_.operation) {
    case Operation::EvaluateAccept:
      return 2;
    case Operation::ParseInitialize:
      return 3;
    case Operation::Maths:
      return kMathsCallsPerOperation;
    default:
      return 1;
  }
}

void Workload::run(int64_t operations) {
  switch (case_.operation) {
    case Operation::Evaluate:
      for (int64_t i = 0; i < operations; ++i) call(TRELVO1_CALL_EVALUATE);
      break;
    case Operation::EvaluateAccept: {
      const std::vector<double>& path = walkPath();
      context_.iterationMarker = 0;
      for (int64_t i = 0; i < operations; ++i) {
        const double ds = path[next_];
        next_ = next_ + 1 == path.size() ? 0 : next_ + 1;
        std::memcpy(values_ + 8 * TRELVO1_X_DS, &ds, sizeof ds);
        context_.time += kStep;
        call(TRELVO1_CALL_EVALUATE);
        call(TRELVO1_CALL_ACCEPT_STEP);
      }
      break;
    }
    case Operation::AcceptStep:
      for (int64_t i = 0; i < operations; ++i) call(TRELVO1_CALL_ACCEPT_STEP);
      break;
    case Operation::ReadOutput:
      for (int64_t i = 0; i < operations; ++i) call(TRELVO1_CALL_READ_OUTPUT);
      break;
    case Operation::LookupOutput: {
      char name[] = "DS";
      for (int64_t i = 0; i < operations; ++i) call(TRELVO1_CALL_LOOKUP_OUTPUT, name);
      break;
    }
    case Operation::MathLibrary: {
      const volatile double in[3] = {case_.ds, 0.05, 1.5};  // DS, DV and KEXP
      volatile double sink = 0;
      for (int64_t i = 0; i < operations; ++i) sink = mathLibraryOfOneEvaluation(in);
      (void)sink;
      break;
    }
    case Operation::Maths: {
      volatile double sink = callMaths(case_.function, portable_, arguments_,
                                       operations * kMathsCallsPerOperation, next_);
      (void)sink;
      break;
    }
    case Operation::ParseInitialize:
      for (int64_t i = 0; i < operations; ++i) {
        // ParseParameters splits the text in place: each round starts from the host's copy.
        std::memcpy(&text_[0], case_.parameters.data(), case_.parameters.size());
        call(TRELVO1_CALL_PARSE_PARAMETERS, &text_[0]);
        call(TRELVO1_CALL_INITIALIZE);
        call(TRELVO1_CALL_RELEASE);  // frees the name copies of this round
      }
      break;
  }
}

}  // namespace bench
