#pragma once
// A loaded scene drawn headless the way the game draws it: through a GUI layer whose camera is the
// scene's camera "View", into an offscreen frame that is read back; and the lookups the picture
// tests make in it.
#include <vector>

#include "GfxFixture.h"
#include "gal/CRenderAPI.h"
#include "gfx/api/CGui.h"
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CRenderPreset.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/VisibleSet.h"
#include "qot/modules/Services.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {

// False when the scene has no camera "View" or nothing was drawn; lights, when given, receives the
// number of lights the view collected.
inline bool DrawSceneView(gfxScene& scene, s32 width, s32 height, std::vector<u8>& rgba, size_t* lights = nullptr) {
  dtl::CRefPtr<gfx::CScnCam> camera = scene.Get()->FindCamera(HS("View"));
  if (!camera) return false;
  OffscreenScreen screen;
  if (!screen.Begin(width, height)) return false;
  gal::CRenderAPI* api = qot::GetRenderAPI();
  gfxGui gui(cfg::CreateObject<gfx::CGui>(0));
  if (gui.Get()->Init(gfx::CAPI::Get()) != 1) return false;
  gfxGuiLayer layer = gui.CreateLayer(HS("View"), 1);
  layer.SetCamera(gfxScnCam(camera.get()));
  gfxGuiScene view = gui.CreateSceneObj(HS("Render"));
  view.SetScene(scene);
  if (!layer.AddObject(view)) return false;
  bool drawn = false;
  const bool ok = DrawOffscreen(api->GetMainTarget(), api->GetRenderManager(), width, height,
                                gfx::CGuiLayer::GetDepthFormat(), GColor<float>(0, 0, 0, 1),
                                [&] { drawn = gui.Render() == 1; }, rgba);
  if (lights) *lights = view.Get()->GetVisibleSet().mLists[gfx::kVisibleLights].size();
  return ok && drawn;
}

// The first object of that name in the scene's groups.
inline gfx::CScnObj* FindSceneObject(gfx::CScene& scene, const char* name) {
  for (u32 g = 0; g < scene.GetGroupCount(); ++g)
    if (gfx::CScnFrame* f = gfx::CScnFrame::FindByName(scene.GetGroupAt(g), HS(name), 1))
      return gfx::CScnFrame::AsObject(f);
  return nullptr;
}

// A value of the object's parameter block by name (a failed expectation when it has none).
template <class T>
T ObjectParam(gfx::CScnObj& object, const char* name) {
  gal::CParams* p = object.GetShaderParams();
  const s32 slot = p ? p->Find<T>(HS(name)) : -1;
  EXPECT_GE(slot, 0) << name;
  return slot >= 0 ? p->GetValue<T>(u32(slot)) : T();
}

// A test that draws with the "Default" preset and changes its settings: both are put back after it.
class GfxDefaultPresetTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mPreset = gfx::CAPI::GetCurrentPresetName();
    gfx::CAPI::SetCurrentPresetName(HS("Default"));
    mSaved = Settings();
  }
  void TearDown() override {
    Settings() = mSaved;
    gfx::CAPI::SetCurrentPresetName(mPreset);
    GfxTest::TearDown();
  }
  static gfx::TRenderPresetParams& Settings() { return gfx::CAPI::GetPreset(HS("Default")).Get()->mParams; }

  HS mPreset;
  gfx::TRenderPresetParams mSaved;
};

}  // namespace qoz::test
