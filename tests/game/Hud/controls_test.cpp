// Touch controls and the HUD's messages about them: active and pending states, the multi control,
// the layout editor's area messages, the player's death and crouch, and the saving of positions.
#include "App/AppMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/EntityMessages.h"
#include "Hud/CHUDLayoutProvider.h"
#include "Hud/HudMessages.h"
#include "Level/NetMessages.h"
#include "game/Hud/HudFixture.h"
#include "gut/GuiServices.h"

namespace qoz::test {
namespace {

using V2 = GVec2<float>;

const char* const kHud =
    "{ .resolution [ 240 160 ] .Layout @\"hud_layout.txt\" .Layout_Masks { .death { .Hide [ shy crouch ] } }"
    "  .Elements { .default { .crouch { .type button } .shy { .type button .Active false } .icon { .type icon }"
    "                         .empty { .type MultiControl } } } }";
const char* const kLayout = "{ .default { .icon [ 0 0 ] .crouch [ 10 10 ] .shy [ 10 10 ] .empty [ 50 50 ] } }";

class ControlsTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    Write("hud_layout.txt", kLayout);
    Write("hud.txt", kHud);
    mHud = std::make_unique<game::CHUD>(mLevel.get());
    mLevel->SendMessage(game::TMsgSetControlsChannel{&mControls});
    ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
    mReports.Listen<game::TMsgOnControl>(&mControls, "control");
  }
  void Tap(s32 x, s32 y) { HudTest::Tap(mControls, x, y); }
  TestButton* Button(const char* name) { return static_cast<TestButton*>(mHud->FindElement(name)); }

  game::CChannel mControls{"Controls"};
  Recorder mReports;
};

TEST_F(ControlsTest, AnInactiveControlIsOfferedNoTouchUntilActivated) {
  TestButton* shy = Button("shy");
  TestButton* crouch = Button("crouch");
  EXPECT_FALSE(shy->IsActive());
  EXPECT_FALSE(shy->IsVisible());
  // shy lies above crouch in the list, but only crouch takes the tap.
  Tap(30, 30);
  ASSERT_EQ(mReports.Got<game::TMsgOnControl>().size(), 1u);
  EXPECT_EQ(mReports.Got<game::TMsgOnControl>()[0].mControl, crouch);
  // Pending activation waits for the next reset.
  shy->SetPendingActive(true);
  Tap(30, 30);
  EXPECT_EQ(mReports.Got<game::TMsgOnControl>().back().mControl, crouch);
  shy->Reset();
  EXPECT_TRUE(shy->IsActive());
  Tap(30, 30);
  EXPECT_EQ(mReports.Got<game::TMsgOnControl>().back().mControl, shy);
  // Going inactive while held cancels the touch first.
  const u32 cancels = shy->cancels;
  shy->SetActive(false);
  EXPECT_EQ(shy->cancels, cancels + 1);
  EXPECT_FALSE(shy->mHeld);
  EXPECT_EQ(mReports.Got<game::TMsgOnControl>().back().mKind, game::kControlReleasedOutside);
}

TEST_F(ControlsTest, AMultiControlWithoutTouchChildrenTakesNothing) {
  auto* empty = static_cast<game::CMultiControl*>(mHud->FindElement("empty"));
  V2 centre(7, 7), extent(8, 8);
  empty->GetBounds(centre, extent);
  EXPECT_EQ(centre.x, 7.0f);
  EXPECT_EQ(extent.y, 8.0f);
  Tap(100, 100);
  EXPECT_TRUE(mReports.Got<game::TMsgOnControl>().empty());
  EXPECT_EQ(empty->GetControlType(), game::CTouchControl::kMulti);
}

TEST_F(ControlsTest, TheLayoutEditorSeesAndMovesControlAreasInScreenPixels) {
  Recorder areas;
  areas.Listen<game::TMsgHUDControlAreaInfo>(&mControls, "area");
  mControls.SendMessage(game::TMsgEnumHUDControls{});
  // crouch alone: shy is inactive but listed (it has an area too), the multi control has none.
  ASSERT_EQ(areas.Got<game::TMsgHUDControlAreaInfo>().size(), 2u);
  const auto& info = areas.Got<game::TMsgHUDControlAreaInfo>()[0];
  EXPECT_EQ(info.mElementId, Button("crouch")->GetId());
  EXPECT_EQ(info.mCentreX, 2.0f * 20);
  EXPECT_EQ(info.mExtentX, 2.0f * 10);
  mControls.SendMessage(game::TMsgHUDControlAreaMoved{Button("crouch")->GetId(), 100.0f, 60.0f});
  EXPECT_EQ(Button("crouch")->GetPosition().x, 50.0f);
  EXPECT_EQ(Button("crouch")->GetPosition().y, 30.0f);
  // A plain element's id moves nothing.
  const V2 before = mHud->FindElement("icon")->GetPosition();
  mControls.SendMessage(game::TMsgHUDControlAreaMoved{mHud->FindElement("icon")->GetId(), 100.0f, 60.0f});
  EXPECT_EQ(mHud->FindElement("icon")->GetPosition().x, before.x);
  game::TMsgHUDGetElementName name{mHud->FindElement("icon")->GetId(), NS(), false};
  mControls.SendMessage(name);
  EXPECT_TRUE(name.mFound);
  EXPECT_EQ(name.mName, NS("icon"));
  // The default layout puts it back.
  mControls.SendMessage(game::TMsgHUDSetDefaultLayout{});
  EXPECT_EQ(Button("crouch")->GetPosition().x, 10.0f);
}

// The player's moves in the editor are thrown away: the controls stand where the editor found them.
TEST_F(ControlsTest, DiscardingPutsTheControlsBackWhereTheEditorFoundThem) {
  mControls.SendMessage(game::TMsgHUDControlAreaMoved{Button("crouch")->GetId(), 60.0f, 40.0f});
  mControls.SendMessage(game::TMsgSetHUDDisplayMode{game::kHUDDisplayEditor});
  mControls.SendMessage(game::TMsgHUDControlAreaMoved{Button("crouch")->GetId(), 200.0f, 100.0f});
  EXPECT_EQ(Button("crouch")->GetPosition().x, 100.0f);
  mControls.SendMessage(game::TMsgHUDDiscardControlAreaChanges{});
  EXPECT_EQ(Button("crouch")->GetPosition().x, 30.0f);
  EXPECT_EQ(Button("crouch")->GetPosition().y, 20.0f);
  // The layout switch carries a 32-bit value, as the states' script functions send it.
  static_assert(sizeof(game::TMsgHUDSetLayout::mInCurrentMode) == 4);
}

TEST_F(ControlsTest, ThePlayersDeathAndCrouchReachTheHud) {
  game::CEntity player;
  player.mDescription = cfg::CreateObject<game::CEntityDesc>(0);
  player.mDescription->mType = 0;
  player.mId = 0x20000000;
  mLevel->SendMessage(game::TMsgEntityCreated{0, &player, game::CPositionDesc()});
  EXPECT_EQ(mHud->GetPlayerId(), 0x20000000);
  Recorder feedback;
  feedback.Listen<game::TMsgTouchButtonFeedback>(&mControls, "feedback");
  player.mChannel.SendMessage(game::TMsgEntityCrouchChanged{0x20000000u, 1});
  ASSERT_EQ(feedback.Got<game::TMsgTouchButtonFeedback>().size(), 1u);
  EXPECT_EQ(feedback.Got<game::TMsgTouchButtonFeedback>()[0].mState, 2);
  EXPECT_EQ(feedback.Got<game::TMsgTouchButtonFeedback>()[0].mControl, Button("crouch"));

  // Someone else's death changes nothing; the player's applies "death" until the next spawn.
  game::TMsgPlayerKilled killed;
  killed.mVictimEntityId = 0x30000000;
  mLevel->SendMessage(killed);
  EXPECT_EQ(mHud->GetDisplayCount(game::kHUDDisplayInGame), 4u);
  killed.mVictimEntityId = 0x20000000;
  mLevel->SendMessage(killed);
  EXPECT_EQ((Names(game::kHUDDisplayInGame)), (std::vector<std::string>{"icon", "empty"}));
  mLevel->SendMessage(game::TMsgEntityCreated{0, &player, game::CPositionDesc()});
  EXPECT_EQ(mHud->GetDisplayCount(game::kHUDDisplayInGame), 4u);
}

TEST_F(ControlsTest, LeavingTheEditorSavesThePositions) {
  game::CHUDLayoutProvider provider;
  gui::CGameDataManager* manager = qoz::GetGameDataManager();
  manager->RegisterProvider(&provider);
  mControls.SendMessage(game::TMsgSetHUDDisplayMode{game::kHUDDisplayEditor});
  EXPECT_EQ(provider.GetEntryCount(), 0u);
  // In the editor every touch control is updated, visible or not; touches reach nothing.
  Tap(30, 30);
  EXPECT_TRUE(mReports.Got<game::TMsgOnControl>().empty());
  mControls.SendMessage(game::TMsgHUDControlAreaMoved{Button("crouch")->GetId(), 200.0f, 100.0f});
  mControls.SendMessage(game::TMsgSetHUDDisplayMode{game::kHUDDisplayInGame});
  V2 p;
  ASSERT_TRUE(provider.GetPosition(NS("crouch"), p));
  EXPECT_EQ(p.x, 100.0f);
  EXPECT_EQ(provider.GetEntryCount(), 4u);
  manager->UnregisterProvider(&provider);
}

}  // namespace
}  // namespace qoz::test
