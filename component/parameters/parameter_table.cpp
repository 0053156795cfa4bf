// The parameter table: token order, catalogue texts, defaults, ranges and slots.
#include "parameters/parameter_table.h"

#include "instance/limits.h"

namespace trelvo1 {

namespace {
// Every row has kMax or -kMax for at least one of its bounds, so a clamped value other than NaN
// never exceeds 1e16 in magnitude.
constexpr double kMax = 1e16;
// Lowest value of KBKLCND and KSTPCND. It keeps both strictly positive after clamping: 0 or a
// negative number becomes 1e-16, while their default of 1 is left alone.
constexpr double kFloor = 1e-16;
}  // namespace

// Tokens 1 to 24 use slots 0 to 23, tokens 25 to 31 slots 29 to 35.
constexpr ParameterInfo kParameters[kParameterCount] = {
    {"C", "Rigidity (stiffness) [N/m]", 0, 0, kMax, 0},
    {"KVSC", "Viscous friction coefficient [Ns/m]", 0, 0, kMax, 1},
    {"CMUL", "Polynomial rigidity multiplier [N/m]", 0, 0, kMax, 2},
    {"CEXP", "Polynomial rigidity exponent", 0, 0, kMax, 3},
    {"KMUL", "Polynomial friction multiplier [Ns/m]", 0, 0, kMax, 4},
    {"KEXP", "Polynomial friction exponent", 0, 0, kMax, 5},
    {"KVSCMUL", "Position dept polynomial friction mult [Ns/m]", 0, 0, kMax, 6},
    {"KVSCEXP", "Position dept polynomial friction exp", 0, 0, kMax, 7},
    {"CPGR", "Progressivity rigidity coefficient", 0, 0, kMax, 8},
    {"KPGR", "Progressivity friction coefficient", 0, 0, kMax, 9},
    {"CDGR", "Degressivity rigidity coefficient", 0, 0, kMax, 10},
    {"KDGR", "Degressivity friction coefficient", 0, 0, kMax, 11},
    {"DSBKLU", "Backlash upper limit of position diff [m]", 0, 0, kMax, 12},
    {"DSBKLL", "Backlash lower limit of position diff [m]", 0, -kMax, 0, 13},
    {"CBKL", "Backlash rigidity (inside backlash range) [N/m]", 0, 0, kMax, 14},
    {"KBKL", "Backlash viscous friction coefficient [Ns/m]", 0, 0, kMax, 15},
    {"KBKLEXP", "Backlash viscous friction exponent", 0, -kMax, kMax, 16},
    {"KBKLCND", "Backlash viscous friction conditioner", 1, kFloor, kMax, 17},
    {"DSSTPU", "2nd step upper limit of position diff [m]", 0, 0, kMax, 18},
    {"DSSTPL", "2nd step lower limit of position diff [m]", 0, -kMax, 0, 19},
    {"CSTP", "2nd step rigidity (outside step range) [N/m]", 0, 0, kMax, 20},
    {"KSTP", "2nd step viscous friction coefficient [Ns/m]", 0, 0, kMax, 21},
    {"KSTPEXP", "2nd step viscous friction exponent", 0, -kMax, kMax, 22},
    {"KSTPCND", "2nd step viscous friction conditioner", 1, kFloor, kMax, 23},
    {"FSTFCH", "Characteristic rigidity force [N] (f = f(ds))", 0, -kMax, kMax, 29},
    {"KSTFCH", "Characteristic rigidity force coefficient", 1, -kMax, kMax, 30},
    {"FFRCCH", "Characteristic friction force [N] (f = f(dv))", 0, -kMax, kMax, 31},
    {"KFRCCH", "Characteristic friction force coefficient", 1, -kMax, kMax, 32},
    {"FEXT", "External (arbitrary) force [N] (f = f(t))", 0, -kMax, kMax, 33},
    {"KEXT", "External source weighting coefficient", 1, -kMax, kMax, 34},
    {"DS0", "Initial position difference [m]", 0, -kMax, kMax, 35},
};

namespace {
// The slot is stated twice, in the table and in slotIndex, and this compares the two row by row.
// Row i must describe the Param with value i: row 23 (KSTPCND) gives 23, row 24 (FSTFCH) gives 24
// + 5 = 29, and row 30 (DS0) gives 35. Swapping two whole rows is caught, since each takes its
// slot along; exchanged keywords or ranges are not.
constexpr bool slotColumnMatchesSlotIndex() {
  for (int i = 0; i < kParameterCount; ++i) {
    if (kParameters[i].slot != slotIndex(static_cast<Param>(i))) return false;
  }
  return true;
}
// Has to stand in this source file, because the header only declares the table and the compiler
// needs its contents to evaluate the check.
static_assert(slotColumnMatchesSlotIndex(), "slotIndex gives every parameter its slot");
}  // namespace

// p must be a real enumerator, as info indexes the table without a check. For example, DSSTPL
// ranges from -1e16 to 0, so 0.01 becomes 0.
double clampToRange(Param p, double v) { return limit(v, info(p).lowest, info(p).highest); }

}  // namespace trelvo1
