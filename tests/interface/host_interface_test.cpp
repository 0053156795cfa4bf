// The host interface as a host sees it: entry points, the call frame's codes and locks, the
// exchange header, the matrix pattern, the equation contributions and the instance name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "test_host.h"
#include "trelvo1_globalmem.h"

using testhost::TestHost;
using testhost::TestInstance;

namespace {

constexpr const char* kLinear = "100,2";  // C = 100 N/m, KVSC = 2 Ns/m

TEST(EntryPoints, FixedNumbersAndModelInfo) {
  EXPECT_EQ(2, GetVersionNumber());
  EXPECT_EQ(9, UDCmodelOpt());
  ModelInfo info;
  // All bytes are set beforehand, so a field that UDMInit leaves alone keeps its one bits and
  // cannot pass by chance as 0.
  std::memset(&info, 0xFF, sizeof info);
  EXPECT_EQ(0, UDMInit(nullptr, nullptr, &info));
  EXPECT_EQ(2, info.headWord);
  EXPECT_EQ(2600, info.instanceSize);
  EXPECT_EQ(0, info.tailWord);
  // Asked a second time because both numbers must be the same before and after UDMInit.
  EXPECT_EQ(2, GetVersionNumber());
  EXPECT_EQ(9, UDCmodelOpt());
}

// The counting lambdas capture nothing, as a conversion to a plain function pointer demands, so
// their counts have to live at namespace scope.
int g_firstMessages = 0;
int g_secondMessages = 0;

TEST(EntryPoints, LaterUDMInitReplacesTheCallbacksForEveryInstance) {
  ModelInfo info;
  auto first = [](int32_t, const char*) { ++g_firstMessages; };
  auto second = [](int32_t, const char*) { ++g_secondMessages; };
  TestInstance a, b;
  // 31 commas make 32 tokens, one more than an element keeps, so one parse sends exactly one
  // message and the counters show which callback got it.
  const std::string tooMany(31, ',');
  UDMInit(first, nullptr, &info);
  a.parse(tooMany);
  EXPECT_EQ(1, g_firstMessages);
  UDMInit(second, nullptr, &info);
  // a has already reported to the first callback and b has not reported at all; both must now use
  // the second, which gives 1 and 2. A callback remembered per instance would keep a on the first
  // one and give 2 and 1.
  a.parse(tooMany);
  b.parse(tooMany);
  EXPECT_EQ(1, g_firstMessages);
  EXPECT_EQ(2, g_secondMessages);
  EXPECT_EQ(2600, info.instanceSize);
}

TEST(EntryPoints, WithoutCallbacksNothingIsSentAndTheCallsComplete) {
  ModelInfo info;
  UDMInit(nullptr, nullptr, &info);
  TestInstance inst;  // no TestHost: no callbacks stored
  // These 41 tokens would send the message about too many parameters, and Initialize would ask for
  // the instance name. With null callbacks both steps have to be skipped while the calls still
  // return OK.
  EXPECT_EQ(TRELVO1_OK, inst.parse(std::string(40, ',') + "name"));
  EXPECT_EQ(TRELVO1_OK, inst.initialize());
  EXPECT_EQ(TRELVO1_OK, inst.evaluate(0.001, 0.001));
  EXPECT_EQ(TRELVO1_OK, inst.release());
}

// Which call types need which handles.
struct FrameCase {
  const char* name;
  int32_t callType;
  bool needsSolution;
  bool needsMatrix;
};

// No row sets needsMatrix without needsSolution, and the lock order test below relies on that by
// asking for needsMatrix first. A row added here runs through all the TEST_P cases of Frame.
const FrameCase kFrameCases[] = {
    {"ParseParameters", TRELVO1_CALL_PARSE_PARAMETERS, false, false},
    {"Initialize", TRELVO1_CALL_INITIALIZE, true, true},
    {"Evaluate", TRELVO1_CALL_EVALUATE, true, true},
    {"AcceptStep", TRELVO1_CALL_ACCEPT_STEP, true, true},
    {"LookupOutput", TRELVO1_CALL_LOOKUP_OUTPUT, false, false},
    {"ReadOutput", TRELVO1_CALL_READ_OUTPUT, true, false},
    {"Release", TRELVO1_CALL_RELEASE, false, false},
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of FrameCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

// Starts from an element that is parsed and initialized with its blocks in place, so the handle a
// test breaks is the one cause of the result. The host is declared before the instance: it is
// built first and destroyed last, so it is there for all calls of the instance.
class Frame : public ::testing::TestWithParam<FrameCase> {
 protected:
  void SetUp() override {
    inst.parse(kLinear);
    inst.initialize();
    inst.context.outputIndex = 4;  // a valid output for ReadOutput
    // Initialize has just asked for the instance name. Dropping that record lets a test read an
    // empty query list as proof that its own call stopped early.
    host.clearRecords();
  }
  int32_t callWith(const char* text = "4") {  // a number: repeated parses own no names
    // Parsing overwrites commas in the text it is given, so the call gets a writable copy and not
    // the literal.
    std::string copy = text;
    return inst.call(GetParam().callType, &copy[0]);
  }
  TestHost host;
  TestInstance inst;
};

TEST_P(Frame, MissingOuterHandlesGive28195WithNothingLocked) {
  EXPECT_EQ(TRELVO1_MISSING_HANDLE, UDMMain64(GetParam().callType, nullptr, &inst.context,
                                              &inst.reply, nullptr, inst.descriptor));
  EXPECT_EQ(TRELVO1_MISSING_HANDLE, UDMMain64(GetParam().callType, nullptr, &inst.context,
                                              &inst.reply, inst.record, nullptr));
  // For Initialize the empty list shows that the handle check comes before the work, since that
  // call would otherwise have asked for the instance name.
  EXPECT_TRUE(host.queries.empty());
}

TEST_P(Frame, UnlockableRecordGives28003) {
  // A handle that is present but cannot be locked has its own code, 28003, distinct from the 28195
  // of a null handle.
  TestInstance::discard(inst.record);
  EXPECT_EQ(TRELVO1_LOCK_FAILED, callWith());
}

TEST_P(Frame, UnlockableDescriptorGives28003AndReleasesTheRecord) {
  TestInstance::discard(inst.descriptor);
  EXPECT_EQ(TRELVO1_LOCK_FAILED, callWith());  // the fixture checks the record's lock count
}

// The expected codes follow the table. ReadOutput, for example, fails without the solution block
// but completes without the matrix block, and ParseParameters completes without either.
TEST_P(Frame, MissingDataHandles) {
  const FrameCase& c = GetParam();
  inst.setDataHandles(nullptr, inst.matrix);
  EXPECT_EQ(c.needsSolution ? TRELVO1_MISSING_HANDLE : TRELVO1_OK, callWith());
  inst.setDataHandles(inst.solution, nullptr);
  EXPECT_EQ(c.needsMatrix ? TRELVO1_MISSING_HANDLE : TRELVO1_OK, callWith());
  inst.setDataHandles(nullptr, nullptr);
  EXPECT_EQ(c.needsSolution || c.needsMatrix ? TRELVO1_MISSING_HANDLE : TRELVO1_OK, callWith());
}

TEST_P(Frame, UnlockableSolutionBlock) {
  const FrameCase& c = GetParam();
  TestInstance::discard(inst.solution);
  // A call type that does not need the solution block must not try to lock it, so the dead block
  // goes unnoticed and the call returns OK.
  EXPECT_EQ(c.needsSolution ? TRELVO1_LOCK_FAILED : TRELVO1_OK, callWith());
}

TEST_P(Frame, UnlockableMatrixBlockReleasesTheSolutionBlock) {
  const FrameCase& c = GetParam();
  TestInstance::discard(inst.matrix);
  // The solution block is already locked when the matrix lock fails, so this way out has to undo
  // it: S+ M0 S- in the notation of the lock order test.
  EXPECT_EQ(c.needsMatrix ? TRELVO1_LOCK_FAILED : TRELVO1_OK, callWith());
}

#if !defined(_WIN32)
// The stand-in's record of the call's locks, one letter per block (record, descriptor, solution,
// matrix): "+" locked, "0" a lock that gave null, "-" unlocked.
std::string lockOrderOf(const TestInstance& inst) {
  TrelvoLockEvent events[32];
  // The count is capped at the array size, so a longer record cannot take the loop past the 32
  // events. A complete Evaluate needs 8.
  const size_t n = std::min<size_t>(TrelvoGlobalLockOrder(events, 32), 32);
  std::string order;
  for (size_t i = 0; i < n; ++i) {
    const HGLOBAL h = events[i].block;
    if (!order.empty()) order += ' ';
    // Blocks are told apart by handle value alone. One that is none of the four becomes '?', which
    // no expected order contains, so a stray lock fails the comparison.
    order += h == inst.record       ? 'R'
             : h == inst.descriptor ? 'D'
             : h == inst.solution   ? 'S'
             : h == inst.matrix     ? 'M'
                                    : '?';
    order += events[i].kind == TRELVO_LOCKED ? '+' : events[i].kind == TRELVO_UNLOCKED ? '-' : '0';
  }
  return order;
}

// Outer blocks first and last; inside them the solution block before the matrix block, for the
// locks and for the unlocks alike, on every way out.
TEST_P(Frame, LocksAndUnlocksInTheProtocolsOrder) {
  const FrameCase& c = GetParam();
  // Evaluate, for example, gives R+ D+ S+ M+ S- M- D- R- in full. The inner unlocks follow the
  // order of the locks, not the reverse.
  const std::string nested = c.needsMatrix ? "S+ M+ S- M- " : c.needsSolution ? "S+ S- " : "";
  struct Way {
    const char* name;
    int discarded;  // -1 none, else 0 record, 1 descriptor, 2 solution block, 3 matrix block
    std::string order;
  };
  // A failed solution lock does not stop the matrix lock: where both are needed, M is still locked
  // and then released, hence S0 M+ M-. ReadOutput has no matrix step, so D- follows S0 directly.
  // Call types without data blocks complete normally whichever data block is dead.
  const Way ways[] = {
      {"completes", -1, "R+ D+ " + nested + "D- R-"},
      {"record unlockable", 0, "R0"},
      {"descriptor unlockable", 1, "R+ D0 R-"},
      {"solution block unlockable", 2,
       c.needsMatrix     ? "R+ D+ S0 M+ M- D- R-"
       : c.needsSolution ? "R+ D+ S0 D- R-"
                         : "R+ D+ D- R-"},
      {"matrix block unlockable", 3,
       c.needsMatrix ? "R+ D+ S+ M0 S- D- R-" : "R+ D+ " + nested + "D- R-"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Discarding makes a block unusable for later calls, so each way out gets an instance of its
    // own.
    TestInstance fresh;
    fresh.parse(kLinear);
    fresh.initialize();
    fresh.context.outputIndex = 4;
    // The order here must match the numbering of Way::discarded, which indexes this array.
    const Trelvo1Handle blocks[] = {fresh.record, fresh.descriptor, fresh.solution, fresh.matrix};
    if (way.discarded >= 0) TestInstance::discard(blocks[way.discarded]);
    std::string text = "4";
    // Recording starts after the parse, the Initialize and the discard, so the events belong to
    // the one call under test.
    TrelvoGlobalRecordLockOrder(1);
    fresh.call(c.callType, &text[0]);
    const std::string order = lockOrderOf(fresh);
    TrelvoGlobalRecordLockOrder(0);
    EXPECT_EQ(way.order, order);
  }
}

TEST(Frame, RejectedStepReleasesTheDataBlocksInTheProtocolsOrder) {
  TestHost host;
  TestInstance inst;
  inst.parse("100,,,,,,,,,,,,0.5,-0.5,10");
  inst.initialize();
  // Position 0.75 is past the upper limit 0.5, and the step of 0.001 used below is far above the
  // minimum of 1e-6, so Evaluate can still ask for a smaller step. That way out must release the
  // same blocks in the same order as a completed call.
  inst.setState(0.75, 0, 0);  // leaves the backlash range in a step above the minimum step
  inst.context.minimumStep = 1e-6;
  TrelvoGlobalRecordLockOrder(1);
  inst.evaluate(0.001, 0.001);
  const std::string order = lockOrderOf(inst);
  TrelvoGlobalRecordLockOrder(0);
  EXPECT_DOUBLE_EQ(1.0, inst.reply.answer) << "the step is rejected";
  EXPECT_EQ("R+ D+ S+ M+ S- M- D- R-", order);
}
#endif

INSTANTIATE_TEST_SUITE_P(CallTypes, Frame, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& param) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and wants them unique, so the names in kFrameCases must keep to
                           // that.
                           return std::string(param.param.name);
                         });

TEST(FrameNested, FailuresBeforeTheWorkChangeNothing) {
  TestHost host;
  TestInstance inst;
  inst.parse(kLinear);
  host.clearRecords();
  // Taken after the parse, so a write to the record ahead of the handle checks of Initialize or
  // AcceptStep shows up as a byte difference.
  const auto record = inst.recordBytes();
  inst.setDataHandles(inst.solution, nullptr);
  EXPECT_EQ(TRELVO1_MISSING_HANDLE, inst.initialize());
  EXPECT_TRUE(host.queries.empty()) << "the instance name is queried only after the locks";
  EXPECT_EQ(record, inst.recordBytes());
  inst.setDataHandles(nullptr, inst.matrix);
  EXPECT_EQ(TRELVO1_MISSING_HANDLE, inst.accept());
  EXPECT_EQ(record, inst.recordBytes());
}

TEST(FrameNested, UnknownCallTypesChangeNothing) {
  TestHost host;
  TestInstance inst;
  inst.parse(kLinear);
  inst.initialize();
  const auto record = inst.recordBytes();
  const auto descriptor = inst.descriptorBytes();
  const auto solution = inst.solutionBytes();
  const auto matrix = inst.matrixBytes();
  // These values are answered with OK and not with an error code, so the return value alone proves
  // little. The snapshots of all four blocks show that nothing was touched.
  for (int32_t type : {0, 8, -1, 1000}) {
    EXPECT_EQ(TRELVO1_OK, inst.call(type)) << type;
  }
  EXPECT_EQ(record, inst.recordBytes());
  EXPECT_EQ(descriptor, inst.descriptorBytes());
  EXPECT_EQ(solution, inst.solutionBytes());
  EXPECT_EQ(matrix, inst.matrixBytes());
}

TEST(ExchangeHeader, WrittenByEveryParseWhateverTheText) {
  TestHost host;
  for (const char* text : {"", "100,2", ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,", "name"}) {
    // A new instance for each text, so that a header left by an earlier parse cannot hide a
    // missing one.
    TestInstance inst;
    auto before = inst.descriptorBytes();
    EXPECT_EQ(TRELVO1_OK, inst.parse(text));
    auto after = inst.descriptorBytes();
    const uint16_t expected[3] = {4, 16, 0};
    // The expected image is the old block with the words 4, 16 and 0 laid over it from index 2 on.
    // Comparing whole blocks catches a missing header as well as a write anywhere else.
    std::memcpy(&before[2], expected, sizeof expected);
    EXPECT_EQ(before, after) << "only the three header words change, text '" << text << "'";
  }
}

// One expected matrix entry. With written false, Initialize has to leave the value as it found it.
struct PatternRow {
  int32_t row, column;
  bool written;
  double value;
};

TEST(MatrixPattern, InitializeWritesIndicesValuesAndDerivativeFlags) {
  TestHost host;
  TestInstance inst;
  // 29 commas after the second token put 0.01 at position 31, the initial position.
  inst.parse("100,2" + std::string(28, ',') + ",0.01");
  // 42 and 0x80 are marks. An entry still holding 42 was not written, and a flag without 0x80 was
  // overwritten instead of having bit 0 added.
  for (int k = 0; k < 16; ++k) {
    inst.setEntryValue(k, 42.0);
    inst.setEntryFlag(k, 0x80);
  }
  // A different start value for this entry: 4 | 1 gives 5, while entry 15 goes from 0x80 to 0x81.
  inst.setEntryFlag(8, 4);
  ASSERT_EQ(TRELVO1_OK, inst.initialize());
  // C = 100 appears at entries 4 and 6 and KVSC = 2 at entries 9 to 12; the other written values
  // are fixed at 1 or -1. Entries 8 and 15 get their values in Evaluate, from the integration
  // coefficient.
  const PatternRow expected[16] = {
      {0, 3, true, 1},   {3, 0, true, 1}, {2, 3, true, -1},   {3, 2, true, -1},
      {2, 4, true, 100}, {4, 2, true, 1}, {1, 4, true, -100}, {4, 1, true, -1},
      {4, 4, false, 0},  {2, 2, true, 2}, {2, 1, true, -2},   {1, 2, true, -2},
      {1, 1, true, 2},   {5, 0, true, 1}, {5, 1, true, -1},   {5, 5, false, 0},
  };
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE("entry " + std::to_string(k));
    EXPECT_EQ(expected[k].row, inst.entryRow(k));
    EXPECT_EQ(expected[k].column, inst.entryColumn(k));
    EXPECT_BITS_EQ(expected[k].written ? expected[k].value : 42.0, inst.entryValue(k));
  }
  EXPECT_EQ(5, inst.entryFlag(8)) << "bit 0 set, the host's other bits kept";
  EXPECT_EQ(0x81, inst.entryFlag(15));
  for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14})
    EXPECT_EQ(0x80, inst.entryFlag(k)) << k;
  // The text 0.01 reads as 0.1 * 10^-1 in the parser's own arithmetic.
  EXPECT_BITS_EQ(0.010000000000000002, inst.value(TRELVO1_X_DS));
  EXPECT_BITS_EQ(0.010000000000000002, inst.value(TRELVO1_X_DS_AUX));
}

TEST(MatrixPattern, NegatedZeroCoefficientsAreMinusZero) {
  TestHost host;
  TestInstance inst;
  inst.parse("");
  ASSERT_EQ(TRELVO1_OK, inst.initialize());
  // These entries hold negated coefficients. Negating 0.0 gives -0.0, while 0.0 - 0.0 would give
  // 0.0. An ordinary comparison treats the two as equal, so the bits are compared.
  for (int k : {6, 10, 11}) EXPECT_BITS_EQ(-0.0, inst.entryValue(k)) << k;
  for (int k : {4, 9, 12}) EXPECT_BITS_EQ(0.0, inst.entryValue(k)) << k;
}

TEST(EquationContribution, LinearElementCarriesItsForceThroughTheJacobian) {
  TestHost host;
  TestInstance inst;
  inst.parse(kLinear);
  ASSERT_EQ(TRELVO1_OK, inst.initialize());
  inst.setState(0.01, 0.5, 0.2);
  // 99 is a mark: the zeros expected below prove that Evaluate writes all six rows. The spring
  // force 100 * 0.01 = 1 N needs no term here, because it arises from matrix entry times solution.
  for (int i = 0; i < 6; ++i) inst.setRightHandSide(i, 99.0);
  inst.context.integrationCoefficient = 1000;
  inst.context.time = 0.001;
  inst.context.step = 0.001;
  ASSERT_EQ(TRELVO1_OK, inst.evaluate());
  // The pattern of Initialize again, now with entries 8 and 15 filled with the negated integration
  // coefficient, -1000.
  const double expected[16] = {1, 1, -1, -1, 100, 1, -100, -1, -1000, 2, -2, -2, 2, 1, -1, -1000};
  for (int k = 0; k < 16; ++k) EXPECT_BITS_EQ(expected[k], inst.entryValue(k)) << "entry " << k;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(0.0, inst.rightHandSide(i)) << "b" << i;
}

TEST(EquationContribution, ExternalForceEntersOnlyTheRightHandSide) {
  TestHost host;
  TestInstance inst;
  // 27 commas after the second token lead to position 29.
  inst.parse("100,2" + std::string(27, ',') + "2.5");  // FEXT = 2.5
  ASSERT_EQ(TRELVO1_OK, inst.initialize());
  inst.context.integrationCoefficient = 1000;
  ASSERT_EQ(TRELVO1_OK, inst.evaluate());
  EXPECT_BITS_EQ(100.0, inst.entryValue(4));
  EXPECT_BITS_EQ(2.0, inst.entryValue(9));
  // A constant force has no derivative, so C and KVSC stay unchanged in the matrix, and the force
  // enters rows 1 and 2 with opposite signs.
  EXPECT_BITS_EQ(2.5, inst.rightHandSide(1));
  EXPECT_BITS_EQ(-2.5, inst.rightHandSide(2));
  for (int i : {0, 3, 4, 5}) EXPECT_EQ(0.0, inst.rightHandSide(i)) << "b" << i;
}

TEST(InstanceName, QueriedWithTheRecordHandleAndStoredInTheRecord) {
  TestHost host;
  host.instanceName("front axle spring");
  TestInstance inst;
  inst.parse(kLinear);
  host.clearRecords();
  ASSERT_EQ(TRELVO1_OK, inst.initialize());
  ASSERT_EQ(1u, host.queries.size()) << "all parameters are numbers";
  const testhost::RecordedQuery& q = host.queries[0];
  EXPECT_EQ(TRELVO1_QUERY_INSTANCE_NAME, q.mode);
  EXPECT_TRUE(q.hasName);
  EXPECT_BITS_EQ(4.0, q.in[0]);
  // The handle is checked as the raw bits of the second input, not as a number converted to
  // double.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(inst.record), q.inBits1);
  EXPECT_EQ(260, q.fourth);
  EXPECT_EQ("front axle spring", inst.instanceNameField());
  EXPECT_TRUE(host.messages.empty());
}

TEST(InstanceName, FailureIsReportedWithTheNameAsTheHostLeftIt) {
  TestHost host;
  TestInstance inst;
  inst.parse(kLinear);
  // The first Initialize succeeds and stores "earlier". The second gets status 5 and the host
  // leaves the buffer alone, so the message shows the name still in the record.
  host.instanceName("earlier", 0);
  inst.initialize();
  host.instanceName("ignored", 5);
  host.clearRecords();
  EXPECT_EQ(TRELVO1_OK, inst.initialize());
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_EQ(2, host.messages[0].code);
  EXPECT_EQ("Trelvo1 - earlier : Error retrieving model instance name !", host.messages[0].text);
  EXPECT_BITS_EQ(100.0, inst.entryValue(4)) << "Initialize goes on";
}

TEST(InstanceName, LongNamesAreCutInMessagesNeverOverrun) {
  TestHost host;
  // 259 characters and a terminator make 260, the number passed with the name query.
  const std::string longName(259, 'n');
  host.instanceName(longName);
  TestInstance inst;
  inst.parse(kLinear);
  inst.initialize();
  host.instanceName("x", 1);
  host.clearRecords();
  inst.initialize();
  ASSERT_EQ(1u, host.messages.size());
  // The prefix takes 10 characters, so 244 of the 259 name characters fit into 254 and the error
  // text is cut off completely.
  EXPECT_EQ(254u, host.messages[0].text.size());
  EXPECT_EQ("Trelvo1 - " + longName.substr(0, 244), host.messages[0].text);
}

}  // namespace
