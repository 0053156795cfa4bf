/* The component's inspection interface for our own tools (the parameter checker, the FMU's model
 * description): the parameter and output tables as the component itself reads them. It is part of
 * the component's code but not of the DLL's exports: tools link the component's static library
 * (target trelvo1_static). Plain C, fixed-width types. */
#ifndef TRELVO1_INSPECT_H
#define TRELVO1_INSPECT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One parameter, in the token order of the parameter text (index 0 is token 1, C). */
typedef struct Trelvo1ParameterInfo {
  const char* keyword;     /* "C", "KVSC", ... */
  const char* description; /* the catalogue's text, unit in brackets where it has one */
  double defaultValue;     /* the value of an empty or missing token */
  double lowest;           /* values are clamped into lowest ... highest */
  double highest;
} Trelvo1ParameterInfo;

/* One output, index 0 being output index 1 (dDACC). */
typedef struct Trelvo1OutputInfo {
  const char* keyword;
  const char* description;
  int32_t echoedParameter; /* parameter index this output echoes, or -1 for a computed one */
} Trelvo1OutputInfo;

int32_t Trelvo1InspectParameterCount(void); /* 31 */
int32_t Trelvo1InspectOutputCount(void);    /* 56 */
/* Row `index` of each table; 0 (and *info untouched) when index is out of range, else 1. */
int32_t Trelvo1InspectParameter(int32_t index, Trelvo1ParameterInfo* info);
int32_t Trelvo1InspectOutput(int32_t index, Trelvo1OutputInfo* info);
/* The component's reading of one parameter token (NUL-terminated, may be null): 1 and the number
 * in *value when the token is a number, else 0 and *value = 0. value may be null. */
int32_t Trelvo1InspectNumericLiteral(const char* text, double* value);

#ifdef __cplusplus
}
#endif

#endif
