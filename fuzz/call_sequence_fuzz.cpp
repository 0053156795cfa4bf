// Fuzzes what a hostile host can do to the element: any call type in any order on three
// interleaved instances, hostile solver contexts and host answers (failing or unterminated
// instance names, NaN and huge values), unaligned offsets, blocks that move, handles that are
// missing and locks that fail. After every call: no block is left locked and no handle misused,
// the code is one the protocol allows for what the call met, the solver context is untouched,
// the reply only written by the calls that answer, and no byte of the descriptor, the solution
// block or the matrix block changed outside what that call type may write.
//
// The input is read front to back as a list of operations (see Op); the seeds in
// corpus/call_sequence are written in that form.
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "trelvo1.h"
#include "trelvo1_globalmem.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint16_t u16() {
    const uint8_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
  }
  double raw() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(byte()) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // A selector byte, then: a value that hosts get wrong, a small step, or any bit pattern.
  double hostile() {
    static const double awkward[] = {std::numeric_limits<double>::quiet_NaN(),
                                     -std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     0.0,
                                     -0.0,
                                     std::numeric_limits<double>::denorm_min(),
                                     std::numeric_limits<double>::max(),
                                     -std::numeric_limits<double>::max(),
                                     1e-16,
                                     1e16,
                                     2e17,
                                     -1.0,
                                     2147483648.0,
                                     -2147483649.0,
                                     1e300};
    const uint8_t s = byte();
    if (s < 16) return awkward[s];
    if (s < 128) return (s - 72) * 1e-3;  // -0.056 ... 0.055 in steps of a millimetre
    return raw();
  }
  // A length byte and that many bytes, a NUL read as a comma; the length 255 stands for no text.
  bool text(std::string& s) {
    const size_t n = byte();
    if (n == 255) return false;
    for (size_t i = 0; i < n && !done(); ++i) {
      const char c = static_cast<char>(byte());
      s += c == '\0' ? ',' : c;
    }
    return true;
  }
};

// Host answers: a pool of values served in turn, and how the instance-name query behaves.
struct HostBehaviour {
  double pool[8] = {0.1, 100, -1, 0.5, 2, 0, 1e-3, 3};
  unsigned next = 0;
  uint8_t nameMode = 0;        // 0 short name, 1 260 bytes without NUL, 2 fails, 3 both
  bool silentResolve = false;  // the host leaves the out-array as it was
};
HostBehaviour g_host;

double served() { return g_host.pool[g_host.next++ % 8]; }

void onMessage(int32_t code, const char* text) {
  if (code < TRELVO1_MESSAGE_WARNING || code > TRELVO1_MESSAGE_ALLOCATION_FAILURE) std::abort();
  if (text == nullptr || std::strlen(text) > 254) std::abort();
}

int32_t onQuery(int32_t mode, char* text, const double* in, intptr_t fourth) {
  double* out = reinterpret_cast<double*>(fourth);
  switch (mode) {
    case TRELVO1_QUERY_INSTANCE_NAME:
      if (text == nullptr || fourth != TRELVO1_INSTANCE_NAME_CAPACITY || in == nullptr)
        std::abort();
      if (g_host.nameMode & 1) {
        std::memset(text, 'n', TRELVO1_INSTANCE_NAME_CAPACITY);
      } else if ((g_host.nameMode & 2) == 0) {
        std::strcpy(text, "spring");
      }
      return (g_host.nameMode & 2) ? 5 : 0;
    case TRELVO1_QUERY_RESOLVE_NAME:
      if (in != nullptr || out == nullptr) std::abort();
      if (!g_host.silentResolve) {
        out[0] = served();
        out[1] = served();
      }
      return 0;
    case TRELVO1_QUERY_READ_VALUE:
    case TRELVO1_QUERY_CHARACTERISTIC:
      if (in == nullptr || out == nullptr || text != nullptr) std::abort();
      out[0] = served();
      return 0;
    default:
      std::abort();
  }
}

uint32_t lockCount(HGLOBAL h) { return GlobalFlags(h) & GMEM_LOCKCOUNT; }

std::vector<uint8_t> bytesOf(HGLOBAL h) {
  const size_t n = GlobalSize(h);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  std::vector<uint8_t> bytes(p, p + n);
  GlobalUnlock(h);
  return bytes;
}

struct Instance {
  HGLOBAL record = nullptr, descriptor = nullptr, solution = nullptr, matrix = nullptr;
  ExchangeDescriptor layout{};  // the host's side of the descriptor
  size_t solutionSize = 0, matrixSize = 0;
  bool parsed = false;

  void create(uint16_t instanceSize) {
    record = GlobalAlloc(GHND, instanceSize);
    descriptor = GlobalAlloc(GHND, sizeof(ExchangeDescriptor));
    layout.hostWord0 = 0xA5A5;
    layout.derivativesOffset = 48;
    layout.rightHandSideOffset = 96;
    layout.rowIndexOffset = 64;
    layout.entryValueOffset = 128;
    layout.entryFlagOffset = 256;
    fit();
  }
  // (Re)sizes the data blocks to hold every array at its offset, and writes the descriptor.
  void fit() {
    const size_t tail = 8;  // host bytes past the last array
    solutionSize =
        tail + 48 +
        std::max({layout.valuesOffset, layout.derivativesOffset, layout.rightHandSideOffset});
    matrixSize = tail + std::max({layout.columnIndexOffset + 64, layout.rowIndexOffset + 64,
                                  layout.entryValueOffset + 128, layout.entryFlagOffset + 16});
    solution = solution == nullptr ? GlobalAlloc(GHND, solutionSize)
                                   : GlobalReAlloc(solution, solutionSize, GHND);
    matrix =
        matrix == nullptr ? GlobalAlloc(GHND, matrixSize) : GlobalReAlloc(matrix, matrixSize, GHND);
    layout.solutionBlock = solution;
    layout.matrixBlock = matrix;
    writeLayout();
  }
  void writeLayout() {
    auto* d = static_cast<ExchangeDescriptor*>(GlobalLock(descriptor));
    std::memcpy(d, &layout, sizeof layout);
    GlobalUnlock(descriptor);
  }
  void destroy() {
    for (HGLOBAL h : {record, descriptor, solution, matrix}) GlobalFree(h);
  }
};

// Bytes a call may write: up to four ranges of a block.
struct Writable {
  size_t from[4] = {};
  size_t count[4] = {};
  int ranges = 0;
  void allow(size_t at, size_t n) {
    from[ranges] = at;
    count[ranges++] = n;
  }
  bool covers(size_t i) const {
    for (int r = 0; r < ranges; ++r)
      if (i >= from[r] && i - from[r] < count[r]) return true;
    return false;
  }
};

void expectOnlyWritten(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                       const Writable& writable) {
  if (before.size() != after.size()) std::abort();
  if (std::memcmp(before.data(), after.data(), before.size()) == 0) return;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i] && !writable.covers(i)) std::abort();
}

enum Op : uint8_t {
  kCall,           // instance, call type; ParseParameters and LookupOutput then read a text
  kContext,        // field 0 ... 5, hostile value
  kFailLock,       // the n-th lock of the next call gives null
  kOffset,         // instance, field 0 ... 6, u16 offset (blocks grow to fit)
  kMissingHandle,  // which: record, descriptor, solution, matrix; for the next call only
  kMove,           // instance, which block moves now
  kHostNames,      // name mode, silent resolves
  kHostValue,      // pool index, hostile value
  kReinstall,      // UDMInit again
  kUnknown,        // instance, value or derivative 0 ... 11, hostile value
  kCatalogue,      // catalogue entry by a 16-bit signed index, and the two fixed numbers
  kOpCount
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input{data, size};
  g_host = HostBehaviour{};
  ModelInfo info;
  UDMInit(&onMessage, &onQuery, &info);
  if (info.headWord != 2 || info.instanceSize != TRELVO1_INSTANCE_SIZE || info.tailWord != 0)
    std::abort();
  TrelvoGlobalMoveOnUnlock(1);
  const uint32_t misuse = TrelvoGlobalMisuseCount();

  Instance instances[3];
  for (Instance& inst : instances) inst.create(info.instanceSize);
  SolverContext context{0, 1e-3, 1e-3, 1e3, 0, 1e-6};
  SolverReply reply{};
  uint32_t failLock = 0;
  int missing = -1;

  for (int ops = 0; ops < 200 && !input.done(); ++ops) {
    const uint8_t op = input.byte() % kOpCount;
    if (op == kContext) {
      double* fields = &context.outputIndex;
      const uint8_t field = input.byte() % 6;  // before the value: the input's order
      fields[field] = input.hostile();
    } else if (op == kFailLock) {
      failLock = 1 + input.byte() % 6;
    } else if (op == kOffset) {
      Instance& inst = instances[input.byte() % 3];
      uint16_t* fields[] = {&inst.layout.valuesOffset,        &inst.layout.derivativesOffset,
                            &inst.layout.rightHandSideOffset, &inst.layout.columnIndexOffset,
                            &inst.layout.rowIndexOffset,      &inst.layout.entryValueOffset,
                            &inst.layout.entryFlagOffset};
      const uint8_t field = input.byte() % 7;
      *fields[field] = input.u16() % 512;
      inst.fit();
    } else if (op == kMissingHandle) {
      missing = input.byte() % 4;
    } else if (op == kMove) {
      Instance& inst = instances[input.byte() % 3];
      HGLOBAL blocks[] = {inst.record, inst.descriptor, inst.solution, inst.matrix};
      HGLOBAL h = blocks[input.byte() % 4];
      if (GlobalReAlloc(h, GlobalSize(h), GMEM_MOVEABLE) != h) std::abort();
    } else if (op == kHostNames) {
      const uint8_t b = input.byte();
      g_host.nameMode = b & 3;
      g_host.silentResolve = (b & 4) != 0;
    } else if (op == kHostValue) {
      const uint8_t at = input.byte() % 8;
      g_host.pool[at] = input.hostile();
    } else if (op == kReinstall) {
      UDMInit(&onMessage, &onQuery, &info);
    } else if (op == kUnknown) {
      Instance& inst = instances[input.byte() % 3];
      const uint8_t which = input.byte() % 12;
      const double v = input.hostile();
      const size_t at = which < 6 ? inst.layout.valuesOffset + 8u * which
                                  : inst.layout.derivativesOffset + 8u * (which - 6);
      auto* block = static_cast<uint8_t*>(GlobalLock(inst.solution));
      std::memcpy(block + at, &v, sizeof v);
      GlobalUnlock(inst.solution);
    } else if (op == kCatalogue) {
      const int32_t index = static_cast<int16_t>(input.u16());
      const NodeInfoRecord* entry = ListNodeInfo2(index);
      if ((entry != nullptr) != (index >= 0 && index < TRELVO1_CATALOGUE_SIZE)) std::abort();
      if (entry != nullptr &&
          (entry->kind < TRELVO1_KIND_PIN || entry->kind > TRELVO1_KIND_OUTPUT ||
           strnlen(entry->name, sizeof entry->name) == sizeof entry->name ||
           strnlen(entry->description, sizeof entry->description) == sizeof entry->description ||
           strnlen(entry->defaultText, sizeof entry->defaultText) == sizeof entry->defaultText ||
           strnlen(entry->nature, sizeof entry->nature) == sizeof entry->nature))
        std::abort();
      if (GetVersionNumber() != 2 || UDCmodelOpt() != 9) std::abort();
    } else if (op == kCall) {
      Instance& inst = instances[input.byte() % 3];
      const uint8_t t = input.byte();
      static const int32_t outside[] = {0, 8, -1, INT32_MIN, INT32_MAX, 255, 1000, -7};
      const int32_t type = t < 224 ? 1 + t % 7 : outside[t % 8];
      std::string text;
      bool nullText = true;
      if (type == TRELVO1_CALL_PARSE_PARAMETERS || type == TRELVO1_CALL_LOOKUP_OUTPUT)
        nullText = !input.text(text);

      // The host's blocks before the call, as the element may see them.
      if (missing == 2 || missing == 3) {
        ExchangeDescriptor d = inst.layout;
        (missing == 2 ? d.solutionBlock : d.matrixBlock) = nullptr;
        auto* p = static_cast<ExchangeDescriptor*>(GlobalLock(inst.descriptor));
        std::memcpy(p, &d, sizeof d);
        GlobalUnlock(inst.descriptor);
      }
      const auto descriptorBefore = bytesOf(inst.descriptor);
      const auto solutionBefore = bytesOf(inst.solution);
      const auto matrixBefore = bytesOf(inst.matrix);
      const SolverContext contextBefore = context;
      const SolverReply replyBefore = reply;

      HGLOBAL record = missing == 0 ? nullptr : inst.record;
      HGLOBAL descriptor = missing == 1 ? nullptr : inst.descriptor;
      std::vector<char> argument(text.begin(), text.end());
      argument.push_back('\0');
      TrelvoGlobalFailLock(failLock);
      int32_t code;
      if (type == TRELVO1_CALL_PARSE_PARAMETERS) {
        // A second parse drops the first one's name copies by design: they are not leaks here.
        __lsan::ScopedDisabler dropped;
        code = UDMMain64(type, nullText ? nullptr : argument.data(), &context, &reply, record,
                         descriptor);
      } else {
        code = UDMMain64(type, nullText ? nullptr : argument.data(), &context, &reply, record,
                         descriptor);
      }
      TrelvoGlobalFailLock(0);

      for (const Instance& other : instances)
        for (HGLOBAL h : {other.record, other.descriptor, other.solution, other.matrix})
          if (lockCount(h) != 0) std::abort();
      if (TrelvoGlobalMisuseCount() != misuse) std::abort();
      switch (code) {
        case TRELVO1_OK:
          break;
        case TRELVO1_LOCK_FAILED:
          if (failLock == 0) std::abort();
          break;
        case TRELVO1_MISSING_HANDLE:
          if (missing < 0) std::abort();
          break;
        case TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE:
          if (type != TRELVO1_CALL_READ_OUTPUT) std::abort();
          break;
        default:
          std::abort();
      }
      if (std::memcmp(&context, &contextBefore, sizeof context) != 0) std::abort();
      const bool answers = type == TRELVO1_CALL_EVALUATE || type == TRELVO1_CALL_LOOKUP_OUTPUT ||
                           type == TRELVO1_CALL_READ_OUTPUT;
      if (!answers && std::memcmp(&reply, &replyBefore, sizeof reply) != 0) std::abort();

      // The header words by ParseParameters; x4, x5 and the pattern by Initialize; the entry
      // values and the right-hand side by Evaluate. Nothing else, ever.
      const ExchangeDescriptor& d = inst.layout;
      Writable descriptorMask, solutionMask, matrixMask;
      if (type == TRELVO1_CALL_PARSE_PARAMETERS) descriptorMask.allow(2, 6);
      if (type == TRELVO1_CALL_INITIALIZE) {
        solutionMask.allow(d.valuesOffset + 32u, 16);
        matrixMask.allow(d.columnIndexOffset, 64);
        matrixMask.allow(d.rowIndexOffset, 64);
        matrixMask.allow(d.entryFlagOffset, 16);
      }
      if (type == TRELVO1_CALL_EVALUATE) solutionMask.allow(d.rightHandSideOffset, 48);
      if (type == TRELVO1_CALL_INITIALIZE || type == TRELVO1_CALL_EVALUATE)
        matrixMask.allow(d.entryValueOffset, 128);
      expectOnlyWritten(descriptorBefore, bytesOf(inst.descriptor), descriptorMask);
      expectOnlyWritten(solutionBefore, bytesOf(inst.solution), solutionMask);
      expectOnlyWritten(matrixBefore, bytesOf(inst.matrix), matrixMask);
      if (missing == 2 || missing == 3) inst.writeLayout();
      failLock = 0;
      missing = -1;
    }
  }

  SolverContext context0{};
  for (Instance& inst : instances) {
    UDMMain64(TRELVO1_CALL_RELEASE, nullptr, &context0, &reply, inst.record, inst.descriptor);
    inst.destroy();
  }
  TrelvoGlobalMoveOnUnlock(0);
  return 0;
}
