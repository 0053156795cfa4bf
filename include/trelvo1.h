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

/* Entry points. */
TRELVO1_API int32_t GetVersionNumber(void);
TRELVO1_API int32_t UDCmodelOpt(void);
TRELVO1_API int32_t UDMInit(MessageCallback message, QueryCallback query, ModelInfo* info);
TRELVO1_API NodeInfoRecord* ListNodeInfo2(int32_t index);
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
