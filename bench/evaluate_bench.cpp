// Cost of the calls a host makes per solver iteration (Evaluate), per step (AcceptStep,
// ReadOutput) and once per instance (ParseParameters, Initialize), for a linear element and for
// one with every nonlinear law, the backlash and the second step switched on.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "trelvo1.h"
#include "trelvo1_globalmem.h"

namespace {

constexpr const char* kLinear = "100,2";
// C, KVSC, CMUL, CEXP, KMUL, KEXP, KVSCMUL, KVSCEXP, CPGR, KPGR, CDGR, KDGR, DSBKLU, DSBKLL, CBKL,
// KBKL, KBKLEXP, KBKLCND, DSSTPU, DSSTPL, CSTP, KSTP, KSTPEXP, KSTPCND, FSTFCH, KSTFCH, FFRCCH,
// KFRCCH, FEXT, KEXT, DS0
constexpr const char* kEverything =
    "1000,2,50,2,1,1.5,3,2,4,0.5,2,0.3,0.01,-0.01,10,5,2,1,0.02,-0.02,5000,8,2,1,0,1,0,1,3,1,0";

void ignoreMessage(int32_t, const char*) {}
int32_t answerNothing(int32_t, char*, const double*, intptr_t) { return 0; }

// One instance with its four host blocks, the descriptor's offsets packed one after another.
class Instance {
 public:
  explicit Instance(const char* parameters) {
    ModelInfo info;
    UDMInit(&ignoreMessage, &answerNothing, &info);
    record_ = GlobalAlloc(GHND, info.instanceSize);
    descriptor_ = GlobalAlloc(GHND, sizeof(ExchangeDescriptor));
    solution_ = GlobalAlloc(GHND, 18 * sizeof(double));
    matrix_ = GlobalAlloc(GHND, 16 * (4 + 4 + 8 + 1));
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
    text_ = parameters;
    call(TRELVO1_CALL_PARSE_PARAMETERS, &text_[0]);
    call(TRELVO1_CALL_INITIALIZE);
    context.minimumStep = 1.0;  // every step at the minimum: nothing is rejected
    context.step = 1e-4;
    context.integrationCoefficient = 1e4;
    context.iterationMarker = 1;
  }
  ~Instance() {
    call(TRELVO1_CALL_RELEASE);
    for (HGLOBAL h : {record_, descriptor_, solution_, matrix_}) GlobalFree(h);
  }
  int32_t call(int32_t type, char* text = nullptr) {
    return UDMMain64(type, text, &context, &reply, record_, descriptor_);
  }
  void setPosition(double ds) {
    auto* values = static_cast<double*>(GlobalLock(solution_));
    values[TRELVO1_X_DS] = ds;
    values[TRELVO1_X_V1] = 0.1;
    GlobalUnlock(solution_);
  }

  SolverContext context{};
  SolverReply reply{};

 private:
  HGLOBAL record_, descriptor_, solution_, matrix_;
  std::string text_;
};

void evaluateLoop(benchmark::State& state, const char* parameters) {
  Instance inst(parameters);
  double t = 0;
  int i = 0;
  for (auto _ : state) {
    inst.setPosition(0.03 * ((i++ % 200) - 100) / 100.0);  // sweeps through every zone
    t += 1e-4;
    inst.context.time = t;
    benchmark::DoNotOptimize(inst.call(TRELVO1_CALL_EVALUATE));
  }
}

void BM_EvaluateLinear(benchmark::State& state) { evaluateLoop(state, kLinear); }
void BM_EvaluateEverything(benchmark::State& state) { evaluateLoop(state, kEverything); }

void BM_AcceptStep(benchmark::State& state) {
  Instance inst(kEverything);
  for (auto _ : state) benchmark::DoNotOptimize(inst.call(TRELVO1_CALL_ACCEPT_STEP));
}

void BM_ReadOutput(benchmark::State& state) {
  Instance inst(kEverything);
  inst.context.outputIndex = 8;
  for (auto _ : state) benchmark::DoNotOptimize(inst.call(TRELVO1_CALL_READ_OUTPUT));
}

void BM_ParseAndInitialize(benchmark::State& state) {
  Instance inst(kLinear);
  std::string text;
  for (auto _ : state) {
    text = kEverything;
    inst.call(TRELVO1_CALL_PARSE_PARAMETERS, &text[0]);
    benchmark::DoNotOptimize(inst.call(TRELVO1_CALL_INITIALIZE));
  }
}

BENCHMARK(BM_EvaluateLinear);
BENCHMARK(BM_EvaluateEverything);
BENCHMARK(BM_AcceptStep);
BENCHMARK(BM_ReadOutput);
BENCHMARK(BM_ParseAndInitialize);

}  // namespace
