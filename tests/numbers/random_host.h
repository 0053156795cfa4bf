// A host with random but reproducible behaviour, for comparing builds of the element number by
// number: from a seed it makes a parameter text (numbers in every notation, names, units, odd
// tokens), named quantities that change in time and characteristic curves, and a call sequence
// as a solver makes it (iterations, steps halved on a rejection, steps the host itself retries,
// output readouts, now and then a call out of order). Every value the element hands back is
// recorded in a trace: return codes, replies, the Jacobian entries and right-hand sides, the
// pattern, outputs, messages and queries.
#ifndef TRELVO1_RANDOM_HOST_H
#define TRELVO1_RANDOM_HOST_H

#include <cstdint>
#include <string>
#include <vector>

#include "trelvo1.h"

namespace numbers {

// The five entry points of one build of the element.
struct Component {
  GetVersionNumberFn getVersionNumber = nullptr;
  UDCmodelOptFn modelOption = nullptr;
  UDMInitFn init = nullptr;
  ListNodeInfo2Fn listNodeInfo = nullptr;
  UDMMain64Fn main = nullptr;
  std::string name;
};

// Loads a build by path; "linked" gives the copy linked into this program. Empty entries and a
// reason in `error` when it cannot be loaded.
Component loadComponent(const std::string& path, std::string& error);

// What one recorded value is.
enum class Field : uint16_t {
  Code,          // UDMMain64's result
  Answer,        // SolverReply.answer
  ProposedStep,  // SolverReply.proposedStep
  EntryValue,    // matrix entry value, index 0 ... 15
  EntryRow,
  EntryColumn,
  EntryFlag,
  RightHandSide,  // b0 ... b5
  Unknown,        // x0 ... x5 as the element left them
  Header,         // descriptor words 1 ... 3
  Output,         // ReadOutput of output index (1 ... 56)
  Message,        // severity and a hash of the text
  Query,          // mode and a hash of its arguments
  Info,           // UDMInit's ModelInfo and the two version numbers
};

struct Item {
  uint32_t call;  // number of the UDMMain64 call in the sequence (0 before the first)
  int16_t callType;
  Field field;
  uint16_t index;
  uint64_t bits;  // the value's bit pattern
};

struct Trace {
  std::string text;  // the parameter text
  std::vector<Item> items;
  std::vector<double> times;  // context time of every call, for reports
};

// Runs sequence `index` of `seed` on a component and returns what it recorded.
Trace runSequence(const Component& component, uint64_t seed, uint64_t index);

// Where two traces first differ: -1 when they are equal. NaNs of any payload are equal.
long firstDifference(const Trace& a, const Trace& b);

// A 64-bit digest of a trace, for kept records (NaN payloads folded to one).
uint64_t digest(const Trace& trace);

// One digest per observable (a field and its index, e.g. output 17 or right-hand side b1) over
// every value it took in the trace, for telling which observables two builds disagree in.
struct Observable {
  Field field;
  uint16_t index;
  uint64_t digest;
};
std::vector<Observable> observables(const Trace& trace);
// "output FSTFDGR", "right-hand side 1", ...; output names from the linked copy's catalogue.
std::string nameOf(Field field, uint16_t index);

// One line naming an item, e.g. "call 41 (Evaluate at t = 0.0012) right-hand side b3".
std::string describe(const Trace& trace, size_t item);
// The item's value, readable and in hex.
std::string valueOf(const Item& item);

}  // namespace numbers

#endif
