// Where the energy goes: per mass its kinetic energy, per element the energy stored in its
// rigidity laws and the power and work of its friction and external forces, and for the network
// the energy put in, the energy dissipated and the balance between them.
//
// The element passes DF from TR1 to TR2, so it takes DF * DV from the network (DV = V1 - V2), and
// DF = FSTF + FFRC + FEXT_VAL. FSTF * DV goes into its stored energy, FFRC * DV is dissipated and
// -FEXT_VAL * DV is what its external force puts into the network. With the applied node forces
// and the prescribed drives (which deliver what the elements take at their pins):
//   kinetic + stored - (kinetic + stored at the start) = work in - dissipated + balance error.
#pragma once

#include <vector>

namespace trelvo::sim {

// The rigidity laws of one element as its parameter values switch them on, with the stored
// energy in closed form: the potential of each law, zero at DS = 0.
struct RigidityLaws {
  double c = 0, cmul = 0, cexp = 0, cpgr = 0, cdgr = 0;
  double dsbklu = 0, dsbkll = 0, cbkl = 0;
  double dsstpu = 0, dsstpl = 0, cstp = 0;

  bool backlash() const { return dsbklu > 0 || dsbkll < 0; }
  bool secondStep() const;
  // The rigidity force FSTF at ds, without a characteristic curve.
  double force(double ds) const;
  // Its integral from 0 to ds.
  double energy(double ds) const { return antiderivative(ds) - antiderivative(0.0); }
  // An antiderivative of force(), continuous across every zone limit.
  double antiderivative(double ds) const;

 private:
  double regularForce(double x, double limit, double rigidity) const;
  double regularEnergy(double x, double limit, double rigidity) const;  // from the limit to x
  double innerForce(double x) const;
  double innerEnergy(double x) const;
};

// What the account needs of an element at an accepted step.
struct ElementReading {
  double ds = 0, dv = 0, df = 0, fstf = 0, ffrc = 0, fext = 0;
};

class EnergyAccount {
 public:
  struct Node {
    double mass = 0;  // 0: not a mass
    bool prescribed = false;
  };
  struct Element {
    RigidityLaws laws;
    int tr1 = 0, tr2 = 0;  // nodes
    double ds0 = 0;
    double zeroEnergy = 0;  // laws.antiderivative(0), kept
  };

  EnergyAccount(std::vector<Node> nodes, std::vector<Element> elements);

  // The start: node velocities and applied forces at t = 0, the elements at DS0 and, when known,
  // their forces there (else their powers have no value until the first step).
  void start(const std::vector<double>& velocity, const std::vector<double>& force,
             const std::vector<ElementReading>* elements = nullptr);
  // An accepted step of size h ending where these values hold; integrates the powers over it.
  void step(double h, const std::vector<double>& velocity, const std::vector<double>& force,
            const std::vector<ElementReading>& elements);

  double kinetic(int node) const { return kinetic_[static_cast<std::size_t>(node)]; }
  double stored(int element) const { return at(element).stored; }
  double frictionPower(int element) const { return at(element).frictionPower; }
  double frictionWork(int element) const { return at(element).frictionWork; }
  double externalPower(int element) const { return at(element).externalPower; }
  double externalWork(int element) const { return at(element).externalWork; }

  double totalKinetic() const;
  double totalStored() const;
  double workIn() const { return workIn_; }
  double dissipated() const;
  double balanceError() const;
  double largestBalanceError() const { return largestBalanceError_; }  // in magnitude, so far

 private:
  struct ElementAccount {
    double stored = 0;
    double frictionPower = 0, frictionWork = 0;
    double externalPower = 0, externalWork = 0;
    double drivePower = 0;                     // what prescribed pins deliver to the element
    double lastDs = 0, lastForceResidual = 0;  // FSTF beyond the closed-form laws
    double integratedResidual = 0;
    bool evaluated = false;
  };
  const ElementAccount& at(int e) const { return accounts_[static_cast<std::size_t>(e)]; }
  double nodePower(const std::vector<double>& velocity, const std::vector<double>& force) const;
  double drivePowerOf(const Element& element, const ElementReading& r,
                      const std::vector<double>& velocity) const;

  std::vector<Node> nodes_;
  std::vector<Element> elements_;
  std::vector<ElementAccount> accounts_;
  std::vector<double> kinetic_;
  double initialEnergy_ = 0.0;
  double nodeForcePower_ = 0.0;
  double workIn_ = 0.0;
  double largestBalanceError_ = 0.0;
};

}  // namespace trelvo::sim
