// The controllers module: lookup and activation of the developer tools' controllers by name and type.
#include <string>
#include <vector>

#include "gut/CControllersModule.h"
#include "qot/mem/CreateObjects.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;

std::vector<std::string> gActivations;
int gLive = 0;

template <class Kind>
class FakeController : public IController {
 public:
  FakeController(const char* name, const char* group) : IController(NS(name), NS(group)) { ++gLive; }
  ~FakeController() override { --gLive; }
  TTypeKey GetTypeId() const override { return dtl::TypeId<Kind>::Id(); }
  void Activate() override { gActivations.push_back(GetName().c_str()); }
};
struct Camera {};
struct Rotation {};
struct Translation {};

class ControllersModule : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    gActivations.clear();
    gLive = 0;
    module = cfg::CreateObject<CControllersModule>(0, cfg::TMemoryMonitorInfo());
    Add<Camera>("ArcBall", "Camera");
    Add<Rotation>("Rotate", "Transform");
    Add<Translation>("Translate", "Transform");
    Add<Rotation>("Rotate2", "Transform");
  }
  void TearDown() override {
    cfg::DestroyObject(0, module);
    EXPECT_EQ(gLive, 0) << "every controller released";
    RuntimeTest::TearDown();
  }
  template <class Kind>
  void Add(const char* name, const char* group) {
    module->AddController(cfg::CreateObject<FakeController<Kind>>(0, cfg::TMemoryMonitorInfo(), name, group));
  }
  std::string Active(const char* group) const {
    const CControllersModule::TControllerRef active = module->GetActiveController(NS(group));
    return active ? active->GetName().c_str() : "";
  }

  CControllersModule* module = nullptr;
};

TEST_F(ControllersModule, ActivationKeepsOneControllerPerGroup) {
  EXPECT_EQ(module->GetTypeId(), CControllersModule::GetClassType());
  EXPECT_EQ(module->FindController(NS("Translate"))->GetGroup(), NS("Transform"));
  EXPECT_FALSE(module->FindController(NS("Missing")));

  EXPECT_TRUE(module->ActivateController(NS("Rotate")));
  EXPECT_TRUE(module->ActivateController(NS("Rotate")));  // again: activated again, one entry
  EXPECT_EQ(module->GetActiveGroupCount(), 1u);
  EXPECT_TRUE(module->ActivateController(NS("ArcBall")));
  EXPECT_TRUE(module->ActivateController(NS("Translate")));
  EXPECT_EQ(gActivations, (std::vector<std::string>{"Rotate", "Rotate", "ArcBall", "Translate"}));
  EXPECT_EQ(Active("Transform"), "Translate");
  EXPECT_EQ(Active("Camera"), "ArcBall");  // another group's activation leaves it in place
  EXPECT_EQ(Active("Other"), "");
  EXPECT_EQ(module->GetActiveGroupCount(), 2u);

  EXPECT_FALSE(module->ActivateController(NS("Missing")));
  EXPECT_EQ(gActivations.size(), 4u);
}

TEST_F(ControllersModule, ActivationByTypeTakesTheFirstOfThatType) {
  EXPECT_TRUE(module->ActivateControllerFromType<Rotation>());
  EXPECT_EQ(Active("Transform"), "Rotate");
  EXPECT_TRUE(module->ActivateControllerFromType(dtl::TypeId<Camera>::Id()));
  EXPECT_EQ(gActivations, (std::vector<std::string>{"Rotate", "ArcBall"}));

  struct Unknown {};
  EXPECT_FALSE(module->ActivateControllerFromType<Unknown>());
  EXPECT_EQ(gActivations.size(), 2u);
  EXPECT_EQ(Active("Transform"), "Rotate");
  EXPECT_EQ(module->GetActiveGroupCount(), 2u);
}

// The group's entry holds its controller: a replaced one is released once nobody else holds it.
TEST_F(ControllersModule, TheActiveEntryHoldsItsController) {
  ASSERT_TRUE(module->ActivateController(NS("Rotate")));
  EXPECT_EQ(module->FindController(NS("Rotate"))->GetRefCount(), 3);  // list, entry, this look-up
  ASSERT_TRUE(module->ActivateController(NS("Translate")));
  EXPECT_EQ(module->FindController(NS("Rotate"))->GetRefCount(), 2);
  module->End();
  EXPECT_EQ(gLive, 0);
  EXPECT_EQ(module->GetControllerCount(), 0u);
  EXPECT_EQ(Active("Transform"), "");
}

}  // namespace
