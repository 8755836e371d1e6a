// Editor mode over a running application: the controllers module it turns on, the arc-ball camera it
// takes, and the key table that switches the transform controllers and moves the camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/CChannel.h"
#include "Level/CLevel.h"
#include "Level/LevelMessages.h"
#include "Tools/CEntitiesTool.h"
#include "gut/CArcBallCamCtrl.h"
#include "gut/CControllersModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/EntityManager.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/qotSelection.h"
#include "qot/input/Input.h"
#include "qot/mem/CreateObjects.h"
#include "support/GutRuntime.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

// A transform controller of the editor: its class's type key, its mode, its activations.
template <class Kind>
class FakeTransform : public IController {
 public:
  explicit FakeTransform(const char* name) : IController(NS(name), NS("Transform")) {}
  TTypeKey GetTypeId() const override { return dtl::TypeId<Kind>::Id(); }
  void Activate() override { ++mActivations; }
  CTransformCtrl* GetTransformCtrl() override { return &mControl; }
  Kind mControl;
  int mActivations = 0;
};
class SnapKind : public CTransformCtrl {
 public:
  bool GetValue3(GVec3<float>&) const override { return false; }
  bool GetValue4(GVec4<float>&) const override { return false; }
};
class RotationKind : public CRotationCtrl {
 public:
  bool GetValue3(GVec3<float>&) const override { return false; }
  bool GetValue4(GVec4<float>&) const override { return false; }
};
class TranslationKind : public CTranslationCtrl {
 public:
  bool GetValue3(GVec3<float>&) const override { return false; }
  bool GetValue4(GVec4<float>&) const override { return false; }
};

// Registered under the editor's own type keys.
class Rotation : public FakeTransform<RotationKind> {
 public:
  using FakeTransform::FakeTransform;
  TTypeKey GetTypeId() const override { return dtl::TypeId<CRotationCtrl>::Id(); }
};
class Translation : public FakeTransform<TranslationKind> {
 public:
  using FakeTransform::FakeTransform;
  TTypeKey GetTypeId() const override { return dtl::TypeId<CTranslationCtrl>::Id(); }
};
class Snapping : public FakeTransform<SnapKind> {
 public:
  using FakeTransform::FakeTransform;
  TTypeKey GetTypeId() const override { return dtl::TypeId<gfx::CWorldSnapTransformCtrl>::Id(); }
};

qot::input::TInputEventButton Key(s32 action, s32 key) {
  qot::input::TInputEventButton event;
  event.mKind = qot::input::EInputEventKind_Button;
  event.mAction = action;
  event.mKey = key;
  return event;
}

class EditorKeys : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    LoadGraphics();
    WriteFile("keys.cfg", "{ .Engine { .Display { .Width 320 .Height 240 } } }");
    SetArgs({"quillbrawler", "-cfg", mTmp / "keys.cfg"});
    app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), true);
    ASSERT_TRUE(app->Init());
    controllers = cfg::CreateObject<CControllersModule>(0, cfg::TMemoryMonitorInfo());
    index = app->GetModuleManager()->AddModule(controllers);
    arcball = cfg::CreateObject<CArcBallCamCtrl>(0, cfg::TMemoryMonitorInfo(), NS("arcball"), app->GetEngine());
    rotation = cfg::CreateObject<Rotation>(0, cfg::TMemoryMonitorInfo(), "rotate");
    translation = cfg::CreateObject<Translation>(0, cfg::TMemoryMonitorInfo(), "move");
    snapping = cfg::CreateObject<Snapping>(0, cfg::TMemoryMonitorInfo(), "snap");
    for (IController* c : std::initializer_list<IController*>{arcball, rotation, translation, snapping})
      controllers->AddController(c);
    application = std::make_unique<CChannel>("Application");
    ASSERT_NE(CEntitiesTool::GetInstance(), nullptr);
    level = std::make_unique<CLevel>();
    application->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), level.get()});
  }
  void TearDown() override {
    CEntitiesTool::DestroyInstance();
    level.reset();
    application.reset();
    EntityAPI::Destroy();
    if (app) app->Shutdown();
    RuntimeTest::TearDown();
  }
  void Press(s32 key) { CEntitiesTool::GetExisting()->OnInputEvent(Key(qot::input::EButtonAction_Pressed, key)); }
  void Release(s32 key) { CEntitiesTool::GetExisting()->OnInputEvent(Key(qot::input::EButtonAction_Released, key)); }
  IController* ActiveTransform() { return controllers->GetActiveController(NS("Transform")).get(); }

  CGameApp* app = nullptr;
  CControllersModule* controllers = nullptr;
  u32 index = 0;
  CArcBallCamCtrl* arcball = nullptr;
  Rotation* rotation = nullptr;
  Translation* translation = nullptr;
  Snapping* snapping = nullptr;
  std::unique_ptr<CChannel> application;
  std::unique_ptr<CLevel> level;
};

TEST_F(EditorKeys, EditorModeTakesTheControllersAndGivesThemBack) {
  arcball->toggle = true;
  CEntitiesTool::GetExisting()->SetEditorMode(true);
  EXPECT_EQ(app->GetModuleManager()->GetDesc(index).mState, CGameModuleManager::kActive);
  EXPECT_TRUE(controllers->IsEditorActive());
  EXPECT_EQ(controllers->GetActiveController(NS("Camera")).get(), arcball);
  EXPECT_FALSE(arcball->toggle);
  CEntitiesTool::GetExisting()->SetEditorMode(false);
  EXPECT_FALSE(controllers->IsEditorActive());
  EXPECT_EQ(app->GetModuleManager()->GetDesc(index).mState, CGameModuleManager::kActive);
  // Out of editor mode the tool listens to no key.
  qot::input::TInputEventButton key = Key(qot::input::EButtonAction_Released, CEntitiesTool::kKeyRotate);
  qot::input::PushEvent(key);
  EXPECT_EQ(rotation->mActivations, 0);
}

TEST_F(EditorKeys, TheKeyTableSwitchesControllersAndModes) {
  CEntitiesTool* tool = CEntitiesTool::GetExisting();
  tool->SetEditorMode(true);
  // Rotation, then the remembered one again with the modes reset.
  Release(CEntitiesTool::kKeyRotate);
  EXPECT_EQ(ActiveTransform(), rotation);
  rotation->mControl.SetMode(2);
  translation->mControl.SetMode(1);
  Release(CEntitiesTool::kKeyResetModes);
  EXPECT_EQ(rotation->mActivations, 2);
  EXPECT_EQ(rotation->mControl.GetMode(), 0);
  EXPECT_EQ(translation->mControl.GetMode(), 0);
  // Translation in its second mode; snapping held from it and let go back to it.
  Release(CEntitiesTool::kKeyTranslateLocal);
  EXPECT_EQ(ActiveTransform(), translation);
  EXPECT_EQ(translation->mControl.GetMode(), 1);
  Press(CEntitiesTool::kKeySnap);
  EXPECT_EQ(ActiveTransform(), snapping);
  Press(CEntitiesTool::kKeySnap);  // held: snapping is not remembered in its place
  Release(CEntitiesTool::kKeySnap);
  EXPECT_EQ(ActiveTransform(), translation);
  EXPECT_EQ(tool->GetRememberedController(), dtl::TypeId<CTranslationCtrl>::Id());
  // The camera presets, the centre and the toggle.
  struct TCase {
    s32 key;
    int preset;
  };
  for (const TCase c : {TCase{1, 1}, TCase{2, 0}, TCase{3, 4}, TCase{4, 5}, TCase{5, 2}, TCase{6, 3}}) {
    SCOPED_TRACE(c.key);
    CArcBallCamCtrl expected(NS("expected"), app->GetEngine());
    expected.SetViewPreset(c.preset);
    Release(c.key);
    EXPECT_EQ(arcball->yaw, expected.yaw);
    EXPECT_EQ(arcball->pitch, expected.pitch);
  }
  Release(CEntitiesTool::kKeyToggle);
  EXPECT_TRUE(arcball->toggle);
  Release(CEntitiesTool::kKeyToggle);
  EXPECT_FALSE(arcball->toggle);
  // Pressing does nothing but for the snapping key; other events are not keys.
  const int before = rotation->mActivations;
  Press(CEntitiesTool::kKeyRotate);
  EXPECT_EQ(rotation->mActivations, before);
}

// Counts the deletions the editor asks of it.
class DeletedEntity : public Entity {
 public:
  using Entity::Entity;
  void OnDelete(CPropTable&) override { ++mDeletes; }
  int mDeletes = 0;
};

TEST_F(EditorKeys, TheDeleteKeyTakesTheSelectedEntitiesOutOfEveryLayer) {
  CEntitiesTool* tool = CEntitiesTool::GetExisting();
  tool->SetEditorMode(true);
  EntityAPI* layers = tool->GetEntityAPI();
  ASSERT_NE(layers, nullptr);
  const dtl::CRefPtr<EntityManager> props = layers->CreateManager(NS("props"));
  std::vector<dtl::CRefPtr<DeletedEntity>> made;
  for (const char* name : {"crate", "crate_2", "crate_3"}) {
    made.push_back(
        dtl::CRefPtr<DeletedEntity>(cfg::CreateObject<DeletedEntity>(0, cfg::TMemoryMonitorInfo(), NS(name))));
    props->AddEntity(dtl::CRefPtr<Entity>(made.back().get()));
  }
  const qotSelection selection = qot::GetSelection(NS(), false);
  for (u32 i : {0u, 2u}) {
    Entity* entity = made[i].get();
    selection.Insert(qotBindedObj(Entity::GetClassType(), entity, entity, entity),
                     selection.Get() ? selection.Get()->GetCount() : 0);
  }
  Release(CEntitiesTool::kKeyDelete);
  EXPECT_EQ(made[0]->mDeletes, 1);
  EXPECT_EQ(made[1]->mDeletes, 0);
  EXPECT_EQ(made[2]->mDeletes, 1);
  EXPECT_EQ(props->GetEntityCount(), 1u);
  EXPECT_TRUE(props->HasEntity(NS("crate_2")));
  EXPECT_FALSE(selection.IsSelected(made[0].get(), Entity::GetClassType()));
  selection.Clear();
}

}  // namespace
}  // namespace qoz::test
