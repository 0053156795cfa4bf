// Fuzzes the reading of one parameter token as a number. Whatever the bytes, the answer is valid
// 0 or 1; a rejected token reads +0; a number is finite; and the grammar's equivalences hold: a
// blank inserted anywhere inside the scan window, a comma for a point, and lower case for upper
// case change neither the verdict nor a bit of the value.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "trelvo1_inspect.h"

namespace {

constexpr size_t kScanWindow = 127;

struct Reading {
  int32_t valid;
  uint64_t bits;
};

Reading read(const std::string& text) {
  double value = -1.0;
  Reading r{Trelvo1InspectNumericLiteral(text.c_str(), &value), 0};
  std::memcpy(&r.bits, &value, sizeof value);
  if (r.valid != 0 && r.valid != 1) std::abort();
  if (r.valid == 0 && r.bits != 0) std::abort();
  if (r.valid == 1 && !std::isfinite(value)) std::abort();
  return r;
}

void expectSame(const Reading& a, const Reading& b) {
  if (a.valid != b.valid || a.bits != b.bits) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The token ends at its first NUL, as the host's text does.
  const std::string text(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  const Reading original = read(text);

  std::string folded = text;
  for (char& c : folded) {
    if (c == ',') c = '.';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  expectSame(original, read(folded));

  // With one more blank the whole text must still lie inside the window.
  if (text.size() < kScanWindow) {
    for (size_t at = 0; at <= text.size(); ++at) {
      std::string blanked = text;
      blanked.insert(at, 1, ' ');
      expectSame(original, read(blanked));
    }
  }
  return 0;
}
