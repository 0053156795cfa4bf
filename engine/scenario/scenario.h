// A scenario: the network of nodes, forces and element instances, the host quantities and
// characteristic curves it serves, the solver settings and the outputs to write, read from TOML.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "solver/solver_settings.h"
#include "text/number_text.h"

namespace trelvo::sim {

struct SourcePlace {
  std::string file;
  int line = 0;
};

// "file:line: ", "file: " without a line, "" without a file: how messages begin.
std::string placeText(const SourcePlace& where);

// A scenario that cannot be used; what() reads "file:line: ..." and names the key.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(const SourcePlace& where, std::string key, const std::string& problem);
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& key() const { return key_; }

 private:
  std::string file_;
  int line_;
  std::string key_;
};

// A value given either as a number or as the name of a host quantity.
struct NumberOrName {
  bool isName = false;
  double number = 0.0;
  std::string name;
};

enum class NodeKind { Fixed, Mass, Prescribed };

struct ScenarioNode {
  std::string name;
  NodeKind kind = NodeKind::Fixed;
  double mass = 0.0;           // kg, mass nodes
  NumberOrName velocity;       // m/s: initial (mass) or prescribed v(t)
  double position = 0.0;       // m, initial
  bool positionGiven = false;  // else it follows from the elements' DS0
  SourcePlace where;
};

// A force applied to a mass node, in the positive direction of the axis.
struct ScenarioForce {
  std::string node;
  NumberOrName value;  // N
  SourcePlace where;
};

struct PinConnection {
  std::string pin;  // the catalogue's pin name
  std::string node;
  SourcePlace where;
};

struct ParameterSetting {
  std::string keyword;  // the catalogue's parameter name
  std::string token;    // its text in the positional parameter text
  SourcePlace where;
};

struct ScenarioElement {
  std::string name;  // the instance name the component asks for
  std::vector<PinConnection> pins;
  // Either the positional text as written, or keyword settings that the host puts in order.
  std::optional<std::string> parameterText;
  std::vector<ParameterSetting> settings;
  SourcePlace where;
  SourcePlace parametersWhere;  // the line of its parameters key
  bool extraTokens = false;     // the positional text may hold more tokens than parameters
  // "file:line: key ...: ..." for each number that the element's grammar cannot hold, and that
  // the host therefore wrote as the nearest one it can.
  std::vector<std::string> warnings;
};

// A named quantity of time that the component reads by name.
struct HostQuantity {
  enum class Kind { Constant, Table, Sine };
  std::string name;
  Kind kind = Kind::Constant;
  double value = 0.0;                       // constant
  std::vector<double> times, values;        // table: piecewise linear, held beyond its ends
  double amplitude = 0.0, frequency = 0.0;  // sine: offset + amplitude sin(2 pi f t + phase)
  double phase = 0.0, offset = 0.0;
  SourcePlace where;

  double at(double t) const;
};

// A named characteristic y(x) for the component: linear between points, and beyond the ends
// either continued along the end segment or held.
struct HostCurve {
  std::string name;
  std::vector<double> x, y;
  bool holdEnds = false;
  SourcePlace where;
};

// "owner.quantity": an element output by its catalogue name, or a node's x, v or a.
struct SignalChoice {
  std::string owner;
  std::string quantity;
  SourcePlace where;
  std::string label() const { return owner + "." + quantity; }
};

struct OutputSettings {
  std::vector<SignalChoice> signals;  // empty: the host picks a default set
  std::string file;
  bool everyStep = false;
};

struct Scenario {
  std::string file;
  std::string title;
  std::vector<ScenarioNode> nodes;
  std::vector<ScenarioForce> forces;
  std::vector<ScenarioElement> elements;
  std::vector<HostQuantity> quantities;
  std::vector<HostCurve> curves;
  SolverSettings solver;
  bool derivedMinStep = false;  // [solver] gives no min_step: it is max_step * 1e-6
  OutputSettings output;

  // By name, through an index that the reader builds (indexNames()); a scenario put together or
  // extended by hand afterwards is searched from the front.
  const ScenarioNode* node(std::string_view name) const;
  const ScenarioElement* element(std::string_view name) const;
  const HostQuantity* quantity(std::string_view name) const;
  const HostCurve* curve(std::string_view name) const;
  void indexNames();

  // Position by name; an index is in use only while it holds as many names as its list.
  using NameIndex = std::unordered_map<std::string, std::size_t>;
  NameIndex nodeIndex, elementIndex, quantityIndex, curveIndex;
};

// A value put into a scenario in place of the one its file gives (or in addition): the owner is
// an element (the key is one of its parameters), a node (one of its keys) or "solver". The value
// is a number, else it goes in as a string (a name, or the element's own number syntax).
struct ScenarioOverride {
  std::string owner;
  std::string key;
  std::string value;
  std::string label() const { return owner + "." + key; }
};

// The keys of [solver], and those of a node of each kind besides its name and kind: what
// --set may vary.
const std::vector<std::string>& scenarioSolverKeys();
std::vector<std::string> scenarioNodeKeys(NodeKind kind);

// The text of a scenario file; ScenarioError names a file that is missing, a folder, or one
// that cannot be read.
std::string readScenarioText(const std::string& path);

// Throws ScenarioError for a file that cannot be read, bad TOML, unknown keys and bad values, and
// for an override whose owner the scenario does not have.
Scenario loadScenarioFile(const std::string& path,
                          const std::vector<ScenarioOverride>& overrides = {});
// The same for a text; sourceName stands for the file in messages.
Scenario parseScenario(std::string_view text, const std::string& sourceName,
                       const std::vector<ScenarioOverride>& overrides = {});

}  // namespace trelvo::sim
