// The scope overlay while the player aims with a scoped weapon: hidden during most of the zoom,
// fading in over its last part, the image centred between black bands; and the crosshair kinds'
// names.
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CInventory.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Hud/CScopeFrame.h"
#include "Level/LevelMessages.h"
#include "game/Hud/OverlayFixture.h"

namespace qoz::test {
namespace {

class ScopeFrameTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    Sizes()["sc/sniper"] = {200, 160};
    Sizes()["sc/wide"] = {600, 300};
    Write("weapons.txt",
          "{ .entities { .sniper { .type weapon .weapon_desc { .shoot_type bullet .scope @\"sc/sniper\" } }"
          "              .wide { .type weapon .weapon_desc { .shoot_type bullet .scope @\"sc/wide\" } }"
          "              .broken { .type weapon .weapon_desc { .shoot_type bullet .scope @\"sc/missing\" } }"
          "              .pistol { .type weapon .weapon_desc { .shoot_type bullet } } } }");
    ASSERT_TRUE(game::CEntityDescLibrary::Get()->LoadFile(resFileId("weapons.txt"), 0));
    mInventory = cfg::CreateObject<game::CInventory>(0, {}, &mPlayer.entity);
    ASSERT_TRUE(mPlayer.entity.AddComponent(mInventory));
    game::CInventory::TItem entry;
    entry.mItem = &mWeapon;
    entry.mActive = true;
    mInventory->GetData()->mItems[qot::HashStringNS("weapon")].push_back(entry);
  }
  void TearDown() override {
    mElements.clear();
    game::CEntityDescLibrary::Get()->Clear();
    OverlayTest::TearDown();
  }
  game::CScopeFrame* Scope(const std::string& keys) {
    auto* s = Make<game::CScopeFrame>(&game::CreateScopeFrame, "{ " + keys + " }");
    mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(), &mPlayer.entity, 1});
    return s;
  }
  void Hold(const char* weapon) { mWeapon.mLibraryIndex = game::CEntityDescLibrary::Get()->GetDescIndex(weapon, nullptr); }
  void Aim(bool aiming, s32 frames) {
    mPlayer.entity.mChannel.SendMessage(game::TMsgEntityAimChanged{mPlayer.entity.mId, aiming, frames});
  }

  TestEntity mPlayer{game::ENTITY_TYPE_PLAYER, 0x10000000};
  game::CEntity mWeapon;
  game::CInventory* mInventory = nullptr;
};

TEST_F(ScopeFrameTest, TheFrameFadesInOverTheEndOfTheZoom) {
  auto* s = Scope(".fade_time 200");
  Hold("sniper");
  Aim(true, 9);  // 300 ms
  EXPECT_TRUE(s->IsActive());
  EXPECT_TRUE(Frame(s, 50).empty());
  EXPECT_TRUE(Frame(s, 50).empty());  // 200 left: still hidden
  std::vector<TDrawCall> calls = Frame(s, 100);
  ASSERT_EQ(calls.size(), 5u);
  // Four black bands around the 200 x 160 image, centred on the 480 x 320 screen, at half alpha.
  const struct {
    V2 at, size;
  } bands[] = {{V2(0, 0), V2(140, 320)}, {V2(340, 0), V2(140, 320)}, {V2(140, 0), V2(200, 80)}, {V2(140, 240), V2(200, 80)}};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(calls[i].kind, TDrawCall::kFill);
    EXPECT_EQ(calls[i].at.x, bands[i].at.x) << i;
    EXPECT_EQ(calls[i].at.y, bands[i].at.y) << i;
    EXPECT_EQ(calls[i].size.x, bands[i].size.x) << i;
    EXPECT_EQ(calls[i].size.y, bands[i].size.y) << i;
    EXPECT_EQ(calls[i].colour, GColor<float>(0, 0, 0, 0.5f)) << i;
  }
  EXPECT_EQ(calls[4].kind, TDrawCall::kSprite);
  EXPECT_EQ(calls[4].at.x, 240.0f);
  EXPECT_EQ(calls[4].size.x, 200.0f);
  EXPECT_EQ(calls[4].colour.a, 0.5f);
  EXPECT_EQ(Frame(s, 100)[4].colour.a, 1.0f);
  // A repeated entering message does not restart; leaving hides at once.
  Aim(true, 9);
  EXPECT_EQ(Frame(s, 16)[4].colour.a, 1.0f);
  Aim(false, 9);
  EXPECT_TRUE(Frame(s, 16).empty());
  // A fade longer than the zoom starts partly visible; reset hides it.
  auto* slow = Scope(".fade_time 600");
  Aim(true, 9);
  EXPECT_FLOAT_EQ(Frame(slow, 0)[4].colour.a, 0.5f);
  slow->Reset();
  EXPECT_TRUE(Frame(slow, 16).empty());
}

TEST_F(ScopeFrameTest, ScaleWideImagesAndWeaponsWithoutAScope) {
  auto* s = Scope(".Scale 2 .fade_time 0");
  Hold("sniper");
  Aim(true, 0);
  std::vector<TDrawCall> calls = Frame(s, 16);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[4].size.x, 400.0f);
  EXPECT_EQ(calls[4].colour.a, 1.0f);  // no fade time: shown whole at once
  EXPECT_EQ(calls[0].size.x, 40.0f);  // narrower bands
  EXPECT_EQ(calls[2].size.y, 0.0f);
  // Another scope reloads the image at the next aim change; one wider than the screen stays centred
  // with bands of negative width.
  Aim(false, 0);
  Hold("wide");
  Aim(true, 0);
  calls = Frame(s, 16);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[4].size.x, 1200.0f);
  EXPECT_EQ(calls[0].size.x, -360.0f);
  EXPECT_EQ(calls[4].at.x, 240.0f);
  // A weapon without a scope leaves the state as it is; an image that does not load never shows.
  Hold("pistol");
  Aim(false, 0);
  EXPECT_TRUE(s->IsActive());
  Hold("broken");
  Aim(false, 0);
  Aim(true, 0);
  EXPECT_FALSE(s->IsActive());
  EXPECT_TRUE(Frame(s, 16).empty());
}

TEST(CrosshairKindTest, NamesIgnoreCase) {
  const struct {
    const char* name;
    s32 kind;
  } cases[] = {{"none", 0}, {"assault", 1}, {"ASSAULT", 1}, {"AsSaUlT", 1}, {"Ally", 2}, {"shotgun", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(game::GetCrosshairKindByName(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace qoz::test
