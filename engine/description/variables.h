// The FMU's variables, built once from the component's own parameter and output tables: what the
// model description declares and what the glue of each FMI version reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trelvo1::fmu {

enum class Role {
  Time,            // the independent variable
  Parameter,       // one of the element's numeric parameters, by its table index
  Input,           // a pin velocity, a pin acceleration or the external force
  State,           // DS
  Derivative,      // DV, the time derivative of DS
  Output,          // a computed output of the element, by its output index
  EventIndicator,  // a zone limit, by its indicator index
  CurvePoints,     // the number of points in use of a characteristic curve
  CurveColumn      // the abscissae or ordinates of a characteristic curve
};

enum class Input { V1, V2, A1, A2, FEXT };

// The two characteristic curves and the columns of each.
enum class Curve { Rigidity, Friction };
enum class CurveAxis { X, Y };
constexpr std::size_t kCurveCapacity = 64;  // points per curve
constexpr std::size_t kEventIndicatorCount = 4;

struct Variable {
  std::string name;
  uint32_t valueReference = 0;
  Role role = Role::Parameter;
  std::string description;
  std::string unit;  // empty when the quantity has none
  int index = 0;     // parameter, output, input or indicator index; curve number for curves
  CurveAxis axis = CurveAxis::X;
  std::size_t size = 1;  // elements: kCurveCapacity for a curve column, else 1
  bool integer = false;  // an Int32 variable (the point counts); all others are Float64
  bool hasStart = false;
  double start = 0.0;
  bool hasRange = false;  // min and max, where the element clamps
  double min = 0.0, max = 0.0;
};

// Value references of the variables that are not one of the element's parameters or outputs.
enum : uint32_t {
  kTimeReference = 0,
  kFirstParameterReference = 1,  // + parameter index (0 ... 30)
  kInputReference = 40,          // + Input
  kStateReference = 50,
  kDerivativeReference = 51,
  kFirstOutputReference = 100,     // + output index (0 ... 27)
  kFirstIndicatorReference = 200,  // + indicator
  kFirstCurveReference = 300       // + 10 * curve: points, abscissae, ordinates
};

// Every variable, in the order of the model description.
const std::vector<Variable>& variables();
// The variable with this value reference, or null.
const Variable* findVariable(uint32_t valueReference);

// The element's parameters that the FMU does not offer as parameters of its own: FEXT is the
// input of the same name.
bool isParameterOffered(int parameterIndex);

// FMI 2.0 has scalars only: element e of a curve column has a value reference of its own.
constexpr uint32_t kFirstFmi2ElementReference = 1000;
uint32_t fmi2ElementReference(const Variable& column, std::size_t element);
// The variable and element that an FMI 2.0 value reference stands for; false when it is none.
bool resolveFmi2(uint32_t reference, const Variable*& variable, std::size_t& element);

// The file of an exported FMU's resources that holds its start values, and one line of it: the
// variable's name and its value or values, each as the shortest text that reads back the same.
extern const char* const kStartValuesResource;
std::string startValueLine(const std::string& name, const std::vector<double>& values);

// The instantiation token (FMI 3.0) and GUID (FMI 2.0) of the element FMU whose binary has this
// version (GetVersionNumber) and whose resources hold these start values (their lines, "" for
// none): the model description carries it, and the binary computes it again from its resources.
std::string instantiationToken(int version, const std::string& startValues);
// Whether the token is one of a binary of this version, whatever its start values.
bool isTokenOfVersion(const char* token, int version);

// The log categories an instance knows, in the order of the model description.
extern const char* const kLogCategories[3];
enum LogCategory { kLogEvents = 0, kLogWarnings = 1, kLogErrors = 2 };

// The places in the element's tables that the FMU reads itself, found by keyword.
struct KnownIndices {
  int df;                                                  // output DF (0-based)
  int resultingViscosity;                                  // output KVSCRES
  int backlashUpper, backlashLower, stepUpper, stepLower;  // outputs echoing the range limits
  int fext, fstfch, ffrcch;                                // parameters given by name
};
const KnownIndices& known();

}  // namespace trelvo1::fmu
