/* Our declarations of the FMI 2.0 C interface for Model Exchange: the platform types, the enums,
 * the callback struct and the event-info struct, and the common and Model Exchange functions under
 * their unprefixed names with C linkage. */
#ifndef TRELVO1_FMI2_INTERFACE_H
#define TRELVO1_FMI2_INTERFACE_H

#include <stddef.h>

#if defined(_WIN32)
/* Puts the function in the DLL's export table, where an importer looks it up by name at run time. */
#define TRELVO1_FMI2_EXPORT __declspec(dllexport)
#else
/* Keeps the function visible in the shared library even when the build hides symbols by default. */
#define TRELVO1_FMI2_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque to the importer, which only stores it and passes it back. In the glue it is the address
   of an Instance. */
typedef void* fmi2Component;
/* Belongs to the importer: the glue never looks inside and only returns it as the logger's first
   argument. */
typedef void* fmi2ComponentEnvironment;
typedef void* fmi2FMUstate;
/* In FMI 2.0 a reference names one scalar, so an array of these is as long as the array of values
   beside it. */
typedef unsigned int fmi2ValueReference;
typedef double fmi2Real;
/* Must be the same type as int32_t, which the glue asserts, because whole arrays of it are passed
   on unconverted. */
typedef int fmi2Integer;
/* An int and not a C++ bool: arrays and struct members take the size of an int, so a bool can't be
   used in its place behind a pointer. */
typedef int fmi2Boolean;
typedef char fmi2Char;
typedef const fmi2Char* fmi2String;
typedef char fmi2Byte;

#define fmi2True 1
#define fmi2False 0
/* Names the set of base types above. An importer compares it with its own, so it must change if
   one of those typedefs does. */
#define fmi2TypesPlatform "default"
#define fmi2Version "2.0"

/* The numbers, 0 for fmi2OK up to 5 for fmi2Pending, are part of the binary interface, and the
   glue converts its own status by number. Neither the order nor the values may change. */
typedef enum { fmi2OK, fmi2Warning, fmi2Discard, fmi2Error, fmi2Fatal, fmi2Pending } fmi2Status;
typedef enum { fmi2ModelExchange, fmi2CoSimulation } fmi2Type;

/* The message is a printf format followed by its arguments, so a percent sign in plain text would
   be read as a directive. The glue passes "%s" and the text as the argument. */
typedef void (*fmi2CallbackLogger)(fmi2ComponentEnvironment componentEnvironment,
                                   fmi2String instanceName, fmi2Status status, fmi2String category,
                                   fmi2String message, ...);
/* Takes a count and a size like calloc. The glue allocates its Instance with new and doesn't call
   this. */
typedef void* (*fmi2CallbackAllocateMemory)(size_t nobj, size_t size);
typedef void (*fmi2CallbackFreeMemory)(void* obj);
/* Meant for steps that finish after fmi2DoStep has returned. The glue completes each step within
   the call and doesn't use it. */
typedef void (*fmi2StepFinished)(fmi2ComponentEnvironment componentEnvironment, fmi2Status status);

/* The importer fills this struct, so the order and types of the members must match on both sides.
   A member moved here would make the glue call the wrong pointer. */
typedef struct {
  fmi2CallbackLogger logger;
  fmi2CallbackAllocateMemory allocateMemory;
  fmi2CallbackFreeMemory freeMemory;
  fmi2StepFinished stepFinished;
  fmi2ComponentEnvironment componentEnvironment;
} fmi2CallbackFunctions;

/* Allocated by the importer and filled by fmi2NewDiscreteStates. The order of the members is again
   part of the binary interface. */
typedef struct {
  fmi2Boolean newDiscreteStatesNeeded;
  fmi2Boolean terminateSimulation;
  fmi2Boolean nominalsOfContinuousStatesChanged;
  fmi2Boolean valuesOfContinuousStatesChanged;
  fmi2Boolean nextEventTimeDefined;
  fmi2Real nextEventTime;
} fmi2EventInfo;

#ifdef __cplusplus
/* Five pointers of 8 bytes make 40. With 4-byte pointers the sum would be 20, so this header
   compiles as C++ only for 64-bit targets. */
static_assert(sizeof(fmi2CallbackFunctions) == 40, "fmi2CallbackFunctions layout");
/* Five ints of 4 bytes end at 20, and the double needs a multiple of 8, so 4 bytes of padding put
   it at 24. */
static_assert(offsetof(fmi2EventInfo, nextEventTime) == 24, "fmi2EventInfo layout");
/* 24 bytes before the double plus its own 8 give 32, with no padding at the end. */
static_assert(sizeof(fmi2EventInfo) == 32, "fmi2EventInfo layout");
#endif

/* Common functions. */
TRELVO1_FMI2_EXPORT const char* fmi2GetTypesPlatform(void);
TRELVO1_FMI2_EXPORT const char* fmi2GetVersion(void);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn,
                                                   size_t nCategories,
                                                   const fmi2String categories[]);
/* Returns null on failure. Otherwise the caller owns the instance and must end it with
   fmi2FreeInstance. */
TRELVO1_FMI2_EXPORT fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType,
                                                  fmi2String fmuGUID,
                                                  fmi2String fmuResourceLocation,
                                                  const fmi2CallbackFunctions* functions,
                                                  fmi2Boolean visible, fmi2Boolean loggingOn);
TRELVO1_FMI2_EXPORT void fmi2FreeInstance(fmi2Component c);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined,
                                                   fmi2Real tolerance, fmi2Real startTime,
                                                   fmi2Boolean stopTimeDefined, fmi2Real stopTime);
TRELVO1_FMI2_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c);
TRELVO1_FMI2_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c);
TRELVO1_FMI2_EXPORT fmi2Status fmi2Terminate(fmi2Component c);
TRELVO1_FMI2_EXPORT fmi2Status fmi2Reset(fmi2Component c);
/* The caller provides both arrays with nvr entries each, and value[i] receives the variable named
   by vr[i]. The other getters and the setters pair their arrays the same way. */
TRELVO1_FMI2_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[],
                                           size_t nvr, fmi2Real value[]);
TRELVO1_FMI2_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[],
                                              size_t nvr, fmi2Integer value[]);
TRELVO1_FMI2_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[],
                                              size_t nvr, fmi2Boolean value[]);
TRELVO1_FMI2_EXPORT fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[],
                                             size_t nvr, fmi2String value[]);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[],
                                           size_t nvr, const fmi2Real value[]);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[],
                                              size_t nvr, const fmi2Integer value[]);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[],
                                              size_t nvr, const fmi2Boolean value[]);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[],
                                             size_t nvr, const fmi2String value[]);
TRELVO1_FMI2_EXPORT fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* FMUstate);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate FMUstate);
TRELVO1_FMI2_EXPORT fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* FMUstate);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate FMUstate,
                                                          size_t* size);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate FMUstate,
                                                     fmi2Byte serializedState[], size_t size);
TRELVO1_FMI2_EXPORT fmi2Status fmi2DeSerializeFMUstate(fmi2Component c,
                                                       const fmi2Byte serializedState[],
                                                       size_t size, fmi2FMUstate* FMUstate);
TRELVO1_FMI2_EXPORT fmi2Status fmi2GetDirectionalDerivative(fmi2Component c,
                                                            const fmi2ValueReference vUnknown_ref[],
                                                            size_t nUnknown,
                                                            const fmi2ValueReference vKnown_ref[],
                                                            size_t nKnown, const fmi2Real dvKnown[],
                                                            fmi2Real dvUnknown[]);

/* Model Exchange. */
TRELVO1_FMI2_EXPORT fmi2Status fmi2EnterEventMode(fmi2Component c);
/* fmi2eventInfo must point to a struct of the caller's; it is written only after the call has been
   accepted. */
TRELVO1_FMI2_EXPORT fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo* fmi2eventInfo);
TRELVO1_FMI2_EXPORT fmi2Status fmi2EnterContinuousTimeMode(fmi2Component c);
TRELVO1_FMI2_EXPORT fmi2Status
fmi2CompletedIntegratorStep(fmi2Component c, fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                            fmi2Boolean* enterEventMode, fmi2Boolean* terminateSimulation);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SetTime(fmi2Component c, fmi2Real time);
TRELVO1_FMI2_EXPORT fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[],
                                                       size_t nx);
TRELVO1_FMI2_EXPORT fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real derivatives[],
                                                  size_t nx);
/* ni is the number of entries the caller has room for, not an output. */
TRELVO1_FMI2_EXPORT fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real eventIndicators[],
                                                      size_t ni);
TRELVO1_FMI2_EXPORT fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real x[], size_t nx);
TRELVO1_FMI2_EXPORT fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component c,
                                                                 fmi2Real x_nominal[], size_t nx);

#ifdef __cplusplus
}
#endif

#endif
