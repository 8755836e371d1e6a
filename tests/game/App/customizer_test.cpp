// The dressing room and screenshot room: the screenshot batch's combinations over a catalogue written
// as text (both passes, unknown and empty lists, names and digests, the log), and the module over a
// small level of its own: the character it makes, its triggers and the messages it sends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Shop/CCustomizerGameModule.h"
#include "Modules/Shop/TScreenshotData.h"
#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Entities/ComponentMessages.h"
#include "Game/CTagList.h"
#include "Hud/CPlayerInput.h"
#include "Hud/HudMessages.h"
#include "Level/LevelCarpetMessages.h"
#include "Level/LevelMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "game/Level/LevelFixture.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "qot/hash/HexHash.h"
#include "qot/hash/md5.h"
#include "qot/ptable/CPropTable.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

std::string Hex(const qot::THashValue<4>& hash) {
  char out[33];
  qot::GetHexHash(hash, out);
  return out;
}

std::string Md5Hex(const std::string& text) {
  qot::THashValue<4> hash;
  qot::MD5::Digest(text.data(), u32(text.size()), hash);
  return Hex(hash);
}

// ---- the batch ----

class ScreenshotBatch : public LevelTest {
 protected:
  void TearDown() override {
    mShop.clear();
    LevelTest::TearDown();
  }
  void Shop(const std::string& items) {
    mShop.push_back(std::make_unique<datatest::TextRes>("{ .shop_items { " + items + " } }"));
    ASSERT_TRUE(mShop.back()->ok);
    ASSERT_TRUE(CShopInventory::Get()->Load(mShop.back()->root()));
  }
  void Params(const std::string& screenshot) {
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    mParams = std::make_unique<datatest::TextRes>("{ .unlock_price_mods { } .screenshot_params { " + screenshot + " } }");
    ASSERT_TRUE(mParams->ok);
    ASSERT_TRUE(params->Load(mParams->root()));
  }
  static std::string Item(s32 id) {
    if (id == -1) return "-";
    const CShopDesc* item = CShopInventory::Get()->FindItemById(u32(id));
    return item ? item->GetName() : "?";
  }
  // Every combination's name, up to the end of the batch.
  static std::vector<std::string> Walk(TScreenshotData& data) {
    std::vector<std::string> names;
    for (int guard = 0; guard < 1000 && data.PrepareNextScreenshot() == 1; ++guard) names.push_back(data.GetName());
    return names;
  }

  std::vector<std::unique_ptr<datatest::TextRes>> mShop;
};

const char* const kGear =
    ".h0 { .name \"cap\" .level 1 .coin Grind .slot head .sort_priority 9 }"
    ".h1 { .name \"hood\" .level 2 .coin Grind .slot head }"
    ".b0 { .name \"coat\" .level 1 .coin Grind .slot body }"
    ".l0 { .name \"boots\" .level 1 .coin Grind .slot legs }"
    ".w0 { .name \"rifle\" .level 1 .coin Grind .slot weapon .sort_priority 9 }"
    ".w1 { .name \"shotgun\" .level 2 .coin Grind .slot weapon .sort_priority 5 }"
    ".w2 { .name \"launcher\" .level 3 .coin Grind .slot weapon }"
    ".f0 { .name \"gown\" .level 1 .coin Grind .slot body .body_type female }";

TEST_F(ScreenshotBatch, EveryCombinationWithTheWeaponFastest) {
  Shop(kGear);
  Params("");
  TScreenshotData data;
  ASSERT_EQ(data.mHeads.size(), 2u);
  ASSERT_EQ(data.mBodies.size(), 1u);  // the female gown is not the male profile's
  ASSERT_EQ(data.mWeapons.size(), 3u);
  // The module prepares the first combination as it makes the batch; the states take it first.
  std::vector<std::string> names = Walk(data);
  EXPECT_EQ(names, (std::vector<std::string>{"male_cap_coat_boots_rifle", "male_cap_coat_boots_shotgun",
                                             "male_cap_coat_boots_launcher", "male_hood_coat_boots_rifle",
                                             "male_hood_coat_boots_shotgun", "male_hood_coat_boots_launcher"}));
  EXPECT_EQ(data.PrepareNextScreenshot(), 0);  // and so it stays until rewound
  data.Reset();
  EXPECT_EQ(Walk(data).size(), 6u);
  // The profile wears the last combination as previews, its body type named in the hash.
  const CPlayerProfile* profile = data.GetProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_STREQ(profile->GetName(), "ScreenshotProfile");
  EXPECT_EQ(profile->GetBodyType(), 0);
  const CPlayerProfile::TEquipmentList* worn = profile->GetEquipment();
  EXPECT_EQ(Item(worn->mPreview[SLOT_TYPE_HEAD]), "hood");
  EXPECT_EQ(Item(worn->mPreview[SLOT_TYPE_WEAPON]), "launcher");
  EXPECT_EQ(worn->mPreview[SLOT_TYPE_ARMOR], -1);
  EXPECT_EQ(Hex(data.GetHash()), Md5Hex("malehoodcoatbootslauncher"));
}

TEST_F(ScreenshotBatch, ArmorSetsDressOnlyTheSlotsTheyLeaveFree) {
  Shop(std::string(kGear) + ".a0 { .name \"plate\" .level 3 .coin Grind .slot armor .overrides_slots [ head body ] }");
  Params("");
  TScreenshotData data;
  ASSERT_EQ(data.mArmors.size(), 1u);
  std::vector<std::string> names = Walk(data);
  ASSERT_EQ(names.size(), 6u + 3u);
  // Legs x weapons, head and body left bare, the set last.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 6, names.end()),
            (std::vector<std::string>{"male_boots_rifle_plate", "male_boots_shotgun_plate", "male_boots_launcher_plate"}));
  const CPlayerProfile::TEquipmentList* worn = data.GetProfile()->GetEquipment();
  EXPECT_EQ(worn->mPreview[SLOT_TYPE_HEAD], -1);
  EXPECT_EQ(worn->mPreview[SLOT_TYPE_BODY], -1);
  EXPECT_EQ(Item(worn->mPreview[SLOT_TYPE_ARMOR]), "plate");

  // Only the sets: the first set starts at once; the next set's first combination still leaves out
  // what the set before it covered (the mask is read before the digits move).
  Shop(".a1 { .name \"vest\" .level 3 .coin Grind .slot armor }");
  Params(".armor_sets_only true .specific_items { .armor [ plate vest ] .weapon [ rifle ] }");
  TScreenshotData sets;
  // The vest's first combination is dressed as the plate left it, and the cap under the vest is never
  // shown: the head digit moved on to reach the vest.
  EXPECT_EQ(Walk(sets), (std::vector<std::string>{"male_boots_rifle_plate", "male_boots_rifle_vest",
                                                  "male_hood_coat_boots_rifle_vest"}));
}

TEST_F(ScreenshotBatch, AnUnknownArmorIsPassedInTheSameCall) {
  Shop(std::string(kGear) + ".a0 { .name \"plate\" .level 3 .coin Grind .slot armor .overrides_slots [ head body ] }");
  Params(".specific_items { .armor [ plate ] .head [ ] .weapon [ rifle shotgun ] }");
  TScreenshotData data;
  // A present but empty list leaves its slot bare: "male" and what the other lists give.
  EXPECT_TRUE(data.mHeads.empty());
  data.mArmors.insert(data.mArmors.begin(), 987654u);  // no item of the shop
  data.mArmorIndex = 0;
  s32 weapon = -2, legs = -2, body = -2, head = -2, armor = -2;
  ASSERT_EQ(data.SetupArmorSet(weapon, legs, body, head, armor), 1);
  EXPECT_EQ(Item(armor), "plate");
  EXPECT_EQ(weapon, -1);  // the unknown set covered everything
  EXPECT_EQ(legs, -1);
  ASSERT_EQ(data.SetupArmorSet(weapon, legs, body, head, armor), 1);
  EXPECT_EQ(Item(weapon), "shotgun");
  EXPECT_EQ(Item(legs), "boots");
  EXPECT_EQ(head, -1);
  EXPECT_EQ(data.SetupArmorSet(weapon, legs, body, head, armor), 0);
  EXPECT_EQ(data.SetupArmorSet(weapon, legs, body, head, armor), 0);
}

TEST_F(ScreenshotBatch, EmptyListsAreBareSlotsAndNamesAreBounded) {
  const std::string longName(300, 'q');
  Shop(".w0 { .name \"rifle\" .level 1 .coin Grind .slot weapon .sort_priority 9 }"
       ".w1 { .name \"" + longName + "\" .level 1 .coin Grind .slot weapon }");
  Params("");
  TScreenshotData data;
  ASSERT_TRUE(data.mHeads.empty() && data.mBodies.empty() && data.mLegs.empty());
  // Without the bare-slot rule the first combination would read a head past its empty list.
  std::vector<std::string> names = Walk(data);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "male_rifle");
  EXPECT_EQ(names[1], "male_" + longName.substr(0, TScreenshotData::kMaxItemName));
  EXPECT_EQ(Hex(data.GetHash()), Md5Hex("male" + longName.substr(0, TScreenshotData::kMaxItemName)));

  // No weapon at all: the weapon digit has one bare choice, so the first head is not passed over.
  Shop(kGear);
  Params(".specific_items { .weapon [ ] }");
  TScreenshotData unarmed;
  EXPECT_EQ(Walk(unarmed), (std::vector<std::string>{"male_cap_coat_boots", "male_hood_coat_boots"}));

  // Nothing at all: no combination, however often asked.
  Params(".specific_items { .weapon [ ] .head [ ] .body [ ] .legs [ ] }");
  TScreenshotData nothing;
  EXPECT_EQ(nothing.PrepareNextScreenshot(), 0);
  EXPECT_EQ(nothing.PrepareNextScreenshot(), 0);

  // A combination with no item names the body type alone.
  Shop(".a0 { .name \"cloak\" .level 1 .coin Grind .slot armor .overrides_slots [ weapon head body legs ] }");
  Params(".armor_sets_only true .specific_items { .armor [ cloak cloak ] }");
  TScreenshotData cloaks;
  cloaks.mArmors[1] = 987654u;  // the second set is no item of the shop: it adds nothing to the name
  ASSERT_EQ(cloaks.PrepareNextScreenshot(), 1);
  EXPECT_STREQ(cloaks.GetName(), "male");
  EXPECT_EQ(Hex(cloaks.GetHash()), Md5Hex("male"));
}

TEST_F(ScreenshotBatch, DigestsReadAsFileNames) {
  EXPECT_EQ(Md5Hex("abc"), "09100589c32df40b6d69f3d7821ef727");
  // Upper-case letters of a name hash as lower case.
  Shop(".w0 { .name \"Rifle\" .level 1 .coin Grind .slot weapon }");
  Params("");
  TScreenshotData data;
  ASSERT_EQ(data.PrepareNextScreenshot(), 1);
  EXPECT_STREQ(data.GetName(), "male_Rifle");
  EXPECT_EQ(Hex(data.GetHash()), Md5Hex("malerifle"));
}

TEST_F(ScreenshotBatch, TheShotSizeStaysInsideTheRender) {
  struct {
    u16 res[2], origin[2], crop[2];
    bool ok;
    u32 w, h;
  } const kCases[] = {
      {{256, 256}, {0, 0}, {0, 0}, true, 256, 256},       // the whole image
      {{256, 256}, {48, 16}, {160, 224}, true, 160, 224},  // a crop inside it
      {{256, 256}, {48, 16}, {0, 0}, true, 208, 240},      // the rest from the origin
      {{256, 256}, {0, 0}, {512, 512}, true, 256, 256},    // a crop past the edge: what is drawn
      {{256, 256}, {256, 0}, {0, 0}, false, 0, 0},         // an origin past the edge: nothing
      {{0, 0}, {0, 0}, {0, 0}, false, 0, 0},
  };
  for (const auto& c : kCases) {
    CGameParams::TScreenshotParams params;
    params.mResolution[0] = c.res[0], params.mResolution[1] = c.res[1];
    params.mCropOrigin[0] = c.origin[0], params.mCropOrigin[1] = c.origin[1];
    params.mCropSize[0] = c.crop[0], params.mCropSize[1] = c.crop[1];
    u32 w = 0, h = 0;
    EXPECT_EQ(TScreenshotData::GetShotSize(params, w, h), c.ok) << c.crop[0] << " " << c.origin[0];
    if (c.ok) EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h));
  }
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::filesystem::path> Files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  if (std::filesystem::exists(folder))
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path());
  return out;
}

TEST_F(ScreenshotBatch, TheLogListsWhatFailed) {
  Shop(kGear);
  Params("");
  const std::filesystem::path folder = std::filesystem::path(mTmp.Path()) / "shots" / "Large";
  {
    TScreenshotData data;
    ASSERT_EQ(data.PrepareNextScreenshot(), 1);  // as the module does when it makes the batch
    data.EndLog();  // nothing open: nothing written
    EXPECT_TRUE(Files(folder).empty());
    data.StartLog("ScreenshotsLog", folder.c_str());
    ASSERT_TRUE(data.IsLogOpen());
    // No engine draws here: the shot fails and is listed.
    EXPECT_EQ(data.TakeScreenshot(folder.c_str()), 0);
    EXPECT_EQ(data.GetFailedCount(), 1u);
    data.StartLog("Second", folder.c_str());  // closes the first with its end block
    data.StartLog("../elsewhere", folder.c_str());  // a name that leaves the folder is refused
    EXPECT_FALSE(data.IsLogOpen());
  }
  std::vector<std::filesystem::path> logs = Files(folder);
  ASSERT_EQ(logs.size(), 2u);
  std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.filename().string().back() < b.filename().string().back(); });
  std::string first;
  for (const auto& path : logs)
    if (path.filename().string().find(" ScreenshotsLog.txt") != std::string::npos) first = ReadAll(path);
  ASSERT_FALSE(first.empty());
  const std::string name = logs[0].filename().string();
  // "[YYYY-MM-DD][HH-MM-SS] <name>.txt"
  EXPECT_EQ(name.size() > 23 && name[0] == '[' && name[11] == ']' && name[12] == '[' && name[21] == ']' && name[22] == ' ', true) << name;
  EXPECT_EQ(first.rfind("SCREENSHOT PROCESS STARTED ON: ", 0), 0u);
  EXPECT_NE(first.find("\r\n\r\n\r\nFAILED SCREENSHOTS: 1\r\n    male_cap_coat_boots_rifle\r\n\r\nSCREENSHOT PROCESS ENDED ON: "),
            std::string::npos)
      << first;
}

// ---- the module ----

class Customizer : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt",
                             "{ .entities { .DressingRoomPlayer { .type player } .ScreenshotPlayer { .type player } } }"));
    std::filesystem::create_directories(mTmp / "data/levels");
    WriteFile("data/levels/locations.bin",
              "{ .locations [ { .name \"Dressing Room\" .level { .scene \"scene.txt\" .modules [ ] .triggers { .init init .start start } } }"
              "               { .name \"Screenshot Room\" .level { .scene \"scene.txt\" .modules [ ] .triggers { .init init .start start } } } ] }");
    ASSERT_TRUE(CLocationsRegistry::Get()->Load());
    mShopDoc = std::make_unique<datatest::TextRes>(
        "{ .shop_items { .g0 { .name \"grenade\" .level 1 .coin Grind .slot gadget .price 0 }"
        "  .g1 { .name \"mine\" .level 1 .coin Grind .slot gadget .price 40 }"
        "  .e0 { .name \"pass\" .level 1 .coin RealMoney .slot elite .price 0 }"
        "  .w0 { .name \"rifle\" .level 1 .coin Grind .slot weapon .price 40 } } }");
    ASSERT_TRUE(CShopInventory::Get()->Load(mShopDoc->root()));
    mApp = new CGameApp(qot::io::CFileId("GameApp.cfg"), false);
    mStates = new CGameStates(nullptr);
    mApp->AddService(mStates);
    mStates->AddActionFilter(CGameStates::TFilter(this, &Customizer::OnAction));
    mAppTrace.Listen<TMsgLevelStatusChanged>(mApplication.get(), "status");
    mAppTrace.Listen<TMsgRaiseAction>(mApplication.get(), "raise");
    mModule = std::make_unique<CCustomizerGameModule>();
  }
  void TearDown() override {
    mModule.reset();
    if (mStates) {
      mStates->RemoveActionFilter(CGameStates::TFilter(this, &Customizer::OnAction));
      mApp->RemoveService(mStates);
    }
    delete mStates;
    delete mApp;
    mShopDoc.reset();
    LevelTest::TearDown();
  }
  bool OnAction(const NS& action) {
    mActions.push_back(action.c_str());
    return true;
  }
  // As the application's frames would: the task queues, the channels, the module's update.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      qot::CQueueManager::Update(qot::GetQueueManager());
      CChannelRegistry::Get()->Update(0);
      mModule->Update(33);
      mStates->OnClockTick(0);
    }
  }
  CLevel* Level() { return mModule->GetCarpet()->mLevel; }
  CChannel* Character() { return mModule->GetCarpet()->mCharacterChannel; }
  // The module enabled and its level loaded; the character is made as it turns ready.
  void Start() {
    ASSERT_EQ(mModule->Init(), 1);
    ASSERT_NE(Level(), nullptr);
    mLevelTrace.Listen<TMsgCreateEntity>(Level()->GetLevelChannel(), "create");
    mLevelTrace.Listen<TMsgOnTick>(Level()->GetLevelChannel(), "tick");
    Frames(20);
    ASSERT_TRUE(mModule->GetCarpet()->mLevelReady);
  }
  void ListenToCharacter() {
    ASSERT_NE(Character(), nullptr);
    mCharacterTrace.Clear();
    mCharacterTrace.Listen<TMsgSetVisible>(Character(), "visible");
    mCharacterTrace.Listen<TMsgSetAnimMode>(Character(), "anim");
    mCharacterTrace.Listen<TMsgActionEvent>(Character(), "event");
  }
  std::vector<s32> Events() {
    std::vector<s32> out;
    for (const TMsgActionEvent& e : mCharacterTrace.Got<TMsgActionEvent>()) out.push_back(e.mEvent);
    return out;
  }
  static CPropTable Args(std::initializer_list<std::pair<const char*, const char*>> args) {
    CPropTable table;
    for (const auto& a : args) table.Add(NS(a.first), NS(a.second));
    return table;
  }

  CGameApp* mApp = nullptr;
  CGameStates* mStates = nullptr;
  std::unique_ptr<CCustomizerGameModule> mModule;
  std::unique_ptr<datatest::TextRes> mShopDoc;
  std::vector<std::string> mActions;
  Recorder mAppTrace, mLevelTrace, mCharacterTrace;
};

TEST_F(Customizer, LoadsItsRoomAndMakesTheCharacter) {
  ASSERT_EQ(mModule->Init(), 1);
  ASSERT_NE(Level(), nullptr);
  // Status 1 on "Application" with the level, so the profiles dress what it builds.
  ASSERT_FALSE(mAppTrace.Got<TMsgLevelStatusChanged>().empty());
  EXPECT_EQ(mAppTrace.Got<TMsgLevelStatusChanged>()[0].mStatus, kCustomizerLevelCreated);
  EXPECT_EQ(mAppTrace.Got<TMsgLevelStatusChanged>()[0].mLevel, Level());
  // "ShowCharacter" before the level is ready: nothing to build yet, but the character made later
  // is shown.
  mModule->ShowCharacter();
  EXPECT_EQ(mModule->GetCarpet()->mCharacterId, -1);
  mLevelTrace.Listen<TMsgCreateEntity>(Level()->GetLevelChannel(), "create");
  mLevelTrace.Listen<TMsgSetVisible>(Level()->GetEntitiesChannel(), "visible");
  Frames(20);
  ASSERT_TRUE(mModule->GetCarpet()->mLevelReady);
  ASSERT_EQ(mLevelTrace.Got<TMsgCreateEntity>().size(), 1u);
  const TMsgCreateEntity& made = mLevelTrace.Got<TMsgCreateEntity>()[0];
  EXPECT_STREQ(made.mDescName, "DressingRoomPlayer");
  EXPECT_STREQ(made.mEntityName, "player");
  EXPECT_EQ(made.mEntityId, CCustomizerGameModule::kCharacterEntityId);
  EXPECT_EQ(made.mOwnerNetId, CCustomizerGameModule::LocalPlayerId());
  EXPECT_EQ(made.mPlacement.mDirection.y, 1.0f);
  EXPECT_TRUE(mModule->GetCarpet()->mTags.Contains(NS("dressing_room")));
  ASSERT_NE(Character(), nullptr);
  EXPECT_TRUE(mModule->GetCarpet()->mVisible);
  ASSERT_EQ(mAppTrace.Got<TMsgRaiseAction>().size(), 1u);
  EXPECT_EQ(mAppTrace.Got<TMsgRaiseAction>()[0].mAction, NS("LEVEL_LOAD_COMPLETED"));
  EXPECT_TRUE(Level()->IsTicking());
  // End: status 13 with the level, then the level goes.
  mModule->End();
  EXPECT_EQ(mAppTrace.Got<TMsgLevelStatusChanged>().back().mStatus, kCustomizerLevelGoingAway);
  EXPECT_EQ(Level(), nullptr);
  EXPECT_EQ(mModule->GetCarpet()->mCharacterId, -1);
  EXPECT_FALSE(mModule->GetCarpet()->mVisible);
}

TEST_F(Customizer, ShowHideAndAnimationModesSendOnlyChanges) {
  Start();
  ListenToCharacter();
  CChannel* controls = mModule->GetCarpet()->mInput->GetControlsChannel();
  Recorder hud;
  hud.Listen<TMsgHUDSetLayout>(controls, "layout");
  mModule->ShowCharacter();
  mModule->ShowCharacter();
  mModule->HideCharacter();
  mModule->HideCharacter();
  EXPECT_EQ(mCharacterTrace.trace, (std::vector<std::string>{"visible", "visible"}));
  ASSERT_EQ(hud.Got<TMsgHUDSetLayout>().size(), 2u);
  EXPECT_EQ(hud.Got<TMsgHUDSetLayout>()[0].mMask, NS("character_visible"));
  EXPECT_EQ(hud.Got<TMsgHUDSetLayout>()[1].mMask, NS("character_hidden"));

  mCharacterTrace.Clear();
  mModule->SetAnimationMode(Args({{"mode", "wave"}, {"set", "true"}}));
  mModule->SetAnimationMode(Args({{"mode", "wave"}, {"set", "false"}}));
  mModule->SetAnimationMode(Args({{"mode", "wave"}, {"set", "yes"}}));
  mModule->SetAnimationMode(Args({{"set", "true"}}));
  ASSERT_EQ(mCharacterTrace.Got<TMsgSetAnimMode>().size(), 2u);
  EXPECT_TRUE(mCharacterTrace.Got<TMsgSetAnimMode>()[0].mEnter);
  EXPECT_FALSE(mCharacterTrace.Got<TMsgSetAnimMode>()[1].mEnter);

  // The character's own word that it is dressed: "PLAYER_CREATED", and its room animation again.
  mCharacterTrace.Clear();
  mModule->CharacterReadyToPlay();
  mModule->NewPlayerProfile();
  Character()->SendMessage(TMsgActionEvent{56, CPositionDesc(), false, -1});
  EXPECT_EQ(Events(), (std::vector<s32>{33, 34, 56}));
  EXPECT_EQ(mCharacterTrace.Got<TMsgSetAnimMode>().size(), 2u);
  Frames(1);
  EXPECT_EQ(std::count(mActions.begin(), mActions.end(), "PLAYER_CREATED"), 1);
}

TEST_F(Customizer, EquipmentAndPurchasesReachTheCharacter) {
  Start();
  const u32 created = u32(mLevelTrace.Got<TMsgCreateEntity>().size());
  // A displaced item changes nothing shown.
  mApplication->SendMessage(TMsgEquipResponse{-1, -1, TMsgEquipResponse::kTakenOff, SLOT_TYPE_HEAD, 0});
  EXPECT_EQ(mLevelTrace.Got<TMsgCreateEntity>().size(), created);
  // An item put on, previewed or previews cleared: the character is made again and looks at it.
  for (s32 result : {TMsgEquipResponse::kEquipped, TMsgEquipResponse::kPreviewShown, TMsgEquipResponse::kPreviewCleared}) {
    mApplication->SendMessage(TMsgEquipResponse{-1, -1, result, SLOT_TYPE_HEAD, 0});
  }
  EXPECT_EQ(mLevelTrace.Got<TMsgCreateEntity>().size(), created + 3);
  // A profile set (not cleared) makes it again too.
  const u32 before = u32(mLevelTrace.Got<TMsgCreateEntity>().size());
  mApplication->SendMessage(TMsgPlayerProfileSet{0, nullptr});
  EXPECT_EQ(mLevelTrace.Got<TMsgCreateEntity>().size(), before);
  mApplication->SendMessage(TMsgPlayerProfileSet{1, nullptr});
  EXPECT_EQ(mLevelTrace.Got<TMsgCreateEntity>().size(), before + 1);

  // Paid gadgets and elite items are celebrated; a free grind gadget or a weapon is not.
  ListenToCharacter();
  const auto buy = [&](const char* name, s32 result) {
    TMsgBuyResponse msg;
    msg.mItemId = s32(CShopInventory::Get()->FindItemByName(name)->GetId());
    msg.mResult = result;
    mApplication->SendMessage(msg);
  };
  buy("grenade", 0);
  buy("rifle", 0);
  buy("mine", 1);
  EXPECT_TRUE(Events().empty());
  buy("mine", 0);
  buy("pass", 0);
  EXPECT_EQ(Events(), (std::vector<s32>{53, 53}));
}

TEST_F(Customizer, CheckEventsFollowTheSlot) {
  Start();
  std::vector<s32> heard;
  struct TEar : CWeakRefTarget {
    std::vector<s32>* out = nullptr;
    CCustomizerGameModule* module = nullptr;
    void OnCreated(const TMsgEntityCreated* msg) {
      if (msg->mEntity && s32(msg->mEntity->mId) == CCustomizerGameModule::kCharacterEntityId)
        msg->mEntity->mChannel.RegisterCallback<TMsgActionEvent>(this, &TEar::OnEvent);
    }
    void OnEvent(const TMsgActionEvent* msg) { out->push_back(msg->mEvent); }
  } ear;
  ear.out = &heard;
  Level()->GetLevelChannel()->RegisterCallback<TMsgEntityCreated>(&ear, &TEar::OnCreated);
  for (s32 slot : {SLOT_TYPE_WEAPON, SLOT_TYPE_HEAD, SLOT_TYPE_BODY, SLOT_TYPE_LEGS, SLOT_TYPE_GADGET})
    mApplication->SendMessage(TMsgEquipResponse{-1, -1, TMsgEquipResponse::kEquipped, slot, 0});
  heard.erase(std::remove(heard.begin(), heard.end(), 15), heard.end());  // each new entity's "entity_created"
  EXPECT_EQ(heard, (std::vector<s32>{48, 50, 51, 52}));
}

TEST_F(Customizer, ModesPickTheRoomTheDescriptionAndTheProfile) {
  struct {
    const char* mode;
    s32 expected;
    const char* desc;
    const char* tag;
    qotNetInt64 owner;
  } const kCases[] = {
      {"normal", 0, "DressingRoomPlayer", "dressing_room", CCustomizerGameModule::LocalPlayerId()},
      {"friend", 3, "DressingRoomPlayer", "dressing_room", CCustomizerGameModule::FriendPlayerId()},
      {"screenshot", 1, "ScreenshotPlayer", "screenshot", TScreenshotData::ScreenshotPlayerId()},
      {"screenshot_small", 2, "ScreenshotPlayer", "screenshot_small", TScreenshotData::ScreenshotPlayerId()},
      {"catwalk", -1, "ScreenshotPlayer", nullptr, CCustomizerGameModule::LocalPlayerId()},
  };
  Start();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    mModule->SetCustomizerMode(Args({{"mode", c.mode}}));
    EXPECT_EQ(mModule->GetMode(), c.expected);
    mModule->Startup();
    ASSERT_NE(Level(), nullptr);
    mLevelTrace.Clear();
    mLevelTrace.Listen<TMsgCreateEntity>(Level()->GetLevelChannel(), "create");
    mModule->RebuildCharacter();
    ASSERT_EQ(mLevelTrace.Got<TMsgCreateEntity>().size(), 1u);
    EXPECT_STREQ(mLevelTrace.Got<TMsgCreateEntity>()[0].mDescName, c.desc);
    EXPECT_EQ(mLevelTrace.Got<TMsgCreateEntity>()[0].mOwnerNetId, c.owner);
    const CTagList& tags = mModule->GetCarpet()->mTags;
    EXPECT_EQ(tags.GetCount(), c.tag ? 1u : 0u);
    if (c.tag) EXPECT_TRUE(tags.Contains(NS(c.tag)));
  }
  // The screenshot modes made one batch, kept through the later modes.
  EXPECT_NE(mModule->GetCarpet()->mScreenshotData, nullptr);
  char folder[CCustomizerGameModule::kFolderSize];
  mModule->SetCustomizerMode(Args({{"mode", "screenshot_small"}}));
  mModule->GetScreenshotFolder(folder);
  EXPECT_EQ(std::string(folder).substr(std::string(folder).size() - 10), "/Thumbnail");
}

TEST_F(Customizer, TicksCountFramesAndTouchesReachTheInput) {
  ASSERT_EQ(mModule->Init(), 1);
  Recorder ticks;
  ticks.Listen<TMsgOnTick>(Level()->GetLevelChannel(), "tick");
  for (int i = 0; i < 30; ++i) mModule->Update(33);
  std::vector<u32> times;
  for (const TMsgOnTick& t : ticks.Got<TMsgOnTick>()) times.push_back(t.mTimeMs);
  ASSERT_EQ(times.size(), 30u);
  EXPECT_EQ(times[0], 33u);
  EXPECT_EQ(times[1], 66u);
  EXPECT_EQ(times[2], 100u);
  EXPECT_EQ(times[29], 1000u);
  EXPECT_EQ(ticks.Got<TMsgOnTick>()[29].mTick, 30u);

  Recorder input;
  input.Listen<TMsgMouseEvent>(mModule->GetCarpet()->mInput->GetControlsChannel(), "touch");
  qot::input::TInputEventTouch touch;
  touch.mKind = qot::input::EInputEventKind_Touch;
  for (s32 phase : {qot::input::ETouchPhase_Began, qot::input::ETouchPhase_Moved, qot::input::ETouchPhase_Ended}) {
    touch.mPhase = phase;
    mModule->OnTouchAfterGui(touch, true);
  }
  ASSERT_EQ(input.Got<TMsgMouseEvent>().size(), 1u);
  EXPECT_EQ(input.Got<TMsgMouseEvent>()[0].mEvent.mPhase, qot::input::ETouchPhase_Ended);
  touch.mPhase = qot::input::ETouchPhase_Moved;
  mModule->OnTouchAfterGui(touch, false);
  EXPECT_EQ(input.Got<TMsgMouseEvent>().size(), 2u);
  // No level, no input: nothing taken.
  mModule->End();
  EXPECT_EQ(mModule->OnTouchAfterGui(touch, false), 0);
}

TEST_F(Customizer, ScreenshotTriggersNeedTheScreenshotModes) {
  Start();
  mModule->TakeScreenshot();  // not in a screenshot mode: nothing raised
  EXPECT_EQ(std::count(mActions.begin(), mActions.end(), "SCREENSHOT_TAKEN"), 0);
  mModule->PrepareNextScreenshot();  // no batch: finished
  Frames(1);
  EXPECT_EQ(std::count(mActions.begin(), mActions.end(), "SCREENSHOTS_FINISHED"), 1);
  mModule->RaiseLevelTrigger(Args({{"name", "start"}}));
  Recorder raised;
  raised.Listen<TMsgRaiseLevelTrigger>(Level()->GetLevelChannel(), "trigger");
  mModule->RaiseLevelTrigger(Args({{"name", "start"}}));
  mModule->RaiseLevelTrigger(Args({}));
  EXPECT_EQ(raised.Got<TMsgRaiseLevelTrigger>().size(), 1u);
  // A named action event goes to the level's first player; an unknown name goes nowhere.
  ListenToCharacter();
  mModule->LaunchActionEvent(Args({{"event", "CHECK_HEAD"}}));
  mModule->LaunchActionEvent(Args({{"event", "no_such_event"}}));
  EXPECT_EQ(Events(), (std::vector<s32>{50}));
}

}  // namespace
}  // namespace qoz::test
