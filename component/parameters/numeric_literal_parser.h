// The component's own lenient parser of decimal literals: blanks anywhere, a sign
// anywhere in the mantissa, '.' or ',' as separator, an exponent or one of the unit letters KMUNP.
#ifndef TRELVO1_NUMERIC_LITERAL_PARSER_H
#define TRELVO1_NUMERIC_LITERAL_PARSER_H

#include <cstdint>

namespace trelvo1 {

// valid = 1 when the text is a number, then value is that number; otherwise valid = 0 and
// value = 0.
struct NumericLiteralResult {
  int32_t valid;
  double value;
};

struct NumericLiteralParser {
  // Parses a NUL-terminated text (null is treated like the empty text). The value is built by
  // its own digit-by-digit arithmetic, so its last bit may differ from the correctly
  // rounded value (1.5 gives 1.5000000000000002). Allocates nothing, keeps no state.
  static NumericLiteralResult parse(const char* text);
};

}  // namespace trelvo1

#endif
