// The player progression module: level changes announced once with their notifications, the
// unlock and gift queues per level, the level-up panel, and the two experience bars.
#include <string>
#include <vector>

#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Data/StatIds.h"
#include "Hud/NotificationMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/ProfileMessages.h"
#include "game/Profile/ProfileFixture.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "gut/CGameDataQuery.h"
#include "support/FakeGuiSystem.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

const char* const kShop =
    "{ .shop_items {"
    "  .cap { .name \"cap\" .level 4 .coin Grind .slot head }"
    "  .gilded { .name \"gilded\" .level 5 .coin Premium .slot weapon_skin .bundles [ \"cap\" ] }"
    "  .present { .name \"present\" .level 5 .coin Grind .slot weapon .gift_on_unlock true }"
    "  .later { .name \"later\" .level 6 .coin Grind .slot legs }"
    "} }";
const char* const kLevels =
    "{ .levels [ { .xp 0 } { .xp 100 } { .xp 200 .grind_bonus 20 } { .xp 300 .grind_bonus 30 }"
    "            { .xp 400 .grind_bonus 40 } { .xp 500 } ] .match_bonus { } }";

struct Heard : CWeakRefTarget {
  std::vector<std::string> trace;
  std::vector<u32> itemIds;
  void OnLevelUp(const TMsgPlayerLevelUp* msg) {
    trace.push_back("up " + std::to_string(msg->mPreviousLevel) + " " + std::to_string(msg->mNewLevel) + " " +
                    std::to_string(msg->mGrindBonus));
    itemIds.assign(msg->mItemIds->begin(), msg->mItemIds->end());
  }
  void OnNotification(const TMsgShowNotification* msg) {
    trace.push_back(std::string("note ") + msg->mText + " " + (msg->mArgument ? msg->mArgument : "-"));
  }
};

class ProgressionModuleTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ASSERT_TRUE(LoadShop(kShop));
    UseProgression(kLevels);
    mModule = std::make_unique<CPlayerProgressionModule>();
    ASSERT_EQ(mModule->Init(), 1);
    mApplication->RegisterCallback<TMsgPlayerLevelUp>(&mHeard, &Heard::OnLevelUp);
    mApplication->RegisterCallback<TMsgShowNotification>(&mHeard, &Heard::OnNotification);
    mProfile = std::make_unique<CPlayerProfile>("ada");
    mProfile->SetStat(STAT_EXPERIENCE_POINTS, 250.0f);  // the middle of level 3
    mProfile->SetActive(true, mApplication.get());
  }
  void TearDown() override {
    mProfile.reset();
    if (mModule) mModule->End();
    mModule.reset();
    ProfileTest::TearDown();
  }
  std::vector<u32> PendingLevels() {
    std::vector<u32> out;
    for (const TLevelUnlocks& entry : mModule->GetPending()) out.push_back(entry.mLevel);
    return out;
  }

  // The GUI's game-data manager, before the module that registers with it.
  FakeGuiSystem mGui;
  std::unique_ptr<CPlayerProgressionModule> mModule;
  std::unique_ptr<CPlayerProfile> mProfile;
  Heard mHeard;
};

TEST_F(ProgressionModuleTest, LevelUpsAreAnnouncedAndQueued) {
  mProfile->AddStat(STAT_EXPERIENCE_POINTS, 20.0f, nullptr);  // within level 3
  EXPECT_TRUE(mHeard.trace.empty());
  EXPECT_TRUE(mModule->GetPending().empty());

  mProfile->AddStat(STAT_EXPERIENCE_POINTS, 180.0f, nullptr);  // 450: the middle of level 5
  const std::vector<std::string> expected = {"up 3 5 40", "note LEVEL_XX_REACHED 4", "note LEVEL_XX_REACHED 5"};
  EXPECT_EQ(mHeard.trace, expected);
  EXPECT_EQ(PendingLevels(), (std::vector<u32>{4, 5}));
  // The skin is among the ids but announced in neither list; the gift goes to the gifts.
  EXPECT_EQ(mHeard.itemIds.size(), 3u);
  const TLevelUnlocks& four = mModule->GetPending()[0];
  const TLevelUnlocks& five = mModule->GetPending()[1];
  ASSERT_EQ(four.mUnlocks.size(), 1u);
  EXPECT_STREQ(four.mUnlocks[0]->GetName(), "cap");
  EXPECT_TRUE(five.mUnlocks.empty());
  ASSERT_EQ(five.mGifts.size(), 1u);
  EXPECT_STREQ(five.mGifts[0]->GetName(), "present");

  // The panel: 3 keeps both, 5 drops 4 and shows 5, and the bars hold meanwhile.
  mModule->ShowLevelUp(3);
  EXPECT_EQ(PendingLevels(), (std::vector<u32>{4, 5}));
  EXPECT_EQ(mModule->GetLevelUpProvider().GetCount(), 0);
  mModule->ShowLevelUp(5);
  EXPECT_EQ(PendingLevels(), (std::vector<u32>{5}));
  EXPECT_EQ(mModule->GetLevelUpProvider().GetValue(TName("level")), 5.0f);
  EXPECT_STREQ(mModule->GetLevelUpProvider().GetText(TName("grind_bonus")), "+40");
  EXPECT_TRUE(mModule->GetMatchXPBar().IsPaused());
  mModule->CheckItemUnlockNotifications();
  EXPECT_EQ(mModule->GetUnlocksProvider().GetItemCount(), 0u);
  mModule->CheckItemGiftNotifications();
  ASSERT_EQ(mModule->GetGiftsProvider().GetItemCount(), 1u);
  EXPECT_EQ(mModule->GetGiftsProvider().GetItemIdAt(0), s32(Id("present")));
  EXPECT_EQ(mModule->GetCurrentGift(), Shop()->FindItemByName("present"));
  mModule->ClearNextItemGiftNotification();
  EXPECT_EQ(mModule->GetPending()[0].mNextGift, 1u);
  mModule->ClearAllNotifications();
  EXPECT_TRUE(mModule->GetPending().empty());
  EXPECT_EQ(mModule->GetCurrentGift(), nullptr);
  EXPECT_FALSE(mModule->GetMatchXPBar().IsPaused());

  // A fall is announced without notifications or queue.
  mHeard.trace.clear();
  mProfile->SetStat(STAT_EXPERIENCE_POINTS, 150.0f);
  EXPECT_EQ(mHeard.trace, std::vector<std::string>{"up 5 2 0"});
  EXPECT_TRUE(mModule->GetPending().empty());
}

TEST_F(ProgressionModuleTest, ANewProfileDiscardsThePreviousQueue) {
  mProfile->AddStat(STAT_EXPERIENCE_POINTS, 100.0f, nullptr);
  EXPECT_EQ(PendingLevels(), std::vector<u32>{4});
  CPlayerProfile other("bo");
  other.SetActive(true, mApplication.get());
  EXPECT_TRUE(mModule->GetPending().empty());
  EXPECT_EQ(mModule->GetXPBar().GetProfile(), &other);
  // The old profile is no longer listened to.
  mHeard.trace.clear();
  mProfile->AddStat(STAT_EXPERIENCE_POINTS, 100.0f, nullptr);
  EXPECT_TRUE(mHeard.trace.empty());
  other.SetActive(false, mApplication.get());
  EXPECT_EQ(mModule->GetXPBar().GetProfile(), nullptr);
}

TEST_F(ProgressionModuleTest, TheExperienceBars) {
  CPlayerLevelBarProvider& whole = mModule->GetXPBar();
  CPlayerLevelBarProvider& match = mModule->GetMatchXPBar();
  EXPECT_EQ(ILevelBarProvider::Find(TName("XPLevelBar")), &whole);
  EXPECT_FLOAT_EQ(whole.GetEndLevel(), 3.5f);
  EXPECT_FLOAT_EQ(whole.GetStartLevel(), 3.5f);
  mModule->OnStartMatch(nullptr);
  mProfile->AddStat(STAT_EXPERIENCE_POINTS, 100.0f, nullptr);
  EXPECT_FLOAT_EQ(match.GetStartLevel(), 3.5f);
  EXPECT_FLOAT_EQ(match.GetEndLevel(), 4.5f);
  EXPECT_EQ(match.GetLevelThreshold(4), 300u);
  // At the last level's threshold: the bar shows one short of it, from wherever it started.
  mProfile->AddStat(STAT_EXPERIENCE_POINTS, 1000.0f, nullptr);
  EXPECT_TRUE(match.IsAtMaximum());
  EXPECT_EQ(match.GetEndXP(), 499u);
  EXPECT_EQ(match.GetStartXP(), 499u);
  EXPECT_FLOAT_EQ(match.GetLevelProgress(500), 6.0f);
  // The states pause a bar; no value counts as "true".
  ASSERT_TRUE(CreatePropHolder());
  CPropTable args;
  args.Add<TName>(TName("provider"), TName("MatchXPLevelBar"));
  mModule->SetLevelBarPaused(args);
  EXPECT_TRUE(match.IsPaused());
  EXPECT_FALSE(whole.IsPaused());
  args.Add<TName>(TName("value"), TName("false"));
  mModule->SetLevelBarPaused(args);
  EXPECT_FALSE(match.IsPaused());
  // The match bar reports the level its display reaches.
  match.LevelReached(6);
  EXPECT_EQ(match.GetLastLevelShown(), 6);
  args = CPropTable();
  DestroyPropHolder();
}

TEST_F(ProgressionModuleTest, TheGiftDataTellsTheCoinTypeOfTheGiftOnShow) {
  gui::CGameDataManager* manager = GetGameDataManager();
  ASSERT_NE(manager, nullptr);
  CGiftItemDataProvider& data = mModule->GetGiftDataProvider();
  EXPECT_EQ(manager->FindProvider(TName("CGiftItemDataProvider")), &data);
  struct TCase {
    const char* description;
    bool withGift;
  };
  const TCase cases[] = {
      {"[ CGiftItemDataProvider isCoinType Grind ]", true},
      {"[ CGiftItemDataProvider isCoinType grind ]", true},
      {"[ CGiftItemDataProvider isCoinType Premium ]", false},
      {"[ CGiftItemDataProvider isCoinType Doubloons ]", false},
      {"[ CGiftItemDataProvider isCoinType ]", false},
      {"[ CGiftItemDataProvider isCoinType 0 ]", false},
      {"[ CGiftItemDataProvider isGift Grind ]", false},
  };
  std::vector<std::unique_ptr<gui::CGameDataQuery>> queries;
  for (const TCase& c : cases) {
    queries.push_back(std::make_unique<gui::CGameDataQuery>());
    manager->BindParameter(queries.back().get(), Doc(std::string("{ .q ") + c.description + " }").DictFind("q"));
    ASSERT_TRUE(queries.back()->IsBound()) << c.description;
    EXPECT_FALSE(queries.back()->GetBool()) << c.description << " without a gift";
  }

  // Level 5 gives the "present" (a Grind item).
  mProfile->AddStat(STAT_EXPERIENCE_POINTS, 200.0f, nullptr);
  mModule->ShowLevelUp(5);
  const u32 before = data.GetChangeStamp();
  mModule->CheckItemGiftNotifications();
  ASSERT_EQ(data.GetCurrent(), Shop()->FindItemByName("present"));
  EXPECT_GT(data.GetChangeStamp(), before);  // the game clock stands still here
  for (size_t i = 0; i < queries.size(); ++i)
    EXPECT_EQ(queries[i]->GetBool(), cases[i].withGift) << cases[i].description;
  const u32 shown = data.GetChangeStamp();
  mModule->CheckItemGiftNotifications();  // the same gift again: no change
  EXPECT_EQ(data.GetChangeStamp(), shown);
  mModule->ClearAllNotifications();
  EXPECT_GT(data.GetChangeStamp(), shown);
  for (const auto& query : queries) EXPECT_FALSE(query->GetBool());

  // The module's end takes the provider from the registry, and the bound queries with it.
  mModule->End();
  mModule.reset();
  EXPECT_EQ(manager->FindProvider(TName("CGiftItemDataProvider")), nullptr);
  for (const auto& query : queries) EXPECT_FALSE(query->IsBound());
}

}  // namespace
}  // namespace qoz::test
