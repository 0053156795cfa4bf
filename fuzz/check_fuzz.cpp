// Fuzzes the parameter-text check with any text and any host values: it must never crash,
// overrun or leak, and each finding names a token of the text and says something.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "trelvo1_inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text up to the first NUL; after it, host values for the parameters given by name.
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textSize = end != nullptr ? static_cast<size_t>(end - data) : size;
  const std::string text(reinterpret_cast<const char*>(data), textSize);
  Trelvo1HostValue values[31] = {};
  const uint8_t* rest = end != nullptr ? end + 1 : data + size;
  const size_t restSize = static_cast<size_t>(data + size - rest);
  const bool withValues = restSize >= sizeof(double);
  for (size_t i = 0; withValues && i < 31; ++i) {
    double v = 0;
    std::memcpy(&v, rest + (i * sizeof v) % (restSize - sizeof v + 1), sizeof v);
    values[i] = {static_cast<int32_t>(i % 3 != 0), v};
  }
  Trelvo1TextCheck* check = Trelvo1InspectCheckText(text.c_str(), withValues ? values : nullptr);
  if (check == nullptr) std::abort();
  for (int32_t i = 0; i < check->findingCount; ++i) {
    const Trelvo1Finding& f = check->findings[i];
    if (f.position < 0 || f.position > 32 || f.text == nullptr || f.text[0] == '\0') std::abort();
  }
  for (const Trelvo1CheckedParameter& p : check->parameters)
    if (p.token == nullptr || std::strlen(p.token) > textSize) std::abort();
  Trelvo1InspectFreeCheck(check);
  return 0;
}
