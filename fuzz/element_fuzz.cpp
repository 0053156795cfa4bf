// Fuzzes what a host can hand the element: any parameter text, host answers and solution values,
// through a whole instance life (parse, initialise, evaluate, accept, read every output, release).
// The element must never crash, overrun, leak or leave a block locked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "trelvo1.h"
#include "trelvo1_globalmem.h"

namespace {

// The fuzz input after the parameter text: doubles that the host hands out in turn.
struct HostValues {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t next = 0;
  // Reads eight bytes at next wrapped modulo size - 7, so no read passes the end. With 20 bytes
  // the offsets run 0, 8, 3 (16 % 13), 11 and so on. An input with fewer than eight bytes gives 0
  // every time.
  double take() {
    double v = 0;
    if (size >= sizeof v) {
      std::memcpy(&v, data + (next % (size - sizeof v + 1)), sizeof v);
      next += sizeof v;
    }
    return v;
  }
};

HostValues g_values;

void onMessage(int32_t, const char* text) {
  if (std::strlen(text) > 254) std::abort();
}

// The meaning of fourth depends on mode: a byte count for the instance name, otherwise the address
// of the doubles to fill. The name is written without a terminating NUL.
int32_t onQuery(int32_t mode, char* text, const double*, intptr_t fourth) {
  if (mode == TRELVO1_QUERY_INSTANCE_NAME) {
    std::memset(text, 'n', static_cast<size_t>(fourth));  // a name that fills the field
    return 0;
  }
  double* out = reinterpret_cast<double*>(fourth);
  out[0] = g_values.take();
  if (mode == TRELVO1_QUERY_RESOLVE_NAME) out[1] = g_values.take();
  return 0;
}

// GlobalFlags keeps the lock count in its low bits, which the mask picks out.
uint32_t locks(HGLOBAL h) { return GlobalFlags(h) & GMEM_LOCKCOUNT; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textLength = end == nullptr ? size : static_cast<size_t>(end - data);
  std::string text(reinterpret_cast<const char*>(data), textLength);
  // Resetting next to 0 makes each input replay the same values whatever ran before it.
  g_values =
      HostValues{end == nullptr ? nullptr : end + 1, end == nullptr ? 0 : size - textLength - 1, 0};

  ModelInfo info;
  UDMInit(&onMessage, &onQuery, &info);
  // UDMInit has to come first, because it fills in instanceSize.
  HGLOBAL record = GlobalAlloc(GHND, info.instanceSize);
  HGLOBAL descriptor = GlobalAlloc(GHND, sizeof(ExchangeDescriptor));
  // 144 bytes hold three runs of six doubles: solution values from 0, derivatives from 48,
  // right-hand side from 96.
  HGLOBAL solution = GlobalAlloc(GHND, 18 * sizeof(double));
  HGLOBAL matrix = GlobalAlloc(GHND, 16 * 17);
  auto* d = static_cast<ExchangeDescriptor*>(GlobalLock(descriptor));
  d->solutionBlock = solution;
  d->derivativesOffset = 48;
  d->rightHandSideOffset = 96;
  d->matrixBlock = matrix;
  d->rowIndexOffset = 64;
  d->entryValueOffset = 128;
  d->entryFlagOffset = 256;
  GlobalUnlock(descriptor);

  SolverContext context{};
  SolverReply reply{};
  // The status is ignored, since any answer is acceptable for arbitrary input; only a lock still
  // held after a call aborts.
  auto call = [&](int32_t type, char* argument) {
    UDMMain64(type, argument, &context, &reply, record, descriptor);
    for (HGLOBAL h : {record, descriptor, solution, matrix})
      if (locks(h) != 0) std::abort();
  };
  call(TRELVO1_CALL_PARSE_PARAMETERS, &text[0]);
  call(TRELVO1_CALL_INITIALIZE, nullptr);
  double time = 0;
  for (int step = 0; step < 8; ++step) {
    auto* values = static_cast<double*>(GlobalLock(solution));
    // Twelve doubles end at byte 96, so the right-hand side is not refilled between steps.
    for (int i = 0; i < 12; ++i) values[i] = g_values.take();
    GlobalUnlock(solution);
    context.step = g_values.take();
    time += 1e-3;
    // Steps 2 and 5 go back by one increment: step 2 gets about 0.002 again, the time of step 1.
    context.time = step % 3 == 2 ? time - 1e-3 : time;  // some repeated times
    context.iterationMarker = step % 2;
    context.minimumStep = g_values.take();
    context.integrationCoefficient = g_values.take();
    call(TRELVO1_CALL_EVALUATE, nullptr);
    if (step % 2 == 1) call(TRELVO1_CALL_ACCEPT_STEP, nullptr);
  }
  for (int i = -1; i <= 58; ++i) {
    context.outputIndex = i;
    call(TRELVO1_CALL_READ_OUTPUT, nullptr);
  }
  context.outputIndex = g_values.take();
  call(TRELVO1_CALL_READ_OUTPUT, nullptr);
  // Copied after the parse, so it carries whatever that call left in the buffer.
  std::string name = text.substr(0, 12);
  call(TRELVO1_CALL_LOOKUP_OUTPUT, &name[0]);
  call(TRELVO1_CALL_RELEASE, nullptr);
  // The blocks must outlive the release call, which still receives record and descriptor.
  for (HGLOBAL h : {record, descriptor, solution, matrix}) GlobalFree(h);
  return 0;
}
