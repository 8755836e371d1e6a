// The equipment rules of the player profile: the slot-type table, equip requests with their answers
// (blockers, already worn, equip alone, previews, bundles), blocking in the queries, random filling,
// availability, skins, owned skills, and taking away an item that is worn.
#include <string>
#include <vector>

#include "Data/GameMath.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CSkill.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "ProfileFixture.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using namespace game;
using TEquipmentList = CPlayerProfile::TEquipmentList;

// Heads, a body, armour that covers the head, a bundle dressing head and body, skins, a skill.
const char* const kEquipmentShop =
    "{ .shop_items {"
    "  .cap { .name \"cap\" .level 1 .coin Grind .slot head }"
    "  .hood { .name \"hood\" .level 4 .price 10 .coin Grind .slot head }"
    "  .coat { .name \"coat\" .level 1 .coin Grind .slot body }"
    "  .cloak { .name \"cloak\" .level 1 .coin Grind .slot body }"
    "  .plate { .name \"plate\" .level 3 .coin Grind .slot armor .overrides_slots [ head ] }"
    "  .reed { .name \"reed\" .level 1 .coin Grind .slot weapon }"
    "  .quill { .name \"quill\" .level 9 .price 3 .coin RealMoney .slot weapon }"
    "  .kit { .name \"kit\" .level 2 .coin Premium .slot bundle .bundles [ [ \"hood\" 1 ] [ \"cloak\" 1 ] [ \"cash\" 1 ] ] }"
    "  .cash { .name \"cash\" .level 0 .coin RealMoney .slot bank .amount 100 }"
    "  .no_weapon_skin { .name \"no_weapon_skin\" .level 0 .coin Grind .slot weapon_skin .hidden always }"
    "  .gilded { .name \"gilded\" .level 1 .coin Premium .slot weapon_skin .bundles [ \"reed\" ] }"
    "  .sooty { .name \"sooty\" .level 1 .coin Premium .slot weapon_skin .bundles [ \"reed\" ] }"
    "  .tough { .name \"tough\" .level 2 .coin Grind .slot skill }"
    "} }";

const char* const kLevels = "{ .levels [ { .xp 0 } { .xp 100 } { .xp 200 } { .xp 300 } ] .match_bonus { } }";

class EquipmentTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ASSERT_TRUE(LoadShop(kEquipmentShop));
    UseProgression(kLevels);
    mProfile = std::make_unique<CPlayerProfile>("ada");
    mRecorder.Listen<TMsgEquipResponse>(mApplication.get(), "response");
  }
  void Own(const char* name, float count = 1.0f) {
    const CShopDesc* item = Shop()->FindItemByName(name);
    ASSERT_NE(item, nullptr) << name;
    mProfile->GetEquipment()->SetOwnedCount(item->GetSlot(), item->GetId(), count);
  }
  void Wear(const char* name) {
    const CShopDesc* item = Shop()->FindItemByName(name);
    mProfile->GetEquipment()->SetPosition(item->GetSlot(), 0, item->GetId());
  }
  void Equip(const char* name, s32 kind, s32 position = 0) {
    const TMsgEquipRequest request{name ? s32(Id(name)) : -1, kind, position};
    mProfile->OnEquipRequest(&request, mApplication.get());
  }
  // The answers as "item previous result slot position", names for ids.
  std::vector<std::string> Answers() {
    std::vector<std::string> out;
    for (const TMsgEquipResponse& r : mRecorder.Got<TMsgEquipResponse>())
      out.push_back(Name(r.mItemId) + " " + Name(r.mPreviousItemId) + " " + std::to_string(r.mResult) + " " +
                    std::to_string(r.mSlot) + " " + std::to_string(r.mPosition));
    mRecorder.Clear();
    return out;
  }
  static std::string Name(s32 id) {
    if (id == -1) return "-";
    const CShopDesc* item = Shop()->FindItemById(u32(id));
    return item ? item->GetName() : std::to_string(id);
  }
  std::string Worn(s32 slot) { return Name(mProfile->GetEquippedItem(slot, 0, true)); }

  std::unique_ptr<CPlayerProfile> mProfile;
  Recorder mRecorder;
};

TEST(EquipmentSlotTypes, TableOfTypes) {
  struct Row {
    s32 slot;
    const char* name;
    u32 positions;
    s32 kind;
    bool wearable, equippable, skin;
    s32 skinType;
  } rows[] = {
      {0, "weapon", 1, 0, true, true, false, 12},       {1, "head", 1, 0, true, true, false, 13},
      {2, "body", 1, 0, true, true, false, 14},         {3, "legs", 1, 0, true, true, false, 15},
      {4, "gadget", 1, 0, false, true, false, 16},      {5, "elite", 0, 2, false, false, false, -1},
      {6, "bank", 0, 1, false, false, false, -1},       {7, "skill", 0, 0, false, false, false, -1},
      {8, "bundle", 1, 2, true, true, false, -1},       {9, "armor", 1, 0, true, true, false, 17},
      {10, "rental", 0, 1, false, false, false, -1},    {11, "deals", 0, 2, false, false, false, -1},
      {12, "weapon_skin", 1, 0, true, true, true, -1},  {13, "head_skin", 1, 0, true, true, true, -1},
      {14, "body_skin", 1, 0, true, true, true, -1},    {15, "legs_skin", 1, 0, true, true, true, -1},
      {16, "gadget_skin", 1, 0, true, true, true, -1},  {17, "armor_skin", 1, 0, true, true, true, -1},
      {18, "INVALID", 0, -1, true, false, true, -1},    {-1, "INVALID", 0, -1, true, false, false, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.slot);
    EXPECT_STREQ(GetEquipmentSlotTypeName(r.slot), r.name);
    EXPECT_EQ(GetSlotTypePositionCount(r.slot), r.positions);
    EXPECT_EQ(GetSlotTypePurchaseKind(r.slot), r.kind);
    EXPECT_EQ(IsWearableSlotType(r.slot), r.wearable);
    EXPECT_EQ(IsEquippableSlotType(r.slot), r.equippable);
    EXPECT_EQ(IsSkinSlotType(r.slot), r.skin);
    EXPECT_EQ(GetSkinSlotType(r.slot), r.skinType);
    if (r.slot >= 0 && r.slot < 18) EXPECT_EQ(FindEquipmentSlotType(r.name), r.slot);
  }
  EXPECT_EQ(FindEquipmentSlotType("WEAPON_SKIN"), 12);
  EXPECT_EQ(FindEquipmentSlotType(""), -1);
  EXPECT_EQ(FindBodyType("Female"), BODY_TYPE_FEMALE);
  EXPECT_EQ(FindBodyType("robot"), -1);
  EXPECT_STREQ(GetBodyTypeName(2), "UNKNOWN");
  EXPECT_STREQ(GetBodyTypeIcon(BODY_TYPE_MALE), "gui/uncompressed/SP_profile_category_icon-CHARACTERS-MALE.tex");
  // One shared buffer: the next call's answer replaces the last.
  const char* icon = GetBodyTypeIcon(BODY_TYPE_FEMALE);
  EXPECT_STREQ(icon, "gui/uncompressed/SP_profile_category_icon-CHARACTERS-FEMALE.tex");
  const char* names[] = {"Not available", "Error", "Retrieved", "Ready to upload", "UNKNOWN", "UNKNOWN"};
  for (s32 status = 0; status < 6; ++status) EXPECT_STREQ(GetOnlineProfileStatusName(status == 5 ? -1 : status), names[status]);
}

TEST_F(EquipmentTest, EquipSequences) {
  struct Case {
    const char* what;
    std::vector<const char*> owned, worn;
    const char* item;
    s32 kind;
    std::vector<std::string> answers;
    std::string head, armor, body;  // worn afterwards (blocking ignored)
    bool scheduled;
  } cases[] = {
      {"a blocker comes off before the new item", {"cap", "plate"}, {"cap"}, "plate", 0,
       {"cap - 4 1 0", "plate - 0 9 0"}, "-", "plate", "-", true},
      {"equip alone leaves the blocker", {"cap", "plate"}, {"cap"}, "plate", 3, {"plate - 0 9 0"}, "cap", "plate", "-", true},
      {"already worn", {"cap"}, {"cap"}, "cap", 0, {"cap - 2 1 0"}, "cap", "-", "-", false},
      {"worn under armour: the armour comes off", {"cap", "plate"}, {"cap", "plate"}, "cap", 0,
       {"plate - 4 9 0", "cap - 0 1 0"}, "cap", "-", "-", true},
      {"the new item replaces the old", {"coat", "cloak"}, {"coat"}, "cloak", 0, {"coat - 4 2 0", "cloak coat 0 2 0"},
       "-", "-", "cloak", true},
      {"not owned", {}, {}, "cap", 0, {"cap - 3 1 0"}, "-", "-", "-", false},
      {"no item", {}, {}, nullptr, 0, {"- - 3 -1 0"}, "-", "-", "-", false},
      {"a count of 0 is still an entry", {}, {}, "coat", 3, {"coat - 0 2 0"}, "-", "-", "coat", true},
      {"a bundle places its parts", {"kit", "cap"}, {"cap"}, "kit", 0, {"cap - 4 1 0", "kit - 0 8 0"}, "hood", "-",
       "cloak", true},
      {"a bundle alone places nothing more", {"kit"}, {}, "kit", 3, {"kit - 0 8 0"}, "-", "-", "-", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mProfile = std::make_unique<CPlayerProfile>("ada");
    for (const char* name : c.owned) Own(name);
    if (std::string(c.what) == "a count of 0 is still an entry") Own("coat", 0.0f);
    for (const char* name : c.worn) Wear(name);
    TClock::sMs += 1000;
    const u64 before = mProfile->GetLastChangeTime();
    Equip(c.item, c.kind);
    EXPECT_EQ(Answers(), c.answers);
    EXPECT_EQ(Worn(SLOT_TYPE_HEAD), c.head);
    EXPECT_EQ(Worn(SLOT_TYPE_ARMOR), c.armor);
    EXPECT_EQ(Worn(SLOT_TYPE_BODY), c.body);
    EXPECT_EQ(mProfile->GetLastChangeTime() != before, c.scheduled);
  }
  EXPECT_FALSE(mProfile->IsItemOwned(-1, Id("coat")));  // the count of 0 case
}

TEST_F(EquipmentTest, PreviewsAreClearedByTheNextRequest) {
  Own("coat");
  Equip("cloak", TMsgEquipRequest::kClearPreview);
  EXPECT_TRUE(Answers().empty());
  Equip("kit", TMsgEquipRequest::kPreview);
  EXPECT_EQ(Answers(), std::vector<std::string>{"kit - 5 8 0"});
  // The bundle's wearable parts are tried on with it; the bank pack is no garment.
  EXPECT_TRUE(mProfile->IsPreviewed(SLOT_TYPE_BUNDLE, s32(Id("kit"))));
  EXPECT_TRUE(mProfile->IsPreviewed(SLOT_TYPE_HEAD, s32(Id("hood"))));
  EXPECT_TRUE(mProfile->IsPreviewed(SLOT_TYPE_BODY, s32(Id("cloak"))));
  EXPECT_FALSE(mProfile->IsPreviewed(SLOT_TYPE_BANK, s32(Id("cash"))));
  Equip("cap", TMsgEquipRequest::kPreview);
  EXPECT_EQ(Answers(), std::vector<std::string>{"cap - 5 1 0"});
  EXPECT_FALSE(mProfile->IsPreviewed(SLOT_TYPE_BODY, s32(Id("cloak"))));
  EXPECT_TRUE(mProfile->HasPreview());
  Equip(nullptr, TMsgEquipRequest::kClearPreview);
  EXPECT_EQ(Answers(), std::vector<std::string>{"- - 6 -1 0"});
  EXPECT_FALSE(mProfile->HasPreview());
  // An equip request clears previews too; a kind past the table does nothing more.
  mProfile->SetPreview(SLOT_TYPE_HEAD, s32(Id("cap")));
  Equip("coat", 7);
  EXPECT_TRUE(Answers().empty());
  EXPECT_FALSE(mProfile->HasPreview());
}

TEST_F(EquipmentTest, BlockingHidesWhatIsUnderneath) {
  Own("cap");
  Own("plate");
  Equip("plate", TMsgEquipRequest::kEquip);
  Equip("cap", TMsgEquipRequest::kEquipAlone);
  Answers();
  EXPECT_EQ(mProfile->GetEquippedItem(SLOT_TYPE_HEAD, 0, false), -1);
  EXPECT_EQ(mProfile->GetEquippedItem(SLOT_TYPE_HEAD, 0, true), s32(Id("cap")));
  EXPECT_EQ(mProfile->GetEquippedItem(SLOT_TYPE_ARMOR, 0, false), s32(Id("plate")));
  EXPECT_EQ(mProfile->GetEquippedItem(SLOT_TYPE_HEAD, 1, true), -1);
  EXPECT_EQ(mProfile->GetEquippedItem(SLOT_TYPE_SKILL, 0, true), -1);
  EXPECT_EQ(mProfile->GetEquipment()->GetBlockedSlots(), 1u << SLOT_TYPE_HEAD);
}

TEST_F(EquipmentTest, SkinsAreChosenPerItem) {
  Own("reed");
  Own("gilded");
  Own("sooty", 0.0f);
  Wear("reed");
  EXPECT_EQ(mProfile->GetSkinOfItem(Id("reed")), s32(Id("no_weapon_skin")));
  EXPECT_EQ(mProfile->GetSkinOfItem(Id("coat")), -1);  // body skins have no default in this shop
  EXPECT_EQ(mProfile->GetSkinOfItem(Id("cash")), -1);
  Equip("gilded", TMsgEquipRequest::kEquip, s32(Id("reed")));
  EXPECT_EQ(Answers(), std::vector<std::string>{"gilded - 0 12 " + std::to_string(s32(Id("reed")))});
  EXPECT_EQ(mProfile->GetSkinOfItem(Id("reed")), s32(Id("gilded")));
  EXPECT_EQ(mProfile->GetEquippedItem(SLOT_TYPE_WEAPON_SKIN, Id("reed"), false), s32(Id("gilded")));
  // Skins never occupy the skin slot's own positions.
  EXPECT_EQ(mProfile->GetPositionItem(SLOT_TYPE_WEAPON_SKIN, 0), -1);
  dtl::vector<u32> skins;
  const dtl::vector<u32> candidates = [] {
    dtl::vector<u32> v;
    v.push_back(Id("gilded"));
    v.push_back(Id("sooty"));
    v.push_back(Id("cap"));
    return v;
  }();
  mProfile->GetOwnedSkins(Shop()->FindItemByName("reed"), &skins, candidates);
  ASSERT_EQ(skins.size(), 3u);
  EXPECT_EQ(skins[0], Id("no_weapon_skin"));
  EXPECT_EQ(skins[1], Id("gilded"));
  EXPECT_EQ(skins[2], Id("sooty"));
  // A skin taken away dresses nothing any more.
  mProfile->RemoveOwnedItem(Id("gilded"));
  EXPECT_EQ(mProfile->GetSkinOfItem(Id("reed")), s32(Id("no_weapon_skin")));
}

TEST_F(EquipmentTest, RandomFillingTakesOwnedItemsNotInPlace) {
  TEquipmentList* list = mProfile->GetEquipment();
  list->AutoEquipRandomItemOnSlot(SLOT_TYPE_HEAD);
  EXPECT_EQ(Worn(SLOT_TYPE_HEAD), "-");
  Own("cap");
  list->AutoEquipRandomItemOnSlot(SLOT_TYPE_HEAD);
  EXPECT_EQ(Worn(SLOT_TYPE_HEAD), "cap");
  Own("hood");
  list->AutoEquipRandomItemOnSlot(SLOT_TYPE_HEAD);  // full: nothing moves
  EXPECT_EQ(Worn(SLOT_TYPE_HEAD), "cap");
  // With a seed, the same draw every run; the defaults fill head, body, legs and weapon.
  std::vector<std::string> picks;
  for (int run = 0; run < 2; ++run) {
    mProfile = std::make_unique<CPlayerProfile>("ada");
    Own("coat");
    Own("cloak");
    Own("reed");
    SeedRandom(7);
    mProfile->AutoEquipDefaults();
    picks.push_back(Worn(SLOT_TYPE_BODY));
    EXPECT_EQ(Worn(SLOT_TYPE_WEAPON), "reed");
    EXPECT_EQ(Worn(SLOT_TYPE_HEAD), "-");
  }
  EXPECT_EQ(picks[0], picks[1]);
  EXPECT_TRUE(Answers().empty());
}

TEST_F(EquipmentTest, AvailabilityAndLevels) {
  // Level 2 of the table (100 XP).
  mProfile->SetStat(STAT_EXPERIENCE_POINTS, 150.0f);
  EXPECT_EQ(mProfile->GetLevel(), 2u);
  struct Row {
    const char* item;
    bool available, reached;
  } rows[] = {
      {"cap", true, true},      // level 1
      {"hood", false, false},   // level 4
      {"quill", true, false},   // level 9, sold for real money
      {"plate", true, false},   // level 3, unlocked early below
  };
  mProfile->GetEquipment()->mUnlocked[SLOT_TYPE_ARMOR].push_back(Id("plate"));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    const s32 slot = Shop()->FindItemByName(r.item)->GetSlot();
    EXPECT_EQ(mProfile->IsItemAvailable(slot, Id(r.item)), r.available);
    EXPECT_EQ(mProfile->IsItemLevelReached(Id(r.item)), r.reached);
  }
  Own("hood", 2.0f);
  EXPECT_TRUE(mProfile->IsItemAvailable(SLOT_TYPE_HEAD, Id("hood")));
  EXPECT_TRUE(mProfile->IsItemOwned(-1, Id("hood")));
  EXPECT_FALSE(mProfile->IsItemOwned(-1, 4242));
  dtl::vector<u32> heads;
  Own("cap", 0.0f);
  EXPECT_TRUE(mProfile->GetOwnedItemsOfSlot(SLOT_TYPE_HEAD, &heads));
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_LT(heads[0], heads[1]);
}

TEST_F(EquipmentTest, OwnedSkillsAndTheirLevels) {
  CSkillRegistry* registry = CSkillRegistry::Get();
  ASSERT_TRUE(registry->Load(Doc("{ .skills [ { .shop_desc { .name \"Steady\" .level 3 .coin Grind .slot skill } } ] }")));
  const u32 steady = registry->GetSkillIdByName("steady");
  EXPECT_FALSE(mProfile->IsSkillOwned(qot::HashStringNS("STEADY")));
  EXPECT_FALSE(mProfile->HasSkillForLevel());
  mProfile->AddOwnedItem(SLOT_TYPE_SKILL, steady, 1);
  EXPECT_TRUE(mProfile->IsSkillOwned(qot::HashStringNS("STEADY")));
  EXPECT_TRUE(mProfile->IsSkillIdOwned(steady));
  mProfile->SetStat(STAT_EXPERIENCE_POINTS, 250.0f);
  EXPECT_TRUE(mProfile->HasSkillForLevel());
}

TEST_F(EquipmentTest, AnItemTakenAwayIsNoLongerWorn) {
  CPlayerProfile& p = *mProfile;
  p.SetActive(true, mApplication.get());
  Own("coat");
  Wear("coat");
  mRecorder.Clear();
  TClock::sMs += 500;
  const u64 before = p.GetLastChangeTime();
  p.RemoveOwnedItem(Id("coat"));
  EXPECT_EQ(Answers(), std::vector<std::string>{"coat - 4 2 0"});
  EXPECT_EQ(Worn(SLOT_TYPE_BODY), "-");
  EXPECT_FALSE(p.IsItemOwned(SLOT_TYPE_BODY, Id("coat")));
  EXPECT_NE(p.GetLastChangeTime(), before);
  // With another owned item of the slot type, that one takes the position.
  Own("coat");
  Own("cloak");
  Wear("cloak");
  p.RemoveOwnedItem(Id("cloak"));
  EXPECT_EQ(Answers(), (std::vector<std::string>{"cloak - 4 2 0", "coat cloak 0 2 0"}));
  EXPECT_EQ(Worn(SLOT_TYPE_BODY), "coat");
  // The active profile answers requests on its channel.
  mApplication->SendMessage(TMsgEquipRequest{s32(Id("coat")), TMsgEquipRequest::kEquip, 0});
  EXPECT_EQ(Answers(), std::vector<std::string>{"coat - 2 2 0"});
  p.SetActive(false, mApplication.get());
  mApplication->SendMessage(TMsgEquipRequest{s32(Id("coat")), TMsgEquipRequest::kEquip, 0});
  EXPECT_TRUE(Answers().empty());
}

}  // namespace
}  // namespace qoz::test
