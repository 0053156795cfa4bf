// The parameter tokens' number reading as the inspection interface shows it to our tools.
#include "parameters/numeric_literal_parser.h"
#include "trelvo1_inspect.h"

extern "C" int32_t Trelvo1InspectNumericLiteral(const char* text, double* value) {
  const trelvo1::NumericLiteralResult result = trelvo1::NumericLiteralParser::parse(text);
  if (value != nullptr) *value = result.value;
  return result.valid;
}
