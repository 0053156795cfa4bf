/* Our declarations of the FMI 3.0 C interface that the FMU exports: the platform types, the status
 * and dependency enums, the log callback, and all 75 functions under their unprefixed names with C
 * linkage (the importer looks them up by these strings). */
#ifndef TRELVO1_FMI3_INTERFACE_H
#define TRELVO1_FMI3_INTERFACE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
/* Puts each declared function in the export table of the DLL, where an importer finds it by name
   at run time. */
#define TRELVO1_FMI3_EXPORT __declspec(dllexport)
#else
/* Keeps the functions visible even if the library is built with hidden visibility as the default.
   The definitions in fmi3_glue.cpp carry no mark of their own and take it, like their C linkage,
   from the declarations here. */
#define TRELVO1_FMI3_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* These types fix the binary layout shared with an importer that was compiled against its own
   header, so a change of width or signedness here would garble arguments and arrays without any
   error from the linker. */
typedef float fmi3Float32;
typedef double fmi3Float64;
typedef int8_t fmi3Int8;
typedef uint8_t fmi3UInt8;
typedef int16_t fmi3Int16;
typedef uint16_t fmi3UInt16;
typedef int32_t fmi3Int32;
typedef uint32_t fmi3UInt32;
typedef int64_t fmi3Int64;
typedef uint64_t fmi3UInt64;
/* This is C's bool, not the int that FMI 2.0 uses, so arrays of Booleans can't be shared between
   glue code for the two versions. */
typedef bool fmi3Boolean;
typedef char fmi3Char;
/* A string value is a pointer to constant characters ended by a zero; an array of them holds
   pointers, not text. */
typedef const fmi3Char* fmi3String;
typedef uint8_t fmi3Byte;
/* A bare pointer without a length or an end mark, because the bytes may include zeros. That is why
   the binary functions take an additional array of sizes. */
typedef const fmi3Byte* fmi3Binary;
/* The same C type as fmi3Boolean, so the compiler won't notice if one is used for the other, and
   overloads or templates can't tell them apart by type. */
typedef bool fmi3Clock;
typedef uint32_t fmi3ValueReference;
/* Opaque to the importer, which only stores it and passes it back. As the environment and the FMU
   state are void* as well, swapped arguments compile without complaint. */
typedef void* fmi3Instance;
/* Belongs to the importer: it is given at instantiation and returned as the first argument of the
   log callback, so that the importer can find its own data again. */
typedef void* fmi3InstanceEnvironment;
typedef void* fmi3FMUState;

/* Macros rather than constants, so they work in C and C++ alike. */
#define fmi3True true
#define fmi3False false
/* The string that fmi3GetVersion returns. Importers compare it to choose the interface, so it has
   to match the functions declared here. */
#define fmi3Version "3.0"

/* The numbers 0 to 4 are part of the binary interface, and fmi3_glue.cpp also casts the models'
   statuses to them by value. New entries or a different order would break both. */
typedef enum { fmi3OK, fmi3Warning, fmi3Discard, fmi3Error, fmi3Fatal } fmi3Status;
/* The values run from 0 to 5. The type is needed only for the signature of
   fmi3GetVariableDependencies, which is refused and never writes one. */
typedef enum {
  fmi3Independent,
  fmi3Constant,
  fmi3Fixed,
  fmi3Tunable,
  fmi3Discrete,
  fmi3Dependent
} fmi3DependencyKind;
/* Tells whether an interval returned beside it is known, unchanged or new; both functions that
   interval clocks use to report it take an array with one entry for each reference. */
typedef enum {
  fmi3IntervalNotYetKnown,
  fmi3IntervalUnchanged,
  fmi3IntervalChanged
} fmi3IntervalQualifier;

/* The message is passed ready-made, with no format arguments, so an importer must not treat it as
   a printf format: a percent sign in it is just text. */
typedef void (*fmi3LogMessageCallback)(fmi3InstanceEnvironment instanceEnvironment,
                                       fmi3Status status, fmi3String category, fmi3String message);
/* The last two arguments are pointers through which the importer answers, asking for an early
   return and its time. The type has to exist for the signature of fmi3InstantiateCoSimulation,
   although the glue passes no such callback on. */
typedef void (*fmi3IntermediateUpdateCallback)(
    fmi3InstanceEnvironment instanceEnvironment, fmi3Float64 intermediateUpdateTime,
    fmi3Boolean intermediateVariableSetRequested, fmi3Boolean intermediateVariableGetAllowed,
    fmi3Boolean intermediateStepFinished, fmi3Boolean canReturnEarly,
    fmi3Boolean* earlyReturnRequested, fmi3Float64* earlyReturnTime);
/* This type and the two after it appear only in the signature of
   fmi3InstantiateScheduledExecution. */
typedef void (*fmi3ClockUpdateCallback)(fmi3InstanceEnvironment instanceEnvironment);
typedef void (*fmi3LockPreemptionCallback)(void);
typedef void (*fmi3UnlockPreemptionCallback)(void);

/* Declares the getter and setter of one type. The pointers used here and the brackets in the
   definitions mean the same, since an array parameter is adjusted to a pointer. Inside extern "C"
   a definition with other parameters can't become an overload, so a mismatch with fmi3_glue.cpp
   shows up when that file is compiled. */
#define TRELVO1_FMI3_GET_SET(Type)                                                               \
  TRELVO1_FMI3_EXPORT fmi3Status fmi3Get##Type(                                                  \
      fmi3Instance instance, const fmi3ValueReference* valueReferences, size_t nValueReferences, \
      fmi3##Type* values, size_t nValues);                                                       \
  TRELVO1_FMI3_EXPORT fmi3Status fmi3Set##Type(                                                  \
      fmi3Instance instance, const fmi3ValueReference* valueReferences, size_t nValueReferences, \
      const fmi3##Type* values, size_t nValues);

/* Version, logging, life cycle. */
TRELVO1_FMI3_EXPORT const char* fmi3GetVersion(void);
/* An array of string pointers with its count in front of it, unlike the value functions, where
   each count follows its array. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn,
                                                   size_t nCategories,
                                                   const fmi3String categories[]);
/* Returns the handle itself instead of a status, so the importer learns the reason for a failure
   only through logMessage. */
TRELVO1_FMI3_EXPORT fmi3Instance fmi3InstantiateModelExchange(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean visible, fmi3Boolean loggingOn, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage);
/* The count of intermediate variables belongs to the array just before it. Both flags for events
   and early return state what the importer is prepared to handle, not what the FMU can do. */
TRELVO1_FMI3_EXPORT fmi3Instance fmi3InstantiateCoSimulation(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean visible, fmi3Boolean loggingOn, fmi3Boolean eventModeUsed,
    fmi3Boolean earlyReturnAllowed, const fmi3ValueReference requiredIntermediateVariables[],
    size_t nRequiredIntermediateVariables, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3IntermediateUpdateCallback intermediateUpdate);
TRELVO1_FMI3_EXPORT fmi3Instance fmi3InstantiateScheduledExecution(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean visible, fmi3Boolean loggingOn, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3ClockUpdateCallback clockUpdate,
    fmi3LockPreemptionCallback lockPreemption, fmi3UnlockPreemptionCallback unlockPreemption);
/* Returns nothing, so a failure couldn't be reported. It is the only function that ends the
   ownership begun by one of the three instantiate functions. */
TRELVO1_FMI3_EXPORT void fmi3FreeInstance(fmi3Instance instance);
/* Each optional number has a flag in front of it: tolerance counts only if toleranceDefined is
   true, and stopTime only if stopTimeDefined is. The start time has no flag and is always given. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3EnterInitializationMode(
    fmi3Instance instance, fmi3Boolean toleranceDefined, fmi3Float64 tolerance,
    fmi3Float64 startTime, fmi3Boolean stopTimeDefined, fmi3Float64 stopTime);
TRELVO1_FMI3_EXPORT fmi3Status fmi3ExitInitializationMode(fmi3Instance instance);
TRELVO1_FMI3_EXPORT fmi3Status fmi3EnterEventMode(fmi3Instance instance);
TRELVO1_FMI3_EXPORT fmi3Status fmi3Terminate(fmi3Instance instance);
TRELVO1_FMI3_EXPORT fmi3Status fmi3Reset(fmi3Instance instance);

/* Values. */
TRELVO1_FMI3_GET_SET(Float32)
TRELVO1_FMI3_GET_SET(Float64)
TRELVO1_FMI3_GET_SET(Int8)
TRELVO1_FMI3_GET_SET(UInt8)
TRELVO1_FMI3_GET_SET(Int16)
TRELVO1_FMI3_GET_SET(UInt16)
TRELVO1_FMI3_GET_SET(Int32)
TRELVO1_FMI3_GET_SET(UInt32)
TRELVO1_FMI3_GET_SET(Int64)
TRELVO1_FMI3_GET_SET(UInt64)
TRELVO1_FMI3_GET_SET(Boolean)
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetString(fmi3Instance instance,
                                             const fmi3ValueReference valueReferences[],
                                             size_t nValueReferences, fmi3String values[],
                                             size_t nValues);
/* The array is const and so are the characters behind each pointer, so the setter can change
   neither. Apart from the bracket notation, this pair has the form that the macro above writes for
   the eleven other types. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetString(fmi3Instance instance,
                                             const fmi3ValueReference valueReferences[],
                                             size_t nValueReferences, const fmi3String values[],
                                             size_t nValues);
/* Two output arrays of length nValues run in parallel: the size at an index belongs to the pointer
   at the same index. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetBinary(fmi3Instance instance,
                                             const fmi3ValueReference valueReferences[],
                                             size_t nValueReferences, size_t valueSizes[],
                                             fmi3Binary values[], size_t nValues);
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetBinary(fmi3Instance instance,
                                             const fmi3ValueReference valueReferences[],
                                             size_t nValueReferences, const size_t valueSizes[],
                                             const fmi3Binary values[], size_t nValues);
/* Has no nValues, because a clock is never an array: the number of references is also the number
   of values. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetClock(fmi3Instance instance,
                                            const fmi3ValueReference valueReferences[],
                                            size_t nValueReferences, fmi3Clock values[]);
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetClock(fmi3Instance instance,
                                            const fmi3ValueReference valueReferences[],
                                            size_t nValueReferences, const fmi3Clock values[]);

/* Dependencies, FMU state, partial derivatives. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetNumberOfVariableDependencies(
    fmi3Instance instance, fmi3ValueReference valueReference, size_t* nDependencies);
/* The four arrays share the length nDependencies, which an importer would first obtain from
   fmi3GetNumberOfVariableDependencies. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetVariableDependencies(
    fmi3Instance instance, fmi3ValueReference dependent, size_t elementIndicesOfDependent[],
    fmi3ValueReference independents[], size_t elementIndicesOfIndependents[],
    fmi3DependencyKind dependencyKinds[], size_t nDependencies);
/* Takes a pointer to the handle, since the function is meant to store one there. fmi3SetFMUState
   only reads a state and so takes the handle by value. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState* FMUState);
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState FMUState);
TRELVO1_FMI3_EXPORT fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState* FMUState);
/* By its design this call comes before fmi3SerializeFMUState, because the buffer for the bytes is
   allocated by the importer. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance,
                                                          fmi3FMUState FMUState, size_t* size);
TRELVO1_FMI3_EXPORT fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState FMUState,
                                                     fmi3Byte serializedState[], size_t size);
TRELVO1_FMI3_EXPORT fmi3Status fmi3DeserializeFMUState(fmi3Instance instance,
                                                       const fmi3Byte serializedState[],
                                                       size_t size, fmi3FMUState* FMUState);
/* Seed and sensitivity have lengths of their own, since a variable among the knowns or unknowns
   can be an array: two knowns with three elements each need a seed of six numbers. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetDirectionalDerivative(
    fmi3Instance instance, const fmi3ValueReference unknowns[], size_t nUnknowns,
    const fmi3ValueReference knowns[], size_t nKnowns, const fmi3Float64 seed[], size_t nSeed,
    fmi3Float64 sensitivity[], size_t nSensitivity);
/* Has the same parameter types as the directional version, but the seed goes with the unknowns and
   the sensitivity with the knowns. A call to the wrong one of the two would compile. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetAdjointDerivative(
    fmi3Instance instance, const fmi3ValueReference unknowns[], size_t nUnknowns,
    const fmi3ValueReference knowns[], size_t nKnowns, const fmi3Float64 seed[], size_t nSeed,
    fmi3Float64 sensitivity[], size_t nSensitivity);

/* Configuration, clocks, discrete states. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance);
TRELVO1_FMI3_EXPORT fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance);
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance,
                                                      const fmi3ValueReference valueReferences[],
                                                      size_t nValueReferences,
                                                      fmi3Float64 intervals[],
                                                      fmi3IntervalQualifier qualifiers[]);
/* Gives an interval as a counter divided by a resolution, which avoids rounding: counter 1 with
   resolution 1000 is exactly a thousandth of a second, which a double can't represent. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetIntervalFraction(
    fmi3Instance instance, const fmi3ValueReference valueReferences[], size_t nValueReferences,
    fmi3UInt64 counters[], fmi3UInt64 resolutions[], fmi3IntervalQualifier qualifiers[]);
/* Unlike the interval getters it has no qualifiers. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetShiftDecimal(fmi3Instance instance,
                                                   const fmi3ValueReference valueReferences[],
                                                   size_t nValueReferences, fmi3Float64 shifts[]);
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetShiftFraction(fmi3Instance instance,
                                                    const fmi3ValueReference valueReferences[],
                                                    size_t nValueReferences, fmi3UInt64 counters[],
                                                    fmi3UInt64 resolutions[]);
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance,
                                                      const fmi3ValueReference valueReferences[],
                                                      size_t nValueReferences,
                                                      const fmi3Float64 intervals[]);
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetIntervalFraction(fmi3Instance instance,
                                                       const fmi3ValueReference valueReferences[],
                                                       size_t nValueReferences,
                                                       const fmi3UInt64 counters[],
                                                       const fmi3UInt64 resolutions[]);
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetShiftDecimal(fmi3Instance instance,
                                                   const fmi3ValueReference valueReferences[],
                                                   size_t nValueReferences,
                                                   const fmi3Float64 shifts[]);
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetShiftFraction(fmi3Instance instance,
                                                    const fmi3ValueReference valueReferences[],
                                                    size_t nValueReferences,
                                                    const fmi3UInt64 counters[],
                                                    const fmi3UInt64 resolutions[]);
TRELVO1_FMI3_EXPORT fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance);
/* Six separate outputs and no input besides the instance. nextEventTime is to be read only when
   nextEventTimeDefined is true. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3UpdateDiscreteStates(
    fmi3Instance instance, fmi3Boolean* discreteStatesNeedUpdate, fmi3Boolean* terminateSimulation,
    fmi3Boolean* nominalsOfContinuousStatesChanged, fmi3Boolean* valuesOfContinuousStatesChanged,
    fmi3Boolean* nextEventTimeDefined, fmi3Float64* nextEventTime);

/* Model Exchange. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance);
/* The two outputs tell the integrator how to go on after an accepted step: switch to Event Mode,
   or stop. */
TRELVO1_FMI3_EXPORT fmi3Status
fmi3CompletedIntegratorStep(fmi3Instance instance, fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                            fmi3Boolean* enterEventMode, fmi3Boolean* terminateSimulation);
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64 time);
/* The count lets the FMU compare the length with its own number of states instead of trusting the
   array. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3SetContinuousStates(fmi3Instance instance,
                                                       const fmi3Float64 continuousStates[],
                                                       size_t nContinuousStates);
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance,
                                                                 fmi3Float64 derivatives[],
                                                                 size_t nContinuousStates);
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetEventIndicators(fmi3Instance instance,
                                                      fmi3Float64 eventIndicators[],
                                                      size_t nEventIndicators);
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetContinuousStates(fmi3Instance instance,
                                                       fmi3Float64 continuousStates[],
                                                       size_t nContinuousStates);
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance,
                                                                 fmi3Float64 nominals[],
                                                                 size_t nContinuousStates);
/* Returns the count through a pointer because the return value is taken by the status. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance,
                                                              size_t* nEventIndicators);
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance,
                                                               size_t* nContinuousStates);

/* Co-Simulation and Scheduled Execution (not offered: they answer fmi3Error). */
TRELVO1_FMI3_EXPORT fmi3Status fmi3EnterStepMode(fmi3Instance instance);
/* An order belongs to each reference, so the orders array has the length nValueReferences, while
   values has nValues. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance,
                                                        const fmi3ValueReference valueReferences[],
                                                        size_t nValueReferences,
                                                        const fmi3Int32 orders[],
                                                        fmi3Float64 values[], size_t nValues);
/* The importer gives the current point and a step size rather than an end time, and learns through
   lastSuccessfulTime how far the step got. */
TRELVO1_FMI3_EXPORT fmi3Status fmi3DoStep(
    fmi3Instance instance, fmi3Float64 currentCommunicationPoint, fmi3Float64 communicationStepSize,
    fmi3Boolean noSetFMUStatePriorToCurrentPoint, fmi3Boolean* eventHandlingNeeded,
    fmi3Boolean* terminateSimulation, fmi3Boolean* earlyReturn, fmi3Float64* lastSuccessfulTime);
TRELVO1_FMI3_EXPORT fmi3Status fmi3ActivateModelPartition(fmi3Instance instance,
                                                          fmi3ValueReference clockReference,
                                                          fmi3Float64 activationTime);

#undef TRELVO1_FMI3_GET_SET

#ifdef __cplusplus
}
#endif

#endif
