// The element's force law differentiated: the partial derivatives of its force DF with respect to
// the position difference DS, the velocity difference DV (so V1 and -V2) and the external force,
// for the laws the element has switched on and the zones it is in. The linear paths reach the
// importer through the element's own Jacobian coefficients; the explicit laws are closed-form and
// are differentiated here, term by term, as the element composes them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace trelvo1::fmu {

// Which side of a range the element composes for.
enum class Side : uint8_t { Off, Inside, Below, Above };

struct LawSet {
  std::array<int32_t, 16> features{};  // TRELVO1_FEATURE_*: TRELVO1_ON or not
  std::array<double, 31> values{};     // the parameters as the element holds them (clamped)
  bool rigidityCurve = false;          // FSTFCH is a table
  bool frictionCurve = false;          // FFRCCH is a table
};

struct ForcePoint {
  double ds = 0.0, dv = 0.0;
  Side backlash = Side::Off, secondStep = Side::Off;
  double jacobianRigidity = 0.0, jacobianViscosity = 0.0;     // the element's matrix entries
  double resultingViscosity = 0.0;                            // KVSCRES
  double rigidityCurveValue = 0.0, rigidityCurveSlope = 0.0;  // the tables at DS and DV
  double frictionCurveValue = 0.0, frictionCurveSlope = 0.0;
  double externalForce = 0.0;  // the input FEXT
};

struct ForcePartials {
  double ds = 0.0;    // dDF/dDS
  double dv = 0.0;    // dDF/dDV = dDF/dV1 = -dDF/dV2
  double fext = 0.0;  // dDF/dFEXT
};

ForcePartials forcePartials(const LawSet& laws, const ForcePoint& at);

}  // namespace trelvo1::fmu
