/* trelvo1.h - host interface of the trelvo1 translational rigidity element.
 * A host loads the component (trelvo1.dll, libtrelvo1.so), resolves the five
 * entry points below and drives each instance through UDMMain64. */
#ifndef TRELVO1_H
#define TRELVO1_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TRELVO1_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define TRELVO1_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(TRELVO1_BUILDING_COMPONENT)
#if defined(_WIN32)
#define TRELVO1_API __declspec(dllexport)
#else
#define TRELVO1_API __attribute__((visibility("default")))
#endif
#else
#define TRELVO1_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A handle of the platform's global memory (GlobalAlloc); pointer-sized, opaque. */
typedef void* Trelvo1Handle;

/* Call types of UDMMain64. */
enum {
  TRELVO1_CALL_PARSE_PARAMETERS = 1,
  TRELVO1_CALL_INITIALIZE = 2,
  TRELVO1_CALL_EVALUATE = 3,
  TRELVO1_CALL_ACCEPT_STEP = 4,
  TRELVO1_CALL_LOOKUP_OUTPUT = 5,
  TRELVO1_CALL_READ_OUTPUT = 6,
  TRELVO1_CALL_RELEASE = 7
};

/* Return codes of UDMMain64. */
enum {
  TRELVO1_OK = 0,
  TRELVO1_LOCK_FAILED = 28003,
  TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE = 28194,
  TRELVO1_MISSING_HANDLE = 28195
};

/* Message severities passed to the MessageCallback. */
enum {
  TRELVO1_MESSAGE_WARNING = 1,
  TRELVO1_MESSAGE_ERROR = 2,
  TRELVO1_MESSAGE_ALLOCATION_FAILURE = 3
};

/* Query modes passed to the QueryCallback. */
enum {
  TRELVO1_QUERY_RESOLVE_NAME = 0,   /* text = name; fourth = double out[2] <- two handles */
  TRELVO1_QUERY_READ_VALUE = 1,     /* in = {handleA, handleB}; fourth = double out[2] <- value */
  TRELVO1_QUERY_CHARACTERISTIC = 2, /* in = {handleA, handleB, x}; fourth = double out[2] <- y(x) */
  TRELVO1_QUERY_INSTANCE_NAME = 4   /* text = 260-byte buffer; in = {4.0, record handle bits};
                                       fourth = 260; result 0 = success */
};

/* Catalogue entry kinds (NodeInfoRecord.kind). */
enum { TRELVO1_KIND_PIN = 1, TRELVO1_KIND_PARAMETER = 2, TRELVO1_KIND_OUTPUT = 3 };

enum {
  TRELVO1_INSTANCE_SIZE = 2600, /* bytes of the per-instance record */
  TRELVO1_INSTANCE_NAME_CAPACITY = 260,
  TRELVO1_UNKNOWN_COUNT = 6, /* element unknowns x0 ... x5 */
  TRELVO1_MATRIX_ENTRY_COUNT = 16,
  TRELVO1_CATALOGUE_SIZE = 89,
  TRELVO1_OUTPUT_COUNT = 56
};

/* Severity code and a NUL-terminated text, valid only during the call. */
typedef void (*MessageCallback)(int32_t code, const char* text);

/* mode, name text (or null), in-array of 8-byte elements (or null), and a pointer-sized
 * fourth argument: the address of a double[2] out-array, or the integer 260 in mode 4. */
typedef int32_t (*QueryCallback)(int32_t mode, char* text, const double* in, intptr_t fourth);

/* Filled by UDMInit. */
typedef struct ModelInfo {
  uint16_t headWord;     /* 2 */
  uint16_t instanceSize; /* 2600 */
  uint16_t tailWord;     /* 0 */
} ModelInfo;
TRELVO1_STATIC_ASSERT(sizeof(ModelInfo) == 6, "ModelInfo layout");
TRELVO1_STATIC_ASSERT(offsetof(ModelInfo, instanceSize) == 2, "ModelInfo layout");
TRELVO1_STATIC_ASSERT(offsetof(ModelInfo, tailWord) == 4, "ModelInfo layout");

/* One catalogue entry, returned by ListNodeInfo2; valid until its next call. */
typedef struct NodeInfoRecord {
  char name[51];
  char unused51;
  int32_t kind;
  char description[51];
  char defaultText[256];
  char unused363;
  char nature[51];
} NodeInfoRecord;
TRELVO1_STATIC_ASSERT(offsetof(NodeInfoRecord, kind) == 52, "NodeInfoRecord layout");
TRELVO1_STATIC_ASSERT(offsetof(NodeInfoRecord, description) == 56, "NodeInfoRecord layout");
TRELVO1_STATIC_ASSERT(offsetof(NodeInfoRecord, defaultText) == 107, "NodeInfoRecord layout");
TRELVO1_STATIC_ASSERT(offsetof(NodeInfoRecord, nature) == 364, "NodeInfoRecord layout");

/* Passed by the host to UDMMain64; read only. */
typedef struct SolverContext {
  double outputIndex;            /* ReadOutput: index of the output */
  double time;                   /* Evaluate: simulation time, s */
  double step;                   /* Evaluate: current step size, s */
  double integrationCoefficient; /* Evaluate: its negation is the derivative entries' value */
  double iterationMarker;        /* Evaluate: 0 on the first iteration of a step */
  double minimumStep;            /* Evaluate: steps are rejected only above this size, s */
} SolverContext;
TRELVO1_STATIC_ASSERT(sizeof(SolverContext) == 48, "SolverContext layout");

/* Written by the component: a step rejection (1.0, proposed step) or an output answer. */
typedef struct SolverReply {
  double answer;
  double proposedStep;
} SolverReply;
TRELVO1_STATIC_ASSERT(sizeof(SolverReply) == 16, "SolverReply layout");

/* The host's per-instance descriptor of the solution block and the matrix block.
 * Offsets count bytes from the start of the block they refer to. */
typedef struct ExchangeDescriptor {
  uint16_t hostWord0;
  uint16_t internalUnknownCount; /* written 4 by ParseParameters */
  uint16_t matrixEntryCount;     /* written 16 by ParseParameters */
  uint16_t extraCount;           /* written 0 by ParseParameters */
  Trelvo1Handle solutionBlock;
  uint16_t hostWord16;
  uint16_t valuesOffset;      /* six doubles x0 ... x5 */
  uint16_t derivativesOffset; /* six doubles, time derivatives of x0 ... x5 */
  uint16_t hostWords22[4];
  uint16_t rightHandSideOffset; /* six doubles b0 ... b5 */
  Trelvo1Handle matrixBlock;
  uint16_t columnIndexOffset; /* 16 int32_t */
  uint16_t rowIndexOffset;    /* 16 int32_t */
  uint16_t entryValueOffset;  /* 16 doubles */
  uint16_t entryFlagOffset;   /* 16 bytes; bit 0 marks a derivative term */
} ExchangeDescriptor;
TRELVO1_STATIC_ASSERT(sizeof(void*) == 8, "a 64-bit platform is required");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, internalUnknownCount) == 2, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, matrixEntryCount) == 4, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, extraCount) == 6, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, solutionBlock) == 8, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, valuesOffset) == 18, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, derivativesOffset) == 20, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, rightHandSideOffset) == 30, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, matrixBlock) == 32, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, columnIndexOffset) == 40, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, rowIndexOffset) == 42, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, entryValueOffset) == 44, "descriptor layout");
TRELVO1_STATIC_ASSERT(offsetof(ExchangeDescriptor, entryFlagOffset) == 46, "descriptor layout");
TRELVO1_STATIC_ASSERT(sizeof(ExchangeDescriptor) == 48, "descriptor layout");

/* Unknowns of the element, indices into the six values, derivatives and right-hand sides. */
enum {
  TRELVO1_X_V1 = 0,       /* velocity of pin TR1, m/s */
  TRELVO1_X_V2 = 1,       /* velocity of pin TR2, m/s */
  TRELVO1_X_INTERNAL = 2, /* velocity of the internal node, m/s */
  TRELVO1_X_DF = 3,       /* difference force, N */
  TRELVO1_X_DS = 4,       /* position difference, m */
  TRELVO1_X_DS_AUX = 5    /* auxiliary position difference, m */
};

/* ---- Entry points ---------------------------------------------------------------------------
 * The component starts no threads and takes no locks of its own; the callbacks are called on the
 * thread of the call that needs them, before it returns. Process-wide it keeps only the two
 * callbacks (UDMInit), the one NodeInfoRecord (ListNodeInfo2) and the number reader's result
 * (ParseParameters); calls that use that state must not overlap, even for different instances.
 * Everything else lives in each instance's own record, and the calls of one instance come one at
 * a time. Nothing is allocated but the copies of parameter names (ParseParameters, freed by
 * Release). */

/* Any time, also before UDMInit; touches nothing. Returns 2. */
TRELVO1_API int32_t GetVersionNumber(void);

/* Any time, also before UDMInit; touches nothing. Returns 9. */
TRELVO1_API int32_t UDCmodelOpt(void);

/* Once per process before the first call of UDMMain64 (before it, a call that would send a
 * message or make a query does neither and carries on); again to replace the callbacks, which
 * every later call of every instance then uses. Stores both callbacks, writes the three fields of
 * *info (2, 2600, 0; info must not be null), locks nothing and returns 0. Must not overlap
 * ListNodeInfo2 or any call of UDMMain64. */
TRELVO1_API int32_t UDMInit(MessageCallback message, QueryCallback query, ModelInfo* info);

/* Any time, without UDMInit and without an instance. Fills the component's one record with
 * catalogue entry index (0 ... 88: 2 pins, 31 parameters, 56 outputs), writing only the fields of
 * that entry's kind, and returns its address, the same for every call: read it before the next
 * call. Null, with the record untouched, for any other index. Locks nothing; must not overlap
 * another ListNodeInfo2, UDMInit or ParseParameters. */
TRELVO1_API NodeInfoRecord* ListNodeInfo2(int32_t index);

/* All the work of one instance, after UDMInit, in this order: ParseParameters once, Initialize
 * once, then per step Evaluate one or more times and AcceptStep once the host accepts the step,
 * LookupOutput and ReadOutput in between, Release at the end. The calls of one instance come one
 * at a time; ParseParameters must not overlap another ParseParameters, UDMInit or ListNodeInfo2.
 *
 * Locks: instanceRecord, then exchangeDescriptor (a null one gives TRELVO1_MISSING_HANDLE with
 * nothing locked, a lock that gives null TRELVO1_LOCK_FAILED); Initialize, Evaluate and AcceptStep
 * then the descriptor's solutionBlock, then its matrixBlock, and ReadOutput the solutionBlock
 * alone (28195 or 28003 the same way). Every lock is released before the call returns, on every
 * path, the data blocks first, then the descriptor, then the record; no address is kept, so the
 * host may move any block between calls. ParseParameters, LookupOutput and Release touch neither
 * data block. Call types outside 1 ... 7 lock and unlock the two outer blocks and return 0.
 *
 * Writes, by call type (context and reply are read and written only as said here; neither is
 * tested for null):
 *   ParseParameters  text (writable, or null): the parameter text, whose commas it overwrites with
 *                    NULs; the record, reset and filled; the descriptor's internalUnknownCount 4,
 *                    matrixEntryCount 16 and extraCount 0. Messages: code 3 (no memory for a name
 *                    copy), code 2 (more than 31 tokens). Returns 0.
 *   Initialize       the record's instanceName through the mode-4 query (code 2 when it fails),
 *                    the handles and values of named parameters (modes 0, 1), the features and
 *                    the zones; the matrix block's 16 rows and columns, the values of its 14
 *                    entries other than 8 and 15, and bit 0 of the flags of those two; x4 and x5
 *                    of the solution block = DS0.
 *   Evaluate         reads time, step, integrationCoefficient, iterationMarker and minimumStep of
 *                    *context and the solution block's unknowns and derivatives; queries named
 *                    values (mode 1) and characteristics (mode 2); writes the record's outputs.
 *                    Either it rejects the step (while step exceeds minimumStep, at a zone
 *                    limit or a force jump): reply->answer = 1.0, reply->proposedStep = step * 0.5
 *                    and nothing into the data blocks; or it writes the 8 changing matrix values
 *                    and the 6 right-hand sides and leaves the reply alone. Warnings (code 1):
 *                    second-step limits repaired, a range jumped over at the minimum step.
 *                    Returns 0 in both cases.
 *   AcceptStep       the record only: the step's values become the last accepted ones.
 *   LookupOutput     text: the output's name; reply->answer = its index 1 ... 56, 0 for a name
 *                    that is none (or a null text).
 *   ReadOutput       reads context->outputIndex; reply->answer = the value, or 0.0 with
 *                    TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE for an index that names no output.
 *   Release          frees the record's name copies (a second Release frees nothing). */
TRELVO1_API int32_t UDMMain64(int32_t callType, char* text, const SolverContext* context,
                              SolverReply* reply, Trelvo1Handle instanceRecord,
                              Trelvo1Handle exchangeDescriptor);

/* Entry point types, for hosts that resolve them at run time. */
typedef int32_t (*GetVersionNumberFn)(void);
typedef int32_t (*UDCmodelOptFn)(void);
typedef int32_t (*UDMInitFn)(MessageCallback, QueryCallback, ModelInfo*);
typedef NodeInfoRecord* (*ListNodeInfo2Fn)(int32_t);
typedef int32_t (*UDMMain64Fn)(int32_t, char*, const SolverContext*, SolverReply*, Trelvo1Handle,
                               Trelvo1Handle);

#ifdef __cplusplus
}
#endif

#endif /* TRELVO1_H */
