// The common frame of UDMMain64: handle checks and locks, then one function per call type.
#ifndef TRELVO1_DISPATCHER_H
#define TRELVO1_DISPATCHER_H

#include <cstdint>

#include "trelvo1.h"

namespace trelvo1 {

int32_t dispatch(int32_t callType, char* text, const SolverContext* context, SolverReply* reply,
                 Trelvo1Handle instanceRecord, Trelvo1Handle exchangeDescriptor);

}  // namespace trelvo1

#endif
