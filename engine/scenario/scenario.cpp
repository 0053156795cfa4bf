// Reading scenario files with toml++. Every table is read through a FieldReader
// (scenario/field_reader.h), which knows the keys it took, so that a key nobody took is reported
// with its line instead of being ignored.
#include "scenario/scenario.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "scenario/field_reader.h"
#include "text/nearest_name.h"

namespace trelvo::sim {

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
// Held as a double because it is compared with a rounded-up quotient that may be too large for an
// integer type.
constexpr double kMaximumOutputTimes = 1e7;

// The pointers refer into the parsed tree, which must outlive them. A missing key and an empty
// array both give an empty list.
std::vector<const toml::table*> tablesOf(FieldReader& top, std::string_view key) {
  std::vector<const toml::table*> tables;
  const toml::node* node = top.find(key);
  if (node == nullptr) return tables;
  const toml::array* array = node->as_array();
  // This catches a single [node] table, written with one pair of brackets, as well as a plain
  // value.
  if (array == nullptr) top.fail(key, "must be written as [[" + std::string(key) + "]] tables");
  for (const toml::node& item : *array) {
    // A TOML array may mix types, so each item is checked on its own.
    if (!item.is_table()) top.fail(key, "must be written as [[" + std::string(key) + "]] tables");
    tables.push_back(item.as_table());
  }
  return tables;
}

// Reads "name" first, so that later messages can say which entry they are about; a key that
// the entry cannot have is reported before one that it lacks.
std::string namedContext(FieldReader& fields, const std::string& kind, std::size_t position,
                         const std::vector<std::string>& keys) {
  // Positions count from 0 in the code and from 1 in messages, so the first node is "[[node]] #1".
  fields.setContext("[[" + kind + "]] #" + std::to_string(position + 1));
  // A name that is missing, empty or not a string is not reported yet. It only leaves the context
  // at the entry's number until allowOnly() has run.
  const toml::node* named = fields.has("name") ? fields.find("name") : nullptr;
  if (named != nullptr && named->is_string() && !named->value<std::string_view>()->empty())
    fields.setContext("[[" + kind + "]] '" + std::string(*named->value<std::string_view>()) + "'");
  fields.allowOnly(keys);
  const std::string context = fields.context();
  // Errors about the name itself go by the entry's number, as a faulty name cannot identify it.
  // Once the name has been read, the context saved above is put back for the messages that follow.
  fields.setContext("[[" + kind + "]] #" + std::to_string(position + 1));
  if (!fields.has("name")) fields.missing("name");
  std::string name = fields.name("name");
  fields.setContext(context);
  return name;
}

// Equal neighbours fail too: 0, 1, 1 stops at the third point. HostQuantity::at() divides by the
// difference of neighbouring times, which must therefore not be 0. Lists with no point or one
// point pass.
void requireIncreasing(FieldReader& fields, std::string_view key, const std::vector<double>& v) {
  for (std::size_t i = 1; i < v.size(); ++i)
    if (!(v[i] > v[i - 1])) fields.fail(key, "must increase strictly from point to point");
}

ScenarioNode readNode(const toml::table& table, const std::string& file, std::size_t position) {
  // The context can start empty because namedContext() sets it before anything can fail.
  FieldReader fields(table, file, "");
  ScenarioNode node;
  node.name =
      namedContext(fields, "node", position, {"name", "kind", "mass", "velocity", "position"});
  node.where = fields.tablePlace();
  // The kind decides which keys are taken below. A "mass" key on a fixed node passes allowOnly(),
  // which lists the keys of all kinds, but nobody takes it, so rejectUnknownKeys() reports it.
  const std::string kind = fields.text("kind");
  if (kind == "fixed") {
    node.kind = NodeKind::Fixed;
  } else if (kind == "mass") {
    node.kind = NodeKind::Mass;
    node.mass = fields.positive("mass");
    if (fields.has("velocity")) {
      // Read as a number or a name so that a quantity's name gets a message of its own instead of
      // a general type error.
      node.velocity = fields.numberOrName("velocity");
      if (node.velocity.isName)
        fields.fail("velocity", "the initial velocity of a mass must be a number");
    }
  } else if (kind == "prescribed") {
    node.kind = NodeKind::Prescribed;
    // The velocity is required here, and numberOrName() throws when it is absent. A name is looked
    // up later in checkReferences(), as the quantities have not been read yet.
    node.velocity = fields.numberOrName("velocity");
  } else {
    fields.fail("kind", "must be \"fixed\", \"mass\" or \"prescribed\" (not \"" + kind + "\")");
  }
  // 0 is a valid position, so whether one was given is kept apart from the value.
  // initialPositions() works out a position only for nodes where this is false.
  node.positionGiven = fields.has("position");
  node.position = fields.number("position", 0.0);
  fields.rejectUnknownKeys();
  return node;
}

ScenarioForce readForce(const toml::table& table, const std::string& file, std::size_t position) {
  // A force has no name, so its number identifies it in every message.
  FieldReader fields(table, file, "[[force]] #" + std::to_string(position + 1));
  fields.allowOnly({"node", "value"});
  ScenarioForce force;
  force.where = fields.tablePlace();
  force.node = fields.name("node");
  force.value = fields.numberOrName("value");
  fields.rejectUnknownKeys();
  return force;
}

// A parameter setting as it goes into the positional text; a number that the element cannot
// read as written goes in as the nearest one it can, with a warning.
std::string settingToken(FieldReader& fields, std::string_view key, const toml::node& node,
                         std::vector<std::string>& warnings) {
  // The text becomes one entry of the positional text, so an empty one or one with a comma is
  // refused.
  if (node.is_string()) {
    std::string token(*node.value<std::string_view>());
    if (token.empty()) fields.fail(key, "must not be empty");
    if (token.find(',') != std::string::npos) fields.fail(key, "must not contain a comma");
    return token;
  }
  // Integers are written digit for digit, without passing through a double.
  if (node.is_integer()) return std::to_string(*node.value<int64_t>());
  if (node.is_floating_point()) {
    const double value = *node.value<double>();
    if (!std::isfinite(value)) fields.fail(key, "must be a finite number");
    bool adjusted = false;
    std::string token = elementNumberToken(value, adjusted);
    if (adjusted) {
      // The warning gives both the number as written and the token used in its place, along with
      // the line of the key. Reading goes on with the adjusted token.
      const SourcePlace where = fields.placeOf(key);
      warnings.push_back(where.file + ":" + std::to_string(where.line) + ": key '" +
                         std::string(key) + "' in " + fields.context() + ": " + numberToken(value) +
                         " lies beyond the numbers the element reads; " + "written as " + token);
    }
    return token;
  }
  // Booleans, dates, arrays and tables end up here. fail() does not return, so the function needs
  // no return after it.
  fields.fail(key, "must be a number or the name of a host quantity or curve");
}

ScenarioElement readElement(const toml::table& table, const std::string& file,
                            std::size_t position) {
  FieldReader fields(table, file, "");
  ScenarioElement element;
  element.name =
      namedContext(fields, "element", position, {"name", "pins", "parameters", "extra_tokens"});
  element.where = fields.tablePlace();
  if (element.name.size() > 259) fields.fail("name", "an instance name has at most 259 characters");

  const toml::table* pins = fields.subtable("pins");
  if (pins == nullptr) fields.missing("pins");
  for (auto&& [k, v] : *pins) {
    const int line = keyLine(k, v);
    // The error is thrown directly because fields reads the element's table, not the pins table
    // inside it, and could not find the line of this pin. The string test comes first, since the
    // value is dereferenced after it.
    if (!v.is_string() || v.value<std::string_view>()->empty())
      throw ScenarioError({file, line}, std::string(k.str()),
                          "key '" + std::string(k.str()) + "' in the pins of " + fields.context() +
                              ": must be the name of a node");
    element.pins.push_back(
        {std::string(k.str()), std::string(*v.value<std::string_view>()), {file, line}});
  }

  const toml::node* parameters = fields.find("parameters");
  // Without a "parameters" key this is the line of the element's table, so there is still a place
  // to point at.
  element.parametersWhere = fields.placeOf("parameters");
  // The default of extraTokens is overwritten only when the key is present.
  if (const toml::node* extra = fields.find("extra_tokens")) {
    if (!extra->is_boolean()) fields.fail("extra_tokens", "must be true or false");
    element.extraTokens = *extra->value<bool>();
  }
  if (parameters != nullptr) {
    if (parameters->is_string()) {
      // Parameters in text form are stored as they stand, whereas the table form is taken apart
      // into settings. An element without the key has neither.
      element.parameterText = std::string(*parameters->value<std::string_view>());
    } else if (parameters->is_table()) {
      // This reader only supplies the context and the lines for errors in settingToken(). The loop
      // visits the table directly and accepts any key as a parameter name, so no check for unknown
      // keys runs here.
      FieldReader settings(*parameters->as_table(), file, "the parameters of " + fields.context());
      for (auto&& [k, v] : *parameters->as_table()) {
        const int line = keyLine(k, v);
        // toml++ keeps a table sorted by key, so the settings arrive in that order and not in the
        // order of the file. Each carries its own line for later messages.
        element.settings.push_back({std::string(k.str()),
                                    settingToken(settings, k.str(), v, element.warnings),
                                    {file, line}});
      }
    } else {
      fields.fail("parameters", "must be the positional parameter text or a table of parameters");
    }
  }
  fields.rejectUnknownKeys();
  return element;
}

HostQuantity readQuantity(const toml::table& table, const std::string& file, std::size_t position) {
  FieldReader fields(table, file, "");
  HostQuantity quantity;
  quantity.name =
      namedContext(fields, "quantity", position,
                   {"name", "kind", "value", "t", "amplitude", "frequency", "phase", "offset"});
  quantity.where = fields.tablePlace();
  // "value" is a number for a constant and an array for a table, so it is read only after the kind
  // is known. A key of another kind, such as "phase" on a constant, is left untaken and rejected
  // at the end.
  const std::string kind = fields.text("kind");
  if (kind == "constant") {
    quantity.kind = HostQuantity::Kind::Constant;
    quantity.value = fields.number("value");
  } else if (kind == "table") {
    quantity.kind = HostQuantity::Kind::Table;
    quantity.times = fields.numbers("t");
    quantity.values = fields.numbers("value");
    // HostQuantity::at() relies on these three checks: it reads the first and last points, uses
    // one index for both lists and divides by the time between neighbours. A single point is
    // enough and gives the same value at all times.
    if (quantity.times.empty()) fields.fail("t", "needs at least one point");
    if (quantity.values.size() != quantity.times.size())
      fields.fail("value", "must have as many points as 't'");
    requireIncreasing(fields, "t", quantity.times);
  } else if (kind == "sine") {
    quantity.kind = HostQuantity::Kind::Sine;
    quantity.amplitude = fields.number("amplitude");
    quantity.frequency = fields.number("frequency");
    // A frequency of 0 is allowed and gives a constant, the offset plus amplitude times
    // sin(phase).
    if (quantity.frequency < 0.0) fields.fail("frequency", "must not be negative");
    quantity.phase = fields.number("phase", 0.0);
    quantity.offset = fields.number("offset", 0.0);
  } else {
    fields.fail("kind", "must be \"constant\", \"table\" or \"sine\" (not \"" + kind + "\")");
  }
  fields.rejectUnknownKeys();
  return quantity;
}

HostCurve readCurve(const toml::table& table, const std::string& file, std::size_t position) {
  FieldReader fields(table, file, "");
  HostCurve curve;
  curve.name = namedContext(fields, "curve", position, {"name", "x", "y", "extrapolate"});
  curve.where = fields.tablePlace();
  curve.x = fields.numbers("x");
  curve.y = fields.numbers("y");
  // Both arrays are read before their sizes are compared, so a missing or mistyped array is
  // reported before a mismatch in length.
  if (curve.x.size() < 2) fields.fail("x", "needs at least two points");
  if (curve.y.size() != curve.x.size()) fields.fail("y", "must have as many points as 'x'");
  requireIncreasing(fields, "x", curve.x);
  // Leaving the key out and writing "linear" have the same effect; only "hold" changes holdEnds.
  const std::string ends = fields.optionalText("extrapolate").value_or("linear");
  if (ends == "hold") {
    curve.holdEnds = true;
  } else if (ends != "linear") {
    fields.fail("extrapolate", "must be \"linear\" or \"hold\"");
  }
  fields.rejectUnknownKeys();
  return curve;
}

SolverSettings readSolver(const toml::table* table, const std::string& file, const SourcePlace& top,
                          bool& derivedMinStep) {
  // Unlike [output], this table is required. It has no line when absent, so the caller passes the
  // place to report.
  if (table == nullptr) throw ScenarioError(top, "solver", "the table [solver] is missing");
  FieldReader fields(*table, file, "[solver]");
  fields.allowOnly(scenarioSolverKeys());
  SolverSettings solver;
  // The defaults build on each other, so the order of these reads matters. With end_time = 10
  // alone, the output interval is 10 / 500 = 0.02, the largest step is the smaller of 10 / 100 =
  // 0.1 and 0.02, hence 0.02, and the smallest step is 0.02 * 1e-6 = 2e-8.
  solver.endTime = fields.positive("end_time");
  solver.outputInterval = fields.positive("output_interval", solver.endTime / 500.0);
  solver.maxStep =
      fields.positive("max_step", std::min(solver.endTime / 100.0, solver.outputInterval));
  solver.minStep = fields.positive("min_step", solver.maxStep * 1e-6);
  // Tells the caller whether the smallest step was worked out here or written in the file.
  derivedMinStep = !fields.has("min_step");
  // The comparisons use the final values, defaults included. With end_time = 10, a min_step of
  // 0.05 fails against the derived max_step of 0.02 although no max_step was written.
  if (solver.minStep > solver.maxStep) fields.fail("min_step", "must not exceed max_step");
  if (solver.outputInterval < solver.minStep)
    fields.fail("output_interval", "must not be below min_step");
  // Every output time is a step of its own, so their number bounds the run from below.
  const double outputTimes = std::ceil(solver.endTime / solver.outputInterval);
  // An end time of 100 with an interval of 1e-6 asks for about 1e8 output times and is refused.
  // The count stays a double throughout, so even a huge quotient is compared without overflow.
  if (outputTimes > kMaximumOutputTimes)
    fields.fail("output_interval", "gives " + numberToken(outputTimes) + " output times in " +
                                       numberToken(solver.endTime) + " s; at most " +
                                       numberToken(kMaximumOutputTimes) + " are possible");
  // Without the key the default of SolverSettings stands and is not compared with the step limits.
  // A given value may equal either limit.
  if (fields.has("initial_step")) {
    solver.initialStep = fields.positive("initial_step");
    if (solver.initialStep < solver.minStep || solver.initialStep > solver.maxStep)
      fields.fail("initial_step", "must lie between min_step and max_step");
  }
  // The defaults of SolverSettings serve as fallbacks, so they are set in one place and pass
  // through the same range check as written values.
  solver.relativeTolerance = fields.tolerance("rtol", solver.relativeTolerance);
  solver.absoluteTolerance = fields.tolerance("atol", solver.absoluteTolerance);
  if (fields.has("max_newton_iterations")) {
    // Read as a double, so 50.0 is accepted like 50 while 50.5 is not. The range is checked before
    // the cast, which keeps the conversion to int well defined.
    const double n = fields.number("max_newton_iterations");
    if (n < 1 || n > 1000 || n != std::floor(n))
      fields.fail("max_newton_iterations", "must be a whole number from 1 to 1000");
    solver.maxNewtonIterations = static_cast<int>(n);
  }
  fields.rejectUnknownKeys();
  return solver;
}

OutputSettings readOutput(const toml::table* table, const std::string& file) {
  OutputSettings output;
  // The table is optional, and without it the defaults of OutputSettings apply.
  if (table == nullptr) return output;
  FieldReader fields(*table, file, "[output]");
  fields.allowOnly({"signals", "file", "every_step"});
  if (const toml::node* signals = fields.find("signals")) {
    const toml::array* array = signals->as_array();
    if (array == nullptr) fields.fail("signals", "must be an array of \"owner.quantity\" strings");
    for (const toml::node& item : *array) {
      // An array can run over several lines, so each signal is reported at its own line, or at the
      // line of the key where toml++ gives none.
      const int line =
          lineOf(item.source()) > 0 ? lineOf(item.source()) : fields.placeOf("signals").line;
      const auto text = item.value<std::string_view>();
      // The last dot separates the two parts, so "a.b.DS" has the owner "a.b" and the quantity
      // "DS". An owner may therefore contain dots, but a quantity may not.
      const std::size_t dot = text ? text->rfind('.') : std::string_view::npos;
      // An item that is not a string leaves text empty and must be caught first, before its size
      // is read. The other tests refuse "DS" with no dot, ".DS" with no owner and "spring." with
      // no quantity.
      if (!text || dot == std::string_view::npos || dot == 0 || dot + 1 == text->size())
        throw ScenarioError({file, line}, "signals",
                            "key 'signals' in [output]: each signal is written \"owner.quantity\", "
                            "such as \"spring.DS\" or \"cart.x\"");
      output.signals.push_back(
          {std::string(text->substr(0, dot)), std::string(text->substr(dot + 1)), {file, line}});
    }
  }
  output.file = fields.optionalText("file").value_or("");
  output.everyStep = fields.flag("every_step", false);
  fields.rejectUnknownKeys();
  return output;
}

template <class Entry>
void requireUniqueNames(const std::vector<Entry>& entries, std::set<std::string>& seen,
                        const std::string& what) {
  // The set belongs to the caller, so passing the same one twice makes two lists share their
  // names. The error points at the later of the two entries.
  for (const Entry& entry : entries)
    if (!seen.insert(entry.name).second)
      throw ScenarioError(entry.where, "name",
                          "the name '" + entry.name + "' is used twice among the " + what);
}

std::vector<std::string> nodeNames(const Scenario& s) {
  std::vector<std::string> names;
  for (const ScenarioNode& node : s.nodes) names.push_back(node.name);
  return names;
}

// Runs after all tables are read, so entries may refer to each other whatever their order in the
// file. Duplicate names are ruled out first, because the lookups below return a single entry per
// name.
void checkReferences(const Scenario& s) {
  std::set<std::string> owners;
  // Nodes and elements share one set because signals and overrides address either by a bare owner
  // name, which must then mean one thing only.
  requireUniqueNames(s.nodes, owners, "nodes and elements");
  requireUniqueNames(s.elements, owners, "nodes and elements");
  // Quantities and curves have a set of their own, so a quantity may bear the name of a node.
  std::set<std::string> hostNames;
  requireUniqueNames(s.quantities, hostNames, "quantities and curves");
  requireUniqueNames(s.curves, hostNames, "quantities and curves");

  auto isQuantity = [&](const std::string& name) { return s.quantity(name) != nullptr; };
  // Only a prescribed node can still have a name here, as readNode() refuses one for a mass.
  for (const ScenarioNode& node : s.nodes)
    if (node.velocity.isName && !isQuantity(node.velocity.name))
      throw ScenarioError(node.where, "velocity",
                          "key 'velocity' in [[node]] '" + node.name + "': no quantity named '" +
                              node.velocity.name + "'");
  for (const ScenarioForce& force : s.forces) {
    const ScenarioNode* node = s.node(force.node);
    // A force on a fixed or prescribed node gets the same error as one on a node that does not
    // exist.
    if (node == nullptr || node->kind != NodeKind::Mass)
      throw ScenarioError(force.where, "node",
                          "key 'node' in [[force]]: no mass node named '" + force.node + "'");
    if (force.value.isName && !isQuantity(force.value.name))
      throw ScenarioError(force.where, "value",
                          "key 'value' in [[force]]: no quantity named '" + force.value.name + "'");
  }
  for (const ScenarioElement& element : s.elements)
    for (std::size_t p = 0; p < element.pins.size(); ++p) {
      const PinConnection& pin = element.pins[p];
      if (s.node(pin.node) == nullptr)
        throw ScenarioError(pin.where, pin.pin,
                            "key '" + pin.pin + "' in the pins of [[element]] '" + element.name +
                                "': no node named '" + pin.node + "'" +
                                didYouMean(pin.node, nodeNames(s)));
      // Both pins on one node: DS and DV stay 0 and the element's force acts on nothing.
      for (std::size_t q = 0; q < p; ++q)
        if (element.pins[q].node == pin.node)
          throw ScenarioError(pin.where, pin.pin,
                              "key '" + pin.pin + "' in the pins of [[element]] '" + element.name +
                                  "': " + element.pins[q].pin + " and " + pin.pin +
                                  " are both on node '" + pin.node +
                                  "'; an element acts between two nodes");
    }
}

// Each table of an array of tables ([[node]] ...) read in turn, knowing its position.
template <class Entry, class Reader>
void readTables(FieldReader& top, std::string_view key, Reader read, std::vector<Entry>& into) {
  const auto tables = tablesOf(top, key);
  // The reader is given the index from 0 and adds 1 for its messages. Entries keep the order of
  // the file.
  for (std::size_t i = 0; i < tables.size(); ++i) into.push_back(read(*tables[i], top.file(), i));
}

Scenario readScenario(const toml::table& root, const std::string& file) {
  FieldReader top(root, file, "the scenario");
  // Checked before any table is read, so a misspelt table name is reported as such and not as a
  // missing table.
  top.allowOnly({"title", "node", "force", "element", "quantity", "curve", "solver", "output"});
  Scenario s;
  s.file = file;
  s.title = top.optionalText("title").value_or("");
  readTables(top, "node", readNode, s.nodes);
  readTables(top, "force", readForce, s.forces);
  readTables(top, "element", readElement, s.elements);
  readTables(top, "quantity", readQuantity, s.quantities);
  readTables(top, "curve", readCurve, s.curves);
  s.solver = readSolver(top.subtable("solver"), file, {file, 1}, s.derivedMinStep);
  s.output = readOutput(top.subtable("output"), file);
  top.rejectUnknownKeys();
  if (s.nodes.empty()) throw ScenarioError({file, 1}, "node", "the scenario has no [[node]]");
  // The index is built once the lists are complete and before checkReferences(), whose lookups
  // then use it.
  s.indexNames();
  checkReferences(s);
  return s;
}

// The [[kind]] table whose name is the given one, or null.
toml::table* namedTable(toml::table& root, std::string_view kind, const std::string& name) {
  // get_as() gives null both for an absent key and for one that is not an array. Entries that are
  // not tables or have no string as name are passed over without an error.
  toml::array* array = root.get_as<toml::array>(kind);
  if (array == nullptr) return nullptr;
  for (toml::node& item : *array)
    if (toml::table* table = item.as_table())
      if (const auto* n = table->get_as<std::string>("name"); n != nullptr && n->get() == name)
        return table;
  return nullptr;
}

void applyOverride(toml::table& root, const ScenarioOverride& o) {
  const SourcePlace where{"", 0};  // a mistake of the command line, not of the file
  // Every call of this lambda throws, so the code after a failed check does not run.
  auto fail = [&](const std::string& problem) {
    throw ScenarioError(where, o.key, "--set " + o.label() + ": " + problem);
  };
  // Elements are searched first, then nodes, and "solver" comes last, so an element or node of
  // that name takes precedence over the [solver] table.
  toml::table* target = nullptr;
  if (toml::table* element = namedTable(root, "element", o.owner)) {
    toml::node* parameters = element->get("parameters");
    if (parameters != nullptr && parameters->is_string())
      fail("element '" + o.owner + "' has a positional parameter text; give it as a table");
    // An element without parameters gets an empty table, so an override can add the first one. The
    // null check below catches a value of another type, such as an array.
    if (parameters == nullptr) element->insert("parameters", toml::table{});
    target = element->get_as<toml::table>("parameters");
    if (target == nullptr) fail("the parameters of element '" + o.owner + "' are not a table");
  } else if (toml::table* node = namedTable(root, "node", o.owner)) {
    target = node;
  } else if (o.owner == "solver") {
    // A missing [solver] is created, so the required settings can come from overrides alone.
    if (root.get("solver") == nullptr) root.insert("solver", toml::table{});
    target = root.get_as<toml::table>("solver");
    if (target == nullptr) fail("[solver] is not a table");
  } else {
    fail("the scenario has no element or node named '" + o.owner + "' (nor is it \"solver\")");
  }
  if (o.value.empty()) fail("the value is empty");
  double number = 0.0;
  const char* begin = o.value.data();
  const char* end = begin + o.value.size();
  // Only a text that is a finite number to its last character is stored as a number: "1e-3" is
  // one, while "5mm" and "inf" stay texts. A whole number such as "5" is stored as a
  // floating-point value.
  const auto parsed = std::from_chars(begin, end, number);
  if (parsed.ec == std::errc() && parsed.ptr == end && std::isfinite(number))
    target->insert_or_assign(o.key, number);
  else
    target->insert_or_assign(o.key, o.value);
}

Scenario readWithOverrides(toml::table& root, const std::string& file,
                           const std::vector<ScenarioOverride>& overrides) {
  // Overrides change the parsed tree before anything is read from it, so their values meet the
  // same checks as those in the file. They apply in order, and the last one for a key wins.
  for (const ScenarioOverride& o : overrides) applyOverride(root, o);
  return readScenario(root, file);
}

ScenarioError fromParseError(const toml::parse_error& error, const std::string& file) {
  // The key is left empty because a syntax error belongs to no particular key.
  return ScenarioError({file, lineOf(error.source())}, "",
                       "not valid TOML: " + std::string(error.description()));
}

}  // namespace

// The result ends in ": " so that a message can follow directly: "a.toml:12: " with a line,
// "a.toml: " without one and nothing at all without a file, as for a mistake on the command line.
std::string placeText(const SourcePlace& where) {
  if (where.file.empty()) return "";
  if (where.line <= 0) return where.file + ": ";
  return where.file + ":" + std::to_string(where.line) + ": ";
}

// The place becomes part of the message and is also kept in separate fields, so a caller need not
// parse it out of the text.
ScenarioError::ScenarioError(const SourcePlace& where, std::string key, const std::string& problem)
    : std::runtime_error(placeText(where) + problem),
      file_(where.file),
      line_(where.line),
      key_(std::move(key)) {}

double HostQuantity::at(double t) const {
  switch (kind) {
    case Kind::Constant:
      return value;
    case Kind::Sine:
      // The frequency counts full cycles per unit of time, while the phase is added in radians.
      return offset + amplitude * std::sin(2.0 * kPi * frequency * t + phase);
    case Kind::Table: {
      // Outside the table the end values hold. These two returns also leave only times strictly
      // between the first and last points for the search below.
      if (t <= times.front()) return values.front();
      if (t >= times.back()) return values.back();
      // upper_bound finds the first time greater than t, so times[i - 1] <= t < times[i] and i is
      // at least 1. With times 0 and 2, values 10 and 20 and t = 0.5, i is 1, w is 0.25 and the
      // result is 12.5.
      const auto upper = std::upper_bound(times.begin(), times.end(), t);
      const std::size_t i = static_cast<std::size_t>(upper - times.begin());
      const double w = (t - times[i - 1]) / (times[i] - times[i - 1]);
      return values[i - 1] + w * (values[i] - values[i - 1]);
    }
  }
  return 0.0;
}

namespace {

// The index is used only when it has as many entries as the list; otherwise the list is searched
// from the front. While the sizes match, a name that the index lacks is reported as not found
// without a search, so indexNames() must run again after an entry is renamed.
template <class Entry>
const Entry* named(const std::vector<Entry>& entries, const Scenario::NameIndex& index,
                   std::string_view name) {
  if (!entries.empty() && index.size() == entries.size()) {
    const auto found = index.find(std::string(name));
    if (found == index.end()) return nullptr;
    const Entry& entry = entries[found->second];
    // The stored name is compared again because the entry may have changed since the index was
    // built. On a mismatch the search below decides.
    if (entry.name == name) return &entry;
  }
  for (const Entry& entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

// Of two entries with one name the later takes the slot, which leaves the index smaller than the
// list. named() then searches the list and returns the first of them.
template <class Entry>
void indexOf(const std::vector<Entry>& entries, Scenario::NameIndex& index) {
  index.clear();
  index.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) index[entries[i].name] = i;
}

}  // namespace

// The pointer refers into the vector, so adding or removing nodes may invalidate it. The same
// holds for the three lookups below.
const ScenarioNode* Scenario::node(std::string_view name) const {
  return named(nodes, nodeIndex, name);
}

const ScenarioElement* Scenario::element(std::string_view name) const {
  return named(elements, elementIndex, name);
}

const HostQuantity* Scenario::quantity(std::string_view name) const {
  return named(quantities, quantityIndex, name);
}

const HostCurve* Scenario::curve(std::string_view name) const {
  return named(curves, curveIndex, name);
}

// Call this after the lists are filled or changed. Each index is cleared and built anew, so
// repeated calls do no harm.
void Scenario::indexNames() {
  indexOf(nodes, nodeIndex);
  indexOf(elements, elementIndex);
  indexOf(quantities, quantityIndex);
  indexOf(curves, curveIndex);
}

// readSolver() passes this list to allowOnly(). A new setting must be added here and also read
// there, since a listed key that nobody takes is still rejected as unknown.
const std::vector<std::string>& scenarioSolverKeys() {
  static const std::vector<std::string> keys{"end_time", "output_interval",      "max_step",
                                             "min_step", "initial_step",         "rtol",
                                             "atol",     "max_newton_iterations"};
  return keys;
}

// These are the keys that readNode() takes for each kind, apart from "name" and "kind"; the two
// have to change together. The return after the switch serves fixed nodes.
std::vector<std::string> scenarioNodeKeys(NodeKind kind) {
  switch (kind) {
    case NodeKind::Mass:
      return {"mass", "velocity", "position"};
    case NodeKind::Prescribed:
      return {"velocity", "position"};
    case NodeKind::Fixed:
      break;
  }
  return {"position"};
}

std::string readScenarioText(const std::string& path) {
  std::error_code error;
  // The overload with an error code reports failure through the status instead of throwing, so a
  // missing file gets its own message.
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) throw ScenarioError({path, 0}, "", "no such file");
  // Tested before opening, because on some platforms a folder can be opened as a stream and fails
  // only when read.
  if (fs::is_directory(status))
    throw ScenarioError({path, 0}, "", "is a folder, not a scenario file");
  // Cleared so that an older error is not given as the reason. It is copied right after the
  // failure, before another call can change it, and a value of 0 leaves the reason out of the
  // message.
  errno = 0;
  // Binary mode passes the bytes on unchanged, without translating line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int cause = errno;
    throw ScenarioError(
        {path, 0}, "",
        "the file cannot be read" +
            (cause != 0 ? " (" + std::generic_category().message(cause) + ")" : std::string()));
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Only a read error on the file counts. An empty file sets the fail bit of the text stream, not
  // the bad bit of the input, and gives an empty string.
  if (in.bad()) throw ScenarioError({path, 0}, "", "the file cannot be read");
  return text.str();
}

Scenario loadScenarioFile(const std::string& path, const std::vector<ScenarioOverride>& overrides) {
  // The path is also the source name, so it appears at the front of the messages about this file.
  return parseScenario(readScenarioText(path), path, overrides);
}

Scenario parseScenario(std::string_view text, const std::string& sourceName,
                       const std::vector<ScenarioOverride>& overrides) {
  toml::table root;
  try {
    // Without the file's name, which our messages carry themselves: toml++ copies it to the heap
    // inside a constructor that may not throw, so that memory running out there would end the
    // process (an FMU's importer with it) instead of failing the parse.
    root = toml::parse(text);
  } catch (const toml::parse_error& error) {
    // Only syntax errors are converted here. Reading happens outside the try block, and its
    // ScenarioErrors reach the caller as they are.
    throw fromParseError(error, sourceName);
  }
  return readWithOverrides(root, sourceName, overrides);
}

}  // namespace trelvo::sim
