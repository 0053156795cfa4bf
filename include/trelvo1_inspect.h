/* The component's inspection interface for our own tools (the parameter checker, the FMU's model
 * description and derivatives): the parameter and output tables as the component itself reads
 * them, its check of a parameter text, and the slopes of its force. It is part of the component's
 * code but not of the DLL's exports: tools link the component's static library (target
 * trelvo1_static). Plain C, fixed-width types. */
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

/* ---- Checking a parameter text -------------------------------------------------------------
 * Runs the component's own intake (its numeric literal parser and clamping) and its feature
 * selection on a private instance record with no host behind it, and says what the element will
 * make of the text: how each token was read, which contributions are on, the zones the element
 * starts in, and findings where the text most likely does not say what its author meant. */

/* How a parameter got its value. */
enum {
  TRELVO1_TOKEN_MISSING = 0, /* the text ends before this token: the default */
  TRELVO1_TOKEN_EMPTY = 1,   /* an empty token: the default */
  TRELVO1_TOKEN_NUMBER = 2,  /* a number, clamped into the parameter's range */
  TRELVO1_TOKEN_NAME = 3     /* the name of a host quantity or characteristic */
};

/* Contributions, as the element selects them at Initialize (index into `features`). */
enum {
  TRELVO1_FEATURE_POLYNOMIAL_RIGIDITY = 0,
  TRELVO1_FEATURE_POLYNOMIAL_FRICTION,
  TRELVO1_FEATURE_POLYNOMIAL_VISCOSITY,
  TRELVO1_FEATURE_PROGRESSIVE_RIGIDITY,
  TRELVO1_FEATURE_PROGRESSIVE_FRICTION,
  TRELVO1_FEATURE_DEGRESSIVE_RIGIDITY,
  TRELVO1_FEATURE_DEGRESSIVE_FRICTION,
  TRELVO1_FEATURE_BACKLASH,
  TRELVO1_FEATURE_BACKLASH_CONDITIONED_VISCOSITY,
  TRELVO1_FEATURE_SECOND_STEP,
  TRELVO1_FEATURE_SECOND_STEP_CONDITIONED_VISCOSITY,
  TRELVO1_FEATURE_CHARACTERISTIC_RIGIDITY,
  TRELVO1_FEATURE_CHARACTERISTIC_FRICTION,
  TRELVO1_FEATURE_EXTERNAL_FORCE,
  TRELVO1_FEATURE_LINEAR_RIGIDITY_ONLY, /* C enters the Jacobian; no explicit rigidity force */
  TRELVO1_FEATURE_LINEAR_FRICTION_ONLY, /* KVSC enters the Jacobian; no explicit friction force */
  TRELVO1_FEATURE_COUNT
};

/* The contribution's name as our tools write it ("backlashConditionedViscosity"), the element's
 * flag without its On; null when feature is no TRELVO1_FEATURE_* below TRELVO1_FEATURE_COUNT. */
const char* Trelvo1InspectFeatureName(int32_t feature);

/* State of a feature. */
enum {
  TRELVO1_OFF = 0,
  TRELVO1_ON = 1,
  TRELVO1_DEPENDS_ON_HOST = 2 /* decided at Initialize from values the host gives by name */
};

/* Initial zone of a range, for DS0. */
enum {
  TRELVO1_ZONE_NONE = 0, /* the range is off (or DS0 is NaN) */
  TRELVO1_ZONE_INSIDE = 1,
  TRELVO1_ZONE_BELOW = 2,
  TRELVO1_ZONE_ABOVE = 3,
  TRELVO1_ZONE_DEPENDS_ON_HOST = 4
};

/* Kinds of finding; each finding names the token position it is about (0: the whole text). */
enum {
  TRELVO1_FINDING_NAME_LOOKS_LIKE_NUMBER = 1, /* a token that is almost a number became a name */
  TRELVO1_FINDING_MILLI_NOT_MEGA,             /* M or m, which mean milli */
  TRELVO1_FINDING_CLAMPED,                    /* a value was clamped into its range */
  TRELVO1_FINDING_SECOND_STEP_DROPPED,        /* the second step does not enclose the backlash */
  TRELVO1_FINDING_NO_EFFECT,                  /* a parameter that changes nothing here */
  TRELVO1_FINDING_FRICTION_CHARACTERISTIC_NUMBER, /* numeric FFRCCH: nonlinear path, no force */
  TRELVO1_FINDING_ZERO_WIDTH_ZONE,                /* a range whose limits coincide */
  TRELVO1_FINDING_NAN_EXPONENT,     /* a conditioned viscosity that gives NaN or grows unbounded */
  TRELVO1_FINDING_TOO_MANY_TOKENS,  /* more than 31 tokens */
  TRELVO1_FINDING_NAME_WITH_BLANKS, /* a name with leading or trailing blanks */
  TRELVO1_FINDING_SLOPE_COUNTED_TWICE /* two nonlinear laws, each with its own linear term */
};

/* A value that the host gives for a parameter given by name (its value at t = 0). */
typedef struct Trelvo1HostValue {
  int32_t known; /* 0: the check does not know the host's value */
  double value;
} Trelvo1HostValue;

typedef struct Trelvo1CheckedParameter {
  int32_t tokenState; /* TRELVO1_TOKEN_* */
  int32_t clamped;    /* 1 when the value read (or the host's) lay outside the range */
  int32_t valueKnown; /* 0 for a name whose host value the check was not given */
  double valueRead;   /* the number as read (or the host's value) before clamping */
  double value;       /* the value the element starts with */
  const char* token;  /* the token as typed; "" when missing or empty */
} Trelvo1CheckedParameter;

typedef struct Trelvo1Finding {
  int32_t kind;     /* TRELVO1_FINDING_* */
  int32_t position; /* token position, 1 ... (0: the whole text) */
  const char* text; /* one sentence for a person */
} Trelvo1Finding;

typedef struct Trelvo1TextCheck {
  int32_t tokenCount; /* tokens of the text, empty ones included */
  Trelvo1CheckedParameter parameters[31];
  int32_t features[TRELVO1_FEATURE_COUNT]; /* TRELVO1_OFF, _ON, _DEPENDS_ON_HOST */
  int32_t backlashZone;                    /* TRELVO1_ZONE_* */
  int32_t secondStepZone;
  int32_t findingCount;
  const Trelvo1Finding* findings;
  void* storage; /* the component's own; released by Trelvo1InspectFreeCheck */
} Trelvo1TextCheck;

/* Checks a parameter text (null is treated like the empty text). hostValues, when not null,
 * holds 31 entries in token order, used for parameters given by name. The result stays valid
 * until it is passed to Trelvo1InspectFreeCheck; null only when memory runs out. Uses no host
 * callback and no process-wide state of the component's instances. */
Trelvo1TextCheck* Trelvo1InspectCheckText(const char* text, const Trelvo1HostValue* hostValues);
void Trelvo1InspectFreeCheck(Trelvo1TextCheck* check);

/* A number as the check's texts show it: the shortest text that reads back as the same double,
 * written out plainly between 1e-5 and 1e15 (10000, 0.0005, 1e16). 0 when it does not fit. */
int32_t Trelvo1InspectFormatNumber(double value, char* buffer, int32_t size);

/* ---- The slopes of the force -----------------------------------------------------------------
 * The partial derivatives of the element's force DF with respect to DS, DV (so V1 and -V2) and
 * the external force, for the laws a checked text switched on and the zones the element composes
 * for: the closed-form laws differentiated term by term as the element composes them, the linear
 * paths through the element's own Jacobian coefficients. For a host that differentiates the
 * element (the FMU's directional derivatives). Where a law is limited it is flat, and so is its
 * slope. */

/* Which side of a range the element composes for. */
enum {
  TRELVO1_SIDE_OFF = 0,
  TRELVO1_SIDE_INSIDE = 1,
  TRELVO1_SIDE_BELOW = 2,
  TRELVO1_SIDE_ABOVE = 3
};

typedef struct Trelvo1SwitchedLaws {
  int32_t features[TRELVO1_FEATURE_COUNT]; /* as Trelvo1TextCheck gives them */
  double values[31];     /* the parameters as the element holds them (clamped), in token order */
  int32_t rigidityCurve; /* 1: FSTFCH is a curve of the host */
  int32_t frictionCurve; /* 1: FFRCCH is a curve of the host */
} Trelvo1SwitchedLaws;

typedef struct Trelvo1ForcePoint {
  double ds;            /* m */
  double dv;            /* m/s */
  int32_t backlashSide; /* TRELVO1_SIDE_* */
  int32_t secondStepSide;
  double jacobianRigidity; /* the element's matrix entries there (N/m, Ns/m) */
  double jacobianViscosity;
  double resultingViscosity; /* KVSCRES there (Ns/m) */
  double rigidityCurveValue; /* the FSTFCH curve at DS (N) and its slope there (N/m) */
  double rigidityCurveSlope;
  double frictionCurveValue; /* the FFRCCH curve at DV (N) and its slope there (Ns/m) */
  double frictionCurveSlope;
  double externalForce; /* the value of FEXT (N) */
} Trelvo1ForcePoint;

typedef struct Trelvo1ForceSlopes {
  double ds;   /* dDF/dDS (N/m) */
  double dv;   /* dDF/dDV = dDF/dV1 = -dDF/dV2 (Ns/m) */
  double fext; /* dDF/dFEXT */
} Trelvo1ForceSlopes;

/* 0 (and *slopes untouched) when an argument is null, else 1. */
int32_t Trelvo1InspectForceSlopes(const Trelvo1SwitchedLaws* laws, const Trelvo1ForcePoint* at,
                                  Trelvo1ForceSlopes* slopes);

/* ---- The zones, and an instance as its Initialize left it ------------------------------------
 * For a host that follows the element's zones itself (the FMU, whose event indicators are the
 * zone limits): the element's own transition rule, and what an instance's Initialize selected. */

/* The zone a range is in after a trial that ends at ds, by the element's rule: measured from the
 * accepted zone (TRELVO1_ZONE_INSIDE, _BELOW or _ABOVE) against lower and upper, a position on a
 * limit belonging to the zone beyond it; the accepted zone where no rule moves it (a NaN ds moves
 * nothing). TRELVO1_ZONE_NONE for an accepted zone that is none of the three. */
int32_t Trelvo1InspectZoneTransition(int32_t accepted, double ds, double lower, double upper);

/* What Initialize selected for an instance, read from its record, whose handle is the fifth
 * argument of UDMMain64 (locked and unlocked as a call does): the contributions (TRELVO1_ON or
 * TRELVO1_OFF), the parameters' values as the record holds them and the curves (FSTFCH, FFRCCH
 * given by name) into *laws, the accepted zones (TRELVO1_ZONE_*) into the two zones. 0, with
 * nothing written, when an argument is null or the record cannot be locked, else 1. Not while a
 * call of UDMMain64 for the instance is running. */
int32_t Trelvo1InspectInstance(void* instanceRecord, Trelvo1SwitchedLaws* laws,
                               int32_t* backlashZone, int32_t* secondStepZone);

#ifdef __cplusplus
}
#endif

#endif
