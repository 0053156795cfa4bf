// Messages and queries to the host.
#include "instance/host_session.h"

#include <cstdio>
#include <cstring>

#include "instance/limits.h"

namespace trelvo1 {

namespace {

// Holds one shared pair of host callbacks between UDMInit and later calls. The ordinary
// HostSession constructor copies the pair, so storing new callbacks affects only sessions built
// afterwards; the NoHost constructor leaves both null. Messages go out through the session's own
// copy, while queries take their inputs from in_ and bring their answers back in out_, which the
// next query reuses.
struct HostCallbacks {
  MessageCallback message = nullptr;
  QueryCallback query = nullptr;
};

HostCallbacks g_callbacks;

constexpr size_t kMessageBufferSize = 255;

// The instance name as a NUL-terminated text, read no further than its 260-byte field.
struct BoundedName {
  // strnlen yields at most 260 even when the field has no terminator, so text[n] still falls
  // inside the 261-byte array.
  explicit BoundedName(const char* field) {
    size_t n = strnlen(field, TRELVO1_INSTANCE_NAME_CAPACITY);
    std::memcpy(text, field, n);
    text[n] = '\0';
  }
  char text[TRELVO1_INSTANCE_NAME_CAPACITY + 1];
};

}  // namespace

void storeHostCallbacks(MessageCallback message, QueryCallback query) {
  g_callbacks.message = message;
  g_callbacks.query = query;
}

HostSession::HostSession(const InstanceRecord& record)
    : record_(record), message_(g_callbacks.message), query_(g_callbacks.query) {}

HostSession::HostSession(const InstanceRecord& record, NoHost)
    : record_(record), message_(nullptr), query_(nullptr) {}

void HostSession::send(int32_t code, const char* text) const {
  if (message_ != nullptr) message_(code, text);
}

void HostSession::sendAboutInstance(int32_t code, const char* format) const {
  if (message_ == nullptr) return;
  BoundedName name(record_.instanceName);
  char buffer[kMessageBufferSize];
  // snprintf cuts the text to 254 characters plus the terminator; a 260-character name alone would
  // otherwise overrun the buffer.
  std::snprintf(buffer, sizeof buffer, format, name.text);
  message_(code, buffer);
}

void HostSession::sendAboutInstance(int32_t code, const char* format, double time) const {
  if (message_ == nullptr) return;
  BoundedName name(record_.instanceName);
  char buffer[kMessageBufferSize];
  std::snprintf(buffer, sizeof buffer, format, name.text, time);
  message_(code, buffer);
}

// The address of out_ travels as an integer in the last argument, where fetchInstanceName passes
// the field's capacity. Without a callback out_ is left untouched at 0, which is what the callers
// then return.
int32_t HostSession::query(int32_t mode, char* text) {
  if (query_ == nullptr) return -1;
  const double* in = mode == TRELVO1_QUERY_RESOLVE_NAME ? nullptr : in_;
  return query_(mode, text, in, reinterpret_cast<intptr_t>(out_));
}

void HostSession::resolveName(char* name, int32_t* handleA, int32_t* handleB) {
  query(TRELVO1_QUERY_RESOLVE_NAME, name);
  *handleA = truncateToInt32(out_[0]);
  *handleB = truncateToInt32(out_[1]);
}

double HostSession::readValue(int32_t handleA, int32_t handleB) {
  in_[0] = handleA;
  in_[1] = handleB;
  query(TRELVO1_QUERY_READ_VALUE, nullptr);
  return out_[0];
}

double HostSession::evaluateCharacteristic(int32_t handleA, int32_t handleB, double x) {
  in_[0] = handleA;
  in_[1] = handleB;
  in_[2] = x;
  query(TRELVO1_QUERY_CHARACTERISTIC, nullptr);
  return out_[0];
}

bool HostSession::fetchInstanceName(char* instanceName, Trelvo1Handle recordHandle) {
  if (query_ == nullptr) return false;
  // The second element carries the record's handle as its plain 64-bit pattern.
  double in[2] = {4.0, 0.0};
  uint64_t bits = reinterpret_cast<uintptr_t>(recordHandle);
  // Copies the bits unconverted; a numeric conversion to double would round large handles, from
  // 2^53 upwards.
  std::memcpy(&in[1], &bits, sizeof bits);
  return query_(TRELVO1_QUERY_INSTANCE_NAME, instanceName, in, TRELVO1_INSTANCE_NAME_CAPACITY) == 0;
}

}  // namespace trelvo1
