// Parameter intake, named-parameter binding, refresh and release, observed through the
// echo outputs and the host's recorded queries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_host.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, clang through __has_feature. The test for the
// feature sits in a nested #if because a preprocessor without __has_feature could not parse it on
// the same line.
#define TRELVO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELVO_LEAK_CHECKED 1
#endif
#endif
#if defined(TRELVO_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

using testhost::RecordedQuery;
using testhost::TestHost;
using testhost::TestInstance;

namespace {

// A parameter text with `token` at 1-based position `position` and all others empty.
std::string textWith(int position, const std::string& token, int tokens = 31) {
  std::string text;
  // A comma goes before each token but the first, so position 14 of 31 gives 13 commas, the token
  // and 17 more commas.
  for (int i = 1; i <= tokens; ++i) {
    if (i > 1) text += ',';
    if (i == position) text += token;
  }
  return text;
}

TEST(Intake, ThirtyOneTokensWithEmptiesKeepTheDefaults) {
  TestHost host;
  TestInstance inst;
  // Two tokens and 29 commas put 0.01 at position 31, the last one that is kept, so no message may
  // follow.
  std::string text = "1000,0.5" + std::string(29, ',') + "0.01";
  EXPECT_EQ(TRELVO1_OK, inst.parse(text));
  EXPECT_TRUE(host.messages.empty());
  // The parser works in the host's buffer. With the first comma gone, the text read as a C string
  // ends after "1000".
  EXPECT_STREQ("1000", inst.parameterText()) << "every comma is overwritten";
  EXPECT_BITS_EQ(1000.0, inst.output("C"));
  EXPECT_BITS_EQ(0.5, inst.output("KVSC"));
  EXPECT_BITS_EQ(0.010000000000000002, inst.output("DS0"));
  // Empty tokens do not mean zero everywhere: these five parameters default to 1, the four in the
  // next loop to 0.
  const char* ones[] = {"KBKLCND", "KSTPCND", "KSTFCH", "KFRCCH", "KEXT"};
  for (const char* name : ones) EXPECT_BITS_EQ(1.0, inst.output(name)) << name;
  for (const char* name : {"CMUL", "DSBKLL", "CSTP", "KSTPEXP"})
    EXPECT_BITS_EQ(0.0, inst.output(name)) << name;
}

TEST(Intake, ThirtyTwoTokensSendTheTooManyMessageAndKeepTheFirst31) {
  TestHost host;
  TestInstance inst;
  // The trailing comma opens an empty 32nd token, and that alone is enough for the message.
  inst.parse("1000,0.5" + std::string(29, ',') + "0.01,");
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_EQ(2, host.messages[0].code);
  EXPECT_EQ("Trelvo1: Too many parameters in model definition!", host.messages[0].text);
  EXPECT_BITS_EQ(1000.0, inst.output("C"));
  EXPECT_BITS_EQ(0.010000000000000002, inst.output("DS0"));
  host.clearRecords();
  // The two names stand at positions 41 and 42. However many tokens are too many, one message is
  // sent.
  inst.parse(std::string(40, ',') + "name32,name33");
  EXPECT_EQ(1u, host.messages.size());
  host.clearRecords();
  inst.initialize();
  // Had a dropped token been stored as a name, Initialize would ask the host to resolve it.
  EXPECT_TRUE(host.queriesOfMode(TRELVO1_QUERY_RESOLVE_NAME).empty())
      << "tokens past 31 are dropped";
}

TEST(Intake, TextsOfAnyLengthKeepTheFirst31TokensAndWarnOnce) {
  // Token counts around the multiples of 65,536, where a narrow counter would come back to the
  // first parameters: the last token must never land in C.
  for (int tokens : {65536, 65537, 65536 + 31, 2 * 65536 + 1}) {
    SCOPED_TRACE(std::to_string(tokens) + " tokens");
    TestHost host;
    host.quantity("first", 100.0);
    TestInstance inst;
    // With 65,537 tokens the last one has index 65,536, which a 16-bit counter would see as 0, the
    // place of C. With 65,536 + 31 it would land on index 30, the place of DS0.
    inst.parse("first" + std::string(tokens - 1, ',') + "last");
    ASSERT_EQ(1u, host.messages.size());
    EXPECT_EQ("Trelvo1: Too many parameters in model definition!", host.messages[0].text);
    host.clearRecords();
    inst.initialize();
    const auto resolves = host.queriesOfMode(TRELVO1_QUERY_RESOLVE_NAME);
    // Exactly one resolve, for "first", proves that "last" was stored nowhere.
    ASSERT_EQ(1u, resolves.size());
    EXPECT_EQ("first", resolves[0].name);
    EXPECT_BITS_EQ(100.0, inst.output("C"));
    inst.release();  // the one copy; a leak checker sees any other
  }
}

// One number in the text and the value its echo output must show. The position is 1-based, as
// textWith expects it.
struct ClampCase {
  const char* name;
  int position;
  const char* token;
  const char* output;
  double expected;
};

TEST(Intake, NumbersAreClampedIntoTheirRanges) {
  // The limits differ by parameter: C and CEXP stop at 0 from below, DSBKLL at 0 from above, and
  // KBKLCND and KSTPCND at 1e-16, so those two never become zero. KBKLEXP and DS0 may be negative.
  // A -0 is not below any limit and keeps its sign.
  const ClampCase cases[] = {
      {"C below zero", 1, "-5", "C", 0.0},
      {"C above 1e16", 1, "2e17", "C", 1e16},
      {"DSBKLL above zero", 14, "5", "DSBKLL", 0.0},
      {"DSBKLL negative", 14, "-2", "DSBKLL", -2.0},
      {"DSBKLL below -1e16", 14, "-2e17", "DSBKLL", -1e16},
      {"KBKLCND zero", 18, "0", "KBKLCND", 1e-16},
      {"KSTPCND negative", 24, "-1", "KSTPCND", 1e-16},
      {"CEXP negative", 4, "-3", "CEXP", 0.0},
      {"KBKLEXP negative", 17, "-3", "KBKLEXP", -3.0},
      {"KSTPEXP above", 23, "2e17", "KSTPEXP", 1e16},
      {"KEXT negative", 30, "-2e17", "KEXT", -1e16},
      {"DS0 negative", 31, "-3", "DS0", -3.0},
      {"parser arithmetic", 1, "1.5k", "C", 1500.0000000000002},
      {"negative zero kept", 17, "-0", "KBKLEXP", -0.0},
  };
  TestHost host;
  for (const ClampCase& c : cases) {
    TestInstance inst;
    inst.parse(textWith(c.position, c.token));
    // Read straight after the parse, without an Initialize, so the clamping must already have
    // happened there.
    EXPECT_BITS_EQ(c.expected, inst.output(c.output)) << c.name;
  }
}

TEST(Intake, TokensThatAreNoNumbersBecomeNamesUntrimmed) {
  TestHost host;
  TestInstance inst;
  // 1e400 is too large for a double and is taken as a name, not as infinity. The blanks around the
  // other two tokens remain part of the names the host is asked for.
  inst.parse(" stiffness,1e400,,,,,,,,,,,,,,,,,,,,,,,,,,,,,force ");
  host.clearRecords();
  inst.initialize();
  std::vector<std::string> names;
  for (const RecordedQuery& q : host.queriesOfMode(TRELVO1_QUERY_RESOLVE_NAME))
    names.push_back(q.name);
  EXPECT_EQ((std::vector<std::string>{" stiffness", "1e400", "force "}), names);
}

TEST(Intake, EmptyAndNullTextsStoreNothingAndSendNothing) {
  TestHost host;
  for (bool null : {false, true}) {
    TestInstance inst;
    inst.parse("100,2");
    // A nonzero derivative makes DACC nonzero after Evaluate. Without that, the reset checked
    // below would prove nothing.
    inst.setDerivative(TRELVO1_X_V1, 5.0);
    inst.initialize();
    inst.evaluate(0.001, 0.001);
    EXPECT_NE(0.0, inst.output("DACC"));
    if (null) {
      // Passed through call directly, because a null text cannot be given as a string.
      EXPECT_EQ(TRELVO1_OK, inst.call(TRELVO1_CALL_PARSE_PARAMETERS, nullptr));
    } else {
      EXPECT_EQ(TRELVO1_OK, inst.parse(""));
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_BITS_EQ(0.0, inst.output("C")) << "reset to the default";
    EXPECT_BITS_EQ(1.0, inst.output("KEXT"));
    EXPECT_BITS_EQ(0.0, inst.output("DACC")) << "computed outputs are reset";
    host.clearRecords();
    inst.initialize();
    // No name from the first text or the empty one may be left to resolve.
    EXPECT_EQ(1u, host.queries.size()) << "only the instance name";
  }
}

TEST(Intake, ParseResetsTheForceModelState) {
  TestHost host;
  TestInstance inst;
  // Position 13 is the upper limit, 14 the lower, and 15 the stiffness inside the range: at 0.25
  // the force is 10 * 0.25 = 2.5.
  inst.parse("100,,,,,,,,,,,,0.5,-0.5,10");  // backlash [-0.5, 0.5]
  inst.initialize();
  inst.setState(0.25, 0, 0);
  // The step of 0.001 is below this minimum, so Evaluate does not reject it and computes its
  // outputs.
  inst.context.minimumStep = 1.0;
  inst.evaluate(0.001, 0.001);
  EXPECT_BITS_EQ(2.5, inst.output("FSTFBKL"));
  // The same instance is parsed again without the backlash. State left over from the first text
  // would keep FSTFBKL alive; after a proper reset the linear spring alone gives 100 * 0.25 = 25.
  inst.parse("100");
  inst.initialize();
  inst.setState(0.25, 0, 0);
  inst.context.integrationCoefficient = 1000;
  ASSERT_EQ(TRELVO1_OK, inst.evaluate());
  EXPECT_BITS_EQ(0.0, inst.output("FSTFBKL"));
  EXPECT_BITS_EQ(25.0, inst.output("FSTF"));
  EXPECT_BITS_EQ(100.0, inst.entryValue(4)) << "linear path again";
}

// Parameters given by name in a text: C, KVSC, FSTFCH and DS0.
std::string namedText() {
  std::string text = "c_name,k_name";
  // Each pass adds its own leading comma, so the names land at positions 25 and 31 and the other
  // positions stay empty.
  for (int i = 3; i <= 31; ++i) text += i == 25 ? ",curve" : i == 31 ? ",ds0_name" : ",";
  return text;
}

TEST(Binding, InitializeResolvesAndReadsOneParameterAtATimeInTableOrder) {
  TestHost host;
  // The two handles have fractions on purpose, to show below how they are converted: 3.9 becomes 3
  // and -2.7 becomes -2.
  host.quantity("c_name", 100.0, 3.9, -2.7);
  host.quantity("k_name", 2.0);
  host.characteristic("curve", [](double x) { return 10 * x; });
  host.quantity("ds0_name", 0.125);
  TestInstance inst;
  inst.parse(namedText());
  host.clearRecords();
  ASSERT_EQ(TRELVO1_OK, inst.initialize());
  struct Expected {
    int32_t mode;
    const char* name;
  };
  // First the instance name (4), then for each named value a resolve (0) directly followed by its
  // read (1). The curve is resolved but not read, because its value depends on an argument that is
  // known only in Evaluate.
  const Expected order[] = {{4, nullptr}, {0, "c_name"}, {1, nullptr},    {0, "k_name"},
                            {1, nullptr}, {0, "curve"},  {0, "ds0_name"}, {1, nullptr}};
  ASSERT_EQ(std::size(order), host.queries.size());
  for (size_t i = 0; i < std::size(order); ++i) {
    SCOPED_TRACE("query " + std::to_string(i));
    const RecordedQuery& q = host.queries[i];
    EXPECT_EQ(order[i].mode, q.mode);
    if (q.mode == 0) {
      EXPECT_EQ(order[i].name, q.name);
      EXPECT_FALSE(q.hasIn);
      EXPECT_NE(0, q.fourth) << "the out-array";
    }
    if (q.mode == 1) {
      EXPECT_FALSE(q.hasName);
      EXPECT_TRUE(q.hasIn);
    }
  }
  // Handles are truncated toward zero and handed back as doubles.
  EXPECT_BITS_EQ(3.0, host.queries[2].in[0]);
  EXPECT_BITS_EQ(-2.0, host.queries[2].in[1]);
  EXPECT_BITS_EQ(100.0, inst.output("C"));
  EXPECT_BITS_EQ(0.125, inst.output("DS0"));
  EXPECT_BITS_EQ(0.125, inst.value(TRELVO1_X_DS)) << "the named initial position";
  // The matrix pattern has to be written after the reads; otherwise entry 4 would still hold the
  // default 0.
  EXPECT_BITS_EQ(100.0, inst.entryValue(4)) << "the pattern sees the bound C";
  EXPECT_BITS_EQ(0.0, inst.output("FSTFCH_VAL"));
}

TEST(Binding, EvaluateRefreshesEveryNamedValueButTheCharacteristics) {
  TestHost host;
  host.quantity("c_name", 100.0);
  host.quantity("k_name", 2.0);
  host.characteristic("curve", [](double) { return 0.0; });
  host.quantity("ds0_name", 0.0);
  TestInstance inst;
  inst.parse(namedText());
  inst.initialize();
  // Changed after Initialize, so the new values can reach the outputs only if Evaluate reads them
  // again.
  host.setValue("c_name", 250.0);
  host.setValue("ds0_name", -7.0);
  host.clearRecords();
  inst.context.minimumStep = 1.0;  // no step rejection
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.001, 0.001));
  std::vector<int32_t> modes;
  for (const RecordedQuery& q : host.queries) modes.push_back(q.mode);
  // No resolve appears: Evaluate reuses the handles from Initialize. Mode 2 asks for the value of
  // the characteristic.
  EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 2}), modes) << "C, KVSC, DS0, then the curve";
  EXPECT_BITS_EQ(250.0, inst.output("C"));
  EXPECT_BITS_EQ(-7.0, inst.output("DS0"));
  host.setValue("c_name", 300.0);
  EXPECT_BITS_EQ(250.0, inst.output("C")) << "outputs show the value of the last Evaluate";
}

// Which values Evaluate reads is decided again by every new parameter text: a stale choice
// would read the quantities of the previous text, or none.
TEST(Binding, EvaluateReadsWhatTheCurrentTextNames) {
  TestHost host;
  host.quantity("c_name", 100.0, 11, 12);
  host.quantity("k_name", 2.0, 21, 22);
  host.quantity("x_name", 0.5, 31, 32);
  // One instance goes through all the rounds, so a choice or a handle kept from an earlier text
  // can show up in a later one.
  TestInstance inst;
  inst.context.minimumStep = 1.0;
  struct Round {
    const char* text;
    bool initialize;
    std::vector<double> handlesRead;  // handleA of every mode-1 query of the Evaluate
  };
  // First handles 11, 21 and 31 are all different, so the list shows which slots were read. In the
  // fourth round C still holds 11 from the first round and KVSC 21 from the second, since a parse
  // leaves handles in place. In the last round C is a number again and must drop out.
  const Round rounds[] = {
      {"c_name,2", true, {11}},
      {"100,k_name,,,,,,,,,,,,,,,,,,,,,,,,,,,,,x_name", true, {21, 31}},
      {"100,2", true, {}},
      // Before its Initialize a new text's named slots are read with the handles they hold.
      {"c_name,k_name", false, {11, 21}},
      {"100,k_name", true, {21}},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(std::string(round.text) + (round.initialize ? " with Initialize" : ""));
    inst.release();  // the name copies of the previous text
    inst.parse(round.text);
    if (round.initialize) inst.initialize();
    host.clearRecords();
    ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.001, 0.001));
    std::vector<double> handles;
    for (const RecordedQuery& q : host.queriesOfMode(TRELVO1_QUERY_READ_VALUE))
      handles.push_back(q.in[0]);
    EXPECT_EQ(round.handlesRead, handles);
  }
}

TEST(Binding, AllNumbersMakeNoQueryButTheInstanceName) {
  TestHost host;
  TestInstance inst;
  // Backlash limits are included so that Evaluate takes more than the linear path, and it still
  // must not ask the host for anything.
  inst.parse("100,2,1,2,,,,,,,,,0.1,-0.1");
  host.clearRecords();
  inst.initialize();
  inst.context.minimumStep = 1.0;
  inst.evaluate(0.001, 0.001);
  ASSERT_EQ(1u, host.queries.size());
  EXPECT_EQ(TRELVO1_QUERY_INSTANCE_NAME, host.queries[0].mode);
}

// A value supplied by the host under a name, and what the echo output must show once it has been
// clamped.
struct HostValueCase {
  const char* name;
  int position;
  const char* output;
  double hostValue;
  double expected;
};

TEST(Binding, HostValuesAreClampedAndNaNPasses) {
  // Comparisons with NaN are false, so NaN passes both limits. The bitwise check can confirm it,
  // while an ordinary comparison of NaN with itself would fail.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const HostValueCase cases[] = {
      {"C below", 1, "C", -5, 0},
      {"C above", 1, "C", 2e17, 1e16},
      {"DSBKLL positive", 14, "DSBKLL", 0.3, 0},
      {"KSTPCND zero", 24, "KSTPCND", 0, 1e-16},
      {"KEXT NaN", 30, "KEXT", nan, nan},
  };
  for (const HostValueCase& c : cases) {
    // A new host per case, because all the cases use the same quantity name.
    TestHost host;
    host.quantity("q", c.hostValue);
    TestInstance inst;
    inst.parse(textWith(c.position, "q"));
    inst.initialize();
    EXPECT_BITS_EQ(c.expected, inst.output(c.output)) << c.name << " at Initialize";
    inst.context.minimumStep = 1.0;
    inst.evaluate(0.001, 0.001);
    // Checked again after Evaluate, because the value is read anew there and has to go through the
    // same limits.
    EXPECT_BITS_EQ(c.expected, inst.output(c.output)) << c.name << " after Evaluate";
  }
}

TEST(Binding, UnresolvedNamesAndHandlesWithoutIntegerValue) {
  TestHost host;
  // Neither 1e300 nor NaN fits a 32-bit integer. Both must come out as -2147483648, while the
  // unknown name in the other slot keeps its handles at 0.
  host.quantity("huge", 1.0, 1e300, std::numeric_limits<double>::quiet_NaN());
  TestInstance inst;
  inst.parse("unknown,huge");
  host.clearRecords();
  inst.initialize();
  const auto reads = host.queriesOfMode(TRELVO1_QUERY_READ_VALUE);
  // A name the host cannot resolve is still read, with handles 0 and 0; the failed resolve does
  // not end Initialize.
  ASSERT_EQ(2u, reads.size());
  // The host left the out-array alone: the handles come from the call's zeroed array.
  EXPECT_BITS_EQ(0.0, reads[0].in[0]);
  EXPECT_BITS_EQ(0.0, reads[0].in[1]);
  EXPECT_BITS_EQ(-2147483648.0, reads[1].in[0]);
  EXPECT_BITS_EQ(-2147483648.0, reads[1].in[1]);
}

TEST(Release, FreesTheNamesOnceAndLaterResolvesWithoutName) {
  TestHost host;
  host.quantity("c_name", 100.0);
  TestInstance inst;
  inst.parse("c_name,k_name");
  inst.initialize();
  EXPECT_EQ(TRELVO1_OK, inst.release());
  EXPECT_EQ(TRELVO1_OK, inst.release()) << "a second release frees nothing";
  host.clearRecords();
  inst.initialize();
  const auto resolves = host.queriesOfMode(TRELVO1_QUERY_RESOLVE_NAME);
  // Release frees the copies but the two slots still count as named, so both are resolved again,
  // now with no name attached. A pointer kept after the free would show up here as a name.
  ASSERT_EQ(2u, resolves.size());
  EXPECT_FALSE(resolves[0].hasName);
  EXPECT_FALSE(resolves[1].hasName);
}

TEST(Release, WithoutNamesAndWithBothDataHandlesMissing) {
  TestHost host;
  TestInstance inst;
  inst.parse("100");
  // Release needs neither data block, so it has to complete with both handles null.
  inst.setDataHandles(nullptr, nullptr);
  const auto before = inst.recordBytes();
  EXPECT_EQ(TRELVO1_OK, inst.release());
  EXPECT_EQ(before, inst.recordBytes()) << "nothing of the record changes";
}

TEST(Release, RepeatedParseWithoutReleaseKeepsWorking) {
  TestHost host;
  host.quantity("second", 3.0);
  TestInstance inst;
  {
#if defined(TRELVO_LEAK_CHECKED)
    // The first copies are dropped unfreed: the host's block may hold anything before the
    // first parse, so the element never frees what it cannot prove its own.
    __lsan::ScopedDisabler dropped;
#endif
    inst.parse("first");
  }
  // Outside the disabled scope, so this copy is still watched by the leak checker and must be
  // freed by the release at the end.
  inst.parse("second");
  inst.initialize();
  // 3.0 is the value of "second", which shows that the new name replaced the old one in the slot.
  EXPECT_BITS_EQ(3.0, inst.output("C"));
  inst.release();
}

}  // namespace
