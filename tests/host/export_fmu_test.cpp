// trelvo-sim export-fmu refuses, before it touches any archive, the parameter sets that an FMU
// cannot carry, and names the parameter; the exported FMU itself is run in tests/fmi.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli.h"

namespace trelvo::sim::testing {
namespace {

struct Refusal {
  const char* name;
  const char* parameters;  // the element's parameter table or text
  const char* expected;    // in the message
};

class ExportFmuRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(ExportFmuRefuses, WhatAnFmuCannotCarry) {
  const std::string path = ::testing::TempDir() + "trelvo_export_" + GetParam().name + ".toml";
  {
    std::ofstream toml(path);
    toml << "[solver]\nend_time = 1.0\n"
            "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
            "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1.0\n"
            "[[quantity]]\nname = \"shaker\"\nkind = \"sine\"\namplitude = 1.0\nfrequency = 1.0\n"
            "[[curve]]\nname = \"held\"\nx = [0.0, 1.0]\ny = [0.0, 1.0]\nextrapolate = \"hold\"\n"
            "[[element]]\nname = \"stop\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
            "parameters = "
         << GetParam().parameters << "\n";
  }
  std::ostringstream out, err;
  const int code = runMain(
      {"trelvo-sim", "export-fmu", path, "-o", path + ".fmu", "--fmu", path + ".missing.fmu"}, out,
      err);
  EXPECT_EQ(kExitOutput, code);
  EXPECT_NE(std::string::npos, err.str().find(GetParam().expected)) << err.str();
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ExportFmuRefuses,
    ::testing::Values(Refusal{"TimeVaryingExternalForce", "{ C = 1e3, FEXT = \"shaker\" }",
                              "FEXT = \"shaker\": FEXT is the FMU's input"},
                      Refusal{"TimeVaryingParameter", "{ C = \"shaker\" }",
                              "C = \"shaker\": a fixed parameter in the FMU"},
                      Refusal{"UnknownName", "{ KVSC = \"nothing\" }",
                              "neither a plain number nor a quantity"},
                      Refusal{"CurveThatHoldsItsEnds", "{ FSTFCH = \"held\" }", "holds its ends"},
                      Refusal{"PositionalText", "\"1000,2\"", "a table of keywords"},
                      Refusal{"NoTemplate", "{ C = 1e3 }", "no FMU at"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
}  // namespace trelvo::sim::testing
