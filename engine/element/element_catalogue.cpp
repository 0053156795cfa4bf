// Reading the catalogue one ListNodeInfo2 entry at a time; each answer is copied before the next
// call, since the component returns the same record every time.
#include "element/element_catalogue.h"

#include <cstring>

namespace trelvo::sim {

namespace {

// The records hold text in arrays of fixed width, and a text that fills its array has no
// terminating zero. The search therefore stops at the width: "TR1" in a field of 8 gives length 3,
// eight characters without a zero give length 8.
std::string field(const char* text, std::size_t width) {
  const void* end = std::memchr(text, '\0', width);
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : width;
  return std::string(text, length);
}

// Far more than any element has; stops a component that never answers null.
constexpr int kMaximumEntries = 100000;

}  // namespace

Catalogue Catalogue::read(const ComponentLibrary& component) {
  // The lock spans the whole loop, not just each call: another reader's ListNodeInfo2 call between
  // the answer and the copying would overwrite the record being copied.
  std::lock_guard<std::mutex> lock(componentStateMutex());
  Catalogue catalogue;
  for (int index = 0; index < kMaximumEntries; ++index) {
    const NodeInfoRecord* record = component.listNodeInfo(index);
    if (record == nullptr) break;
    CatalogueEntry entry;
    // This index runs over all kinds together, while a position counts within one kind. If two
    // pins came first, the first parameter would have index 2 but position 0.
    entry.index = index;
    entry.kind = record->kind;
    entry.name = field(record->name, sizeof record->name);
    entry.description = field(record->description, sizeof record->description);
    switch (entry.kind) {
      case TRELVO1_KIND_PIN:
        entry.nature = field(record->nature, sizeof record->nature);
        catalogue.pins.push_back(entry);
        break;
      case TRELVO1_KIND_PARAMETER:
        entry.defaultText = field(record->defaultText, sizeof record->defaultText);
        catalogue.parameters.push_back(entry);
        break;
      case TRELVO1_KIND_OUTPUT:
        catalogue.outputs.push_back(entry);
        break;
      default:
        // The exception discards the partly read catalogue, and the guard releases the lock on the
        // way out.
        throw ComponentError("catalogue entry " + std::to_string(index) + " has the unknown kind " +
                             std::to_string(entry.kind));
    }
  }
  return catalogue;
}

// An exact, case-sensitive search from the front; with duplicate names the first one wins. The
// position equals the token position only because read() appends the parameters in the order
// listed.
int Catalogue::parameterPosition(std::string_view name) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

int Catalogue::pinPosition(std::string_view name) const {
  for (std::size_t i = 0; i < pins.size(); ++i)
    if (pins[i].name == name) return static_cast<int>(i);
  return -1;
}

// The pointer leads into the outputs vector, so it is valid only as long as this catalogue lives
// and its outputs are not changed.
const CatalogueEntry* Catalogue::output(std::string_view name) const {
  for (const auto& entry : outputs)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::vector<std::string> Catalogue::parameterNames() const {
  std::vector<std::string> names;
  for (const auto& parameter : parameters) names.push_back(parameter.name);
  return names;
}

// Name i belongs to outputs[i], so a position in this list can be used in the vector too.
std::vector<std::string> Catalogue::outputNames() const {
  std::vector<std::string> names;
  for (const auto& output : outputs) names.push_back(output.name);
  return names;
}

std::string Catalogue::pinNames() const {
  std::string names;
  // The separator goes in front of a name only when one is already there, so a single pin gives no
  // comma and no pins give an empty text.
  for (const auto& pin : pins) names += (names.empty() ? "" : ", ") + pin.name;
  return names;
}

}  // namespace trelvo::sim
