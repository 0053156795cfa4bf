// The floor element. Its record holds C and KVSC as numbers (no names, no laws, no zones), the
// last position and velocity differences for its one output, and the instance name.
#include "floor_element.h"

#include <cstdlib>
#include <cstring>

#include "trelvo1_globalmem.h"

namespace {

// Shared by every floor instance and set by FloorInit; while it is null, initialize skips the name
// query.
QueryCallback g_query = nullptr;

// The working part of an instance, copied out of the start of the host's block on entry to
// FloorMain64 and back at its end. Its four doubles take 32 bytes, so the copy back never reaches
// the name at kNameOffset.
struct FloorRecord {
  double C;
  double KVSC;
  double DS;
  double DV;
};
constexpr size_t kNameOffset = 2340;

// Copies bytes because the offsets come from the host's descriptor and need not be aligned for a
// double.
double load(const unsigned char* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// The type of v sets the width written: 4 bytes for an int32_t index, 8 for a double. An integer 0
// in place of 0.0 would clear only half a value.
template <typename T>
void store(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Holds a block locked for one scope, so that early returns unlock it too. A null address means
// that the lock failed, and then nothing is unlocked; a copy would unlock twice, hence none is
// allowed.
struct Locked {
  explicit Locked(Trelvo1Handle h)
      : handle(h), address(static_cast<unsigned char*>(GlobalLock(static_cast<HGLOBAL>(h)))) {}
  ~Locked() {
    if (address != nullptr) GlobalUnlock(static_cast<HGLOBAL>(handle));
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  Trelvo1Handle handle;
  unsigned char* address;
};

// Rows, columns and terms of the sixteen entries: 0 a constant, 1 C, 2 KVSC, 3 the derivative.
// clang-format off
constexpr int32_t kRows[16] =    {0, 3, 2, 3, 2, 4, 1, 4, 4, 2, 2, 1, 1, 5, 5, 5};
constexpr int32_t kColumns[16] = {3, 0, 3, 2, 4, 2, 4, 1, 4, 2, 1, 2, 1, 0, 1, 5};
// The zeros at 4, 6, 8 to 12 and 15 are exactly the entries that evaluate rewrites; the others
// keep these values from initialize on.
constexpr double kConstants[16] = {1, 1, -1, -1, 0, 1, 0, -1, 0, 0, 0, 0, 0, 1, -1, 0};
// clang-format on

void parse(FloorRecord& r, char* text) {
  r = FloorRecord{0, 0, 0, 0};
  if (text == nullptr) return;
  char* comma = std::strchr(text, ',');
  // Cuts the caller's text in place: "100,2" gives C = 100 and KVSC = 2. A missing field stays 0,
  // and strtod stops at a second comma, so later fields are ignored.
  if (comma != nullptr) *comma = '\0';
  r.C = std::strtod(text, nullptr);
  if (comma != nullptr) r.KVSC = std::strtod(comma + 1, nullptr);
}

void initialize(FloorRecord& r, unsigned char* record, Trelvo1Handle recordHandle,
                const ExchangeDescriptor& d, unsigned char* solution, unsigned char* matrix) {
  if (g_query != nullptr) {
    double in[2] = {4.0, 0.0};
    // The handle travels as raw bits in the second double, not converted to a number.
    std::memcpy(&in[1], &recordHandle, sizeof recordHandle);
    g_query(TRELVO1_QUERY_INSTANCE_NAME, reinterpret_cast<char*>(record + kNameOffset), in,
            TRELVO1_INSTANCE_NAME_CAPACITY);
  }
  for (int k = 0; k < 16; ++k) {
    store(matrix + d.rowIndexOffset + 4 * k, kRows[k]);
    store(matrix + d.columnIndexOffset + 4 * k, kColumns[k]);
    store(matrix + d.entryValueOffset + 8 * k, kConstants[k]);
  }
  store(matrix + d.entryValueOffset + 8 * 4, r.C);
  store(matrix + d.entryValueOffset + 8 * 6, -r.C);
  // Flags take one byte per entry; these two belong to the entries that evaluate fills with the
  // derivative term. The OR keeps the other bits.
  matrix[d.entryFlagOffset + 8] |= 1u;
  matrix[d.entryFlagOffset + 15] |= 1u;
  store(solution + d.valuesOffset + 8 * TRELVO1_X_DS, 0.0);
  store(solution + d.valuesOffset + 8 * TRELVO1_X_DS_AUX, 0.0);
}

void evaluate(FloorRecord& r, const ExchangeDescriptor& d, const SolverContext& context,
              unsigned char* solution, unsigned char* matrix) {
  const unsigned char* x = solution + d.valuesOffset;
  r.DS = load(x + 8 * TRELVO1_X_DS);
  r.DV = load(x + 8 * TRELVO1_X_V1) - load(x + 8 * TRELVO1_X_V2);
  unsigned char* a = matrix + d.entryValueOffset;
  // With an integration coefficient of 1e4 (a step of 1e-4 in the bench) the derivative entries
  // become -1e4.
  const double C = r.C, KVSC = r.KVSC, derivative = -context.integrationCoefficient;
  store(a + 8 * 4, C);
  store(a + 8 * 6, -C);
  store(a + 8 * 8, derivative);
  // KVSC = 2 gives 2 at (2,2) and (1,1), and -2 at (2,1) and (1,2).
  store(a + 8 * 9, KVSC);
  store(a + 8 * 10, -KVSC);
  store(a + 8 * 11, -KVSC);
  store(a + 8 * 12, KVSC);
  store(a + 8 * 15, derivative);
  unsigned char* b = solution + d.rightHandSideOffset;
  for (int i = 0; i < 6; ++i) store(b + 8 * i, 0.0);
}

}  // namespace

extern "C" {

int32_t FloorInit(MessageCallback message, QueryCallback query, ModelInfo* info) {
  (void)message;  // the floor sends no messages
  g_query = query;
  info->headWord = 2;
  info->instanceSize = TRELVO1_INSTANCE_SIZE;
  info->tailWord = 0;
  return 0;
}

int32_t FloorMain64(int32_t callType, char* text, const SolverContext* context, SolverReply* reply,
                    Trelvo1Handle instanceRecord, Trelvo1Handle exchangeDescriptor) {
  if (instanceRecord == nullptr || exchangeDescriptor == nullptr) return TRELVO1_MISSING_HANDLE;
  Locked record(instanceRecord);
  if (record.address == nullptr) return TRELVO1_LOCK_FAILED;
  Locked descriptor(exchangeDescriptor);
  if (descriptor.address == nullptr) return TRELVO1_LOCK_FAILED;
  FloorRecord r;
  std::memcpy(&r, record.address, sizeof r);
  // A local copy: only ParseParameters writes it back, so the other calls leave the host's
  // descriptor as it was.
  ExchangeDescriptor d;
  std::memcpy(&d, descriptor.address, sizeof d);

  switch (callType) {
    case TRELVO1_CALL_PARSE_PARAMETERS:
      parse(r, text);
      d.internalUnknownCount = 4;
      d.matrixEntryCount = 16;
      d.extraCount = 0;
      std::memcpy(descriptor.address, &d, sizeof d);
      break;
    case TRELVO1_CALL_INITIALIZE:
    case TRELVO1_CALL_EVALUATE:
    // AcceptStep locks both blocks and does nothing more with them, so its cost is that of the
    // locking and copying.
    case TRELVO1_CALL_ACCEPT_STEP: {
      if (d.solutionBlock == nullptr || d.matrixBlock == nullptr) return TRELVO1_MISSING_HANDLE;
      Locked solution(d.solutionBlock);
      Locked matrix(d.matrixBlock);
      if (solution.address == nullptr || matrix.address == nullptr) return TRELVO1_LOCK_FAILED;
      if (callType == TRELVO1_CALL_INITIALIZE) {
        initialize(r, record.address, instanceRecord, d, solution.address, matrix.address);
      } else if (callType == TRELVO1_CALL_EVALUATE) {
        evaluate(r, d, *context, solution.address, matrix.address);
      }
      break;
    }
    case TRELVO1_CALL_LOOKUP_OUTPUT:
      reply->answer = text != nullptr && std::strcmp(text, "DS") == 0 ? 4 : 0;
      break;
    case TRELVO1_CALL_READ_OUTPUT: {
      if (d.solutionBlock == nullptr) return TRELVO1_MISSING_HANDLE;
      Locked solution(d.solutionBlock);
      if (solution.address == nullptr) return TRELVO1_LOCK_FAILED;
      // The answer is DS as the last Evaluate stored it, not the value now in the solution block.
      reply->answer = r.DS;
      break;
    }
    default:
      break;
  }
  // Keeps what parse or evaluate changed for the next call; the error returns above skip it.
  std::memcpy(record.address, &r, sizeof r);
  return TRELVO1_OK;
}

}  // extern "C"
