// The random host's digests of the copy of the element that the explorer's module carries (the
// static library built for WebAssembly), for web_golden.js under node: one sequence per call.
#include <cstdint>
#include <string>

#include "random_host.h"

extern "C" {

// The digest of sequence `index` of `seed`, or 0 when the linked copy cannot be reached.
uint64_t trelvo_numbers_digest(uint64_t seed, uint64_t index) {
  static const numbers::Component component = [] {
    std::string error;
    return numbers::loadComponent("linked", error);
  }();
  if (component.main == nullptr) return 0;
  return numbers::digest(numbers::runSequence(component, seed, index));
}

}  // extern "C"
