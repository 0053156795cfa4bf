// A name copy that cannot be allocated: the message, and the parameter left named without a name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "instance/host_session.h"
#include "instance/instance_record.h"
#include "parameters/binding.h"
#include "parameters/intake.h"
#include "parameters/parameter_table.h"

namespace {

using namespace trelvo1;

// These lists and the counter live outside the test because the callbacks and the allocator are
// plain functions without captures. Nothing resets them, so the test counts on running once per
// process.
std::vector<std::pair<int32_t, std::string>> g_messages;
std::vector<bool> g_resolvedWithName;
int g_allocations = 0;

// Only the second call fails; the first and all from the third on use malloc.
void* failSecondAllocation(size_t bytes) {
  return ++g_allocations == 2 ? nullptr : std::malloc(bytes);
}

// The second name, at KVSC, gets no copy. The first and third do, and the fourth token is a
// number.
TEST(IntakeAllocation, FailedCopyIsReportedAndTheRestGoesOn) {
  storeHostCallbacks([](int32_t code, const char* text) { g_messages.emplace_back(code, text); },
                     [](int32_t mode, char* text, const double*, intptr_t) -> int32_t {
                       if (mode == 0) g_resolvedWithName.push_back(text != nullptr);
                       return 0;
                     });
  setNameAllocator(&failSecondAllocation);
  InstanceRecord* record = static_cast<InstanceRecord*>(std::calloc(1, sizeof(InstanceRecord)));
  ASSERT_NE(nullptr, record);
  // A writable array, since the parser splits the text in place.
  char text[] = "first,second,third,4";
  HostSession host(*record);
  parseParameters(*record, text, host);
  setNameAllocator(nullptr);

  ASSERT_EQ(1u, g_messages.size());
  EXPECT_EQ(3, g_messages[0].first);
  EXPECT_EQ("Trelvo1: Cannot allocate memory !\n Please check the UDC !", g_messages[0].second);
  EXPECT_EQ(0, slotOf(*record, Param::KVSC).givenAsNumber) << "still given by name";
  EXPECT_EQ(nullptr, slotOf(*record, Param::KVSC).ownedName);
  EXPECT_STREQ("third", slotOf(*record, Param::CMUL).ownedName) << "later tokens are processed";
  EXPECT_EQ(4.0, valueOf(*record, Param::CEXP));

  HostSession bindingHost(*record);
  bindParameters(*record, bindingHost);
  // One entry per name query, in token order. The number 4 causes none.
  EXPECT_EQ((std::vector<bool>{true, false, true}), g_resolvedWithName)
      << "the slot without a copy is resolved with a null name";
  // Must come before the record is freed, because the record holds the pointers to the name
  // copies.
  releaseNames(*record);
  std::free(record);
  storeHostCallbacks(nullptr, nullptr);
}

}  // namespace
