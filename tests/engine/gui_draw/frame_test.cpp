// The first GUI frame: a layout holding a game control that draws rectangles, a gradient, a sprite
// and a clipped rectangle, refreshed by the GUI system and drawn by the 2D layers into an offscreen
// target, read back and compared with tests/data/gui/golden_gui_frame.png.
//
// How the golden image was made: this test was run once without it; it wrote the frame it drew as
// golden_gui_frame_actual.png in its working directory, the image was looked at and checked against
// the probes below, and copied to tests/data/gui/golden_gui_frame.png. Whenever the frame differs from
// the golden image beyond the tolerance, the test writes the frame it drew to the same place.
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
#include "support/OffscreenFrame.h"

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

class GuiFrame : public GuiOffscreenTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    mSystem->RegisterControlType(NS("painter"), &Painter::Make, true);
  }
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

  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gui/golden_gui_frame.png",
               "golden_gui_frame_actual.png");

  // Nothing changed: the next frame draws no control again and keeps the batch.
  const int draws = static_cast<Painter*>(host->GetCustom())->draws;
  mSystem->Render();
  EXPECT_EQ(static_cast<Painter*>(host->GetCustom())->draws, draws);
  EXPECT_EQ(batch.Get()->GetDrawCount(), 4u);

  // The layout takes its batch off the layer when it goes.
  const gfxGuiLayer layer = mSystem->GetLayer(NS("frame"));
  EXPECT_EQ(layer.GetObjectCount(), 1u);
  mSystem->UnloadLayout(layout);
  EXPECT_EQ(batch.Get()->GetDrawCount(), 0u);  // unloaded: nothing of it is drawn any more
  mSystem->DestroyLayout(layout);
  EXPECT_EQ(layer.GetObjectCount(), 0u);
}

}  // namespace
}  // namespace qoz::test
