// Buttons inside a loaded HUD: the press cross-fade between their two sprites and the scope button
// that shows only while the equipped weapon has a scope.
#include <cstdint>

#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Hud/CTouchButton.h"
#include "game/Hud/HudFixture.h"

namespace qoz::test {
namespace {

const char* const kHud =
    "{ .resolution [ 480 320 ] .Layout @\"hud_layout.txt\""
    "  .Elements { .default { .fade { .type button .icon change_on_pressed .on_pressed_fade_time 200 .Size [ 10 10 ]"
    "                                 .Sprites { .idle \"g/a\" .held \"g/b\" } }"
    "                         .aim { .type scope .Size [ 10 10 ] .Sprites { .idle \"g/a\" } }"
    "                         .slow { .type button .icon change_on_pressed .on_pressed_fade_time 2147483647"
    "                                 .Sprites { .idle \"g/a\" .held \"g/b\" } } } } }";
const char* const kLayout = "{ .default { .fade [ 100 100 ] .aim [ 200 100 ] .slow [ 300 100 ] } }";

qot::input::TInputEventTouch Finger(s32 phase, s32 x, s32 y) {
  qot::input::TInputEventTouch e;
  e.mPhase = phase;
  e.mX = x;
  e.mY = y;
  return e;
}

TEST_F(HudTest, APressedButtonCrossFadesToItsSecondSpriteAndBack) {
  game::SetHUDElementCreator("button", &game::CreateTouchButton);  // the fixture's stand-in goes
  LoadHud(kHud, kLayout);
  auto* b = static_cast<game::CTouchButton*>(mHud->FindElement("fade"));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetSpriteCount(), 2u);
  ASSERT_TRUE(b->OnTouch(Finger(qot::input::ETouchPhase_Began, 100, 100)));
  const std::pair<u32, float> pressed[] = {{100, 0.5f}, {100, 0.0f}, {50, 0.0f}};
  for (const auto& [ms, fade] : pressed) {
    b->Update(ms);
    EXPECT_FLOAT_EQ(b->GetFade(), fade) << ms;
  }
  ASSERT_TRUE(b->OnTouch(Finger(qot::input::ETouchPhase_Ended, 100, 100)));
  b->Update(150);
  EXPECT_FLOAT_EQ(b->GetFade(), 0.75f);
  b->Update(1000000);
  EXPECT_FLOAT_EQ(b->GetFade(), 1.0f);
}

TEST_F(HudTest, ExtremeFadeTimesAndSpritePairsStayInRange) {
  game::SetHUDElementCreator("button", &game::CreateTouchButton);
  game::CChannel controls("Controls");
  Write("hud_layout.txt", kLayout);
  Write("hud.txt", kHud);
  mHud = std::make_unique<game::CHUD>(mLevel.get());
  mLevel->SendMessage(game::TMsgSetControlsChannel{&controls});
  ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
  auto* slow = static_cast<game::CTouchButton*>(mHud->FindElement("slow"));
  ASSERT_NE(slow, nullptr);
  ASSERT_EQ(slow->GetSpriteCount(), 2u);
  slow->Update(16);
  EXPECT_EQ(slow->GetFade(), 1.0f);  // an idle button stays wholly idle
  // A pair starting at the last index has no second sprite: only what exists is drawn.
  controls.SendMessage(game::TMsgTouchButtonFeedback{slow, INT32_MAX});
  mHud->GetCarpet()->BeginFrame();
  slow->Update(16);
  EXPECT_EQ(Batch()->GetDrawCount(), 0u);
  mHud.reset();
}

TEST_F(HudTest, TheScopeButtonShowsOnlyForAWeaponWithAScope) {
  Write("weapons.txt",
        "{ .entities { .plain { .type weapon .weapon_desc { .shoot_type bullet } }"
        "              .sniper { .type weapon .weapon_desc { .shoot_type bullet .scope @\"scope_frame.txt\" } }"
        "              .hat { .type dummy } } }");
  game::CEntityDescLibrary* library = game::CEntityDescLibrary::Get();
  ASSERT_TRUE(library->LoadFile(resFileId("weapons.txt"), 0));
  LoadHud(kHud, kLayout);
  auto* aim = static_cast<game::CTouchButton*>(mHud->FindElement("aim"));
  ASSERT_NE(aim, nullptr);
  game::CEntity player;
  player.mDescription = cfg::CreateObject<game::CEntityDesc>(0);
  player.mDescription->mType = 0;
  mLevel->SendMessage(game::TMsgEntityCreated{0, &player, game::CPositionDesc()});
  const auto equip = [&](const char* name) {
    player.mChannel.SendMessage(game::TMsgItemEquipped{1, name ? library->GetDescIndex(name, nullptr) : -1, nullptr});
  };
  equip("plain");
  EXPECT_FALSE(aim->IsActive());
  equip("sniper");
  EXPECT_TRUE(aim->IsActive());
  equip("hat");  // no weapon: nothing changes
  EXPECT_TRUE(aim->IsActive());
  equip(nullptr);
  EXPECT_TRUE(aim->IsActive());
  // Hiding it while held ends what it started (the aim).
  Recorder reports;
  game::CChannel* controls = aim->GetControlsChannel();
  if (controls) reports.Listen<game::TMsgOnControl>(controls, "control");
  equip("plain");
  EXPECT_FALSE(aim->IsVisible());
  if (controls) EXPECT_EQ(reports.Got<game::TMsgOnControl>().back().mKind, game::kControlReleasedOutside);
  library->Clear();
}

}  // namespace
}  // namespace qoz::test
