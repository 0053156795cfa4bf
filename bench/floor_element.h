// The floor: an element that does only what the host protocol forces on any element, so that
// our element's cost can be read as a multiple of it. It locks what the call type must lock,
// reads the state and writes the contributions of a linear spring-damper, and nothing else.
#ifndef TRELVO1_BENCH_FLOOR_ELEMENT_H
#define TRELVO1_BENCH_FLOOR_ELEMENT_H

#include <stdint.h>

#include "trelvo1.h"

#if defined(TRELVO1_BUILDING_FLOOR)
#if defined(_WIN32)
#define TRELVO1_FLOOR_API __declspec(dllexport)
#else
#define TRELVO1_FLOOR_API __attribute__((visibility("default")))
#endif
#else
#define TRELVO1_FLOOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The host's callbacks, as UDMInit takes them.
TRELVO1_FLOOR_API int32_t FloorInit(MessageCallback message, QueryCallback query, ModelInfo* info);
// The same call types, handles and codes as UDMMain64.
TRELVO1_FLOOR_API int32_t FloorMain64(int32_t callType, char* text, const SolverContext* context,
                                      SolverReply* reply, Trelvo1Handle instanceRecord,
                                      Trelvo1Handle exchangeDescriptor);

#ifdef __cplusplus
}
#endif

#endif
