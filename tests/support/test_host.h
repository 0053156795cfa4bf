// A host for tests: allocates an instance's blocks with the platform's global memory, puts the
// descriptor's offsets at odd places, serves named quantities, characteristics and the instance
// name, records every message and query, and checks the lock balance after every call.
#ifndef TRELVO1_TEST_HOST_H
#define TRELVO1_TEST_HOST_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bits.h"
#include "instance/instance_record.h"
#include "trelvo1.h"

namespace testhost {

struct RecordedMessage {
  int32_t code;
  std::string text;
};

struct RecordedQuery {
  int32_t mode;
  bool hasName;      // the text argument was not null
  std::string name;  // its content (mode 0) when present
  bool hasIn;        // the in-array was not null
  double in[3];      // the first elements of the in-array (mode 0: unset)
  uint64_t inBits1;  // the second element as a bit pattern (mode 4: the record handle)
  intptr_t fourth;
};

// Plays the host's services. Only one exists at a time; it installs itself through UDMInit.
class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // A named quantity; resolving the name gives (handleA, handleB) as doubles in the out-array.
  void quantity(const std::string& name, double value, double handleA, double handleB);
  void quantity(const std::string& name, double value);  // handles chosen by the host
  void setValue(const std::string& name, double value);
  // A characteristic curve f(x) under a name.
  void characteristic(const std::string& name, std::function<double(double)> curve);
  // What the host writes into instanceName, and the mode-4 result.
  void instanceName(const std::string& name, int32_t result = 0) {
    instanceName_ = name;
    instanceNameResult_ = result;
  }

  std::vector<RecordedMessage> messages;
  std::vector<RecordedQuery> queries;
  // While false the host serves as before but keeps no record, so that its callbacks use no heap.
  bool recording = true;
  void clearRecords() {
    messages.clear();
    queries.clear();
  }
  std::vector<RecordedQuery> queriesOfMode(int32_t mode) const;

  ModelInfo modelInfo{};

 private:
  struct Served {
    double value;
    double handleA, handleB;
    std::function<double(double)> curve;  // set for characteristics
  };
  static void onMessage(int32_t code, const char* text);
  static int32_t onQuery(int32_t mode, char* text, const double* in, intptr_t fourth);
  const Served* byHandles(double a, double b) const;

  std::map<std::string, Served> served_;
  int nextHandle_ = 7;
  std::string instanceName_ = "spring1";
  int32_t instanceNameResult_ = 0;
};

// One element instance: its record, descriptor, solution block and matrix block.
class TestInstance {
 public:
  TestInstance();
  ~TestInstance();
  TestInstance(const TestInstance&) = delete;
  TestInstance& operator=(const TestInstance&) = delete;

  // Calls UDMMain64 and checks that every handle's lock count is back where it was.
  int32_t call(int32_t callType, char* text = nullptr);
  int32_t parse(const std::string& text);  // ParseParameters with a writable copy of text
  int32_t initialize() { return call(TRELVO1_CALL_INITIALIZE); }
  // Evaluate at `time` with step `step`; integrationCoefficient 1/step unless set in context.
  int32_t evaluate(double time, double step);
  int32_t evaluate() { return call(TRELVO1_CALL_EVALUATE); }
  int32_t accept() { return call(TRELVO1_CALL_ACCEPT_STEP); }
  int32_t release() { return call(TRELVO1_CALL_RELEASE); }
  // LookupOutput then ReadOutput; fails the test when the name is unknown or a call fails.
  double output(const char* name);
  int32_t lookup(const char* name, double* index);
  int32_t read(double index, double* value);

  // The host's unknowns as the element sees them.
  void setValue(int i, double v);
  void setDerivative(int i, double v);
  double value(int i) const;
  double rightHandSide(int i) const;
  void setRightHandSide(int i, double v);
  // Position difference DS, pin velocities, internal velocity = V1 unless given.
  void setState(double DS, double V1, double V2);

  int32_t entryRow(int k) const;
  int32_t entryColumn(int k) const;
  double entryValue(int k) const;
  void setEntryValue(int k, double v);
  uint8_t entryFlag(int k) const;
  void setEntryFlag(int k, uint8_t flag);

  // Raw copies of the host's blocks, for "nothing changed" checks.
  std::vector<unsigned char> recordBytes() const;
  std::vector<unsigned char> descriptorBytes() const;
  std::vector<unsigned char> solutionBytes() const;
  std::vector<unsigned char> matrixBytes() const;
  // The record's instanceName field (up to its first NUL or 260 bytes).
  std::string instanceNameField() const;
  // The record in the component's layout, for state that no output shows (flags, zones).
  trelvo1::InstanceRecord recordCopy() const;

  // Puts other handles for the two data blocks into the descriptor (null to test a missing one).
  void setDataHandles(Trelvo1Handle solutionHandle, Trelvo1Handle matrixHandle);
  // The host's parameter text after ParseParameters split it in place.
  const char* parameterText() const { return text_.c_str(); }

  // Makes the handle's next lock give null (the block is discarded).
  static void discard(Trelvo1Handle handle);

  SolverContext context{};
  SolverReply reply{};
  Trelvo1Handle record = nullptr;
  Trelvo1Handle descriptor = nullptr;
  Trelvo1Handle solution = nullptr;
  Trelvo1Handle matrix = nullptr;

  // Byte offsets chosen by this host (odd, unaligned, with gaps).
  static constexpr uint16_t kValuesOffset = 13;
  static constexpr uint16_t kDerivativesOffset = 77;
  static constexpr uint16_t kRightHandSideOffset = 141;
  static constexpr uint16_t kColumnOffset = 3;
  static constexpr uint16_t kRowOffset = 71;
  static constexpr uint16_t kEntryValueOffset = 139;
  static constexpr uint16_t kEntryFlagOffset = 269;
  static constexpr size_t kSolutionSize = 211;
  static constexpr size_t kMatrixSize = 293;

 private:
  template <typename T>
  T load(Trelvo1Handle block, size_t offset) const;
  template <typename T>
  void store(Trelvo1Handle block, size_t offset, T v);
  static std::vector<unsigned char> bytesOf(Trelvo1Handle block);
  std::string text_;  // the parameter text the component splits in place
};

struct Token {
  const char* keyword;  // a parameter keyword of the catalogue
  std::string text;
};
// A parameter text with each token at its keyword's position (the catalogue order) and every
// other token empty.
std::string parameterTextOf(const std::vector<Token>& tokens);

}  // namespace testhost

// Compares two doubles bit for bit and prints both in hex on failure.
#define EXPECT_BITS_EQ(expected, actual)                                           \
  EXPECT_EQ(testhost::bitsOf(expected), testhost::bitsOf(actual))                  \
      << "expected " << testhost::hex(expected) << " (" << (expected) << "), got " \
      << testhost::hex(actual) << " (" << (actual) << ")"

#endif
