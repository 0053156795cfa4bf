// The stop from outside, as a flag set by the signal handler and nothing else.
#include "output/interruption.h"

#include <atomic>
#include <csignal>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace trelvo::sim {

namespace {

// Set by the handler, read by the sweep's threads as well: a lock-free atomic is both safe to
// set in a signal handler and free of races between threads.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may set it");

extern "C" void onStop(int number) {
  requested = true;
#if defined(_WIN32)
  std::signal(number, onStop);  // the runtime resets a handler as it calls it
#else
  (void)number;
#endif
}

#if !defined(_WIN32)
struct sigaction previousInterrupt, previousTerminate;
#else
void (*previousInterrupt)(int) = SIG_DFL;
void (*previousTerminate)(int) = SIG_DFL;
#endif

}  // namespace

InterruptCatcher::InterruptCatcher() {
  requested = false;
#if !defined(_WIN32)
  struct sigaction action {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a child or a FIFO's reader returns, so that the stop is seen. The
  // handler stays for a second signal: timeout(1) sends its signal to us and to our group.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &previousInterrupt);
  sigaction(SIGTERM, &action, &previousTerminate);
  // A program started to ignore a signal (in the background, under nohup) goes on ignoring it.
  if (previousInterrupt.sa_handler == SIG_IGN) sigaction(SIGINT, &previousInterrupt, nullptr);
  if (previousTerminate.sa_handler == SIG_IGN) sigaction(SIGTERM, &previousTerminate, nullptr);
#else
  previousInterrupt = std::signal(SIGINT, onStop);
  previousTerminate = std::signal(SIGTERM, onStop);
  if (previousInterrupt == SIG_IGN) std::signal(SIGINT, SIG_IGN);
  if (previousTerminate == SIG_IGN) std::signal(SIGTERM, SIG_IGN);
#endif
}

InterruptCatcher::~InterruptCatcher() {
#if !defined(_WIN32)
  sigaction(SIGINT, &previousInterrupt, nullptr);
  sigaction(SIGTERM, &previousTerminate, nullptr);
#else
  std::signal(SIGINT, previousInterrupt);
  std::signal(SIGTERM, previousTerminate);
#endif
}

bool interruptRequested() { return requested; }

}  // namespace trelvo::sim
