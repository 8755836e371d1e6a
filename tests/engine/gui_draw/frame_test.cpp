// The first GUI frame: a layout holding a game control that draws rectangles, a gradient, a sprite
// and a clipped rectangle, refreshed by the GUI system and drawn by the 2D layers into an offscreen
// target, read back and compared with tests/data/gui/golden_gui_frame.png.
//
// How the golden image was made: this test was run once without it; it wrote the frame it drew as
// golden_gui_frame_actual.png in its working directory, the image was looked at and checked against
// the probes below, and copied to tests/data/gui/golden_gui_frame.png. Whenever the frame differs from
// the golden image beyond the tolerance, the test writes the frame it drew to the same place.
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "GuiDrawFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CGui.h"
#include "gui/CControl.h"
#include "gui/CCustomControlBase.h"
#include "gui/CLayout.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 160, kHeight = 120;

// Draws in its own units: a red panel, a left-to-right white gradient over its top band, the blue
// sprite "img/tile.png" stretched at (10, 30), and a yellow bar cut by a nested clip to the panel's
// right part.
class Painter : public gui::CCustomControlBase {
 public:
  void OnRegisterProperties() override { RegisterProperty(0, NS("panel"), GColor<float>(1, 0, 0, 1)); }
  void Draw(const guiCanvas& canvas) override {
    ++draws;
    canvas.DrawRect(0, 0, 120, 80, GetColor(0));
    canvas.DrawGradientRect(0, 0, 120, 20, 0, GColor<float>(1, 1, 1, 1));
    canvas.DrawSpriteRect(10, 30, GetSprite(resFileId("img/tile.png")), 30, 30, GColor<float>(1, 1, 1, 1), 0.0f);
    const guiCanvas clip = canvas.PushClipRelative(60, 30, 0, 0, 39, 39);
    clip.DrawRect(-60, 10, 200, 10, GColor<float>(1, 1, 0, 1));
    canvas.PopClip();
  }
  static gui::CCustomControlBase* Make() { return cfg::CreateObject<Painter>(0); }
  int draws = 0;
};

struct TRGB {
  int r, g, b;
};

class GuiFrame : public GuiDrawTest {
 protected:
  void SetUp() override {
    GuiDrawTest::SetUp();
    gal::CRenderAPI* api = qot::GetRenderAPI();
    ASSERT_TRUE(api && api->GetMainTarget());
    mTarget = api->GetMainTarget();
    mManager = api->GetRenderManager();
    mSurface = GVec2<int>(qot::GetSurfaceWidth(), qot::GetSurfaceHeight());
    mVirtual = GVec2<int>(qot::GetVirtualWidth(), qot::GetVirtualHeight());
    // The sprite layers draw in pixels of the virtual screen: make it the frame's size.
    qot::SetScreenSize(kWidth, kHeight);
    qot::SetVirtualScreenSize(kWidth, kHeight);
    ASSERT_TRUE(mTarget->BeginFrame(0));
    mBegun = true;
    mSystem->RegisterControlType(NS("painter"), &Painter::Make, true);
  }
  void TearDown() override {
    GuiDrawTest::TearDown();
    if (mBegun) mTarget->EndFrame(nullptr);
    qot::SetScreenSize(mSurface.x, mSurface.y);
    qot::SetVirtualScreenSize(mVirtual.x, mVirtual.y);
  }

  // Draws every 2D layer into an offscreen target of the frame's size; the rows top first.
  bool Draw(std::vector<u8>& rgba) {
    gal::CTexture::TRef color = mManager->GetTarget(kWidth, kHeight, 2, 0, 0, 0, 0, 0);
    if (!color || !mTarget->PushState()) return false;
    mTarget->SetTargets(color.get(), nullptr);
    mTarget->SetViewport(gal::TViewport{0, 0, kWidth, kHeight});
    bool ok = mTarget->Validate();
    if (ok) {
      mTarget->Clear(GColor<float>(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, 255);
      gfx::CAPI::GetGui().Render();
      std::vector<u8> bottomUp(size_t(kWidth) * kHeight * 4, 0);
      gal::CRenderTarget::TReadBack rect;
      rect.width = kWidth;
      rect.height = kHeight;
      rect.buffer = bottomUp.data();
      ok = mTarget->ReadPixels(rect);
      rgba.assign(bottomUp.size(), 0);
      const size_t row = size_t(kWidth) * 4;
      for (s32 y = 0; y < kHeight; ++y)
        std::memcpy(rgba.data() + size_t(y) * row, bottomUp.data() + size_t(kHeight - 1 - y) * row, row);
    }
    mTarget->SetTargets(nullptr, nullptr);
    mManager->ReleaseTarget(color.get());
    mTarget->PopState();
    return ok;
  }
  static TRGB At(const std::vector<u8>& rgba, int x, int y) {
    const u8* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
    return TRGB{p[0], p[1], p[2]};
  }

  gal::CRenderTarget* mTarget = nullptr;
  gal::CRenderManager* mManager = nullptr;
  GVec2<int> mSurface, mVirtual;
  bool mBegun = false;
};

TEST_F(GuiFrame, ALayoutOfAGameControlDrawsAsTheGoldenImageShows) {
  Write("frame.ui", "{ .layout [ { .type painter .name p .x 20 .y 20 .width 120 .height 80 } ] }");
  gui::CLayout* layout = mSystem->LoadLayout(NS("frame"), resFileId("frame.ui"));
  ASSERT_NE(layout, nullptr);
  auto* host = dynamic_cast<gui::CCustomControlHost*>(layout->FindControl(NS("p")));
  ASSERT_NE(host, nullptr);
  mSystem->Render();
  EXPECT_GT(static_cast<Painter*>(host->GetCustom())->draws, 0);
  // One batch for the layout, holding every quad its tree recorded.
  const gfxGuiSpriteBatch batch = layout->GetCanvas()->GetBatch();
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch.Get()->GetDrawCount(), 4u);

  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));

  struct TProbe {
    const char* what;
    int x, y;
    TRGB colour;
  } probes[] = {
      {"outside the layout's control", 5, 5, {0, 0, 0}},
      {"panel", 130, 90, {255, 0, 0}},
      {"gradient, left end: the panel shows", 21, 30, {255, 0, 0}},
      {"gradient, right end: nearly white", 138, 30, {255, 250, 250}},
      {"sprite", 45, 65, {0, 0, 255}},
      {"bar inside the nested clip", 100, 64, {255, 255, 0}},
      {"bar cut left of the clip", 70, 64, {255, 0, 0}},
  };
  for (const TProbe& p : probes) {
    SCOPED_TRACE(p.what);
    const TRGB c = At(frame, p.x, p.y);
    EXPECT_NEAR(c.r, p.colour.r, 8);
    EXPECT_NEAR(c.g, p.colour.g, 8);
    EXPECT_NEAR(c.b, p.colour.b, 8);
  }
  // The gradient rises from left to right.
  EXPECT_LT(At(frame, 40, 30).g, At(frame, 120, 30).g);

  int w = 0, h = 0, channels = 0;
  const std::string golden = std::string(QOZ_TEST_DATA) + "/gui/golden_gui_frame.png";
  const std::string actual = "golden_gui_frame_actual.png";
  std::unique_ptr<u8, void (*)(void*)> expected(stbi_load(golden.c_str(), &w, &h, &channels, 4), &stbi_image_free);
  u32 differing = 0;
  int worst = 0;
  if (expected && w == kWidth && h == kHeight) {
    for (size_t i = 0; i < frame.size(); i += 4) {
      int pixelWorst = 0;
      for (size_t c = 0; c < 3; ++c)
        pixelWorst = std::max(pixelWorst, std::abs(int(frame[i + c]) - int(expected.get()[i + c])));
      if (pixelWorst > 8) ++differing;
      worst = std::max(worst, pixelWorst);
    }
  }
  const bool matches = expected && w == kWidth && h == kHeight && differing <= u32(kWidth * kHeight / 200);
  if (!matches) stbi_write_png(actual.c_str(), kWidth, kHeight, 4, frame.data(), kWidth * 4);
  EXPECT_TRUE(expected) << "no golden image at " << golden << "; the frame drawn is in " << actual;
  EXPECT_TRUE(matches) << differing << " pixels differ by more than 8 (worst " << worst << "); the frame drawn is in "
                       << actual;

  // Nothing changed: the next frame draws no control again and keeps the batch.
  const int draws = static_cast<Painter*>(host->GetCustom())->draws;
  mSystem->Render();
  EXPECT_EQ(static_cast<Painter*>(host->GetCustom())->draws, draws);
  EXPECT_EQ(batch.Get()->GetDrawCount(), 4u);
}

}  // namespace
}  // namespace qoz::test
