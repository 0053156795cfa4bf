/* Proves that the public header, the global-memory header and the inspection header compile as
 * strict C11 and that a C host links and calls the component. Exits nonzero on the first wrong
 * answer. */
#include <stdio.h>

#include "trelvo1.h"
#include "trelvo1_globalmem.h"
#include "trelvo1_inspect.h"

/* The inspection interface is plain C too (its functions are in the static library, not here). */
TRELVO1_STATIC_ASSERT(TRELVO1_FEATURE_COUNT == 16, "one state per feature");

/* The entry points must match the types a host resolves them as. */
static const GetVersionNumberFn versionNumber = GetVersionNumber;
static const UDCmodelOptFn modelOptions = UDCmodelOpt;
static const UDMInitFn init = UDMInit;
static const ListNodeInfo2Fn listNodeInfo = ListNodeInfo2;
static const UDMMain64Fn main64 = UDMMain64;

int main(void) {
  int failures = 0;
  HGLOBAL record;
  void* address;

  if (versionNumber() != 2) {
    fprintf(stderr, "GetVersionNumber gave %d, expected 2\n", (int)versionNumber());
    ++failures;
  }
  if (modelOptions() != 9) {
    fprintf(stderr, "UDCmodelOpt gave %d, expected 9\n", (int)modelOptions());
    ++failures;
  }

  /* A host allocates the instance record with the same calls on every platform. */
  record = GlobalAlloc(GHND, TRELVO1_INSTANCE_SIZE);
  address = record ? GlobalLock(record) : NULL;
  if (address == NULL) {
    fprintf(stderr, "could not allocate and lock an instance record\n");
    ++failures;
  } else {
    GlobalUnlock(record);
  }
  if (record != NULL && GlobalFree(record) != NULL) {
    fprintf(stderr, "could not free the instance record\n");
    ++failures;
  }

  (void)init;
  (void)listNodeInfo;
  (void)main64;
  return failures == 0 ? 0 : 1;
}
