// The output table.
#include "outputs/output_table.h"

namespace trelvo1 {

// Supplies the keyword, description and value of each output from two tables laid end to end. The
// first 28 indices select a row here, whose member pointer names the field of model.out to read;
// higher indices select a parameter, described by info and read through valueOf. A row's position
// is its output index minus one, so moving a row changes the number that lookupOutput reports and
// the value that readOutput returns for it.
const ComputedOutput kComputedOutputs[kComputedOutputCount] = {
    {"dDACC", "Jerk difference [m/s^3]", &ElementOutputs::dDACC},
    {"DACC", "Acceleration difference [m/s^2]", &ElementOutputs::DACC},
    {"DV", "Velocity difference [m/s]", &ElementOutputs::DV},
    {"DS", "Position difference [m]", &ElementOutputs::DS},
    {"DF", "Difference force [N]", &ElementOutputs::DF},
    {"V1", "Predecessor velocity [m/s]", &ElementOutputs::V1},
    {"V2", "Successor velocity [m/s]", &ElementOutputs::V2},
    {"FSTF", "Resulting rigidity force [N]", &ElementOutputs::FSTF},
    {"FFRC", "Resulting friction force [N]", &ElementOutputs::FFRC},
    {"FVSC", "Viscous friction force [N]", &ElementOutputs::FVSC},
    {"KVSCRES", "Resulting viscous friction coefficient [Ns/m]", &ElementOutputs::KVSCRES},
    {"FSTFPOL", "Polynomial rigidity force [N]", &ElementOutputs::FSTFPOL},
    {"FFRCPOL", "Polynomial friction force [N]", &ElementOutputs::FFRCPOL},
    {"KVSCPOL", "Polynomial viscous friction coefficient [Ns/m]", &ElementOutputs::KVSCPOL},
    {"FSTFPGR", "Progressive rigidity force [N]", &ElementOutputs::FSTFPGR},
    {"FFRCPGR", "Progressive friction force [N]", &ElementOutputs::FFRCPGR},
    {"FSTFDGR", "Degressive rigidity force [N]", &ElementOutputs::FSTFDGR},
    {"FFRCDGR", "Degressive friction force [N]", &ElementOutputs::FFRCDGR},
    {"FSTFBKL", "Backlash rigidity force [N]", &ElementOutputs::FSTFBKL},
    {"KVSCBKL", "Backlash viscous friction coefficient [Ns/m]", &ElementOutputs::KVSCBKL},
    {"FFRCBKL", "Backlash friction force [N]", &ElementOutputs::FFRCBKL},
    {"FSTFSTP", "2nd step rigidity force [N]", &ElementOutputs::FSTFSTP},
    {"KVSCSTP", "2nd step viscous friction coefficient [Ns/m]", &ElementOutputs::KVSCSTP},
    {"FFRCSTP", "2nd step viscous friction force [N]", &ElementOutputs::FFRCSTP},
    {"FFRCCLB", "Coulomb friction force [N]", &ElementOutputs::FFRCCLB},
    {"FSTFCH_VAL", "Characteristic rigidity force [N]", &ElementOutputs::FSTFCH_VAL},
    {"FFRCCH_VAL", "Characteristic friction force [N]", &ElementOutputs::FFRCCH_VAL},
    {"FEXT_VAL", "External (arbitrary) force [N]", &ElementOutputs::FEXT_VAL},
};

// Index 29 lands on position 29 - 1 - 28 = 0, Param::C, and index 56 on position 27, Param::DS0.
// Too few entries would still compile, and the missing ones would silently become the Param with
// value 0.
const Param kEchoedParameters[kOutputCount - kComputedOutputCount] = {
    Param::C,       Param::KVSC,    Param::CMUL, Param::CEXP, Param::KMUL,    Param::KEXP,
    Param::KVSCMUL, Param::KVSCEXP, Param::CPGR, Param::KPGR, Param::CDGR,    Param::KDGR,
    Param::DSBKLU,  Param::DSBKLL,  Param::CBKL, Param::KBKL, Param::KBKLEXP, Param::KBKLCND,
    Param::DSSTPU,  Param::DSSTPL,  Param::CSTP, Param::KSTP, Param::KSTPEXP, Param::KSTPCND,
    Param::KSTFCH,  Param::KFRCCH,  Param::KEXT, Param::DS0,
};

// The index is not checked: 0 would read before the first table and 57 past the second.
// lookupOutput stays within 1 to 56 by its loop bounds, and readOutput rejects other indices
// before it asks for a value.
const char* outputKeyword(int index) {
  return index <= kComputedOutputCount
             ? kComputedOutputs[index - 1].keyword
             : info(kEchoedParameters[index - 1 - kComputedOutputCount]).keyword;
}

const char* outputDescription(int index) {
  return index <= kComputedOutputCount
             ? kComputedOutputs[index - 1].description
             : info(kEchoedParameters[index - 1 - kComputedOutputCount]).description;
}

// Nothing is computed here; the field is returned as last written. After parseParameters has reset
// the record, indices 1 to 28 therefore read 0 until their fields are written.
double outputValue(const InstanceRecord& record, int index) {
  return index <= kComputedOutputCount
             ? record.model.out.*(kComputedOutputs[index - 1].field)
             : valueOf(record, kEchoedParameters[index - 1 - kComputedOutputCount]);
}

}  // namespace trelvo1
