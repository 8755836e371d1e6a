// The arena's HUD in data/: its resource, layouts, masks and atlas load, its number font draws from
// the atlas, and its masks hide what they name.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Hud/CMPLog.h"
#include "Hud/HudMessages.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "game/Hud/HudFixture.h"

namespace qoz::test {
namespace {

std::string Sample(const std::string& relative) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../data/" + relative, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST_F(HudTest, TheArenaHudLoadsWithItsAtlas) {
  for (const char* doc : {"arena_hud", "arena_hud_layout", "arena_hud_masks", "arena_hud_atlas"}) {
    const std::string text = Sample(std::string("hud/") + doc + ".txt");
    ASSERT_FALSE(text.empty()) << doc;
    std::filesystem::create_directories(*sTmp / "data/hud");
    Write(std::string("data/hud/") + doc + ".bin", text);
  }
  mAssets->SetLoader(nullptr);  // the atlas texture is the real one
  game::CChannel controls("Controls");
  game::CChannel application("Application");
  mHud = std::make_unique<game::CHUD>(mLevel.get());
  mLevel->SendMessage(game::TMsgSetControlsChannel{&controls});
  ASSERT_TRUE(mHud->Load(NS("hud_phone"), resFileId("data/hud/arena_hud.bin")));

  game::IHUDDrawer* drawer = mHud->GetCarpet()->GetDrawer();
  NS atlas;
  drawer->GetAtlasName(atlas);
  EXPECT_EQ(atlas, NS("arena_hud_atlas"));
  EXPECT_EQ(drawer->GetReferenceResolution().x, 480.0f);
  // The segment digits: 6 x 9, the atlas's own texture.
  EXPECT_EQ(drawer->GetFontLineHeight(0), 9);
  GVec2<float> size;
  drawer->MeasureNumber(size, 120, 0, 0, false);
  EXPECT_EQ(size.x, 17.0f);
  EXPECT_EQ(size.y, 9.0f);

  // The kinds built so far: the multi control, the buttons (Pause, Crouch, ShootButton), the stick
  // (Move), the life bar, the crosshair and the touch camera over the whole screen.
  ASSERT_NE(mHud->FindElement("Actions"), nullptr);
  ASSERT_NE(mHud->FindElement("Pause"), nullptr);
  ASSERT_NE(mHud->FindElement("Crosshair"), nullptr);
  ASSERT_NE(mHud->FindElement("Camera"), nullptr);
  EXPECT_EQ(static_cast<game::CTouchControl*>(mHud->FindElement("Camera"))->GetControlType(),
            game::CTouchControl::kCamera);
  auto* group = static_cast<game::CMultiControl*>(mHud->FindElement("Actions"));
  ASSERT_EQ(group->GetChildCount(), 2u);  // Crouch, and Aim (a "scope")
  EXPECT_EQ(group->GetChild(0)->GetPosition().x, 420.0f);
  EXPECT_EQ(group->GetChild(0)->GetSprite(0)->mWidth, 24.0f);
  EXPECT_FALSE(group->GetChild(0)->GetSprite(0)->mTexture.IsEmpty());
  EXPECT_EQ(mHud->FindElement("Pause")->GetSprite(0)->mWidth, 18.0f);

  EXPECT_EQ((Names(game::kHUDDisplayInGame)),
            (std::vector<std::string>{"crosshair", "camera", "ubercontrol", "move", "shootbutton", "actions", "gadgets", "playerlife", "clock",
                                      "scores", "pause", "weapon", "log", "awards"}));
  EXPECT_EQ(mHud->GetDisplayCount(game::kHUDDisplayPause), 3u);  // pause shows the clock, the scores and the log
  // A finger on the stick, dragged beyond its radius: the HUD routes it and the stick reports full right.
  Recorder reports;
  reports.Listen<game::TMsgOnControl>(&controls, "control");
  qot::input::TInputEventTouch touch;
  touch.mPhase = qot::input::ETouchPhase_Began;
  touch.mX = 60;
  touch.mY = 260;
  controls.SendMessage(game::TMsgMouseEvent{touch});
  touch.mPhase = qot::input::ETouchPhase_Moved;
  touch.mX = 100;
  controls.SendMessage(game::TMsgMouseEvent{touch});
  ASSERT_EQ(reports.Got<game::TMsgOnControl>().size(), 2u);
  EXPECT_EQ(reports.Got<game::TMsgOnControl>()[0].mControl, mHud->FindElement("Move"));
  EXPECT_EQ(reports.Got<game::TMsgOnControl>()[1].mKind, game::kControlMoved);
  EXPECT_FLOAT_EQ(reports.Got<game::TMsgOnControl>()[1].mX, 1.0f);
  // A second finger on free screen is the camera's.
  static const int kSecondFinger = 0;
  touch.mTouchId = &kSecondFinger;
  touch.mPhase = qot::input::ETouchPhase_Began;
  touch.mX = 240;
  touch.mY = 120;
  controls.SendMessage(game::TMsgMouseEvent{touch});
  ASSERT_EQ(reports.Got<game::TMsgOnControl>().size(), 3u);
  EXPECT_EQ(reports.Got<game::TMsgOnControl>()[2].mControl, mHud->FindElement("Camera"));
  EXPECT_EQ(reports.Got<game::TMsgOnControl>()[2].mKind, game::kControlPressed);
  // The match clock shows once the match gives it a time; the log a line once a player joins.
  mLevel->SendMessage(game::TMsgRenderHUD{16});
  const u32 before = Batch()->GetDrawCount();
  application.SendMessage(game::TMsgSetTimeLimit{125});
  mLevel->SendMessage(game::TMsgPlayerCreated{kInvalidNetId, nullptr, 0});
  mLevel->SendMessage(game::TMsgRenderHUD{16});
  EXPECT_EQ(Batch()->GetDrawCount(), before + 2u + 5u);  // the clock's background and icon, "02:05"
  EXPECT_EQ(static_cast<game::CMPLog*>(mHud->FindElement("Log"))->GetData().mLines.size(), 1u);
  controls.SendMessage(game::TMsgHUDSetLayout{NS("death"), false});
  EXPECT_EQ((Names(game::kHUDDisplayInGame)), (std::vector<std::string>{"clock", "scores", "pause", "log", "awards"}));
}

}  // namespace
}  // namespace qoz::test
