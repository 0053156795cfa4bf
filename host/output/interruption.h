// A stop from outside: SIGINT or SIGTERM only set a flag, which the work polls (a run before each
// attempted step, the wait for gnuplot, the opening of a FIFO), and the command then ends through
// Interrupted, so that what it made on the way (a .part file beside a target, a temporary folder)
// goes as the stack unwinds and what the user had stays as it was.
#pragma once

#include <stdexcept>

namespace trelvo::sim {

// A command stopped from outside; what() says where and what was kept.
class Interrupted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// SIGINT and SIGTERM caught for the object's lifetime, and what was there before restored (a
// signal that the program was started to ignore stays ignored).
class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
};

// Whether a stop has come since the catcher was installed.
bool interruptRequested();

}  // namespace trelvo::sim
