// Serving the component's messages and queries. Nothing here may throw back into the component:
// every failure becomes a recorded problem and a nonzero query result.
#include "element/host_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace trelvo::sim {

// Answers the component's C callbacks from the host's named values. Each callback finds its object
// through this thread's active_ pointer, and a query then goes through answer(), which picks the
// handler by mode. Resolving a name yields a pair of numbers that later reading queries pass back
// in place of the name. Readings use time_ and problem reports use currentInstance_, so both must
// be set before the component is called.
thread_local HostServices* HostServices::active_ = nullptr;

std::string severityName(int code) {
  switch (code) {
    case TRELVO1_MESSAGE_WARNING:
      return "warning";
    case TRELVO1_MESSAGE_ERROR:
      return "error";
    case TRELVO1_MESSAGE_ALLOCATION_FAILURE:
      return "allocation failure";
    default:
      return "code " + std::to_string(code);
  }
}

HostServices::HostServices(const NamedValues& values) : values_(values) {}

HostServices::~HostServices() {
  // Another object may have been activated on this thread since, and its callbacks must keep
  // working.
  if (active_ == this) active_ = nullptr;
}

ModelInfo HostServices::install(const ComponentLibrary& component) {
  // Set before the init call, so that messages and queries made during it already reach this
  // object.
  active_ = this;
  return installShared(component);
}

ModelInfo HostServices::installShared(const ComponentLibrary& component) {
  std::lock_guard<std::mutex> lock(componentStateMutex());
  ModelInfo info{};
  component.init(&HostServices::messageCallback, &HostServices::queryCallback, &info);
  return info;
}

void HostServices::problem(const std::string& what, const std::string& name) {
  // Only the record is dropped; the query still returns its failure to the component.
  if (quiet_) return;
  problems_.push_back({currentInstance_ == nullptr || currentInstance_->empty()
                           ? what
                           : "element '" + *currentInstance_ + "': " + what,
                       name});
}

void HostServices::messageCallback(int32_t code, const char* text) {
  HostServices* self = active_;
  if (self == nullptr || self->quiet_) return;
  try {
    HostMessage message{code, text != nullptr ? std::string(text) : std::string()};
    // Kept before the sink runs, so a sink that throws does not lose the message from messages().
    if (self->keepMessages_) self->messages_.push_back(message);
    if (self->sink_) self->sink_(message);
  } catch (...) {
    // A message that cannot be kept is lost; the component's call goes on.
  }
}

int32_t HostServices::queryCallback(int32_t mode, char* text, const double* in, intptr_t fourth) {
  HostServices* self = active_;
  if (self == nullptr) return 1;
  try {
    return self->answer(mode, text, in, fourth);
  } catch (...) {
    return 1;
  }
}

int32_t HostServices::answer(int32_t mode, char* text, const double* in, intptr_t fourth) {
  // The fourth argument is an address or a buffer capacity, depending on the mode; for an instance
  // name this pointer is meaningless and is not used.
  double* out = reinterpret_cast<double*>(fourth);
  switch (mode) {
    case TRELVO1_QUERY_RESOLVE_NAME:
      return resolveName(text != nullptr ? text : "", out);
    case TRELVO1_QUERY_READ_VALUE:
    case TRELVO1_QUERY_CHARACTERISTIC:
      return readNamed(mode == TRELVO1_QUERY_CHARACTERISTIC, in, out);
    case TRELVO1_QUERY_INSTANCE_NAME:
      return writeInstanceName(text, in, static_cast<std::size_t>(fourth));
    default:
      problem("the component made a query of the unknown mode " + std::to_string(mode));
      return 1;
  }
}

int32_t HostServices::resolveName(const std::string& name, double* out) {
  // Quantities are searched first, so a name shared with a curve resolves to the quantity, and
  // among equal names the first wins.
  for (std::size_t i = 0; i < values_.quantityCount(); ++i)
    if (values_.quantityName(i) == name) {
      out[0] = kQuantityHandle;
      // Numbered from 1: the third quantity (i = 2) gives the pair 1, 3.
      out[1] = static_cast<double>(i + 1);
      return 0;
    }
  for (std::size_t i = 0; i < values_.curveCount(); ++i)
    if (values_.curveName(i) == name) {
      out[0] = kCurveHandle;
      out[1] = static_cast<double>(i + 1);
      return 0;
    }
  // Kind 0 matches neither branch of readNamed(), so later reads with this pair fail there without
  // a second report.
  out[0] = 0.0;
  out[1] = 0.0;
  problem("no host quantity or curve is named '" + name + "'", name);
  return 1;
}

int32_t HostServices::readNamed(bool characteristic, const double* in, double* out) {
  const int kind = static_cast<int>(in[0]);
  const double which = in[1];
  // The range is checked on the double, before the cast: with 3 quantities, 3 becomes index 2,
  // while 0, 4 and NaN are turned away.
  if (kind == kQuantityHandle && which >= 1 &&
      which <= static_cast<double>(values_.quantityCount())) {
    const std::size_t q = static_cast<std::size_t>(which) - 1;
    if (characteristic) {
      const std::string& name = values_.quantityName(q);
      problem("quantity '" + name + "' is a function of time, not a characteristic curve", name);
      out[0] = 0.0;
      return 1;
    }
    out[0] = values_.quantityAt(q, time_);
    return 0;
  }
  if (kind == kCurveHandle && which >= 1 && which <= static_cast<double>(values_.curveCount())) {
    const std::size_t c = static_cast<std::size_t>(which) - 1;
    if (!characteristic) {
      const std::string& name = values_.curveName(c);
      problem("curve '" + name + "' is read as a value; curves serve characteristic parameters",
              name);
      out[0] = 0.0;
      return 1;
    }
    out[0] = values_.curveAt(c, in[2]);
    return 0;
  }
  // An unresolved name was reported when it was resolved.
  out[0] = 0.0;
  return 1;
}

int32_t HostServices::writeInstanceName(char* text, const double* in, std::size_t capacity) {
  HGLOBAL record = nullptr;
  static_assert(sizeof record == sizeof in[1], "a handle travels in one 8-byte element");
  // The element carries the handle's bits, not a number, so they are copied unchanged; a numeric
  // conversion would give a different key.
  std::memcpy(&record, &in[1], sizeof record);
  const auto found = instanceNames_.find(record);
  if (found == instanceNames_.end() || text == nullptr || capacity == 0) {
    problem("the component asked for the name of an instance the host does not know");
    return 1;
  }
  const std::string& name = found->second;
  // Leaves room for the terminator: capacity 4 cuts "curve" to "cur", and still counts as success.
  // Capacity 0 was refused above, so the subtraction cannot wrap.
  const std::size_t n = std::min(name.size(), capacity - 1);
  std::memcpy(text, name.data(), n);
  text[n] = '\0';
  return 0;
}

}  // namespace trelvo::sim
