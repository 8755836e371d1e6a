// A scene built from descriptions alone (a scene file, its group file, a material over a shader file
// and a generated sphere or box) drawn headless through a scene layer with the file's camera, read
// back.
#include <vector>

#include "GfxFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CGui.h"
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "qot/modules/Services.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 64, kHeight = 48;

class SceneFileDraw : public GfxTest {
 protected:
  void DrawsARedMiddle(const char* file);
};

void SceneFileDraw::DrawsARedMiddle(const char* file) {
  SCOPED_TRACE(file);
  gal::CRenderAPI* api = qot::GetRenderAPI();
  ASSERT_TRUE(api && api->GetMainTarget());
  gal::CRenderTarget* target = api->GetMainTarget();
  gal::CRenderManager* manager = api->GetRenderManager();
  ASSERT_EQ(mScene.Load(resFileId(file), 0, true), 1);
  dtl::CRefPtr<gfx::CScnCam> camera = Scene().FindCamera(HS("View"));
  ASSERT_TRUE(camera);
  ASSERT_TRUE(target->BeginFrame(0));
  const HS preset = gfx::CAPI::GetCurrentPresetName();
  gfx::CAPI::SetCurrentPresetName(HS("Default"));
  std::vector<u8> rgba(size_t(kWidth) * kHeight * 4, 0);
  {
    gfxGui gui(cfg::CreateObject<gfx::CGui>(0));
    ASSERT_EQ(gui.Get()->Init(gfx::CAPI::Get()), 1);
    gfxGuiLayer layer = gui.CreateLayer(HS("SceneDraw"), 1);
    layer.SetCamera(gfxScnCam(camera.get()));
    gfxGuiScene view = gui.CreateSceneObj(HS("Render"));
    view.SetScene(mScene);
    ASSERT_TRUE(layer.AddObject(view));
    gal::CTexture::TRef color = manager->GetTarget(kWidth, kHeight, 2, 0, 0, 0, 0, 0);
    const u32 depthFormat = gfx::CGuiLayer::GetDepthFormat();
    gal::CTexture::TRef depth =
        depthFormat ? manager->GetTarget(kWidth, kHeight, depthFormat, 0, 0, 0, 0, 0) : gal::CTexture::TRef();
    ASSERT_TRUE(color && target->PushState());
    target->SetTargets(color.get(), depth.get());
    target->SetViewport(gal::TViewport{0, 0, kWidth, kHeight});
    ASSERT_TRUE(target->Validate());
    target->Clear(GColor<float>(0, 0, 1, 1), 1.0f, 0, 255);
    EXPECT_EQ(gui.Render(), 1);
    gal::CRenderTarget::TReadBack rect;
    rect.width = kWidth;
    rect.height = kHeight;
    rect.buffer = rgba.data();
    EXPECT_TRUE(target->ReadPixels(rect));
    target->SetTargets(nullptr, nullptr);
    manager->ReleaseTarget(color.get());
    if (depth) manager->ReleaseTarget(depth.get());
    target->PopState();
  }
  target->EndFrame(nullptr);
  gfx::CAPI::SetCurrentPresetName(preset);
  const auto at = [&rgba](int x, int y) { return &rgba[(size_t(y) * kWidth + size_t(x)) * 4]; };
  // The shape fills the middle in its material's red; the corners keep the clear colour.
  const u8* middle = at(kWidth / 2, kHeight / 2);
  EXPECT_EQ(middle[0], 255);
  EXPECT_EQ(middle[1], 0);
  EXPECT_EQ(middle[2], 0);
  const u8* corner = at(1, 1);
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[2], 255);
}

TEST_F(SceneFileDraw, AGeneratedSphereDrawsWhatItsDescriptionsSay) { DrawsARedMiddle("gfx/drawn.scn"); }

// A box is a triangle list without indices: it draws through its vertices.
TEST_F(SceneFileDraw, AGeneratedBoxDrawsWhatItsDescriptionsSay) { DrawsARedMiddle("gfx/drawn_box.scn"); }

}  // namespace
}  // namespace qoz::test
