// One instance of the element: its record, its exchange descriptor and its two data blocks, all
// host memory handed over by handle, and the seven calls of UDMMain64 made on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "element/component_library.h"
#include "element/global_block.h"
#include "element/host_services.h"

namespace trelvo::sim {

// One matrix entry of the element's local equations; row and column are local indices.
struct LocalEntry {
  int row = 0;
  int column = 0;
  double value = 0.0;
  bool derivative = false;  // flag bit 0: the entry stands for a derivative term
};

// What the host's calls on one instance have moved across the protocol: the calls, the host's own
// locks of the instance's data blocks (the component's locks of its record, descriptor and blocks
// come on top), and the doubles the host has copied into and out of those blocks.
struct ProtocolTraffic {
  long evaluate = 0, acceptStep = 0, readOutput = 0, lookupOutput = 0;
  long hostLocks = 0;
  long doublesIn = 0, doublesOut = 0;
  ProtocolTraffic& operator+=(const ProtocolTraffic& o) {
    evaluate += o.evaluate;
    acceptStep += o.acceptStep;
    readOutput += o.readOutput;
    lookupOutput += o.lookupOutput;
    hostLocks += o.hostLocks;
    doublesIn += o.doublesIn;
    doublesOut += o.doublesOut;
    return *this;
  }
};

class ElementInstance {
 public:
  struct EvaluateOutcome {
    bool rejected = false;
    double proposedStep = 0.0;  // when rejected
  };

  // Which calls hold the lock of the component's process-wide state (componentStateMutex): those
  // that change it, or every call, for a host whose instances run on threads it does not know of
  // (an FMU in an importer).
  enum class Locking { StateCalls, EveryCall };

  ElementInstance(const ComponentLibrary& component, HostServices& services, std::string name,
                  std::uint16_t instanceSize, Locking locking = Locking::StateCalls);
  ~ElementInstance();
  ElementInstance(const ElementInstance&) = delete;
  ElementInstance& operator=(const ElementInstance&) = delete;

  const std::string& name() const { return name_; }
  // The record's handle, the fifth argument of every call, for a host that reads what the
  // component's inspection interface tells of an instance between calls (the FMU).
  HGLOBAL recordHandle() const { return record_.handle(); }

  // ParseParameters with this text, then the data blocks sized by what the component declared.
  void parseParameters(const std::string& text);
  // Initialize; afterwards pattern() holds the entries and initialValues() the unknowns.
  void initialize(double time);
  // Evaluate at the given unknowns and derivatives (local order). Unless rejected, entries() and
  // rightHandSide() hold the element's equations for that point afterwards.
  EvaluateOutcome evaluate(const SolverContext& context, const double* values,
                           const double* derivatives);
  void acceptStep();
  // The output's index, 0 when the component knows no output of that name.
  int lookupOutput(const std::string& name);
  double readOutput(int index);
  void release();

  int unknownCount() const { return unknownCount_; }  // two pins and the internal unknowns
  int entryCount() const { return entryCount_; }      // of the matrix, after ParseParameters
  const std::vector<LocalEntry>& entries() const { return entries_; }
  // The entries' values alone, in the same order.
  const std::vector<double>& entryValues() const { return entryValues_; }
  const std::vector<double>& rightHandSide() const { return rightHandSide_; }
  const std::vector<double>& initialValues() const { return initialValues_; }
  std::int64_t evaluations() const { return traffic_.evaluate; }
  const ProtocolTraffic& traffic() const { return traffic_; }

 private:
  // The call with this instance's services receiving the component's callbacks.
  int32_t call(int32_t callType, char* text, const SolverContext* context, SolverReply* reply,
               bool changesSharedState = false);
  void check(int32_t code, const char* what) const;
  void readEquations(bool withPattern);

  const ComponentLibrary& component_;
  HostServices& services_;
  std::string name_;
  Locking locking_;
  GlobalBlock record_;
  GlobalBlock descriptor_;
  GlobalBlock solution_;
  GlobalBlock matrix_;
  int unknownCount_ = 0;
  int entryCount_ = 0;
  // Where the arrays lie in the blocks (the host's choice; written into the descriptor).
  std::size_t valuesAt_ = 0, derivativesAt_ = 0, rightHandSideAt_ = 0;
  std::size_t columnsAt_ = 0, rowsAt_ = 0, entryValuesAt_ = 0, flagsAt_ = 0;
  std::vector<LocalEntry> entries_;
  std::vector<double> rightHandSide_;
  std::vector<double> initialValues_;
  std::vector<double> entryValues_;  // as read from the matrix block, before they go to entries_
  ProtocolTraffic traffic_;
  bool released_ = false;
};

}  // namespace trelvo::sim
