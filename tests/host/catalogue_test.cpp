// The catalogue as the host reads it through ListNodeInfo2, and the outputs found by name.
#include <gtest/gtest.h>

#include "element/element_catalogue.h"
#include "element/element_instance.h"
#include "host_test_support.h"
#include "run/scenario_names.h"

namespace trelvo::sim::testing {
namespace {

// Checks the component's catalogue from two sides: first its pins, parameters and outputs by name,
// position, default and description, then the index an element instance returns for each output
// name. Catalogue positions count from 0 while lookupOutput counts from 1, so the second test also
// fixes the offset between the two.
TEST(Catalogue, PinsParametersAndOutputsByName) {
  ComponentLibrary component(componentPath());
  const Catalogue catalogue = Catalogue::read(component);
  ASSERT_EQ(catalogue.pins.size(), 2u);
  EXPECT_EQ(catalogue.pinPosition("TR1"), 0);
  EXPECT_EQ(catalogue.pinPosition("TR2"), 1);
  for (const auto& pin : catalogue.pins) EXPECT_EQ(pin.nature, "TRANSLATIONAL_V") << pin.name;

  ASSERT_EQ(catalogue.parameters.size(), 31u);
  EXPECT_EQ(catalogue.parameterPosition("C"), 0);
  EXPECT_EQ(catalogue.parameterPosition("DSBKLU"), 12);
  EXPECT_EQ(catalogue.parameterPosition("DS0"), 30);
  EXPECT_EQ(catalogue.parameterPosition("c"), -1) << "names are case-sensitive";
  for (const auto& p : catalogue.parameters) {
    // These five parameters default to 1 and the rest to 0. Defaults are compared as text, so
    // "1.0" would fail.
    const bool one = p.name == "KBKLCND" || p.name == "KSTPCND" || p.name == "KSTFCH" ||
                     p.name == "KFRCCH" || p.name == "KEXT";
    EXPECT_EQ(p.defaultText, one ? "1" : "0") << p.name;
  }
  ASSERT_EQ(catalogue.outputs.size(), 56u);
  // Asserted because the next line dereferences the pointer, and output() gives null for a name it
  // does not find.
  ASSERT_NE(catalogue.output("FSTFCH_VAL"), nullptr);
  EXPECT_EQ(catalogue.output("FSTFCH_VAL")->description, "Characteristic rigidity force [N]");
  EXPECT_EQ(catalogue.output("FSTFCH"), nullptr) << "a characteristic has no echo output";
}

// LookupOutput on an instance gives each catalogue output the index of its position.
TEST(Catalogue, EveryOutputNameLooksUpToItsPosition) {
  ComponentLibrary component(componentPath());
  const Catalogue catalogue = Catalogue::read(component);
  const std::vector<HostQuantity> quantities;
  const std::vector<HostCurve> curves;
  const ScenarioNames names(quantities, curves);
  HostServices services(names);
  // install comes before the instance, which needs the instance size that ModelInfo reports.
  const ModelInfo info = services.install(component);
  EXPECT_EQ(info.instanceSize, TRELVO1_INSTANCE_SIZE);
  ElementInstance element(component, services, "probe", info.instanceSize);
  element.parseParameters("");
  for (std::size_t i = 0; i < catalogue.outputs.size(); ++i)
    EXPECT_EQ(element.lookupOutput(catalogue.outputs[i].name), static_cast<int>(i) + 1)
        << catalogue.outputs[i].name;
  // TR1 is a pin, not an output. The lookup answers 0, which no output can have since their
  // indices start at 1.
  EXPECT_EQ(element.lookupOutput("TR1"), 0);
}

}  // namespace
}  // namespace trelvo::sim::testing
