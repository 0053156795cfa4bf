// The test host.
#include "test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "trelvo1_globalmem.h"

namespace testhost {

namespace {

// Plays the solver's side of the element's interface. The callbacks given to UDMInit carry no
// context argument, so they find the current TestHost through this pointer; without one, messages
// are dropped and queries answered with 1. A TestInstance owns the four memory blocks of one
// element and passes its context and reply to UDMMain64. A test registers quantities on the host,
// parses a parameter text, sets the unknowns, evaluates, and reads the right-hand sides and matrix
// entries back out of the blocks.
TestHost* g_host = nullptr;

// A failed allocation is recorded as a test failure but does not stop the test; the caller gets
// null.
HGLOBAL allocate(size_t bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (h == nullptr) ADD_FAILURE() << "GlobalAlloc failed";
  return h;
}

uint32_t lockCount(Trelvo1Handle h) {
  return h == nullptr
             ? 0u
             : static_cast<uint32_t>(GlobalFlags(static_cast<HGLOBAL>(h)) & GMEM_LOCKCOUNT);
}

// Host bytes around the descriptor's fields that the element must leave alone.
constexpr unsigned char kHostPattern = 0xA5;

}  // namespace

// The pointer is set before UDMInit so that a callback made during initialisation already reaches
// this host. A host made later takes the callbacks over from an earlier one.
TestHost::TestHost() {
  g_host = this;
  UDMInit(&TestHost::onMessage, &TestHost::onQuery, &modelInfo);
#if !defined(_WIN32)
  TrelvoGlobalMoveOnUnlock(1);  // an address kept across calls shows up under the sanitizer
#endif
}

TestHost::~TestHost() {
  // A newer host may have taken the pointer over; clearing it then would cut that host off. An
  // earlier host is not put back.
  if (g_host == this) g_host = nullptr;
}

// Registering a name again replaces its entry, handles included. The empty curve marks a plain
// value, which onQuery refuses to serve as a characteristic.
void TestHost::quantity(const std::string& name, double value, double handleA, double handleB) {
  served_[name] = Served{value, handleA, handleB, nullptr};
}

void TestHost::quantity(const std::string& name, double value) {
  // Two separate statements fix the order of the increments: with nextHandle_ at 5 the pair is 5
  // and 106, and the next one 7 and 108.
  const double a = nextHandle_++;
  const double b = 100 + nextHandle_++;
  quantity(name, value, a, b);
}

// Changes the value in place and keeps the handles, so an element that has already resolved the
// name reads the new value through them.
void TestHost::setValue(const std::string& name, double value) {
  auto it = served_.find(name);
  if (it == served_.end()) {
    ADD_FAILURE() << "no quantity " << name;
    return;
  }
  it->second.value = value;
}

void TestHost::characteristic(const std::string& name, std::function<double(double)> curve) {
  const double a = nextHandle_++;
  const double b = 100 + nextHandle_++;
  served_[name] = Served{0, a, b, std::move(curve)};
}

std::vector<RecordedQuery> TestHost::queriesOfMode(int32_t mode) const {
  std::vector<RecordedQuery> out;
  for (const RecordedQuery& q : queries)
    if (q.mode == mode) out.push_back(q);
  return out;
}

const TestHost::Served* TestHost::byHandles(double a, double b) const {
  for (const auto& entry : served_) {
    // Only the stored handles are truncated, not those asked for: a quantity registered with 3.7
    // is found by 3.0 and not by 3.7. Tests can thus see whether the element passes on whole
    // numbers.
    if (std::trunc(entry.second.handleA) == a && std::trunc(entry.second.handleB) == b)
      return &entry.second;
  }
  return nullptr;
}

void TestHost::onMessage(int32_t code, const char* text) {
  if (g_host == nullptr || !g_host->recording) return;
  // The text is copied, so the record does not depend on the caller's buffer; a null text is kept
  // as an empty string.
  g_host->messages.push_back({code, text == nullptr ? std::string() : std::string(text)});
}

// Returns 0 for an answered query and 1 for a refused one. The query is recorded before it is
// answered, so refused ones appear in the list too.
int32_t TestHost::onQuery(int32_t mode, char* text, const double* in, intptr_t fourth) {
  if (g_host == nullptr) return 1;
  RecordedQuery q{};
  q.mode = mode;
  q.hasName = text != nullptr;
  // Only in this mode is the text an input; for the instance name it is the buffer to be filled,
  // so its contents are not read.
  if (text != nullptr && mode == TRELVO1_QUERY_RESOLVE_NAME) q.name = text;
  q.hasIn = in != nullptr;
  q.fourth = fourth;
  if (in != nullptr) {
    // Only a characteristic has a third input, the point on the curve; the other modes are read no
    // further than two values.
    const int n = mode == TRELVO1_QUERY_CHARACTERISTIC ? 3 : 2;
    for (int i = 0; i < n; ++i) q.in[i] = in[i];
    // The raw bits keep what a comparison of doubles hides, such as the sign of a zero or a NaN's
    // payload.
    std::memcpy(&q.inBits1, &in[1], sizeof q.inBits1);
  }
  if (g_host->recording) g_host->queries.push_back(q);

  // The fourth argument is an address for three of the modes but the buffer's capacity for the
  // instance name, so out may be dereferenced only in those three.
  double* out = reinterpret_cast<double*>(fourth);
  switch (mode) {
    case TRELVO1_QUERY_RESOLVE_NAME: {
      if (text == nullptr) return 1;
      auto it = g_host->served_.find(text);
      if (it == g_host->served_.end()) return 1;
      out[0] = it->second.handleA;
      out[1] = it->second.handleB;
      return 0;
    }
    case TRELVO1_QUERY_READ_VALUE: {
      const Served* s = g_host->byHandles(in[0], in[1]);
      // The handles of a characteristic are refused here, and those of a plain value below, so a
      // mixed-up mode fails instead of giving a number.
      if (s == nullptr || s->curve) return 1;
      out[0] = s->value;
      return 0;
    }
    case TRELVO1_QUERY_CHARACTERISTIC: {
      const Served* s = g_host->byHandles(in[0], in[1]);
      if (s == nullptr || !s->curve) return 1;
      out[0] = s->curve(in[2]);
      return 0;
    }
    case TRELVO1_QUERY_INSTANCE_NAME: {
      if (g_host->instanceNameResult_ == 0) {
        const size_t capacity = static_cast<size_t>(fourth);
        std::memset(text, 0, capacity);
        // At most capacity - 1 bytes are copied over the zeroes, so the name stays terminated:
        // with a capacity of 8, a name of ten characters is cut to seven.
        std::memcpy(text, g_host->instanceName_.data(),
                    std::min(capacity - 1, g_host->instanceName_.size()));
      }
      return g_host->instanceNameResult_;
    }
    default:
      ADD_FAILURE() << "query in unknown mode " << mode;
      return 1;
  }
}

TestInstance::TestInstance() {
  record = allocate(TRELVO1_INSTANCE_SIZE);
  descriptor = allocate(sizeof(ExchangeDescriptor));
  solution = allocate(kSolutionSize);
  matrix = allocate(kMatrixSize);
  auto* d = static_cast<unsigned char*>(GlobalLock(static_cast<HGLOBAL>(descriptor)));
  // The whole descriptor gets the pattern first and only the host's fields are then overwritten.
  // The remaining bytes keep 0xA5, so a stray write by the element can be seen in
  // descriptorBytes().
  std::memset(d, kHostPattern, sizeof(ExchangeDescriptor));
  ExchangeDescriptor fields;
  std::memcpy(&fields, d, sizeof fields);
  fields.solutionBlock = solution;
  fields.matrixBlock = matrix;
  fields.valuesOffset = kValuesOffset;
  fields.derivativesOffset = kDerivativesOffset;
  fields.rightHandSideOffset = kRightHandSideOffset;
  fields.columnIndexOffset = kColumnOffset;
  fields.rowIndexOffset = kRowOffset;
  fields.entryValueOffset = kEntryValueOffset;
  fields.entryFlagOffset = kEntryFlagOffset;
  std::memcpy(d, &fields, sizeof fields);
  GlobalUnlock(static_cast<HGLOBAL>(descriptor));
  context.time = 0.0;
  context.step = 1e-3;
  // The reciprocal of the step above, the same relation that evaluate() keeps.
  context.integrationCoefficient = 1e3;
  context.iterationMarker = 1.0;
  context.minimumStep = 1e-9;
}

TestInstance::~TestInstance() {
  // Like a host at the end of a run: the element frees its name copies.
  const uint32_t discarded =
      GlobalFlags(static_cast<HGLOBAL>(record)) | GlobalFlags(static_cast<HGLOBAL>(descriptor));
  // The release needs the record and descriptor, so it comes before the blocks are freed, and it
  // is skipped when a test has discarded either of them.
  if (record != nullptr && descriptor != nullptr && !(discarded & GMEM_DISCARDED))
    UDMMain64(TRELVO1_CALL_RELEASE, nullptr, &context, &reply, record, descriptor);
  for (Trelvo1Handle h : {record, descriptor, solution, matrix}) {
    if (h == nullptr) continue;
    if (lockCount(h) != 0) ADD_FAILURE() << "a block is still locked at the end";
    GlobalFree(static_cast<HGLOBAL>(h));
  }
}

// Makes one call and checks that it leaves the locks balanced. Counts are compared with those
// before the call, not with zero, so a test may hold a block locked itself.
int32_t TestInstance::call(int32_t callType, char* text) {
  const Trelvo1Handle handles[4] = {record, descriptor, solution, matrix};
  uint32_t before[4];
  for (int i = 0; i < 4; ++i) before[i] = lockCount(handles[i]);
  const int32_t code = UDMMain64(callType, text, &context, &reply, record, descriptor);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(before[i], lockCount(handles[i]))
        << "lock count of block " << i << " changed by call type " << callType;
  }
#if !defined(_WIN32)
  // This is the total for the process, not a difference, so a misuse anywhere earlier also fails
  // here.
  EXPECT_EQ(0u, TrelvoGlobalMisuseCount()) << "the platform saw a lock misuse";
#endif
  return code;
}

int32_t TestInstance::parse(const std::string& text) {
  // The element takes a writable char*, so it gets a copy, which stays in place until the next
  // parse.
  text_ = text;
  return call(TRELVO1_CALL_PARSE_PARAMETERS, &text_[0]);
}

// The step must not be zero, as the coefficient is its reciprocal: 1e-4 gives 10000. All three
// values stay in the context for later calls, such as output readouts.
int32_t TestInstance::evaluate(double time, double step) {
  context.time = time;
  context.step = step;
  context.integrationCoefficient = 1.0 / step;
  return call(TRELVO1_CALL_EVALUATE);
}

// Looks the name up, then reads by the index found, making two calls. Index 0 stands for an
// unknown name; the failure is recorded and the read still goes ahead.
double TestInstance::output(const char* name) {
  double index = 0;
  EXPECT_EQ(TRELVO1_OK, lookup(name, &index));
  EXPECT_NE(0.0, index) << "no output " << name;
  double value = 0;
  EXPECT_EQ(TRELVO1_OK, read(index, &value)) << name;
  return value;
}

int32_t TestInstance::lookup(const char* name, double* index) {
  // The cast lets string literals through, so this relies on the lookup leaving the text
  // unwritten.
  const int32_t code = call(TRELVO1_CALL_LOOKUP_OUTPUT, const_cast<char*>(name));
  *index = reply.answer;
  return code;
}

int32_t TestInstance::read(double index, double* value) {
  context.outputIndex = index;
  const int32_t code = call(TRELVO1_CALL_READ_OUTPUT);
  *value = reply.answer;
  return code;
}

template <typename T>
T TestInstance::load(Trelvo1Handle block, size_t offset) const {
  // The block is locked afresh for each access, since its address may change between calls. If the
  // lock gives null, as for a discarded block, the result is a zero value.
  auto* p = static_cast<unsigned char*>(GlobalLock(static_cast<HGLOBAL>(block)));
  T v{};
  if (p != nullptr) std::memcpy(&v, p + offset, sizeof v);
  GlobalUnlock(static_cast<HGLOBAL>(block));
  return v;
}

template <typename T>
void TestInstance::store(Trelvo1Handle block, size_t offset, T v) {
  auto* p = static_cast<unsigned char*>(GlobalLock(static_cast<HGLOBAL>(block)));
  // Nothing is written and no failure reported when the block cannot be locked.
  if (p != nullptr) std::memcpy(p + offset, &v, sizeof v);
  GlobalUnlock(static_cast<HGLOBAL>(block));
}

void TestInstance::setValue(int i, double v) { store(solution, kValuesOffset + 8u * i, v); }
void TestInstance::setDerivative(int i, double v) {
  store(solution, kDerivativesOffset + 8u * i, v);
}
double TestInstance::value(int i) const { return load<double>(solution, kValuesOffset + 8u * i); }
double TestInstance::rightHandSide(int i) const {
  return load<double>(solution, kRightHandSideOffset + 8u * i);
}
void TestInstance::setRightHandSide(int i, double v) {
  store(solution, kRightHandSideOffset + 8u * i, v);
}

// The internal unknown starts at V1, so a test that wants the two to differ must set it
// afterwards.
void TestInstance::setState(double DS, double V1, double V2) {
  setValue(TRELVO1_X_DS, DS);
  setValue(TRELVO1_X_V1, V1);
  setValue(TRELVO1_X_V2, V2);
  setValue(TRELVO1_X_INTERNAL, V1);
}

// Rows and columns are 4-byte integers, values 8-byte doubles and flags single bytes, each in an
// array of its own: entry 3 lies 12, 24 and 3 bytes past the respective offset.
int32_t TestInstance::entryRow(int k) const { return load<int32_t>(matrix, kRowOffset + 4u * k); }
int32_t TestInstance::entryColumn(int k) const {
  return load<int32_t>(matrix, kColumnOffset + 4u * k);
}
double TestInstance::entryValue(int k) const {
  return load<double>(matrix, kEntryValueOffset + 8u * k);
}
void TestInstance::setEntryValue(int k, double v) { store(matrix, kEntryValueOffset + 8u * k, v); }
uint8_t TestInstance::entryFlag(int k) const { return load<uint8_t>(matrix, kEntryFlagOffset + k); }
void TestInstance::setEntryFlag(int k, uint8_t flag) { store(matrix, kEntryFlagOffset + k, flag); }

// Returns a snapshot, so states before and after a call can be compared. A discarded block has
// size 0 and gives an empty vector.
std::vector<unsigned char> TestInstance::bytesOf(Trelvo1Handle block) {
  const size_t size = GlobalSize(static_cast<HGLOBAL>(block));
  std::vector<unsigned char> bytes(size);
  auto* p = static_cast<unsigned char*>(GlobalLock(static_cast<HGLOBAL>(block)));
  if (p != nullptr) std::memcpy(bytes.data(), p, size);
  GlobalUnlock(static_cast<HGLOBAL>(block));
  return bytes;
}

std::vector<unsigned char> TestInstance::recordBytes() const { return bytesOf(record); }
std::vector<unsigned char> TestInstance::descriptorBytes() const { return bytesOf(descriptor); }
std::vector<unsigned char> TestInstance::solutionBytes() const { return bytesOf(solution); }
std::vector<unsigned char> TestInstance::matrixBytes() const { return bytesOf(matrix); }

std::string TestInstance::instanceNameField() const {
  std::vector<unsigned char> bytes = recordBytes();
  const char* field = reinterpret_cast<const char*>(bytes.data()) + 2340;
  // The length is bounded by the capacity because a name that fills the field may have no
  // terminator.
  return std::string(field, strnlen(field, TRELVO1_INSTANCE_NAME_CAPACITY));
}

trelvo1::InstanceRecord TestInstance::recordCopy() const {
  trelvo1::InstanceRecord copy;
  const std::vector<unsigned char> bytes = recordBytes();
  std::memcpy(&copy, bytes.data(), sizeof copy);
  return copy;
}

// Places each token at its keyword's position in the catalogue and leaves the others empty. The
// result always has 30 commas: a single token at position 2 has two before it and 28 after. When a
// keyword occurs twice, the last text wins.
std::string parameterTextOf(const std::vector<Token>& tokens) {
  constexpr int kFirstParameter = 2;  // catalogue index of token 1
  constexpr int kParameters = 31;
  std::vector<std::string> texts(kParameters);
  for (const Token& token : tokens) {
    int position = 0;
    while (position < kParameters &&
           std::strcmp(ListNodeInfo2(kFirstParameter + position)->name, token.keyword) != 0) {
      ++position;
    }
    if (position == kParameters) {
      ADD_FAILURE() << "no parameter " << token.keyword;
      continue;
    }
    texts[position] = token.text;
  }
  std::string text = texts[0];
  for (int i = 1; i < kParameters; ++i) text += "," + texts[i];
  return text;
}

// Changes only what the descriptor tells the element. The members solution and matrix keep the
// original blocks, which call() still checks and the destructor frees.
void TestInstance::setDataHandles(Trelvo1Handle solutionHandle, Trelvo1Handle matrixHandle) {
  store(descriptor, offsetof(ExchangeDescriptor, solutionBlock), solutionHandle);
  store(descriptor, offsetof(ExchangeDescriptor, matrixBlock), matrixHandle);
}

void TestInstance::discard(Trelvo1Handle handle) {
  // Resizing to 0 drops the memory but keeps the handle, which must still be freed. A block that
  // is locked cannot be discarded and ends in the failure below.
  if (GlobalReAlloc(static_cast<HGLOBAL>(handle), 0, GMEM_MOVEABLE) == nullptr)
    ADD_FAILURE() << "could not discard a block";
}

}  // namespace testhost
