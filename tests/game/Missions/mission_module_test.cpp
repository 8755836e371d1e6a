// The mission game module with a player profile on "Application": the slots filled by tier, completion
// and its payments, the state kept in the profile and read back, the reward walk, the bulk
// completion, the skip purchase, and what the slot and rewards providers answer.
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Missions/MissionMessages.h"
#include "FrontEnd/TutorialMessages.h"
#include "Hud/NotificationMessages.h"
#include "Missions/CMissionGameModule.h"
#include "Missions/CObjective.h"
#include "Missions/ObjectiveMessages.h"
#include "MissionsFixture.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileMessages.h"
#include "Shop/ShopMessages.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;
using TKey = gui::IInformationProvider::TKey;

std::string Mission(const char* name, const char* slot, u32 tier, const char* extra = "") {
  return std::string(" .") + name + " { .type mission .icon kill .slot " + slot + " .tier " + std::to_string(tier) +
         " " + extra + " .conditions { .k { .type kills .kills 3 .save_progress true } } }";
}

// Tier 1 has two wildcard missions, tier 2 none, tier 3 one, tiers 4 and 5 none, tier 6 one.
const std::string kMissions = "{" + Mission("f1", "fidelity", 1, ".grind 50") + Mission("s1", "skill", 1, ".xp 40") +
                              Mission("w1", "wildcard", 1) + Mission("w1b", "wildcard", 1) +
                              Mission("w3", "wildcard", 3) + Mission("far", "wildcard", 6) + " }";

// Answers a purchase at once, as the shop does.
struct Shopkeeper : CWeakRefTarget {
  s32 result = 0;
  std::vector<TMsgBuyRequest> asked;
  CChannel* application = nullptr;
  void On(const TMsgBuyRequest* msg) {
    asked.push_back(*msg);
    application->SendMessage(TMsgBuyResponse{.mItemId = msg->mItem, .mResult = result});
  }
};

class MissionModuleTest : public MissionsTest {
 protected:
  void SetUp() override {
    MissionsTest::SetUp();
    // The triggers' argument tables need the runtime's property holder.
    if (!CPropHolder::Get()) mOwnHolder = CreatePropHolder();
    UseMissions(kMissions, "[ { .completed 3 .gold 10 } { .completed 5 .gold 25 } ]");
    mRecorder.Listen<TMsgAddCoins>(mApplication.get(), "coins");
    mRecorder.Listen<TMsgMissionEvent>(mApplication.get(), "mission");
    mRecorder.Listen<TMsgShowNotification>(mApplication.get(), "notification");
    ASSERT_TRUE(mProfile.Load(Doc("{ .profiles [ { .name \"Ada\" .body_type female .stats { } }"
                                  "                { .name \"Bo\" .body_type male .stats { } } ] }"),
                              1));
    CUserProfile::SetDeviceProfile(&mProfile);
    mModule = std::make_unique<CMissionGameModule>();
    mModule->SetActionSink(CMissionGameModule::TActionSink(this, &MissionModuleTest::OnAction));
    ASSERT_EQ(mModule->Init(), 1);
    mProfile.SetActivePlayerProfile(0);
  }
  void TearDown() override {
    mModule->End();
    mProfile.SetActivePlayerProfile(-1);
    mModule.reset();
    CUserProfile::SetDeviceProfile(nullptr);
    if (mOwnHolder) DestroyPropHolder();
    MissionsTest::TearDown();
  }
  void UseMissions(const std::string& missions, const std::string& rewards) {
    CMissionsLibrary* library = CMissionsLibrary::Get();
    library->Clear();
    ASSERT_TRUE(library->Load(Doc(missions)));
    library->LoadRewards(Doc("{ .r " + rewards + " }").DictFind("r"));
  }
  void OnAction(const TName& action, bool gui) {
    mActions.push_back((gui ? "gui " : "") + std::string(action.c_str()));
  }
  std::vector<std::string> TakeActions() {
    std::vector<std::string> out;
    out.swap(mActions);
    return out;
  }
  // The names in the three slots, "-" for an empty one.
  std::vector<std::string> Slots() const {
    std::vector<std::string> out;
    for (s32 slot = 0; slot < 3; ++slot) {
      const CObjective* mission = mModule->GetActiveMission(slot);
      out.push_back(mission ? mission->GetDescription()->GetName() : "-");
    }
    return out;
  }
  static CPropTable Args(const char* key, const char* value) {
    CPropTable table;
    table.Add<TName>(TName(key), TName(value));
    return table;
  }
  void Complete(const char* slot) { mModule->CompleteMission(Args("slot", slot)); }
  bool Launch(s32 slot) { return mModule->LaunchNextMission(slot); }
  resLock Stored() {
    TMsgQueryMissionsData query;
    mApplication->SendMessage(query);
    return query.mTree;
  }
  std::vector<std::string> StoredList(const char* key) {
    std::vector<std::string> out;
    const resLock node = Stored().DictFind(key);
    for (u32 i = 0; i < node.GetSize(); ++i)
      out.push_back((node.GetType() == res::TYPE_DICT ? node.DictKey(i) : node.Item(i)).AsId(TName()).c_str());
    return out;
  }

  CUserProfile mProfile;
  std::unique_ptr<CMissionGameModule> mModule;
  Recorder mRecorder;
  std::vector<std::string> mActions;
  bool mOwnHolder = false;
};

using Names = std::vector<std::string>;

TEST_F(MissionModuleTest, ANewProfileFillsTheSlotsByTierAndCrossesOneEmptyTier) {
  mApplication->SendMessage(TMsgPlayerProfileCreated{});
  EXPECT_EQ(Slots(), (Names{"f1", "s1", "w1"}));
  EXPECT_EQ(StoredList("active"), (Names{"f1", "s1", "w1"}));
  // No fidelity mission is left in tier 1: the first available one of any slot.
  Complete("fidelity");
  ASSERT_TRUE(Launch(MISSION_SLOT_FIDELITY));
  EXPECT_EQ(Slots(), (Names{"w1b", "s1", "w1"}));
  // Tier 1 spent: the wildcard crosses the empty tier 2 ...
  Complete("wildcard");
  ASSERT_TRUE(Launch(MISSION_SLOT_WILDCARD));
  EXPECT_EQ(Slots()[2], "w3");
  // ... but not the two empty tiers before tier 6; nor does a fidelity slot cross any.
  Complete("wildcard");
  EXPECT_FALSE(Launch(MISSION_SLOT_WILDCARD));
  Complete("fidelity");
  EXPECT_FALSE(Launch(MISSION_SLOT_FIDELITY));
  EXPECT_EQ(Slots(), (Names{"-", "s1", "-"}));
  EXPECT_EQ(StoredList("completed"), (Names{"f1", "w1", "w1b", "w3"}));
}

TEST_F(MissionModuleTest, CompletionPaysTellsAndKeepsTheMissionInItsSlotProvider) {
  mApplication->SendMessage(TMsgPlayerProfileCreated{});
  mRecorder.Clear();
  CPlayerProfile* ada = mProfile.GetActivePlayerProfile();
  const float xp = ada->GetStat(STAT_EXPERIENCE_POINTS, 0.0f);
  // Completed by its own objective's report.
  mModule->GetChannel()->SendMessage(
      TMsgObjectiveEvent{TMsgObjectiveEvent::kCompleted, mModule->GetActiveMission(0)->GetDescription()});
  ASSERT_EQ(mRecorder.Got<TMsgAddCoins>().size(), 1u);
  EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mAmount, 50u);
  EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mCoinType, s32(COIN_TYPE_GRIND));
  EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mSource, 0);
  EXPECT_EQ(ada->GetStat(STAT_EXPERIENCE_POINTS, 0.0f), xp);  // f1 gives no experience
  ASSERT_EQ(mRecorder.Got<TMsgShowNotification>().size(), 1u);
  EXPECT_STREQ(mRecorder.Got<TMsgShowNotification>()[0].mText, "%s completed!");
  EXPECT_STREQ(mRecorder.Got<TMsgShowNotification>()[0].mArgument, "f1");
  ASSERT_EQ(mRecorder.Got<TMsgMissionEvent>().size(), 1u);
  EXPECT_EQ(mRecorder.Got<TMsgMissionEvent>()[0].mKind, s32(TMsgMissionEvent::kCompleted));
  EXPECT_FALSE(mRecorder.Got<TMsgMissionEvent>()[0].mForced);
  Complete("skill");
  EXPECT_EQ(ada->GetStat(STAT_EXPERIENCE_POINTS, 0.0f), xp + 40.0f);
  EXPECT_TRUE(mRecorder.Got<TMsgMissionEvent>().back().mForced);

  CMissionProvider* slot = mModule->GetSlotProvider(MISSION_SLOT_FIDELITY);
  ASSERT_TRUE(slot);
  EXPECT_EQ(gui::IInformationProvider::Find(TKey("MissionProvider_Slotfidelity")), slot);
  EXPECT_EQ(slot->GetValue(TKey("completed")), 1.0f);
  EXPECT_EQ(slot->GetValue(TKey("is_active")), 0.0f);
  EXPECT_STREQ(slot->GetText(TKey("name")), "f1");
  EXPECT_STREQ(slot->GetText(TKey("grind")), "+50");
  EXPECT_STREQ(slot->GetText(TKey("desc")), "f1_desc");
  EXPECT_STREQ(slot->GetText(TKey("slot")), "fidelity");
  mModule->CheckFinishedMission(Args("slot", "fidelity"));
  mModule->ClearFinishedMission(Args("slot", "fidelity"));
  mModule->CheckFinishedMission(Args("slot", "fidelity"));
  mModule->CheckFinishedMission(Args("slot", "sideways"));
  EXPECT_EQ(TakeActions(),
            (Names{"gui TARVOCK_MissionFinished_Slotfidelity", "TARVOCK_NoFinishedMission_Slotfidelity"}));
  EXPECT_FALSE(slot->HasData());
  // Keys are interned texts: the key answers as it was first spelt.
  EXPECT_STRCASEEQ(slot->GetText(TKey("name")), "name");
  // A running mission answers for itself.
  mModule->LaunchNextMissionTrigger(Args("slot", "fidelity"));
  EXPECT_EQ(TakeActions(), (Names{"gui TARVOCK_MissionLaunched_Slotfidelity"}));
  EXPECT_EQ(slot->GetValue(TKey("is_active")), 1.0f);
  EXPECT_EQ(slot->GetValue(TKey("new")), 1.0f);
  EXPECT_EQ(slot->GetValue(TKey("progress")), 0.0f);
  EXPECT_EQ(slot->GetMaxValue(TKey("progress")), 3.0f);
}

TEST_F(MissionModuleTest, TheStateLivesInTheProfileAndAProfileSwitchDiscardsIt) {
  mApplication->SendMessage(TMsgPlayerProfileCreated{});
  Complete("fidelity");
  const resLock saved = Stored();
  EXPECT_EQ(saved.DictFind("active").DictFind("s1").DictFind("slot").AsId(TName()), TName("skill"));
  EXPECT_FALSE(saved.DictFind("active").DictFind("s1").DictFind("conditions_progress").IsEmpty());
  // Bo has no missions: the slots are empty until Ada comes back.
  mProfile.SetActivePlayerProfile(1);
  EXPECT_EQ(Slots(), (Names{"-", "-", "-"}));
  EXPECT_EQ(mModule->GetCompletedCount(), 0u);
  EXPECT_EQ(mModule->GetSlotProvider(1)->GetValue(TKey("is_active")), 0.0f);
  // Back on Ada her saved state comes back, and the slot her completed mission left takes the next
  // one (none of the fidelity tier is left: the first of any slot).
  mProfile.SetActivePlayerProfile(0);
  EXPECT_EQ(Slots(), (Names{"w1b", "s1", "w1"}));
  EXPECT_EQ(mModule->GetCompletedCount(), 1u);
  EXPECT_EQ(StoredList("active"), (Names{"w1b", "s1", "w1"}));  // and saved
}

TEST_F(MissionModuleTest, ASavedStateKeepsOnlyWhatTheLibraryAndTheSlotsKnow) {
  ASSERT_TRUE(
      mModule->LoadMissionsData(Doc("{ .active { .gone { .slot skill } .w1 { .slot nowhere } .s1 { .slot skill "
                                    ".conditions_progress { .s1_set_0 { .completed 0 .k { .kills 2 } } } }"
                                    "            .w3 { .slot skill } .f1 { .slot wildcard } }"
                                    "  .completed [ w1b gone w1b far ] }")));
  EXPECT_EQ(Slots(), (Names{"-", "s1", "f1"}));
  s32 current = 0;
  ASSERT_TRUE(mModule->GetActiveMission(1)->GetProgress(&current, nullptr));
  EXPECT_EQ(current, 2);
  EXPECT_EQ(mModule->GetCompletedCount(), 2u);
  EXPECT_FALSE(mModule->LoadMissionsData(resLock()));
}

TEST_F(MissionModuleTest, CompletingFiveWithThreeRunningLaunchesTheNextOnes) {
  mApplication->SendMessage(TMsgPlayerProfileCreated{});
  mRecorder.Clear();
  CPropTable five;
  five.Add<u32>(TName("count"), 5u);
  mModule->CompleteMissions(five);
  EXPECT_EQ(mModule->GetCompletedCount(), 5u);
  EXPECT_EQ(StoredList("completed"), (Names{"f1", "s1", "w1", "w1b", "w3"}));
  EXPECT_EQ(Slots(), (Names{"-", "-", "-"}));
  ASSERT_FALSE(mRecorder.Got<TMsgShowNotification>().empty());
  EXPECT_EQ(mRecorder.Got<TMsgShowNotification>().back().mKind, 9);
  // Nothing left to complete: the walk ends by itself.
  mModule->CompleteMissions(five);
  EXPECT_EQ(mModule->GetCompletedCount(), 5u);
}

TEST_F(MissionModuleTest, TheRewardWalkPaysOnlyReachedStepsOnce) {
  mApplication->SendMessage(TMsgPlayerProfileCreated{});
  CMissionsProvider* rewards = mModule->GetRewardsProvider();
  ASSERT_TRUE(rewards);
  EXPECT_EQ(rewards->GetNumber(TName("Completed")), 0.0f);
  EXPECT_EQ(rewards->GetNumber(TName("Total")), 3.0f);
  CPropTable four;
  four.Add<u32>(TName("count"), 4u);
  mModule->CompleteMissions(four);
  ASSERT_EQ(mModule->GetCompletedCount(), 4u);
  EXPECT_EQ(rewards->GetNumber(TName("Completed")), 1.0f);
  EXPECT_EQ(rewards->GetNumber(TName("Total")), 5.0f);
  EXPECT_EQ(rewards->GetNumber(TName("CompleteAllMissionsReward")), 25.0f);
  EXPECT_TRUE(rewards->GetBool(TName("MissionRewardsAvailable")));
  EXPECT_STREQ(rewards->GetText(TName("COMPLETE_XX_MISSIONS_TO_GET_YY_GOLD")), "COMPLETE_XX_MISSIONS_TO_GET_YY_GOLD");
  mRecorder.Clear();
  TakeActions();

  mModule->ResetMissionsRewardCheck();
  mModule->CheckMissionsRewardClaimed();
  EXPECT_EQ(rewards->GetNumber(TName("CompletedTierRewardx2")), 20.0f);
  mModule->ClaimMissionsReward();
  mModule->ClaimMissionsReward();  // claimed already: nothing more
  mModule->CheckMissionsRewardClaimed();
  mModule->CheckNextMissionsRewardClaimed();
  mModule->ClaimMissionsReward();  // the second step is not reached: nothing
  EXPECT_EQ(TakeActions(), (Names{"MissionsRewardNotClaimed", "MissionsRewardClaimed", "NoMorePendingClaims"}));
  ASSERT_EQ(mRecorder.Got<TMsgAddCoins>().size(), 1u);
  EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mAmount, 10u);
  EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mCoinType, s32(COIN_TYPE_PREMIUM));
  EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mSource, s32(COIN_SOURCE_MISSIONS_REWARD));
  EXPECT_TRUE(mProfile.GetActivePlayerProfile()->IsMissionRewardClaimed(0));
  EXPECT_FALSE(mProfile.GetActivePlayerProfile()->IsMissionRewardClaimed(1));
}

TEST_F(MissionModuleTest, TheSkipOfferIsBoughtForItsSlot) {
  ASSERT_TRUE(
      LoadShop("{ .shop_items {"
               "  .skip_one { .name \"skip_one\" .level 1 .price 7 .coin Premium .slot elite .tags [ skip_mission ] }"
               "  .pass_one { .name \"pass_one\" .level 1 .price 3 .coin Premium .slot elite }"
               "  .skip_three { .name \"skip_three\" .level 3 .price 9 .coin Premium .slot elite .tags [ skip_mission "
               "] .hidden true } } }"));
  mApplication->SendMessage(TMsgPlayerProfileCreated{});
  CMissionProvider* fidelity = mModule->GetSlotProvider(MISSION_SLOT_FIDELITY);
  EXPECT_EQ(fidelity->GetSkipItem(), s32(Id("skip_one")));
  EXPECT_EQ(fidelity->GetValue(TKey("skip_price")), 7.0f);
  EXPECT_STREQ(fidelity->GetText(TKey("skip_coin")), "Premium");
  Shopkeeper shop;
  shop.application = mApplication.get();
  mApplication->RegisterCallback<TMsgBuyRequest>(&shop, &Shopkeeper::On);
  mModule->SetSkipMissionMode(Args("slot", "fidelity"));
  mModule->SkipMission(Args("slot", "fidelity"));
  ASSERT_EQ(shop.asked.size(), 1u);
  EXPECT_EQ(shop.asked[0].mFlags, 9u);
  EXPECT_EQ(shop.asked[0].mQuantity, -1);
  // A refused purchase, and an answer outside a skip, say nothing.
  shop.result = 1;
  mModule->SkipMission(Args("slot", "fidelity"));
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = s32(Id("skip_one")), .mResult = 0});
  EXPECT_EQ(TakeActions(),
            (Names{"gui TARVOCK_MissionSkipDisabled_Slotfidelity", "gui TARVOCK_SkipMission_OK_Slotfidelity"}));
  // The tier-3 offer is hidden: a tier-3 mission has none.
  mModule->CompleteMission(Args("slot", "wildcard"));
  mModule->CompleteMission(Args("slot", "fidelity"));
  mModule->CompleteMission(Args("slot", "skill"));
  mModule->LaunchNextMission(MISSION_SLOT_WILDCARD);
  mModule->CompleteMission(Args("slot", "wildcard"));
  ASSERT_TRUE(mModule->LaunchNextMission(MISSION_SLOT_WILDCARD));
  CMissionProvider* wildcard = mModule->GetSlotProvider(MISSION_SLOT_WILDCARD);
  EXPECT_STREQ(wildcard->GetObjective()->GetDescription()->GetName(), "w3");
  EXPECT_EQ(wildcard->GetSkipItem(), -1);
  EXPECT_EQ(wildcard->GetValue(TKey("skip_price")), 0.0f);
  EXPECT_STRCASEEQ(wildcard->GetText(TKey("skip_coin")), "skip_coin");
  mModule->SkipMission(Args("slot", "wildcard"));
  EXPECT_EQ(shop.asked.size(), 2u);
}

TEST_F(MissionModuleTest, TheBotManagerHearsTheRunningMissionsTags) {
  UseMissions("{" + Mission("tagged", "fidelity", 1, ".tags [ glass ]") + Mission("plain", "skill", 1) + " }", "[ ]");
  mApplication->SendMessage(TMsgPlayerProfileCreated{});
  dtl::vector<CTagList::TTag> tags;
  mApplication->SendMessage(TMsgQueryActiveMissionTags{&tags});
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0], CTagList::TTag("glass"));
  mModule->End();
  tags.clear();
  mApplication->SendMessage(TMsgQueryActiveMissionTags{&tags});
  EXPECT_TRUE(tags.empty());
  ASSERT_EQ(mModule->Init(), 1);
}

}  // namespace
}  // namespace qoz::test
