// The five entry points that the host resolves by name.
#include "host_interface/catalogue.h"
#include "host_interface/dispatcher.h"
#include "instance/host_session.h"
#include "instance/instance_record.h"
#include "trelvo1.h"

extern "C" {

TRELVO1_API int32_t GetVersionNumber(void) { return 2; }

TRELVO1_API int32_t UDCmodelOpt(void) { return 9; }

TRELVO1_API int32_t UDMInit(MessageCallback message, QueryCallback query, ModelInfo* info) {
  // UDMMain64 later reaches the host through these stored callbacks; until they are stored,
  // messages go nowhere and every query answers 0.
  trelvo1::storeHostCallbacks(message, query);
  info->headWord = 2;
  // Taken from the type itself, so a field added to InstanceRecord changes the size reported to
  // the host without an edit here.
  info->instanceSize = sizeof(trelvo1::InstanceRecord);
  info->tailWord = 0;
  return 0;
}

TRELVO1_API NodeInfoRecord* ListNodeInfo2(int32_t index) {
  return trelvo1::listCatalogueEntry(index);
}

TRELVO1_API int32_t UDMMain64(int32_t callType, char* text, const SolverContext* context,
                              SolverReply* reply, Trelvo1Handle instanceRecord,
                              Trelvo1Handle exchangeDescriptor) {
  return trelvo1::dispatch(callType, text, context, reply, instanceRecord, exchangeDescriptor);
}

}  // extern "C"
