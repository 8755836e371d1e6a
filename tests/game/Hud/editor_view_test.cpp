// The HUD layout editor view over the arena's HUD of data/: opened, it asks for the touch controls'
// areas and puts the HUD in its editing mode; a scripted touch through the GUI drags the fire button
// and the HUD's control follows; a discard puts it back; the default layout makes the view ask again;
// the drag stays on the screen; overlapping areas go to the later one; a view gone stays silent.
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "GuiControls/CGUIEditorView.h"
#include "Hud/HudMessages.h"
#include "game/Hud/HudFixture.h"
#include "gui/CCustomControlBase.h"
#include "gui/CLayout.h"

namespace qoz::test {
namespace {

using namespace game;
using V2 = GVec2<float>;

std::string Sample(const std::string& relative) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../data/" + relative, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class EditorViewTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    for (const char* doc : {"arena_hud", "arena_hud_layout", "arena_hud_masks", "arena_hud_atlas"}) {
      std::filesystem::create_directories(*sTmp / "data/hud");
      Write(std::string("data/hud/") + doc + ".bin", Sample(std::string("hud/") + doc + ".txt"));
    }
    mAssets->SetLoader(nullptr);
    ASSERT_TRUE(StartMatch());
    guiAPI(mSystem).RegisterControlType(NS("GUIEditorView"), &CGUIEditorView::Create, false);
    mSystem->Update();
  }
  // A match's HUD with its "Controls" channel.
  bool StartMatch() {
    mControls = std::make_unique<CChannel>("Controls");
    mHud = std::make_unique<CHUD>(mLevel.get());
    mLevel->SendMessage(TMsgSetControlsChannel{mControls.get()});
    return mHud->Load(NS("hud_phone"), resFileId("data/hud/arena_hud.bin"));
  }
  void TearDown() override {
    mSystem->Reset();
    mHud.reset();
    mControls.reset();
    HudTest::TearDown();
  }
  // The view, wherever its layout puts it: it covers the screen from its origin.
  CGUIEditorView* Open(const std::string& text =
                           "{ .reference_width 480 .reference_height 320 .layout [ { .type GUIEditorView .name "
                           "editor .x 40 .y 30 .width 100 .height 50 } ] }") {
    Write("editor.ui", text);
    layout = mSystem->LoadLayout(NS("editor"), resFileId("editor.ui"));
    auto* host = layout ? dynamic_cast<gui::CCustomControlHost*>(layout->FindControl(NS("editor"))) : nullptr;
    return host ? dynamic_cast<CGUIEditorView*>(host->GetCustom()) : nullptr;
  }
  void Frame() {
    DrawNow() += 34;
    mSystem->Update();
    mSystem->Render();
  }
  void Touch(s32 phase, s32 x, s32 y) {
    qot::input::TInputEventTouch t;
    t.mKind = qot::input::EInputEventKind_Touch;
    t.mTouchClass = 1;
    t.mPhase = phase;
    t.mX = x;
    t.mY = y;
    mSystem->ProcessInput(t);
  }
  const TMsgHUDControlAreaInfo* Area(CGUIEditorView* view, const char* name) {
    const u32 id = mHud->FindElement(name)->GetId();
    for (const TMsgHUDControlAreaInfo& a : view->GetAreas())
      if (a.mElementId == id) return &a;
    return nullptr;
  }
  V2 Fire() { return mHud->FindElement("ShootButton")->GetPosition(); }

  std::unique_ptr<CChannel> mControls;
  gui::CLayout* layout = nullptr;
};

TEST_F(EditorViewTest, DraggingTheFireButtonMovesTheHudsControlAndADiscardPutsItBack) {
  CGUIEditorView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->GetTypeName(), "CGUIEditorView");
  float x = 0, y = 0, w = 0, h = 0;
  view->GetHost()->GetPosition(x, y);
  view->GetHost()->GetSize(w, h);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(w, 480.0f);
  EXPECT_EQ(h, 320.0f);
  Frame();
  EXPECT_EQ(mHud->GetDisplayMode(), kHUDDisplayEditor);
  ASSERT_FALSE(view->GetAreas().empty());
  EXPECT_EQ(view->GetAreas().size(), view->GetOpeningAreas().size());
  const TMsgHUDControlAreaInfo* fire = Area(view, "ShootButton");
  ASSERT_NE(fire, nullptr);
  const V2 start = Fire();
  const s32 cx = s32(fire->mCentreX), cy = s32(fire->mCentreY);
  const float frameX = fire->mCentreX, frameY = fire->mCentreY;

  // The finger down on the fire button's frame, 60 to the left and 40 up, and off.
  Touch(qot::input::ETouchPhase_Began, cx, cy);
  EXPECT_TRUE(view->IsDragging());
  Touch(qot::input::ETouchPhase_Moved, cx - 30, cy - 20);
  Touch(qot::input::ETouchPhase_Moved, cx - 60, cy - 40);
  Touch(qot::input::ETouchPhase_Ended, cx - 60, cy - 40);
  EXPECT_FALSE(view->IsDragging());
  EXPECT_EQ(view->GetSelected(), -1);
  const V2 moved = Fire();
  EXPECT_NEAR(moved.x, start.x - 60.0f, 1.0f);
  EXPECT_NEAR(moved.y, start.y - 40.0f, 1.0f);
  // The frame went with the finger; the opening areas keep where the editor found it.
  EXPECT_FLOAT_EQ(Area(view, "ShootButton")->mCentreX, frameX - 60.0f);
  EXPECT_FLOAT_EQ(Area(view, "ShootButton")->mCentreY, frameY - 40.0f);
  const u32 fireId = mHud->FindElement("ShootButton")->GetId();
  for (const TMsgHUDControlAreaInfo& a : view->GetOpeningAreas())
    if (a.mElementId == fireId) EXPECT_FLOAT_EQ(a.mCentreX, frameX);
  Frame();

  // The game's discard (TARVOCK_DiscardHUDChanges): every opening area goes back to the HUD.
  std::vector<TMsgHUDControlAreaMoved> moves;
  struct TRecorder : CWeakRefTarget {
    std::vector<TMsgHUDControlAreaMoved>* out;
    void On(const TMsgHUDControlAreaMoved* m) { out->push_back(*m); }
  } recorder;
  recorder.out = &moves;
  mControls->RegisterCallback<TMsgHUDControlAreaMoved>(&recorder, &TRecorder::On);
  mControls->SendMessage(TMsgHUDDiscardControlAreaChanges{});
  EXPECT_EQ(moves.size(), view->GetOpeningAreas().size());
  EXPECT_NEAR(Fire().x, start.x, 1e-3f);
  EXPECT_NEAR(Fire().y, start.y, 1e-3f);
  mControls->RemoveAllCallbacks(&recorder);
}

TEST_F(EditorViewTest, DragsStayOnTheScreenAndTheDefaultLayoutIsAskedForAgain) {
  CGUIEditorView* view = Open();
  Frame();
  const TMsgHUDControlAreaInfo* fire = Area(view, "ShootButton");
  ASSERT_NE(fire, nullptr);
  const s32 cx = s32(fire->mCentreX), cy = s32(fire->mCentreY);
  // Past the left and top edges the centre stays at 0; on the edge the area is still hit.
  ASSERT_TRUE(view->OnTouchDown(s32(fire->mCentreX + fire->mExtentX), cy, nullptr));
  view->OnTouchMove(-2000, -2000, nullptr);
  EXPECT_EQ(Area(view, "ShootButton")->mCentreX, 0.0f);
  EXPECT_EQ(Area(view, "ShootButton")->mCentreY, 0.0f);
  view->OnTouchMove(5000, 5000, nullptr);
  EXPECT_EQ(Area(view, "ShootButton")->mCentreX, 480.0f);
  EXPECT_EQ(Area(view, "ShootButton")->mCentreY, 320.0f);
  // A touch at the ends of the integer range still pins the centre (no overflow on the way).
  view->OnTouchMove(std::numeric_limits<s32>::min(), std::numeric_limits<s32>::min(), nullptr);
  EXPECT_EQ(Area(view, "ShootButton")->mCentreX, 0.0f);
  view->OnTouchMove(std::numeric_limits<s32>::max(), std::numeric_limits<s32>::max(), nullptr);
  EXPECT_EQ(Area(view, "ShootButton")->mCentreY, 320.0f);
  EXPECT_TRUE(view->OnTouchUp(0, 0, nullptr));
  EXPECT_FALSE(view->OnTouchDown(-100, -100, nullptr));  // no area there

  // The game module's default layout: the HUD resets, the view forgets its areas and asks again.
  ASSERT_TRUE(view->OnTouchDown(479, 319, nullptr));
  mControls->SendMessage(TMsgHUDSetDefaultLayout{});
  EXPECT_TRUE(view->GetAreas().empty());
  EXPECT_EQ(view->GetSelected(), -1);
  EXPECT_FALSE(view->GetOpeningAreas().empty());
  view->OnTouchMove(10, 10, nullptr);  // the held area went with the list
  Frame();
  ASSERT_FALSE(view->GetAreas().empty());
  EXPECT_NEAR(Area(view, "ShootButton")->mCentreX, float(cx), 1.0f);
}

TEST_F(EditorViewTest, OverlappingAreasGoToTheLaterOneAndAViewGoneHearsNothing) {
  CGUIEditorView* view = Open();
  Frame();
  const u32 before = view->GetAreas().size();
  // Two more areas over the same spot, reported after the HUD's.
  mControls->SendMessage(TMsgHUDControlAreaInfo{9001, 100.0f, 100.0f, 20.0f, 20.0f});
  mControls->SendMessage(TMsgHUDControlAreaInfo{9002, 110.0f, 100.0f, 20.0f, 20.0f});
  ASSERT_EQ(view->GetAreas().size(), before + 2);
  ASSERT_TRUE(view->OnTouchDown(100, 100, nullptr));
  EXPECT_EQ(view->GetSelected(), s32(before + 1));
  view->OnTouchUp(100, 100, nullptr);
  // The view's layout goes; the channel's later messages reach nobody.
  mSystem->DestroyLayout(layout);
  mControls->SendMessage(TMsgHUDControlAreaInfo{9003, 1.0f, 1.0f, 1.0f, 1.0f});
  mControls->SendMessage(TMsgHUDDiscardControlAreaChanges{});
  mControls->SendMessage(TMsgHUDSetDefaultLayout{});
}

// The sample editor's buttons leave every touch control's area to be grabbed at its centre.
TEST_F(EditorViewTest, TheSampleEditorsButtonsCoverNoArea) {
  CGUIEditorView* view = Open(Sample("ui/hud_editor.ui"));
  ASSERT_NE(view, nullptr);
  Frame();
  ASSERT_FALSE(view->GetAreas().empty());
  for (u32 i = 0; i < view->GetAreas().size(); ++i) {
    const TMsgHUDControlAreaInfo a = view->GetAreas()[i];
    Touch(qot::input::ETouchPhase_Began, s32(a.mCentreX), s32(a.mCentreY));
    EXPECT_EQ(view->GetSelected(), s32(i)) << "area of element " << a.mElementId << " at " << a.mCentreX << " "
                                           << a.mCentreY;
    Touch(qot::input::ETouchPhase_Ended, s32(a.mCentreX), s32(a.mCentreY));
  }
}

// The match ends under the open editor: the old HUD's areas go (nothing of them can be held or
// sent), and the next match's HUD is asked for its areas and put in its editing mode.
TEST_F(EditorViewTest, AViewOutlivingItsHudForgetsItsAreasAndAsksTheNextOne) {
  CGUIEditorView* view = Open();
  Frame();
  const TMsgHUDControlAreaInfo* fire = Area(view, "ShootButton");
  ASSERT_NE(fire, nullptr);
  const s32 cx = s32(fire->mCentreX), cy = s32(fire->mCentreY);
  ASSERT_TRUE(view->OnTouchDown(cx, cy, nullptr));
  mHud.reset();
  mControls.reset();
  view->OnTouchMove(cx + 5, cy + 5, nullptr);
  EXPECT_FALSE(view->IsDragging());
  Frame();
  EXPECT_TRUE(view->GetAreas().empty());
  EXPECT_TRUE(view->GetOpeningAreas().empty());
  EXPECT_FALSE(view->OnTouchDown(cx, cy, nullptr));

  ASSERT_TRUE(StartMatch());
  Frame();
  EXPECT_EQ(mHud->GetDisplayMode(), kHUDDisplayEditor);
  ASSERT_NE(Area(view, "ShootButton"), nullptr);
  EXPECT_EQ(view->GetAreas().size(), view->GetOpeningAreas().size());
}

}  // namespace
}  // namespace qoz::test
