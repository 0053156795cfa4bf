// The 31 parameters of the element: keyword, catalogue description, default, range and slot.
// Intake, binding, catalogue and readout all read this one table.
#ifndef TRELVO1_PARAMETER_TABLE_H
#define TRELVO1_PARAMETER_TABLE_H

#include <cstdint>

#include "instance/instance_record.h"

namespace trelvo1 {

// In token order of the parameter text (token 1 is C).
// clang-format off
enum class Param : uint8_t {
  C, KVSC, CMUL, CEXP, KMUL, KEXP, KVSCMUL, KVSCEXP, CPGR, KPGR, CDGR, KDGR,
  DSBKLU, DSBKLL, CBKL, KBKL, KBKLEXP, KBKLCND, DSSTPU, DSSTPL, CSTP, KSTP, KSTPEXP, KSTPCND,
  FSTFCH, KSTFCH, FFRCCH, KFRCCH, FEXT, KEXT, DS0
};
// clang-format on
constexpr int kParameterCount = 31;

struct ParameterInfo {
  const char* keyword;
  const char* description;
  double defaultValue;
  double lowest;  // values are clamped into lowest ... highest
  double highest;
  uint8_t slot;  // index of the ParameterSlot in the InstanceRecord
};

extern const ParameterInfo kParameters[kParameterCount];

inline const ParameterInfo& info(Param p) { return kParameters[static_cast<int>(p)]; }
// The slot of a parameter, known to the compiler so that a slot access is one fixed offset:
// tokens 1 to 24 use slots 0 to 23, tokens 25 to 31 slots 29 to 35 (the table's slot column).
constexpr int slotIndex(Param p) {
  return p <= Param::KSTPCND ? static_cast<int>(p) : static_cast<int>(p) + 5;
}
inline ParameterSlot& slotOf(InstanceRecord& r, Param p) { return r.slots[slotIndex(p)]; }
inline const ParameterSlot& slotOf(const InstanceRecord& r, Param p) {
  return r.slots[slotIndex(p)];
}
inline double& valueOf(InstanceRecord& r, Param p) { return slotOf(r, p).value; }
inline double valueOf(const InstanceRecord& r, Param p) { return slotOf(r, p).value; }
inline bool givenByName(const InstanceRecord& r, Param p) {
  return slotOf(r, p).givenAsNumber == 0;
}

// Clamps v into the parameter's range; a NaN passes unchanged.
double clampToRange(Param p, double v);

}  // namespace trelvo1

#endif
