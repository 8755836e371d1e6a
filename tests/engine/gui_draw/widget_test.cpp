// Labels, buttons, styled rectangles and pictures made from a layout, drawn offscreen with the game's
// 20 pixel font and read back.
#include <fstream>
#include <iterator>

#include "GuiDrawFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CGui.h"
#include "gui/CDataQueries.h"
#include "gui/CFont.h"
#include "gui/CLayout.h"
#include "gui/GuiWidgets.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 160, kHeight = 120;

class GuiWidgets : public GuiOffscreenTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    std::ifstream in(QOZ_TEST_DATA "/../../data/fonts/qva20.font", std::ios::binary);
    Write("qva20.font", std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("qva20.font")));
    mSystem->AddListener(guiAPI::TListener(this, &GuiWidgets::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &GuiWidgets::OnEvent));
    mSystem->GetFontManager()->Clear();
    GuiOffscreenTest::TearDown();
  }
  void OnEvent(u32 kind, const qot::HashStringNS& name, const dtl::any&) {
    if (kind == 0) mActions.push_back(name.c_str());
  }
  // How many pixels of the rectangle are near the colour.
  int Count(const std::vector<u8>& rgba, int x0, int y0, int x1, int y1, TRGB c) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const TRGB p = At(rgba, x, y);
        n += std::abs(p.r - c.r) < 40 && std::abs(p.g - c.g) < 40 && std::abs(p.b - c.b) < 40;
      }
    return n;
  }
  gui::CLayout* LoadUi(const char* text) {
    Write("w.ui", text);
    return mSystem->LoadLayout(NS("widgets"), resFileId("w.ui"));
  }

  std::vector<std::string> mActions;
};

TEST_F(GuiWidgets, StrokedLabelButtonAndRectangleDrawAsTheGoldenImageShows) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type staticrect .name back .x 0 .y 0 .width 160 .height 120 .mode plain .bgcolor [ 40 40 160 255 ] }
    { .type label .name title .x 10 .y 8 .width 140 .height 30 .text "Quill" .effect stroke
      .textcolor [ 255 255 0 ] .strokecolor [ 0 0 0 255 ] .onclick title_tapped }
    { .type button .name ok .x 20 .y 60 .width 100 .height 40 .file @"img/btn.png" .text "OK" }
    { .type staticrect .name box .x 130 .y 60 .width 24 .height 40 .mode raised .highlight 3
      .bgcolor [ 255 0 0 255 ] .highlightcolor [ 0 255 0 255 ] .shadowcolor [ 255 255 255 255 ] } ] })");
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(layout->GetControlCount(), 4u);
  auto* label = dynamic_cast<gui::CTextLabel*>(layout->FindControl(NS("title")));
  ASSERT_NE(label, nullptr);
  mSystem->Render();
  ASSERT_FALSE(label->GetTextImage().mTexture.IsEmpty());
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  // Yellow letters with black outline pixels around them, on the blue back.
  EXPECT_GT(Count(frame, 10, 8, 150, 38, {255, 255, 0}), 40);
  EXPECT_GT(Count(frame, 10, 8, 150, 38, {0, 0, 0}), 40);
  EXPECT_EQ(Count(frame, 10, 40, 150, 55, {255, 255, 0}), 0);
  // The button's image fills its rectangle; its white text is centred in it.
  const TRGB corner = At(frame, 22, 62);
  EXPECT_NEAR(corner.b, 255, 8);
  EXPECT_NEAR(corner.r, 0, 8);
  EXPECT_GT(Count(frame, 50, 65, 90, 95, {255, 255, 255}), 20);
  EXPECT_EQ(Count(frame, 20, 60, 45, 100, {255, 255, 255}), 0);
  // The raised rectangle: green light on top, white shadow below, red fill.
  EXPECT_NEAR(At(frame, 140, 61).g, 255, 8);
  EXPECT_NEAR(At(frame, 140, 61).r, 0, 8);
  EXPECT_NEAR(At(frame, 140, 98).b, 255, 8);
  EXPECT_NEAR(At(frame, 140, 80).r, 255, 8);
  EXPECT_NEAR(At(frame, 140, 80).g, 0, 8);
  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gui/golden_widgets.png",
               "golden_widgets_actual.png");

  // A label with "onclick" is focusable and sends it; changing only its colour rebuilds the image.
  EXPECT_TRUE(label->CanTakeFocus());
  EXPECT_TRUE(label->OnTap(5, 5, nullptr));
  EXPECT_EQ(mActions, std::vector<std::string>{"title_tapped"});
  const u32 rebuilds = label->GetRebuildCount();
  label->SetColorProperty(gui::CTextLabel::kTextColor, GColor<float>(1, 0, 0, 1));
  mSystem->Render();
  EXPECT_EQ(label->GetRebuildCount(), rebuilds + 1);
  EXPECT_FALSE(dynamic_cast<gui::CControl*>(layout->FindControl(NS("back")))->CanTakeFocus());
}

// A focused label with a "key" sends its "onclick" for that key code and takes it; other codes, a
// label without "onclick" and one that is not focused leave the key to the rest of the screen.
TEST_F(GuiWidgets, AFocusedLabelsKeyPressesIt) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type label .name rent .x 0 .y 0 .width 40 .height 20 .text "R" .onclick rent_pressed .key 46 .focused true }
    { .type label .name silent .x 0 .y 20 .width 40 .height 20 .text "E" .key 43 .focused true }
    { .type label .name asleep .x 0 .y 40 .width 40 .height 20 .text "Q" .onclick skin_pressed .key 45 }
    { .type label .name plain .x 0 .y 60 .width 40 .height 20 .text "OK" .onclick ok_pressed .focused true } ] })");
  ASSERT_NE(layout, nullptr);
  const struct {
    s32 code;
    bool taken;
    std::vector<std::string> actions;
  } cases[] = {
      {46, true, {"rent_pressed"}},  // the rent label's key
      {43, false, {}},               // a key without an action to send
      {45, false, {}},               // the label is not focused
      {16, false, {}},               // no label has OK as its key
      {-1, false, {}},               // "key" left at -1 means none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.code));
    mActions.clear();
    EXPECT_EQ(layout->OnKeyDown(c.code), c.taken);
    EXPECT_EQ(mActions, c.actions);
  }
}

// Buttons with "arrows" make a column the keyboard walks: Up and Down move the focus among them (past a
// label and a button without "arrows"), OK presses the focused one, and the ends leave the key to the
// screen; a touch on one gives it the focus.
TEST_F(GuiWidgets, ArrowsButtonsAreWalkedByUpAndDownAndPressedByOk) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type button .name a .x 0 .y 0 .width 80 .height 20 .text "A" .onclick pick_a .arrows true .focused true }
    { .type label .name note .x 0 .y 20 .width 80 .height 20 .text "-" }
    { .type button .name plain .x 0 .y 40 .width 80 .height 20 .text "P" .onclick pick_plain }
    { .type button .name b .x 0 .y 60 .width 80 .height 20 .text "B" .onclick pick_b .arrows true }
    { .type button .name c .x 0 .y 80 .width 80 .height 20 .text "C" .onclick pick_c .arrows true } ] })");
  ASSERT_NE(layout, nullptr);
  enum : s32 { kUp = 12, kDown = 13, kOk = 16 };
  const struct {
    s32 key;
    bool taken;
    const char* focused;
    std::vector<std::string> actions;
  } steps[] = {
      {kOk, true, "a", {"pick_a"}}, {kUp, false, "a", {}},  {kDown, true, "b", {}}, {kDown, true, "c", {}},
      {kDown, false, "c", {}},      {kOk, true, "c", {"pick_c"}}, {kUp, true, "b", {}}, {kOk, true, "b", {"pick_b"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE("key " + std::to_string(s.key) + ", " + s.focused + " focused");
    mActions.clear();
    EXPECT_EQ(layout->OnKeyDown(s.key), s.taken);
    EXPECT_EQ(mActions, s.actions);
    for (const char* name : {"a", "b", "c"})
      EXPECT_EQ(layout->FindControl(NS(name))->GetBoolProperty(gui::CControl::kPropFocused), std::string(name) == s.focused)
          << name;
  }
  // A touch on the first takes the focus from the second.
  ASSERT_TRUE(layout->OnTouchDown(40, 10, nullptr));
  layout->OnTouchUp(40, 10, nullptr);
  EXPECT_TRUE(layout->FindControl(NS("a"))->GetBoolProperty(gui::CControl::kPropFocused));
  EXPECT_FALSE(layout->FindControl(NS("b"))->GetBoolProperty(gui::CControl::kPropFocused));
}

// A rectangle's alpha fades it as it fades every control: at 0 the rectangle under it shows, at 1 its
// own fill and border (a frame lit only for the chosen entry of a menu).
TEST_F(GuiWidgets, ARectanglesAlphaFadesItsFillAndBorder) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type staticrect .name back .x 0 .y 0 .width 160 .height 120 .mode plain .bgcolor [ 40 40 160 255 ] }
    { .type staticrect .name lit .x 20 .y 20 .width 60 .height 40 .mode plain .bgcolor [ 255 200 0 255 ] .alpha 0 }
    { .type staticrect .name rim .x 90 .y 20 .width 60 .height 40 .mode plain .bgcolor [ 0 0 0 0 ]
      .bordercolor [ 255 255 255 255 ] .border 3 .alpha 0 } ] })");
  ASSERT_NE(layout, nullptr);
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  EXPECT_EQ(Count(frame, 20, 20, 80, 60, {255, 200, 0}), 0) << "a rectangle of alpha 0 drawn";
  EXPECT_EQ(Count(frame, 90, 20, 150, 60, {255, 255, 255}), 0) << "a border of alpha 0 drawn";
  EXPECT_GT(Count(frame, 20, 20, 80, 60, {40, 40, 160}), 2000);
  for (const char* name : {"lit", "rim"})
    layout->FindControl(NS(name))->SetFloatProperty(gui::CControl::kPropAlpha, 1.0f, true);
  mSystem->Render();
  ASSERT_TRUE(Draw(frame));
  EXPECT_GT(Count(frame, 20, 20, 80, 60, {255, 200, 0}), 2000);
  EXPECT_GT(Count(frame, 90, 20, 150, 60, {255, 255, 255}), 300);
  EXPECT_GT(Count(frame, 96, 26, 144, 54, {40, 40, 160}), 1000) << "the rim's inside is not see-through";
}

// A centred label wider than the largest text image draws the image half the excess in: "MM" laid
// out centred in 1136 pixels lands 32 further right than at the label's left edge, here at x 80.
TEST_F(GuiWidgets, WideCentredLabelsOffsetTheirImageByHalfTheExcess) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type label .name wide .x -520 .y 40 .width 1200 .height 40 .text "MM" .align center
      .textcolor [ 255 255 0 ] } ] })");
  ASSERT_NE(layout, nullptr);
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  const TRGB yellow{255, 255, 0};
  EXPECT_GT(Count(frame, 64, 40, 100, 80, yellow), 20);  // around 80 (columns 61 to 96)
  EXPECT_EQ(Count(frame, 0, 40, 58, 80, yellow), 0);     // not around 48
}

// "phase" answers the text it was last given: a label bound to it follows the answer without any
// property of its own changing, from an empty first answer on, and lays out again only when the
// answer differs from what it shows.
struct TPhase : gui::IGameDataProvider {
  NS GetName() override { return NS("phase"); }
  const char* GetString(const gui::CGameDataQuery&) override { return text.c_str(); }
  void Set(const char* answer) {
    text = answer;
    Touch();
  }
  std::string text;
};

TEST_F(GuiWidgets, ALabelBoundToAProviderShowsItsNewAnswer) {
  TPhase phase;
  mSystem->GetGameDataManager()->RegisterProvider(&phase);
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type label .name progress .x 10 .y 40 .width 140 .height 30 .textcolor [ 255 255 0 ]
      .datasources { .text [ phase phase_text ] } } ] })");
  ASSERT_NE(layout, nullptr);
  auto* label = dynamic_cast<gui::CTextLabel*>(layout->FindControl(NS("progress")));
  ASSERT_NE(label, nullptr);
  const TRGB yellow{255, 255, 0};
  std::vector<u8> frame;
  mSystem->Render();
  ASSERT_TRUE(Draw(frame));
  EXPECT_EQ(Count(frame, 10, 40, 150, 70, yellow), 0);
  EXPECT_TRUE(label->GetTextImage().mTexture.IsEmpty());

  phase.Set("LOADING");
  mSystem->Render();
  ASSERT_TRUE(Draw(frame));
  EXPECT_GT(Count(frame, 10, 40, 150, 70, yellow), 40) << "the provider's first text is not shown";
  const u32 rebuilds = label->GetRebuildCount();
  mSystem->Render();
  EXPECT_EQ(label->GetRebuildCount(), rebuilds) << "the same answer laid out again";

  // A shorter answer replaces the longer one; an empty one clears the label.
  phase.Set("OK");
  mSystem->Render();
  EXPECT_EQ(label->GetRebuildCount(), rebuilds + 1);
  ASSERT_TRUE(Draw(frame));
  EXPECT_EQ(Count(frame, 60, 40, 150, 70, yellow), 0) << "the longer text is still shown";
  EXPECT_GT(Count(frame, 10, 40, 150, 70, yellow), 10);
  phase.Set("");
  mSystem->Render();
  ASSERT_TRUE(Draw(frame));
  EXPECT_EQ(Count(frame, 10, 40, 150, 70, yellow), 0);
  mSystem->GetGameDataManager()->UnregisterProvider(&phase);
}

// A text texture is rebuilt by its loader: released as when the device goes and loaded again, it
// draws the same frame, effect included.
TEST_F(GuiWidgets, TextTexturesComeBackWhenTheDeviceReloads) {
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type label .name title .x 10 .y 8 .width 140 .height 30 .text "Quill" .effect stroke
      .textcolor [ 255 255 0 ] .strokecolor [ 0 0 0 255 ] } ] })");
  ASSERT_NE(layout, nullptr);
  auto* label = dynamic_cast<gui::CTextLabel*>(layout->FindControl(NS("title")));
  ASSERT_NE(label, nullptr);
  mSystem->Render();
  std::vector<u8> before;
  ASSERT_TRUE(Draw(before));
  EXPECT_GT(Count(before, 10, 8, 150, 38, {255, 255, 0}), 40);

  auto* texture = const_cast<gal::CTexture*>(label->GetTextImage().mTexture.GetTexture().get());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetName(), NS("Text"));
  const u16 width = texture->GetWidth(), height = texture->GetHeight();
  // A texture without a loader would refuse to go and stay as it was.
  ASSERT_TRUE(texture->Invalidate());
  EXPECT_FALSE(texture->IsLoaded());
  ASSERT_TRUE(texture->Load());
  EXPECT_TRUE(texture->IsLoaded());
  EXPECT_EQ(texture->GetWidth(), width);
  EXPECT_EQ(texture->GetHeight(), height);
  EXPECT_EQ(label->GetTextImage().mTexture.GetTexture().get(), texture);

  mSystem->Render();
  std::vector<u8> after;
  ASSERT_TRUE(Draw(after));
  EXPECT_EQ(after, before);
}

TEST_F(GuiWidgets, LabelsWithoutALayoutClampTheirAnchors) {
  // Slot 5 has no font: the layout fails, lists no lines, and the anchors of "bottom" (L - 2) and
  // "middle" ((L - 1) / 2 - 1) must not index before the list.
  gui::CLayout* layout = LoadUi(R"({ .layout [
    { .type label .name b .width 100 .height 40 .text "x" .font 5 .valign bottom }
    { .type label .name m .width 100 .height 40 .text "x" .font 5 .valign middle }
    { .type label .name e .width 100 .height 40 .valign bottom } ] })");
  ASSERT_NE(layout, nullptr);
  mSystem->Render();
  for (const char* name : {"b", "m", "e"}) {
    auto* label = dynamic_cast<gui::CTextLabel*>(layout->FindControl(NS(name)));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_TRUE(label->GetTextImage().mTexture.IsEmpty()) << name;
    EXPECT_EQ(label->GetAnchorY(), 0) << name;
  }
}

TEST_F(GuiWidgets, ButtonHitRectangleAndPressedImage) {
  gui::CLayout* layout = LoadUi(R"({ .layout [
    { .type button .name b .x 0 .y 0 .width 100 .height 40 .file @"img/btn.png"
      .subrect_x 10 .subrect_y 10 .subrect_width 50 .subrect_height 20 } ] })");
  ASSERT_NE(layout, nullptr);
  auto* button = dynamic_cast<gui::CTextButton*>(layout->FindControl(NS("b")));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetHashStringProperty(gui::CTextLabel::kAlign), NS("center"));
  EXPECT_EQ(button->GetHashStringProperty(gui::CTextLabel::kVAlign), NS("middle"));
  EXPECT_TRUE(button->OnTouchDown(60, 30, nullptr));  // edges included
  EXPECT_FALSE(button->OnTouchDown(61, 30, nullptr));
  EXPECT_FALSE(button->OnTouchDown(9, 10, nullptr));
  EXPECT_TRUE(button->OnTouchDown(10, 10, nullptr));
  // Pressed without "file_pressed": "file" stays shown.
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  EXPECT_NEAR(At(frame, 5, 5).b, 255, 8);
}

TEST_F(GuiWidgets, PicturesFitTintAndReadTheirChannels) {
  Sizes()["img/wide.png"] = {40, 20};
  gui::CLayout* layout = LoadUi(R"({ .reference_width 160 .reference_height 120 .layout [
    { .type picture .name fit .x 0 .y 0 .width 80 .height 80 .file @"img/wide.png" .mantainaspectratio true }
    { .type picture .name tint .x 90 .y 0 .width 40 .height 20 .file @"img/wide.png" .color [ 255 0 0 127.5 ] }
    { .type picture .name g .x 90 .y 40 .width 40 .height 20 .color_g 128 .onclick seen } ] })");
  ASSERT_NE(layout, nullptr);
  auto* g = dynamic_cast<gui::CPicture*>(layout->FindControl(NS("g")));
  ASSERT_NE(g, nullptr);
  const GColor<float> c = g->GetColorProperty(gui::CPicture::kColor);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_NEAR(c.g, 0.502f, 0.001f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  EXPECT_TRUE(g->CanTakeFocus());
  EXPECT_FALSE(layout->FindControl(NS("fit"))->CanTakeFocus());
  EXPECT_FALSE(layout->FindControl(NS("fit"))->OnTap(1, 1, nullptr));
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  // 40 x 20 fitted into 80 x 80: 80 x 40, centred (rows 20 to 59).
  EXPECT_NEAR(At(frame, 40, 22).b, 255, 8);
  EXPECT_NEAR(At(frame, 40, 57).b, 255, 8);
  EXPECT_NEAR(At(frame, 40, 17).b, 0, 8);
  EXPECT_NEAR(At(frame, 40, 62).b, 0, 8);
  EXPECT_NEAR(At(frame, 2, 40).b, 255, 8);
  // Tint (1, 0, 0, 0.5): blue times (1, 0.5, 0.5).
  EXPECT_NEAR(At(frame, 110, 10).b, 128, 10);
  EXPECT_NEAR(At(frame, 110, 10).r, 0, 8);
}


// The texture's own copy of the layout is what a reload draws: a font slot given another font, and
// then the font manager itself gone (as when the GUI shuts down), leave the reloaded text as it was
// first drawn, the size its sprite was cut for.
TEST_F(GuiWidgets, TextTexturesReloadWithoutTheirFontManager) {
  std::ifstream in(QOZ_TEST_DATA "/../../data/fonts/qva12.font", std::ios::binary);
  Write("qva12.font", std::string(std::istreambuf_iterator<char>(in), {}));
  auto* fonts = new gui::CFontManager(qot::GetResManager());
  ASSERT_TRUE(fonts->SetFont(0, resFileId("qva20.font")));
  gfxGuiSpriteDesc desc;
  {
    gui::CTextRenderer renderer;
    renderer.SetStyle(fonts, 0, GColor<float>(1, 1, 0, 1), GColor<float>(0, 0, 0, 1));
    ASSERT_TRUE(renderer.LayOut("Quill", 140, 30, 0, 1));
    desc = renderer.MakeSprite();
  }
  auto* texture = const_cast<gal::CTexture*>(desc.mTexture.GetTexture().get());
  ASSERT_NE(texture, nullptr);
  gui::CCanvas* root = Root();
  root->SetMode(1);
  root->DrawSpriteAt(10, 8, desc, GColor<float>(1, 1, 1, 1), 0.0f);
  root->Flush();
  std::vector<u8> before, after;
  ASSERT_TRUE(Draw(before));
  EXPECT_GT(Count(before, 10, 8, 150, 38, {255, 255, 0}), 40);

  ASSERT_TRUE(fonts->SetFont(0, resFileId("qva12.font")));
  ASSERT_TRUE(texture->Invalidate());
  ASSERT_TRUE(texture->Load());
  ASSERT_TRUE(Draw(after));
  EXPECT_EQ(after, before);

  fonts->Clear();
  delete fonts;
  ASSERT_TRUE(texture->Invalidate());
  ASSERT_TRUE(texture->Load());
  ASSERT_TRUE(Draw(after));
  EXPECT_EQ(after, before);
  mSystem->ReleaseCanvas(root);
}

}  // namespace
}  // namespace qoz::test
