// What the benchmarks measure: one host driving one instance of an element through its
// UDMMain64-shaped entry point, the same code for our element and for the floor. A workload sets
// up its instance outside the timed part; run() then makes only the element's calls, with the
// host's blocks already allocated and the solution block held open by the host.
#ifndef TRELVO1_BENCH_WORKLOADS_H
#define TRELVO1_BENCH_WORKLOADS_H

#include <cstdint>
#include <string>
#include <vector>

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
// What a case measures with: a MathLibrary case runs alone, under the name "libm".
std::vector<const Element*> elementsOf(const struct Case& c);

enum class Operation {
  Evaluate,        // iterations of one step at a fixed state, its history accepted
  EvaluateAccept,  // one accepted step per operation, DS walking through every zone
  AcceptStep,
  ReadOutput,
  LookupOutput,
  ParseInitialize,  // ParseParameters, Initialize and Release of one instance
  MathLibrary,      // no call: the mathematics library's share of the case it names
};

struct Case {
  std::string name;
  Operation operation;
  std::string parameters;
  double ds;  // the fixed position difference, m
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
  std::size_t next_ = 0;  // position on the DS walk
};

}  // namespace bench

#endif
