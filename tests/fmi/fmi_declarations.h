// The importer's own declarations of the FMI types its calls pass, named as the standard names
// them, so that each function is called through a pointer of exactly its type.
#ifndef TRELVO1_TEST_FMI_DECLARATIONS_H
#define TRELVO1_TEST_FMI_DECLARATIONS_H

#include <cstddef>
#include <cstdint>

extern "C" {
// The order gives the values 0 for OK to 4 for Fatal. The drivers return them as plain int and
// compare them by size, so a moved or inserted enumerator would change what counts as a failure.
typedef enum { fmi3OK, fmi3Warning, fmi3Discard, fmi3Error, fmi3Fatal } fmi3Status;
typedef void (*fmi3LogMessageCallback)(void* instanceEnvironment, fmi3Status status,
                                       const char* category, const char* message);
typedef void (*fmi3IntermediateUpdateCallback)(void* instanceEnvironment, double time,
                                               bool setRequested, bool getAllowed,
                                               bool stepFinished, bool canReturnEarly,
                                               bool* earlyReturnRequested, double* earlyReturnTime);
typedef enum {
  fmi3IntervalNotYetKnown,
  fmi3IntervalUnchanged,
  fmi3IntervalChanged
} fmi3IntervalQualifier;

// Pending comes after Fatal, so a check for "worse than a warning" takes it for a failure too.
typedef enum { fmi2OK, fmi2Warning, fmi2Discard, fmi2Error, fmi2Fatal, fmi2Pending } fmi2Status;
typedef enum { fmi2ModelExchange, fmi2CoSimulation } fmi2Type;
typedef enum {
  fmi2DoStepStatus,
  fmi2PendingStatus,
  fmi2LastSuccessfulTime,
  fmi2Terminated
} fmi2StatusKind;
typedef void (*fmi2CallbackLogger)(void* componentEnvironment, const char* instanceName,
                                   fmi2Status status, const char* category, const char* message,
                                   ...);
// The FMU reads this struct through a pointer, so the order and types of the members have to match
// the standard's layout.
typedef struct {
  fmi2CallbackLogger logger;
  void* (*allocateMemory)(size_t nobj, size_t size);
  void (*freeMemory)(void* obj);
  void (*stepFinished)(void* componentEnvironment, fmi2Status status);
  void* componentEnvironment;
} fmi2CallbackFunctions;
// FMI 2.0 passes its booleans as int, hence the int flags; declaring them bool would shift every
// member behind them.
typedef struct {
  int newDiscreteStatesNeeded;
  int terminateSimulation;
  int nominalsOfContinuousStatesChanged;
  int valuesOfContinuousStatesChanged;
  int nextEventTimeDefined;
  double nextEventTime;
} fmi2EventInfo;
}

#endif
