// The catalogue as ListNodeInfo2 gives it, and output lookup and readout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "test_host.h"

using testhost::TestHost;
using testhost::TestInstance;

namespace {

// Serves the tables whose rows have no default text to check: the pins and the computed outputs.
struct Entry {
  const char* name;
  const char* description;
};

// Catalogue indices 0 and 1. Both pins share one nature, so the loop below checks it as a literal
// instead of a column here.
const Entry kPins[2] = {{"TR1", "Predecessor node"}, {"TR2", "Successor node"}};

// The default is compared as text, not as a number, so "0.0" would not match "0".
struct ParameterEntry {
  const char* name;
  const char* description;
  const char* defaultText;
};

// Row k is catalogue index k + 2, so KBKLCND in row 17 is entry 19. The same order gives the comma
// positions in the parameter texts below and the order of the echoed outputs, so moving a row
// shifts all three.
const ParameterEntry kParameterEntries[31] = {
    {"C", "Rigidity (stiffness) [N/m]", "0"},
    {"KVSC", "Viscous friction coefficient [Ns/m]", "0"},
    {"CMUL", "Polynomial rigidity multiplier [N/m]", "0"},
    {"CEXP", "Polynomial rigidity exponent", "0"},
    {"KMUL", "Polynomial friction multiplier [Ns/m]", "0"},
    {"KEXP", "Polynomial friction exponent", "0"},
    {"KVSCMUL", "Position dept polynomial friction mult [Ns/m]", "0"},
    {"KVSCEXP", "Position dept polynomial friction exp", "0"},
    {"CPGR", "Progressivity rigidity coefficient", "0"},
    {"KPGR", "Progressivity friction coefficient", "0"},
    {"CDGR", "Degressivity rigidity coefficient", "0"},
    {"KDGR", "Degressivity friction coefficient", "0"},
    {"DSBKLU", "Backlash upper limit of position diff [m]", "0"},
    {"DSBKLL", "Backlash lower limit of position diff [m]", "0"},
    {"CBKL", "Backlash rigidity (inside backlash range) [N/m]", "0"},
    {"KBKL", "Backlash viscous friction coefficient [Ns/m]", "0"},
    {"KBKLEXP", "Backlash viscous friction exponent", "0"},
    {"KBKLCND", "Backlash viscous friction conditioner", "1"},
    {"DSSTPU", "2nd step upper limit of position diff [m]", "0"},
    {"DSSTPL", "2nd step lower limit of position diff [m]", "0"},
    {"CSTP", "2nd step rigidity (outside step range) [N/m]", "0"},
    {"KSTP", "2nd step viscous friction coefficient [Ns/m]", "0"},
    {"KSTPEXP", "2nd step viscous friction exponent", "0"},
    {"KSTPCND", "2nd step viscous friction conditioner", "1"},
    {"FSTFCH", "Characteristic rigidity force [N] (f = f(ds))", "0"},
    {"KSTFCH", "Characteristic rigidity force coefficient", "1"},
    {"FFRCCH", "Characteristic friction force [N] (f = f(dv))", "0"},
    {"KFRCCH", "Characteristic friction force coefficient", "1"},
    {"FEXT", "External (arbitrary) force [N] (f = f(t))", "0"},
    {"KEXT", "External source weighting coefficient", "1"},
    {"DS0", "Initial position difference [m]", "0"},
};

// Row k is output k + 1 and catalogue index k + 33: FFRCCLB in row 24 is output 25 and entry 57.
const Entry kComputedOutputs[28] = {
    {"dDACC", "Jerk difference [m/s^3]"},
    {"DACC", "Acceleration difference [m/s^2]"},
    {"DV", "Velocity difference [m/s]"},
    {"DS", "Position difference [m]"},
    {"DF", "Difference force [N]"},
    {"V1", "Predecessor velocity [m/s]"},
    {"V2", "Successor velocity [m/s]"},
    {"FSTF", "Resulting rigidity force [N]"},
    {"FFRC", "Resulting friction force [N]"},
    {"FVSC", "Viscous friction force [N]"},
    {"KVSCRES", "Resulting viscous friction coefficient [Ns/m]"},
    {"FSTFPOL", "Polynomial rigidity force [N]"},
    {"FFRCPOL", "Polynomial friction force [N]"},
    {"KVSCPOL", "Polynomial viscous friction coefficient [Ns/m]"},
    {"FSTFPGR", "Progressive rigidity force [N]"},
    {"FFRCPGR", "Progressive friction force [N]"},
    {"FSTFDGR", "Degressive rigidity force [N]"},
    {"FFRCDGR", "Degressive friction force [N]"},
    {"FSTFBKL", "Backlash rigidity force [N]"},
    {"KVSCBKL", "Backlash viscous friction coefficient [Ns/m]"},
    {"FFRCBKL", "Backlash friction force [N]"},
    {"FSTFSTP", "2nd step rigidity force [N]"},
    {"KVSCSTP", "2nd step viscous friction coefficient [Ns/m]"},
    {"FFRCSTP", "2nd step viscous friction force [N]"},
    {"FFRCCLB", "Coulomb friction force [N]"},
    {"FSTFCH_VAL", "Characteristic rigidity force [N]"},
    {"FFRCCH_VAL", "Characteristic friction force [N]"},
    {"FEXT_VAL", "External (arbitrary) force [N]"},
};

// The parameters echoed as outputs 29 ... 56: all but FSTFCH, FFRCCH and FEXT.
std::vector<const ParameterEntry*> echoedParameters() {
  std::vector<const ParameterEntry*> echoed;
  // The loop variable must stay a reference: the pushed addresses then point into the constant
  // table and remain valid after the return. With a copy they would point to a dead local.
  for (const ParameterEntry& p : kParameterEntries) {
    // As a std::string the name is compared by content; comparing the bare pointers with literals
    // would compare addresses.
    const std::string name = p.name;
    if (name != "FSTFCH" && name != "FFRCCH" && name != "FEXT") echoed.push_back(&p);
  }
  return echoed;
}

TEST(Catalogue, EveryEntryInOrder) {
  const auto echoed = echoedParameters();
  // 31 parameters less 3 leave 28. This has to stop the test, because the loop subscripts echoed
  // with 0 to 27.
  ASSERT_EQ(28u, echoed.size());
  // 2 pins, 31 parameters and 56 outputs make 89 entries, with 88 as the last index.
  for (int32_t i = 0; i <= 88; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const NodeInfoRecord* r = ListNodeInfo2(i);
    ASSERT_NE(nullptr, r);
    if (i < 2) {
      EXPECT_EQ(TRELVO1_KIND_PIN, r->kind);
      EXPECT_STREQ(kPins[i].name, r->name);
      EXPECT_STREQ(kPins[i].description, r->description);
      EXPECT_STREQ("TRANSLATIONAL_V", r->nature);
    } else if (i < 33) {
      const ParameterEntry& p = kParameterEntries[i - 2];
      EXPECT_EQ(TRELVO1_KIND_PARAMETER, r->kind);
      EXPECT_STREQ(p.name, r->name);
      EXPECT_STREQ(p.description, r->description);
      EXPECT_STREQ(p.defaultText, r->defaultText);
    } else {
      EXPECT_EQ(TRELVO1_KIND_OUTPUT, r->kind);
      // Outputs count from 1: entry 33 is output 1, entry 61 is output 29 and so echoed[0], which
      // is C, and entry 88 is output 56, echoed[27], which is DS0.
      const int output = i - 32;
      const char* name =
          output <= 28 ? kComputedOutputs[output - 1].name : echoed[output - 29]->name;
      const char* description = output <= 28 ? kComputedOutputs[output - 1].description
                                             : echoed[output - 29]->description;
      // Nature and default text are left unchecked for outputs, since an output entry does not
      // write them and they still hold what an earlier entry left.
      EXPECT_STREQ(name, r->name);
      EXPECT_STREQ(description, r->description);
    }
    EXPECT_EQ(0, r->unused51);
    EXPECT_EQ(0, r->unused363);
  }
}

// The order of the calls matters here: each expectation depends on which entries were asked for
// before it.
TEST(Catalogue, FieldsThatAnEntryDoesNotWriteKeepTheEarlierEntrys) {
  const NodeInfoRecord* pin = ListNodeInfo2(0);
  const NodeInfoRecord* output = ListNodeInfo2(33);
  EXPECT_EQ(pin, output) << "one record for every entry";
  EXPECT_STREQ("dDACC", output->name);
  EXPECT_STREQ("TRANSLATIONAL_V", output->nature);
  // A default of "1" differs from the "0" of most parameters, so the text found after the next
  // call can be traced to this entry.
  ListNodeInfo2(19);  // KBKLCND, default "1"
  const NodeInfoRecord* afterParameter = ListNodeInfo2(61);
  EXPECT_STREQ("C", afterParameter->name);
  EXPECT_EQ(TRELVO1_KIND_OUTPUT, afterParameter->kind);
  EXPECT_STREQ("1", afterParameter->defaultText);
  // The nature written by pin 0 has outlasted two outputs and a parameter.
  EXPECT_STREQ("TRANSLATIONAL_V", afterParameter->nature);
}

TEST(Catalogue, IndicesBeyondTheLastGiveNullAndKeepTheRecord) {
  const NodeInfoRecord* r = ListNodeInfo2(88);
  // A copy is needed because r points to the shared record itself; comparing r with itself later
  // would prove nothing.
  NodeInfoRecord before;
  std::memcpy(&before, r, sizeof before);
  // 89 is the first index past the end; the negative ones show that the lower bound is checked
  // too.
  for (int32_t i : {89, 1000, -1, std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(nullptr, ListNodeInfo2(i)) << i;
  }
  EXPECT_EQ(0, std::memcmp(&before, r, sizeof before));
  EXPECT_STREQ("DS0", r->name);
}

// An expected index of 0 means not found, which is unambiguous because outputs count from 1.
struct LookupCase {
  const char* name;
  double index;
};

TEST(OutputLookup, ExactKeywordsOnly) {
  TestHost host;
  TestInstance inst;
  // The misses cover wrong case, a trailing and a leading blank, a mere prefix, parameters that
  // are not echoed under their own name, a pin and the empty name.
  const LookupCase cases[] = {
      {"dDACC", 1},     {"DACC", 2}, {"FFRCCLB", 25}, {"FSTFCH_VAL", 26},
      {"FEXT_VAL", 28}, {"C", 29},   {"KBKLCND", 46}, {"DS0", 56},
      {"dv", 0},        {"DS ", 0},  {" DS", 0},      {"FST", 0},
      {"FSTFCH", 0},    {"FEXT", 0}, {"TR1", 0},      {"", 0},
  };
  for (const LookupCase& c : cases) {
    // -1 is neither a valid index nor the 0 of a miss, so an answer that was never written fails
    // the comparison.
    double index = -1;
    EXPECT_EQ(TRELVO1_OK, inst.lookup(c.name, &index)) << c.name;
    EXPECT_BITS_EQ(c.index, index) << "'" << c.name << "'";
  }
  // The 7 is planted so that the 0 expected below must have been written by the call.
  inst.reply.answer = 7;
  EXPECT_EQ(TRELVO1_OK, inst.call(TRELVO1_CALL_LOOKUP_OUTPUT, nullptr));
  EXPECT_EQ(0.0, inst.reply.answer) << "no name matches nothing";
}

TEST(OutputLookup, EveryOutputOfTheCatalogueIsFoundAtItsIndex) {
  TestHost host;
  TestInstance inst;
  for (int i = 1; i <= 56; ++i) {
    // The name is copied into a string because the catalogue reuses one record, and a later call
    // would change the text behind the pointer.
    const std::string name = ListNodeInfo2(32 + i)->name;
    double index = 0;
    inst.lookup(name.c_str(), &index);
    EXPECT_EQ(i, index) << name;
  }
}

// For a refused index the expected value is 0, since the readout overwrites the answer even when
// it reports the range error.
struct ReadCase {
  const char* name;
  double index;
  int32_t code;
  double value;
};

TEST(OutputReadout, IndexTruncationAndRange) {
  TestHost host;
  TestInstance inst;
  // KBKLCND given as 0 is clamped to 1e-16; DS0 = -0.25.
  inst.parse(std::string(17, ',') + "0" + std::string(13, ',') + "-0.25");
  inst.initialize();
  // The derivatives differ by 3 - 1 = 2, which gives row 2 a value distinct from both the 0 of a
  // refusal and the planted 99.
  inst.setDerivative(TRELVO1_X_V1, 3.0);
  inst.setDerivative(TRELVO1_X_V2, 1.0);
  inst.evaluate(0.001, 0.001);  // DACC = 2
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The index is cut toward zero, so 2.9 reads row 2 and 0.9 becomes the invalid 0. 65538 is 65536
  // + 2 and reads row 2 through its low 16 bits, while 4294967298 is 2^32 + 2 and is refused
  // although its low 16 bits are also 2.
  const ReadCase cases[] = {
      {"row 2 by 2.9", 2.9, TRELVO1_OK, 2.0},
      {"row 2 by 2.0", 2.0, TRELVO1_OK, 2.0},
      {"DS0", 56.0, TRELVO1_OK, -0.25},
      {"KBKLCND clamped", 46.0, TRELVO1_OK, 1e-16},
      {"FFRCCLB", 25.0, TRELVO1_OK, 0.0},
      {"low 16 bits of 65538", 65538.0, TRELVO1_OK, 2.0},
      {"zero", 0.0, TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE, 0.0},
      {"57", 57.0, TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE, 0.0},
      {"-1", -1.0, TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE, 0.0},
      {"0.9", 0.9, TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE, 0.0},
      {"NaN", nan, TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE, 0.0},
      {"infinity", std::numeric_limits<double>::infinity(), TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE, 0.0},
      {"beyond 32 bits", 4294967298.0, TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE, 0.0},
  };
  for (const ReadCase& c : cases) {
    double value = 99.0;
    inst.reply.answer = 99.0;
    EXPECT_EQ(c.code, inst.read(c.index, &value)) << c.name;
    EXPECT_BITS_EQ(c.value, value) << c.name;
  }
}

TEST(OutputReadout, ComputedRowsAreZeroBeforeTheFirstEvaluate) {
  TestHost host;
  TestInstance inst;
  // C = 100, KVSC = 2 and, 29 commas further on, DS0 = 0.5: the inputs are nonzero, so zero rows
  // cannot come from zero parameters.
  inst.parse("100,2" + std::string(29, ',') + "0.5");
  inst.initialize();
  // The loop stops at 28 because the echoed rows behind it already show their parameters, such as
  // 100 in row 29.
  for (int i = 1; i <= 28; ++i) {
    double value = 1;
    EXPECT_EQ(TRELVO1_OK, inst.read(i, &value));
    EXPECT_BITS_EQ(0.0, value) << "row " << i;
  }
}

TEST(OutputReadout, NeedsTheSolutionBlockButNotTheMatrixBlock) {
  TestHost host;
  TestInstance inst;
  inst.parse("100");
  inst.setDataHandles(inst.solution, nullptr);
  double value = 0;
  // Row 29 echoes C, and parsing alone is enough to fill it; no initialize has run here.
  EXPECT_EQ(TRELVO1_OK, inst.read(29, &value));
  EXPECT_EQ(100.0, value);
  inst.setDataHandles(nullptr, inst.matrix);
  inst.reply.answer = 5;
  // The raw call takes the index from the context, and it stays 29 for the second raw call below.
  inst.context.outputIndex = 29;
  EXPECT_EQ(TRELVO1_MISSING_HANDLE, inst.call(TRELVO1_CALL_READ_OUTPUT));
  EXPECT_EQ(5.0, inst.reply.answer) << "nothing written";
  inst.setDataHandles(inst.solution, inst.matrix);
  // The handle is still set but its block is gone, so the failure moves from the missing handle to
  // the lock. Unlike a range error, neither failure touches the answer.
  TestInstance::discard(inst.solution);
  EXPECT_EQ(TRELVO1_LOCK_FAILED, inst.call(TRELVO1_CALL_READ_OUTPUT));
  EXPECT_EQ(5.0, inst.reply.answer);
}

}  // namespace
