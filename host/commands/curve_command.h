// trelvo-sim curve: the element's static force characteristic over a sweep of DS or DV, as a
// table and a picture.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace trelvo::sim {

struct CurveCommand {
  std::string scenario;
  std::string element;
  std::vector<std::string> settings;
  std::string text;
  std::string sweep = "DS";
  double from = -0.01, to = 0.01;
  int points = 201;
  double ds = 0.0, dv = 0.0;
  std::vector<std::string> outputs{"FSTF", "FFRC"};
  double minStep = 1e-9;
  std::string csv;
  std::string plot;
  std::string component;
  bool units = false;   // the CSV's column names with their units
  bool strict = false;  // warnings of the parameters' check stop the sweep before it starts
  bool quiet = false;
  bool force = false;  // a read-only target is replaced instead of refused
};

// Adds the subcommand and its options to the command line.
CLI::App* addCurveCommand(CLI::App& app, CurveCommand& command);
// Throws what the scenario, the settings and the component throw (std::invalid_argument for a
// bad choice of element or setting), and OutputError when the CSV or the picture cannot be written.
int runCurve(const CurveCommand& command, std::ostream& out, std::ostream& err);

}  // namespace trelvo::sim
