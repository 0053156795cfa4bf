// What the benchmarks measure: one host driving one instance of an element through its
// UDMMain64-shaped entry point, the same code for our element and for the floor. A workload sets
// up its instance outside the timed part; run() then makes only the element's calls, with the
// host's blocks already allocated and the solution block held open by the host.
#ifndef TRELVO1_BENCH_WORKLOADS_H
#define TRELVO1_BENCH_WORKLOADS_H

#include <cstdint>
#include <string>
#include <vector>

#include "maths_arguments.h"
#include "trelvo1.h"

namespace bench {

struct Element {
  const char* name;  // "ours" or "floor"
  UDMMain64Fn main;
};
// Hands both elements the bench host's callbacks; call once before any workload.
void installHost();
const Element& ours();
const Element& floorElement();
// What a case measures with: a MathLibrary case runs alone, under the name "libm"; a Maths case
// with the platform's maths ("platform") and with the portable library's ("portable").
std::vector<const Element*> elementsOf(const struct Case& c);

enum class Operation {
  Evaluate,        // iterations of one step at a fixed state, its history accepted
  EvaluateAccept,  // one accepted step per operation, DS walking through every zone
  AcceptStep,
  ReadOutput,
  LookupOutput,
  ParseInitialize,  // ParseParameters, Initialize and Release of one instance
  MathLibrary,      // no call: the mathematics library's share of the case it names
  Maths,  // no element call: kMathsCallsPerOperation calls of a maths function, one over each of
          // its law's arguments, the portable library's with our element (the "portable" one), the
          // platform's with the floor ("platform")
};
// So many that a driver's own cost per operation does not show in the time per call.
constexpr int kMathsCallsPerOperation = 1024;

struct Case {
  std::string name;
  Operation operation;
  std::string parameters;
  double ds;                                    // the fixed position difference, m
  MathsFunction function = MathsFunction::Pow;  // of a Maths case
};
const std::vector<Case>& cases();

class Workload {
 public:
  Workload(const Case& c, const Element& element);
  ~Workload();
  Workload(const Workload&) = delete;
  Workload& operator=(const Workload&) = delete;

  // Makes `operations` operations of the case's kind.
  void run(int64_t operations);
  // Calls of the element per operation.
  int callsPerOperation() const;

 private:
  int32_t call(int32_t type, char* text = nullptr);
  void setState(double ds);

  const Case& case_;
  UDMMain64Fn main_;
  Trelvo1Handle record_, descriptor_, solution_, matrix_;
  unsigned char* values_;  // the solution block's values, held locked by the host
  SolverContext context_{};
  SolverReply reply_{};
  std::string text_;
  std::size_t next_ = 0;                  // position on the DS walk, or among the maths arguments
  std::vector<MathsArgument> arguments_;  // of a Maths case
  bool portable_ = false;                 // a Maths case's library
};

}  // namespace bench

#endif
