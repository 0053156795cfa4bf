// The network FMU's model: the scenario in the resources, run by the reference host's engine with
// the component linked into this binary.
#include "network_model.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "element/host_services.h"
#include "trelvo1.h"

namespace trelvo1::network {

namespace sim = trelvo::sim;

namespace {

// The component inside this binary, set up once for every instance: the callbacks and the
// catalogue are the component's for the whole process, each run brings its own services.
const sim::SharedComponent& linkedComponent() {
  // The static is built on the first call and lives until the process ends, so the pointer that
  // each run keeps in its options stays valid. Both callers are inside a try block, so an
  // exception from the set-up becomes their error text.
  static const sim::SharedComponent component(sim::ComponentLibrary::linkedIn(),
                                              "the component inside the FMU");
  return component;
}

// Binary mode keeps the bytes as they are, carriage returns included, which is why create strips
// them from the input lines. An empty file counts as read and gives an empty text.
bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

// 17 significant digits tell any two doubles apart, so a message about mismatched times shows the
// difference; 0.1 prints as 0.10000000000000001.
std::string timeText(double t) {
  std::ostringstream out;
  out.precision(17);
  out << t;
  return out.str();
}

}  // namespace

std::unique_ptr<NetworkModel> NetworkModel::create(const std::string& instanceName,
                                                   const std::string& resourceDirectory,
                                                   const std::string& token, LogSink sink,
                                                   bool loggingOn, std::string& why) {
  std::string folder = resourceDirectory;
  // An empty folder stays empty, which leaves the resource names relative to the working directory
  // instead of the root.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  std::string text, inputLines;
  if (!readFile(folder + sim::kScenarioResource, text) ||
      !readFile(folder + sim::kInputsResource, inputLines)) {
    why = "the resources hold no scenario (" + folder + sim::kScenarioResource + ")";
    return nullptr;
  }
  try {
    sim::Scenario scenario = sim::parseScenario(text, sim::kScenarioResource);
    std::vector<std::string> inputs;
    std::istringstream lines(inputLines);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) inputs.push_back(line);
    }
    // Must come before the moves below, since it still reads the scenario and the text. The token
    // it works out ties the resources to the description the host was given.
    sim::NetworkFmuInterface face =
        sim::networkFmuInterface(scenario, text, inputs, linkedComponent());
    if (face.token != token) {
      why = "the instantiation token is not that of the scenario in the resources";
      return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<NetworkModel>(new NetworkModel(instanceName, std::move(sink), loggingOn,
                                                          std::move(text), std::move(scenario),
                                                          std::move(face)));
  } catch (const std::exception& e) {
    why = e.what();
    return nullptr;
  }
}

NetworkModel::NetworkModel(std::string instanceName, LogSink sink, bool loggingOn, std::string text,
                           sim::Scenario scenario, sim::NetworkFmuInterface face)
    : instanceName_(std::move(instanceName)),
      sink_(std::move(sink)),
      logWarnings_(loggingOn),
      logErrors_(loggingOn),
      text_(std::move(text)),
      original_(std::move(scenario)),
      face_(std::move(face)) {
  reset();
}

// Members are destroyed in reverse order of declaration: run_ goes before scenario_, sink_ and
// instanceName_, so a message sent while the run is torn down still finds what log() uses.
NetworkModel::~NetworkModel() = default;

void NetworkModel::log(Status status, const char* category, const std::string& text) {
  const bool on = status >= Status::Error ? logErrors_ : logWarnings_;
  if (on && sink_) sink_(status, category, instanceName_ + ": " + text);
}

// With no categories the switch applies to both. Otherwise they are taken one by one, so those
// ahead of an unknown name keep their new setting although the call fails.
Status NetworkModel::setDebugLogging(bool on, std::size_t count, const char* const* categories) {
  if (count == 0) {
    logWarnings_ = logErrors_ = on;
    return Status::OK;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string category = categories[i] == nullptr ? "" : categories[i];
    if (category == sim::kNetworkLogCategories[0])
      logWarnings_ = on;
    else if (category == sim::kNetworkLogCategories[1])
      logErrors_ = on;
    else
      return fail("no log category '" + category + "'");
  }
  return Status::OK;
}

Status NetworkModel::fail(const std::string& why) {
  log(Status::Error, "logStatusError", std::string(function()) + ": " + why);
  mode_ = Mode::Failed;
  return Status::Error;
}

Status NetworkModel::refuse(const std::string& why) {
  return fail(why + " (not offered by this Co-Simulation FMU)");
}

// A freshly made scenario holds none of the inputs, so the first pass after one reports a change
// even if all values agree. Later passes report one only when a value differs or a quantity was
// not yet a constant.
bool NetworkModel::applyInputs() {
  bool changed = !inputsApplied_;
  for (std::size_t i = 0; i < face_.inputs.size(); ++i)
    for (sim::HostQuantity& q : scenario_.quantities) {
      if (q.name != face_.inputs[i].quantity) continue;
      if (q.kind != sim::HostQuantity::Kind::Constant || q.value != inputs_[i]) changed = true;
      q.kind = sim::HostQuantity::Kind::Constant;
      q.value = inputs_[i];
    }
  inputsApplied_ = true;
  return changed;
}

// Values are paired with outputs by position; with a shorter row, the outputs past its end keep
// their former value.
void NetworkModel::takeRow(const sim::Sample& row) {
  for (std::size_t c = 0; c < outputs_.size() && c < row.values.size(); ++c)
    outputs_[c] = row.values[c];
}

Status NetworkModel::ensureRun() {
  // The parameters make the scenario, the inputs go into its quantities; a run set up for other
  // values goes.
  if (parametersChanged_) {
    // The old run goes before the scenario it was set up from is replaced.
    run_.reset();
    try {
      scenario_ = sim::tunedScenario(text_, face_, parameters_);
    } catch (const std::exception& e) {
      return fail(std::string("the parameters set: ") + e.what());
    }
    parametersChanged_ = false;
    // The rebuilt scenario has lost the input values, so applyInputs must write them again.
    inputsApplied_ = false;
  }
  // Called before the test on run_, not inside it: with no run yet, a short-circuited condition
  // would skip the call and the new run would start without the inputs.
  const bool changed = applyInputs();
  if (run_ != nullptr && !changed) return Status::OK;
  run_.reset();
  try {
    sim::RunOptions options;
    options.shared = &linkedComponent();
    // Capturing this is sound because the instance owns the run and cannot be copied. A message is
    // only logged; it does not fail the instance.
    options.messageSink = [this](const sim::HostMessage& m) {
      const bool warning = m.code == TRELVO1_MESSAGE_WARNING;
      log(warning ? Status::Warning : Status::Error,
          warning ? "logStatusWarning" : "logStatusError", "the element says: " + m.text);
    };
    run_ = std::make_unique<sim::Simulation>(scenario_, options);
    // The row at the start gives the outputs values before any step, so they can be read during
    // initialization.
    takeRow(run_->startSample());
    return Status::OK;
  } catch (const std::exception& e) {
    // The run may already exist when its first row throws; a half-started one must not be reused.
    run_.reset();
    return fail(e.what());
  }
}

Status NetworkModel::enterInitialization(double startTime) {
  if (!std::isfinite(startTime)) return fail("the start time is not finite");
  startTime_ = startTime;
  time_ = startTime;
  mode_ = Mode::Initialization;
  return Status::OK;
}

// If an output was read during initialization, the run exists already and is kept unless an input
// or parameter has changed since.
Status NetworkModel::exitInitialization() {
  const Status status = ensureRun();
  if (status == Status::OK) mode_ = Mode::Step;
  return status;
}

Status NetworkModel::doStep(double currentTime, double step) {
  // Written as a negated comparison so that NaN is rejected too.
  if (!(step > 0.0) || !std::isfinite(step))
    return fail("the communication step " + timeText(step) + " is not positive");
  // The tolerance is relative for large times and absolute near zero: 1e-12 s up to a time of 1 s,
  // 5e-9 s at 5000 s. It absorbs rounding in the host's sum of steps.
  if (std::abs(currentTime - time_) > 1e-12 * std::max(1.0, std::abs(time_)))
    return fail("the communication point " + timeText(currentTime) + " s is not the FMU's time " +
                timeText(time_) + " s");
  const double target = currentTime + step;
  try {
    // An input that jumped: the solver's history ends here.
    if (applyInputs()) run_->restart();
    // The run counts its time from zero. With a start time of 10, a step of 0.25 from 10.5
    // advances it to 0.75. time_ moves only after this succeeds, so a failed step leaves it at the
    // step's beginning.
    takeRow(run_->advanceTo(target - startTime_));
    time_ = target;
    return Status::OK;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

Status NetworkModel::terminate() {
  // There is no run if the host terminates before one was needed. The run and outputs_ are kept,
  // so the last values stay readable.
  if (run_ != nullptr) {
    try {
      run_->finish();
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  mode_ = Mode::Terminated;
  return Status::OK;
}

// Also the last act of the constructor, so a new instance and a reset one start alike. The logging
// switches are left as the host set them. Outputs are NaN until a run delivers its first row.
Status NetworkModel::reset() {
  run_.reset();
  scenario_ = original_;
  inputsApplied_ = false;
  inputs_.clear();
  for (const sim::NetworkFmuInput& input : face_.inputs) inputs_.push_back(input.start);
  parameters_.clear();
  for (const sim::NetworkFmuParameter& parameter : face_.parameters)
    parameters_.push_back(parameter.start);
  parametersChanged_ = false;
  outputs_.assign(face_.outputs.size(), std::nan(""));
  startTime_ = time_ = 0.0;
  mode_ = Mode::Instantiated;
  return Status::OK;
}

// References count the time first, then inputs, outputs and parameters. With 2 inputs and 3
// outputs, 1 and 2 are inputs, 3 to 5 outputs and 6 the first parameter, so 4 reads outputs_[1].
Status NetworkModel::readValue(uint32_t reference, double& value) {
  if (reference == sim::NetworkFmuInterface::kTimeReference) {
    value = time_;
    return Status::OK;
  }
  const std::size_t n = face_.inputs.size(), m = face_.outputs.size();
  if (reference <= n) {
    value = inputs_[reference - 1];
    return Status::OK;
  }
  if (reference > n + m) {
    value = parameters_[reference - n - m - 1];
    return Status::OK;
  }
  if (mode_ == Mode::Instantiated)
    return fail("the outputs have no value before the initialization");
  // Reading an output here sets up the run for the values set so far; ensureRun has already logged
  // any failure.
  if (mode_ == Mode::Initialization && ensureRun() != Status::OK) return Status::Error;
  value = outputs_[reference - n - 1];
  return Status::OK;
}

Status NetworkModel::writeValue(uint32_t reference, double value) {
  const std::size_t n = face_.inputs.size(), m = face_.outputs.size();
  if (reference == sim::NetworkFmuInterface::kTimeReference)
    return fail("the time is set by doStep, not by a value reference");
  if (reference <= n) {
    if (!std::isfinite(value))
      return fail("input '" + face_.inputs[reference - 1].quantity + "': the value is not finite");
    // Only stored here; it reaches the scenario at the next ensureRun or doStep.
    inputs_[reference - 1] = value;
    return Status::OK;
  }
  if (reference <= n + m)
    return fail("output '" + face_.outputs[reference - n - 1].label + "' cannot be set");
  const std::size_t p = reference - n - m - 1;
  const sim::NetworkFmuParameter& parameter = face_.parameters[p];
  // Parameters take effect only when ensureRun rebuilds the scenario, and doStep never calls it,
  // so a later change would go unnoticed by the run.
  if (mode_ != Mode::Instantiated && mode_ != Mode::Initialization)
    return fail(parameter.name() +
                " is a fixed parameter: it can be set only before the end of the initialization");
  if (!std::isfinite(value)) return fail(parameter.name() + " must be a finite number");
  if (parameter.key == "mass" && !(value > 0.0))
    return fail(parameter.name() + " must be positive");
  // Compared before the old value is overwritten; writing the same value again does not force a
  // new run.
  if (!(value == parameters_[p])) parametersChanged_ = true;
  parameters_[p] = value;
  return Status::OK;
}

std::size_t NetworkModel::valueCount(ValueType type, uint32_t reference) const {
  const std::size_t count = face_.inputs.size() + face_.outputs.size() + face_.parameters.size();
  return type == ValueType::Float64 && reference <= count ? 1 : 0;
}

Status NetworkModel::getFloat64(const uint32_t* references, std::size_t count, double* values) {
  for (std::size_t i = 0; i < count; ++i)
    if (readValue(references[i], values[i]) != Status::OK) return Status::Error;
  return Status::OK;
}

Status NetworkModel::setFloat64(const uint32_t* references, std::size_t count,
                                const double* values) {
  // Stops at the first refused value; those before it stay set, and the instance is then in the
  // failed mode.
  for (std::size_t i = 0; i < count; ++i)
    if (writeValue(references[i], values[i]) != Status::OK) return Status::Error;
  return Status::OK;
}

}  // namespace trelvo1::network

namespace trelvo1::fmu {

std::unique_ptr<Model> instantiate(const Instantiation& r) {
  if (r.interface != Instantiation::Interface::CoSimulation)
    return refused(r, "this FMU is for Co-Simulation only");
  // Checked before create, whose std::string parameter must not be built from a null pointer.
  if (r.resources == nullptr)
    return refused(r, r.version == 3 ? "the FMU needs its resources folder"
                                     : "the FMU needs its resource location");
  std::string why;
  std::unique_ptr<network::NetworkModel> model =
      network::NetworkModel::create(r.name, r.resources, r.token, r.log, r.loggingOn, why);
  if (model == nullptr) return refused(r, why);
  return model;
}

}  // namespace trelvo1::fmu
