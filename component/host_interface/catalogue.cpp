// Catalogue: 2 pins, then the 31 parameters in token order, then the 56 outputs.
#include "host_interface/catalogue.h"

#include <cstdio>

#include "outputs/output_table.h"
#include "parameters/parameter_table.h"

namespace trelvo1 {

namespace {

NodeInfoRecord g_entry;  // all zero at load; one record shared by every caller

constexpr int kPinCount = 2;
constexpr int kFirstOutputEntry = kPinCount + kParameterCount;    // 33, output index 1
constexpr int kLastEntry = kFirstOutputEntry + kOutputCount - 1;  // 88

struct Pin {
  const char* name;
  const char* description;
};
constexpr Pin kPins[kPinCount] = {{"TR1", "Predecessor node"}, {"TR2", "Successor node"}};
constexpr const char* kPinNature = "TRANSLATIONAL_V";

// N is deduced from the array, so text longer than the field is cut to N - 1 characters and still
// terminated.
template <size_t N>
void writeText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

}  // namespace

NodeInfoRecord* listCatalogueEntry(int32_t index) {
  // As unsigned, a negative index becomes a huge one (-1 gives 4294967295), so the single
  // comparison below rejects both ends of the range.
  const uint32_t i = static_cast<uint32_t>(index);
  if (i > static_cast<uint32_t>(kLastEntry)) return nullptr;
  if (i < kPinCount) {
    writeText(g_entry.name, kPins[i].name);
    g_entry.kind = TRELVO1_KIND_PIN;
    writeText(g_entry.description, kPins[i].description);
    writeText(g_entry.nature, kPinNature);
  } else if (i < kFirstOutputEntry) {
    // Entries 2 to 32 map to kParameters[0] to kParameters[30].
    const ParameterInfo& p = kParameters[i - kPinCount];
    writeText(g_entry.name, p.keyword);
    g_entry.kind = TRELVO1_KIND_PARAMETER;
    writeText(g_entry.description, p.description);
    char text[60];
    // %g keeps six significant digits, so 1234567 is listed as 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", p.defaultValue);
    writeText(g_entry.defaultText, text);
  } else {
    // Outputs are numbered from 1: entry 33 is output 1 and entry 88 is output 56.
    const int output = static_cast<int>(i) - kFirstOutputEntry + 1;
    writeText(g_entry.name, outputKeyword(output));
    g_entry.kind = TRELVO1_KIND_OUTPUT;
    writeText(g_entry.description, outputDescription(output));
  }
  // The next valid call overwrites this same record, so a caller that needs an entry for longer
  // has to copy it.
  return &g_entry;
}

}  // namespace trelvo1
