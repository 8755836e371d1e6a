// The profiles module: the profile file read at Init and written one second after a change once
// saving is allowed, at once on focus loss and at End; recovery from a damaged file; the Premium
// coins with their booster; the profile applied to the entities a level builds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>

#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Entities/CEntityDesc.h"
#include "Entities/EntityTypes.h"
#include "Data/DataReaders.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/BundleInfo.h"
#include "Game/CChannel.h"
#include "com/module/CCommunityModule.h"
#include "gut/CSettings.h"
#include "qot/ptable/CPropTable.h"
#include "Game/CSingletonRepository.h"
#include "Game/OnlineMessages.h"
#include "Level/EntityMgrMessages.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CSkill.h"
#include "gut/CGameDataQuery.h"
#include "Profile/EquipmentSlotTypes.h"
#include "res/CEditResRef.h"
#include "Profile/ProfileMessages.h"
#include "Profile/ProfileTypes.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "game/Data/DataTestRes.h"
#include "gut/CSaveStore.h"
#include "res/EType.h"
#include "sal/clock.h"
#include "support/AssertCapture.h"
#include "qot/tick/Tick.h"
#include "support/FakeCommunity.h"
#include "support/GutRuntime.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;

struct TTestClock {
  static inline u64 sMs = 0;
  static inline bool sAllowed = true;
  static u64 Ms() { return sMs; }
  static qot::TDateTime Date() {
    qot::TDateTime date;
    date.Set(2026, 12, 16, 12, 0, 0);
    return date;
  }
  static bool Allowed() { return sAllowed; }
};

class ProfilesModuleTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    InitStatIds();
    TTestClock::sMs = 10000;
    TTestClock::sAllowed = true;
    SetProfileClocks(&TTestClock::Ms, &TTestClock::Date);
    CProfilesGameModule::SetSaveAllowedCheck(&TTestClock::Allowed);
    mApplication = std::make_unique<CChannel>("Application");
    Doc("{ .shop_items { .coat { .name \"coat\" .level 1 .coin Grind .slot body } } }");
    CShopInventory::Get()->Load(mDocs.back()->root());
    Doc("{ .levels [ { .xp 0 } { .xp 100 } ] .match_bonus { } }");
    CPlayerProgression::Get()->Load(mDocs.back()->root());
    CGameParams::Get()->CreateData();
  }
  void TearDown() override {
    mModule.reset();
    mApplication.reset();
    CProfilesGameModule::SetSaveAllowedCheck(nullptr);
    SetProfileClocks(nullptr, nullptr);
    CSingletonRepository::GetInstance().DestroyAll();
    RuntimeTest::TearDown();
  }
  void Doc(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    ASSERT_TRUE(mDocs.back()->ok) << text;
  }
  // A module started on the file as it is.
  CProfilesGameModule& Start() {
    mModule.reset();
    mModule = std::make_unique<CProfilesGameModule>();
    EXPECT_EQ(mModule->Init(), 1);
    return *mModule;
  }
  // A profile with one player "Ada", saved by a module.
  void WriteAda() {
    CProfilesGameModule& module = Start();
    Doc("{ .name \"Ada\" .Alias \"Ada\" .body_type female .stats { .experience_points [ add 150 ] }"
        "  .equipment { .owned { .coat { .count 1 .equipped_slot 0 } } } }");
    module.GetUserProfile()->AddPlayerProfile(mDocs.back()->root());
    module.SetActivePlayerProfile(0);
    ASSERT_TRUE(module.SaveProfile(true));
    module.End();
    mModule.reset();
  }
  std::filesystem::path File(const char* name = "save/profile.dat") { return mTmp / name; }
  bool Reported(const char* text) const {
    for (const TAssertReport& report : mAsserts.Reports())
      if (report.message.find(text) != std::string::npos) return true;
    return false;
  }
  static std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  CPlayerProfile* Ada() { return mModule ? mModule->GetActivePlayerProfile() : nullptr; }
  // Takes the file a run of the program wrote as this suite's profile file. The program enciphers
  // with the sample configuration's keys (data/GameApp.cfg); this suite has none, so the record is
  // read with them and kept plain.
  void UseProgramFile(const char* in) {
    std::filesystem::create_directories(File().parent_path());
    std::filesystem::copy_file(in, File("save/program.dat"), std::filesystem::copy_options::overwrite_existing);
    res::CRes record;
    // The sample configuration's keys, as the store keeps them.
    gui::CGameDataManager keys;
    ASSERT_TRUE(keys.SetCryptKeys("qzSample", "sample body key of the quillbrawler"));
    ASSERT_TRUE(gut::CSaveStore::ReadOne(qot::io::CFileId("save/program.dat"), record, keys.GetBodyKey(), keys.GetHeaderKey()));
    ASSERT_TRUE(gut::CSaveStore::WriteFile(resFileId(CProfilesGameModule::GetProfileFile()), record));
  }

  // The player of the name in the file a run of the program saved, read as saved, never activated
  // (an activation would set the level again from this suite's level table).
  void ReadProgramPlayer(const char* in, const char* name, CPlayerProfile& out) {
    std::filesystem::create_directories(File().parent_path());
    std::filesystem::copy_file(in, File("save/program.dat"), std::filesystem::copy_options::overwrite_existing);
    gui::CGameDataManager keys;
    ASSERT_TRUE(keys.SetCryptKeys("qzSample", "sample body key of the quillbrawler"));
    ASSERT_TRUE(gut::CSaveStore::ReadOne(qot::io::CFileId("save/program.dat"), mProgramRecord, keys.GetBodyKey(),
                                         keys.GetHeaderKey()));
    const resLock players = resLock(&mProgramRecord).DictFind("profile").DictFind("profiles");
    for (u32 i = 0; i < players.GetSize(); ++i)
      if (std::string(players.Item(i).DictFind("name").AsString("")) == name) out.Load(players.Item(i), 1);
    ASSERT_STREQ(out.GetAlias(), name);
  }

  // A profile holding the player of the text, saved by a module and copied to $QOZ_PROFILE_OUT for a
  // run of the program.
  // With Premium coins too: those are the user profile's, kept beside its players.
  void WritePlayerForTheProgram(const std::string& player, u32 premium = 0) {
    const char* out = std::getenv("QOZ_PROFILE_OUT");
    ASSERT_NE(out, nullptr);
    CProfilesGameModule& module = Start();
    Doc(player);
    ASSERT_EQ(module.GetUserProfile()->AddPlayerProfile(mDocs.back()->root()), 0);
    if (premium) module.GetUserProfile()->GetCoinWallets()->AddCoins(premium, COIN_SOURCE_SUPPORT_PREMIUM);
    ASSERT_TRUE(module.SaveProfile(true));
    std::filesystem::create_directories(out);
    std::filesystem::copy_file(File(), std::filesystem::path(out) / "profile.dat",
                               std::filesystem::copy_options::overwrite_existing);
  }

  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<CProfilesGameModule> mModule;
  res::CRes mProgramRecord;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
  AssertCapture mAsserts;
};

TEST_F(ProfilesModuleTest, TheFileIsWrittenOneSecondAfterAChangeWhenAllowed) {
  WriteAda();
  CProfilesGameModule& module = Start();
  ASSERT_NE(Ada(), nullptr);
  EXPECT_STREQ(Ada()->GetAlias(), "Ada");
  qot::HashStringCS device;
  GetDeviceUniqueId(device);
  EXPECT_EQ(module.GetUserProfile()->GetUploadCount(device), 1u);
  // Loaded and unchanged: nothing to write.
  TTestClock::sMs += 5000;
  const u64 saved = module.GetLastLocalSave();
  module.Update(33);
  EXPECT_EQ(module.GetLastLocalSave(), saved);

  struct Step {
    const char* what;
    u64 after;
    bool allowed;
    bool written;
  } steps[] = {
      {"too soon", 500, true, false},
      {"in an unpaused match", 1500, false, false},
      {"after the match", 1600, true, true},
  };
  Ada()->AddStat(STAT_SCORE, 5.0f, nullptr);
  const u64 changed = TTestClock::sMs;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    TTestClock::sMs = changed + s.after;
    TTestClock::sAllowed = s.allowed;
    module.Update(33);
    EXPECT_EQ(module.GetLastLocalSave() >= changed, s.written);
  }
  // Focus loss writes at once, even in a match; disabled saving writes nothing, not even at End.
  TTestClock::sAllowed = false;
  Ada()->AddStat(STAT_SCORE, 5.0f, nullptr);
  mApplication->SendMessage(TMsgOnAppFocusChanged{false});
  EXPECT_EQ(module.GetLastLocalSave(), TTestClock::sMs);
  TTestClock::sMs += 10;
  Ada()->AddStat(STAT_SCORE, 5.0f, nullptr);
  module.SetSaveEnabled(false);
  mApplication->SendMessage(TMsgOnAppFocusChanged{false});
  module.End();
  EXPECT_LT(module.GetLastLocalSave(), module.GetChangeStamp());
  module.SetSaveEnabled(true);
  module.End();
  EXPECT_GE(module.GetLastLocalSave(), module.GetChangeStamp());
}

// Once a match has ended its clock stands still: the results pay in the very millisecond of the save
// before them, and that pay is still written at the end.
TEST_F(ProfilesModuleTest, AChangeInTheMillisecondOfASaveIsWrittenAtTheEnd) {
  WriteAda();
  CProfilesGameModule& module = Start();
  ASSERT_NE(Ada(), nullptr);
  TTestClock::sMs += 5000;
  Ada()->AddStat(STAT_SCORE, 5.0f, nullptr);
  ASSERT_TRUE(module.SaveProfile(true));
  Ada()->AddStat(STAT_SCORE, 7.0f, nullptr);
  EXPECT_LT(module.GetLastLocalSave(), module.GetChangeStamp());
  module.End();
  EXPECT_GE(module.GetLastLocalSave(), module.GetChangeStamp());
}

TEST_F(ProfilesModuleTest, ADamagedFileGivesWayToItsBackupWhichTheNextSaveKeeps) {
  WriteAda();
  // A second run's save keeps the first run's file as its backup.
  {
    CProfilesGameModule& module = Start();
    Ada()->SetAlias("Ada Two");
    ASSERT_TRUE(module.SaveProfile(true));
    module.End();
    mModule.reset();
  }
  const std::string good = Bytes(File()), backup = Bytes(File("save/profile.bak"));
  // One bit flipped at each byte of the real save: the file's own profile or the backup's, and the
  // player told when it was the backup; never another profile.
  {
    CProfilesGameModule& module = Start();
    u32 fellBack = 0;
    for (size_t at = 0; at < good.size(); ++at) {
      std::string flipped = good;
      flipped[at] = char(flipped[at] ^ (1 << (at % 8)));
      Put(File(), flipped);
      module.LoadProfile();
      ASSERT_NE(Ada(), nullptr) << "a flip at byte " << at << " lost the character";
      const std::string alias = Ada()->GetAlias();
      EXPECT_TRUE(alias == "Ada Two" || alias == "Ada") << "a flip at byte " << at << " reads as " << alias;
      EXPECT_EQ(module.GetFileNotice() == CProfilesGameModule::kFileNoticeBackupUsed, alias == "Ada") << at;
      fellBack += alias == "Ada";
    }
    EXPECT_GT(fellBack, good.size() / 2);
    module.End();
    mModule.reset();
  }
  // The file damaged (a flip at byte 65): the backup's profile, and the run's saves never put the
  // damaged file in the backup's place.
  std::string damaged = good;
  damaged[65] = char(damaged[65] ^ 4);
  Put(File(), damaged);
  {
    CProfilesGameModule& module = Start();
    ASSERT_NE(Ada(), nullptr);
    EXPECT_STREQ(Ada()->GetAlias(), "Ada");
    EXPECT_EQ(module.GetFileNotice(), CProfilesGameModule::kFileNoticeBackupUsed);
    EXPECT_TRUE(Reported("its backup was loaded"));
    Ada()->SetAlias("Ada Three");
    ASSERT_TRUE(module.SaveProfile(true));
    ASSERT_TRUE(module.SaveProfile(true));
    EXPECT_TRUE(Bytes(File("save/profile.bak")) == backup) << "the backup is still the good one";
    module.End();
    mModule.reset();
  }
  CProfilesGameModule& module = Start();
  EXPECT_EQ(module.GetFileNotice(), CProfilesGameModule::kFileNoticeNone);
  EXPECT_STREQ(Ada()->GetAlias(), "Ada Three");
}

// Both copies unreadable, in each way a copy can be: the old file kept aside, the player told, and
// the character made next saved and there at the next start.
TEST_F(ProfilesModuleTest, BothCopiesUnreadableKeepTheFileAsideAndTheNewCharacterIsSaved) {
  WriteAda();
  const std::string good = Bytes(File());
  std::string flipped = good;
  flipped[77] = char(flipped[77] ^ 1);
  const struct {
    const char* name;
    std::string main, backup;
  } cases[] = {
      {"both garbage", "no record here", "no record here"},
      {"main flipped, backup cut", flipped, good.substr(0, good.size() / 3)},
      {"main cut, no backup", good.substr(0, 40), ""},
      {"no main, backup flipped", "", flipped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(File());
    std::filesystem::remove(File("save/profile.bak"));
    std::filesystem::remove(File("save/profile_damaged.dat"));
    if (!c.main.empty()) Put(File(), c.main);
    if (!c.backup.empty()) Put(File("save/profile.bak"), c.backup);
    {
      CProfilesGameModule& module = Start();
      EXPECT_EQ(module.GetUserProfile()->GetPlayerProfileCount(), 0u);
      EXPECT_EQ(module.GetFileNotice(), CProfilesGameModule::kFileNoticeNotRead);
      EXPECT_FALSE(module.IsProfileUnloadable());
      EXPECT_TRUE(Reported("a new profile starts"));
      EXPECT_TRUE(Bytes(File("save/profile_damaged.dat")) == (c.main.empty() ? c.backup : c.main));
      // The character screen's new character, saved as the flow saves it.
      Doc("{ .name \"Bea\" .Alias \"Bea\" .body_type female .stats { .experience_points [ add 570 ] }"
          "  .equipment { .owned { .coat { .count 1 .equipped_slot 0 } } } }");
      ASSERT_EQ(module.GetUserProfile()->AddPlayerProfile(mDocs.back()->root()), 0);
      module.SetActivePlayerProfile(0);
      EXPECT_TRUE(module.SaveProfile(true));
      module.End();
      mModule.reset();
    }
    CProfilesGameModule& module = Start();
    EXPECT_EQ(module.GetFileNotice(), CProfilesGameModule::kFileNoticeNone);
    ASSERT_NE(Ada(), nullptr);
    EXPECT_STREQ(Ada()->GetAlias(), "Bea");
    EXPECT_TRUE(Bytes(File("save/profile_damaged.dat")) == (c.main.empty() ? c.backup : c.main));
    module.End();
    mModule.reset();
  }
}

TEST_F(ProfilesModuleTest, PremiumCoinsAndTheirBooster) {
  CProfilesGameModule& module = Start();
  struct Listener : CWeakRefTarget {
    std::vector<s32> amounts;
    void On(const TMsgCoinsAdded* msg) { amounts.push_back(msg->mAmount); }
  } listener;
  mApplication->RegisterCallback<TMsgCoinsAdded>(&listener, &Listener::On);
  module.GetUserProfile()->SetUserStat(GetStatId("premium_booster"), 1.0f);
  mApplication->SendMessage(TMsgAddCoins{50, COIN_TYPE_PREMIUM, COIN_SOURCE_GAME_PREMIUM, 0});
  mApplication->SendMessage(TMsgAddCoins{50, COIN_TYPE_PREMIUM, COIN_SOURCE_TAPJOY, 0});
  // Grind coins are the player profile's, not the module's.
  mApplication->SendMessage(TMsgAddCoins{70, COIN_TYPE_GRIND, COIN_SOURCE_GAME_PREMIUM, 0});
  EXPECT_EQ(listener.amounts, (std::vector<s32>{100, 50}));
  TMsgQueryCoins query{COIN_TYPE_PREMIUM, -1};
  mApplication->SendMessage(query);
  EXPECT_EQ(query.mBalance, 150);
}

TEST_F(ProfilesModuleTest, APurchaseAddsTheItemsUserStats) {
  Doc("{ .shop_items { .doubler { .name \"doubler\" .level 1 .coin Premium .slot bank"
      "  .user_stats { .premium_booster [ 1 ] } } } }");
  ASSERT_TRUE(CShopInventory::Get()->Load(mDocs.back()->root()));
  const CShopDesc* item = CShopInventory::Get()->FindItemByName("doubler");
  ASSERT_NE(item, nullptr);
  CProfilesGameModule& module = Start();
  const u32 booster = GetStatId("premium_booster");
  // A failed purchase changes nothing; an item without user stats neither.
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = s32(item->GetId()), .mResult = 1});
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = 0xFFFF, .mResult = 0});
  EXPECT_EQ(module.GetUserProfile()->GetUserStat(booster), 0.0f);
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = s32(item->GetId()), .mResult = 0});
  EXPECT_EQ(module.GetUserProfile()->GetUserStat(booster), 1.0f);
}

TEST_F(ProfilesModuleTest, ProfilesDressTheEntitiesOfTheirPlayers) {
  WriteAda();
  CProfilesGameModule& module = Start();
  CPlayerProfile other(nullptr);
  Doc("{ .name \"Bo\" .Alias \"Bo\" .body_type male .stats { } }");
  other.Load(mDocs.back()->root(), 1);
  const qotNetInt64 remote = qotNetInt64(0x0000000700000009ULL);
  module.SetPlayerProfile(remote, &other);
  struct Case {
    const char* what;
    qotNetInt64 owner;
    const char* tag;  // the body type the description is dressed with; null: not dressed
  } cases[] = {
      {"the local player", qotNetInt64(), "female"},
      {"a registered player", remote, "male"},
      {"an unknown player", qotNetInt64(0x000000070000000AULL), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEntityDesc desc;
    desc.mType = ENTITY_TYPE_PLAYER;
    TMsgApplyProfile msg{c.owner, false, &desc};
    module.OnApplyProfile(&msg);
    EXPECT_EQ(desc.GetNumTags(), c.tag ? 1u : 0u);
    if (c.tag) EXPECT_TRUE(desc.HasTag(CEntityDesc::TName(c.tag)));
    // The same profile answers a match player's query on "Application".
    TMsgQueryPlayerProfile query;
    query.mPlayerId = c.owner;
    mApplication->SendMessage(query);
    EXPECT_EQ(query.mProfile, c.tag ? (c.owner.IsValid() ? &other : module.GetActivePlayerProfile()) : nullptr);
  }
  module.UnregisterPlayerProfile(remote);
  EXPECT_EQ(module.FindPlayerProfile(remote), nullptr);
  // Registered by its owner on "Application"; switched off, the module forgets it, since it would no
  // longer hear the owner take it away.
  mApplication->SendMessage(TMsgSetPlayerProfile{remote, &other, 0});
  EXPECT_EQ(module.FindPlayerProfile(remote), &other);
  module.End();
  EXPECT_EQ(module.FindPlayerProfile(remote), nullptr);
  mApplication->SendMessage(TMsgSetPlayerProfile{remote, &other, 1});
  EXPECT_EQ(module.FindPlayerProfile(remote), nullptr);
}


TEST_F(ProfilesModuleTest, TheEraseScriptFunctionStartsAnEmptyProfile) {
  WriteAda();
  CProfilesGameModule& module = Start();
  ASSERT_EQ(module.GetUserProfile()->GetPlayerProfileCount(), 1u);
  const TScriptFunction* erase = nullptr;
  for (u32 i = 0; i < GetScriptFunctionCount(); ++i)
    if (std::string(GetScriptFunction(i).mName) == "TARVOCK_EraseLocalUserProfile") erase = &GetScriptFunction(i);
  ASSERT_NE(erase, nullptr);
  ASSERT_NE(erase->mPlain, nullptr);
  erase->mPlain();
  EXPECT_EQ(module.GetUserProfile()->GetPlayerProfileCount(), 0u);
  EXPECT_EQ(gui::IInformationProvider::Find(gui::IInformationProvider::TKey("PlayerProfile")) != nullptr, true);
  // The empty profile is what the file holds now.
  Start();
  EXPECT_EQ(mModule->GetUserProfile()->GetPlayerProfileCount(), 0u);
}

TEST_F(ProfilesModuleTest, TheProfileStatsOfTheFileAreAnnouncedAtConstruction) {
  struct Listener : CWeakRefTarget {
    u32 count = 0;
    void On(const TMsgProfileStatsChanged* msg) {
      (void)msg;
      ++count;
    }
  } listener;
  mApplication->RegisterCallback<TMsgProfileStatsChanged>(&listener, &Listener::On);
  // No file: nothing to announce.
  Start();
  EXPECT_EQ(listener.count, 0u);
  WriteAda();
  listener.count = 0;
  Start();
  EXPECT_EQ(listener.count, 1u);
}

TEST(ProfileLabels, ATranslatedLabelTakesOneNumberAndNothingElse) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Lv. %d", "Lv. 3"},
      {"%d%% done", "3% done"},
      {"LVLDOTXX", "LVLDOTXX"},
      // A translation is data: a placeholder other than the one number is shown as it stands.
      {"Lv. %s", "Lv. %s"},
      {"%d of %d", "%d of %d"},
      {"%n%d", "%n%d"},
      {"100%", "100%"},
      {"Level %d, which is a long way off", "Level 3, which is a long way of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char out[32];
    FormatNumberLabel(c.text, 3, out, sizeof out);
    EXPECT_STREQ(out, c.expected);
  }
}

// "PlayerOutfitProvider": a row per slot the profile page shows, with what the slot wears; an empty
// slot, and one holding an id the catalogue does not know (a save from elsewhere), show nothing worn.
TEST_F(ProfilesModuleTest, TheOutfitShowsWhatEachSlotWears) {
  using TKey = gui::IInformationProvider::TKey;
  Doc("{ .shop_items { .quill_coat_f { .name \"quill_coat_f\" .display_name \"SHOP_QUILL_COAT\" .level 1 .coin Grind"
      " .slot body } } }");
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  CProfilesGameModule& module = Start();
  Doc("{ .name \"Ada\" .Alias \"Ada\" .body_type female .stats { }"
      "  .equipment { .owned { .quill_coat_f { .count 1 .equipped_slot 0 } } } }");
  ASSERT_EQ(module.GetUserProfile()->AddPlayerProfile(mDocs.back()->root()), 0);
  module.SetActivePlayerProfile(0);
  CPlayerProfile* ada = Ada();
  ASSERT_NE(ada, nullptr);
  ada->GetEquipment()->SetPosition(SLOT_TYPE_HEAD, 0, 9999);
  auto* outfit = static_cast<CPlayerOutfitProvider*>(gui::IInformationProvider::Find(TKey("PlayerOutfitProvider")));
  ASSERT_NE(outfit, nullptr);
  ASSERT_EQ(outfit->GetCount(), 6);
  std::string rows;
  for (s32 row = 0; row < outfit->GetCount(); ++row) {
    outfit->SetCurrentItem(row);
    rows += std::string(outfit->GetText(TKey("slot"))) + " " + outfit->GetText(TKey("item")) +
            (outfit->GetValue(TKey("worn")) != 0.0f ? " (worn)" : "") + ";";
  }
  EXPECT_EQ(rows, "WEAPONS PROFILE_NOTHING_WORN;HEAD PROFILE_NOTHING_WORN;BODY SHOP_QUILL_COAT (worn);"
                  "LEGS PROFILE_NOTHING_WORN;GADGETS PROFILE_NOTHING_WORN;ARMOR PROFILE_NOTHING_WORN;");
  // Outside the rows, and for other keys: neutral answers.
  outfit->SetCurrentItem(6);
  EXPECT_STREQ(outfit->GetText(TKey("item")), "");
  EXPECT_EQ(outfit->GetValue(TKey("worn")), 0.0f);
  outfit->SetCurrentItem(2);
  EXPECT_STRCASEEQ(outfit->GetText(TKey("other")), "other");
}

// An item's id is the CRC of its name carried as an s32: the sample's quill coat, breeches and ink
// hood have the high bit set, and are worn all the same (only -1 is no item).
TEST_F(ProfilesModuleTest, TheOutfitShowsItemsWhoseIdsHaveTheHighBit) {
  using TKey = gui::IInformationProvider::TKey;
  Doc("{ .shop_items {"
      " .ink_hood { .name \"ink_hood\" .display_name \"SHOP_INK_HOOD\" .level 1 .coin Grind .slot head }"
      " .quill_coat_m { .name \"quill_coat_m\" .display_name \"SHOP_QUILL_COAT\" .level 1 .coin Grind .slot body }"
      " .quill_breeches { .name \"quill_breeches\" .display_name \"SHOP_QUILL_BREECHES\" .level 1 .coin Grind"
      " .slot legs }"
      " .blot_bomb { .name \"blot_bomb\" .level 1 .coin Grind .slot gadget .entity_template { .gadget [ blot ] } } } }");
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  for (const char* name : {"ink_hood", "quill_coat_m", "quill_breeches", "blot_bomb"}) {
    const CShopDesc* item = CShopInventory::Get()->FindItemByName(name);
    ASSERT_NE(item, nullptr) << name;
    ASSERT_LT(s32(item->GetId()), -1) << name << ": the case needs an id with the high bit";
  }
  CProfilesGameModule& module = Start();
  Doc("{ .name \"Ada\" .Alias \"Ada\" .body_type male .stats { }"
      "  .equipment { .owned { .ink_hood { .count 1 .equipped_slot 0 } .quill_coat_m { .count 1 .equipped_slot 0 }"
      "                        .quill_breeches { .count 1 .equipped_slot 0 } .blot_bomb { .count 2 .equipped_slot 0 } } } }");
  ASSERT_EQ(module.GetUserProfile()->AddPlayerProfile(mDocs.back()->root()), 0);
  module.SetActivePlayerProfile(0);
  auto* outfit = static_cast<CPlayerOutfitProvider*>(gui::IInformationProvider::Find(TKey("PlayerOutfitProvider")));
  ASSERT_NE(outfit, nullptr);
  std::string rows;
  for (s32 row = 1; row <= 3; ++row) {
    outfit->SetCurrentItem(row);
    rows += std::string(outfit->GetText(TKey("item"))) + (outfit->GetValue(TKey("worn")) != 0.0f ? " (worn)" : "") + ";";
  }
  EXPECT_EQ(rows, "SHOP_INK_HOOD (worn);SHOP_QUILL_COAT (worn);SHOP_QUILL_BREECHES (worn);");
  // The match's equipment panel lists the gadget worn.
  auto* equipment = static_cast<CPlayerEquipmentProvider*>(gui::IInformationProvider::Find(TKey("PlayerEquipmentProvider")));
  ASSERT_NE(equipment, nullptr);
  ASSERT_EQ(equipment->GetCount(), 1);
  EXPECT_EQ(equipment->GetRowType(0), CPlayerEquipmentProvider::kRowGadget);
}

TEST_F(ProfilesModuleTest, TheActivePlayerIsShownToLayouts) {
  using TKey = gui::IInformationProvider::TKey;
  WriteAda();
  CProfilesGameModule& module = Start();
  CPlayerProfile* ada = Ada();
  ASSERT_NE(ada, nullptr);
  auto* player = static_cast<CPlayerProfileProvider*>(gui::IInformationProvider::Find(TKey("PlayerProfile")));
  auto* equipment = static_cast<CPlayerEquipmentProvider*>(gui::IInformationProvider::Find(TKey("PlayerEquipmentProvider")));
  ASSERT_NE(player, nullptr);
  ASSERT_NE(equipment, nullptr);
  EXPECT_EQ(player->GetPlayerProfile(), ada);

  // "PlayerProfile": the match's gains from the XP at its start, the coins the module reports.
  mApplication->SendMessage(TMsgStartMatch{});
  ada->SetStat(STAT_EXPERIENCE_POINTS, 162.7f);
  ada->SetStat(STAT_MATCH_GRIND_COINS, -40.0f);
  ada->GetGrindWallets()->AddCoins(25, COIN_SOURCE_UNKNOWN);
  EXPECT_STREQ(player->GetText(TKey("Match_XP")), "+12");
  EXPECT_STREQ(player->GetText(TKey("Match_Grind")), "+40");
  EXPECT_STREQ(player->GetText(TKey("unknown_key")), "unknown_key");
  EXPECT_EQ(player->GetValue(TKey("grind_coins")), 25.0f);
  EXPECT_EQ(player->GetValue(TKey("experience_points")), 162.7f);
  ada->SetStat(STAT_LEVEL, 1.0f);
  EXPECT_EQ(player->GetMaxValue(TKey("level")), 2.0f);
  ada->SetStat(STAT_LEVEL, 9.0f);
  EXPECT_EQ(player->GetMaxValue(TKey("level")), 2.0f);
  // The stamp follows the profile's changes.
  const u32 stamp = player->GetChangeStamp();
  // The providers stamped themselves on the engine's clock when they took the profile; the profile's
  // clock is this test's, so it is moved past the engine's before the change.
  TTestClock::sMs = std::max<u64>(TTestClock::sMs, sal::GetTimeMs()) + 5000;
  ada->SetStat(STAT_MATCH_SCORE, 3.0f);
  EXPECT_GT(player->GetChangeStamp(), stamp);
  EXPECT_GT(equipment->GetChangeStamp(), stamp);

  // "PlayerEquipmentProvider": no boosters, power-ups or gadget, no rows.
  EXPECT_EQ(equipment->GetCount(), 0);
  EXPECT_STREQ(equipment->GetText(TKey("amount")), "amount");
  ada->SetStat(STAT_REMAINING_GRIND_BOOSTS, 150.0f);
  module.GetUserProfile()->SetUserStat(STAT_PREMIUM_BOOSTER, 1.0f);
  ASSERT_EQ(equipment->GetCount(), 2);
  EXPECT_EQ(equipment->GetRowType(0), CPlayerEquipmentProvider::kRowGrindBooster);
  EXPECT_EQ(equipment->GetRowType(1), CPlayerEquipmentProvider::kRowPremiumBooster);
  equipment->SetHighlightObject(0);
  EXPECT_EQ(equipment->GetValue(TKey("grind_booster")), 1.0f);
  EXPECT_EQ(equipment->GetValue(TKey("xp_booster")), 0.0f);
  EXPECT_STREQ(equipment->GetText(TKey("amount")), "+99");
  ada->SetStat(STAT_REMAINING_GRIND_BOOSTS, 7.0f);
  EXPECT_STREQ(equipment->GetText(TKey("amount")), "7");
  // Keys are ids without case: the text answered is the key as first spelt.
  EXPECT_STRCASEEQ(equipment->GetText(TKey("icon")), "icon");
  equipment->SetHighlightObject(1);
  EXPECT_EQ(equipment->GetValue(TKey("premium_booster")), 1.0f);
  EXPECT_STREQ(equipment->GetText(TKey("amount")), "");
  // The selection is an index kept across rebuilds: with one row left it selects none.
  ada->SetStat(STAT_REMAINING_GRIND_BOOSTS, 0.0f);
  ASSERT_EQ(equipment->GetCount(), 1);
  EXPECT_EQ(equipment->GetValue(TKey("premium_booster")), 0.0f);
  EXPECT_STREQ(equipment->GetText(TKey("amount")), "amount");
  equipment->SetHighlightObject(0);
  EXPECT_EQ(equipment->GetValue(TKey("premium_booster")), 1.0f);
}

TEST_F(ProfilesModuleTest, TheProfilesProviderAnswersForTheActivePlayer) {
  Doc("{ .skills [ { .shop_desc { .name \"dash\" .level 5 .coin Grind .slot skill } }"
      "            { .shop_desc { .name \"roll\" .level 3 .coin Grind .slot skill } } ] }");
  ASSERT_TRUE(CSkillRegistry::Get()->Load(mDocs.back()->root()));
  CProfilesGameModule& module = Start();
  CPlayerProfilesProvider provider(&module);
  EXPECT_FALSE(provider.IsPersistent());
  gui::CGameDataQuery query;
  query.mProvider = &provider;
  auto ask = [&](const char* key) -> gui::CGameDataQuery& {
    query.mKey = qot::HashStringNS(key);
    return query;
  };
  // Without an active player: the key's own text, false and 0.
  EXPECT_STRCASEEQ(ask("type").GetString(), "type");
  EXPECT_FALSE(ask("xp_booster").GetBool());
  EXPECT_EQ(ask("experience_points").GetFloat(), 0.0f);
  EXPECT_TRUE(ask("error_can_continue").GetBool());
  EXPECT_FALSE(ask("merging_online_profile").GetBool());

  Doc("{ .name \"Ada\" .Alias \"Ada Q\" .body_type female .stats { .experience_points [ add 150 ] } }");
  module.GetUserProfile()->AddPlayerProfile(mDocs.back()->root());
  module.SetActivePlayerProfile(0);
  EXPECT_STREQ(ask("type").GetString(), "Ada");
  EXPECT_STREQ(ask("Alias").GetString(), "Ada Q");
  EXPECT_STREQ(ask("icon").GetString(), "gui/uncompressed/SP_profile_category_icon-CHARACTERS-FEMALE.tex");
  EXPECT_STRCASEEQ(ask("online_status_unknown").GetString(), "online_status_unknown");
  ask("remaining_XP_boosts").SetFloat(2.0f);
  EXPECT_TRUE(ask("xp_booster").GetBool());
  EXPECT_FALSE(ask("grind_booster").GetBool());
  EXPECT_FALSE(ask("premium_x2_booster").GetBool());
  EXPECT_EQ(ask("experience_points").GetFloat(), 150.0f);
  // Level 2 of 2: the skills unlock at 5 and 3, so the lowest, 3, is named (untranslated here).
  EXPECT_FALSE(ask("SkillsButton").GetBool());
  EXPECT_STREQ(ask("SkillsButtonLockedLabel").GetString(), "LVLDOTXX");
  query.mProvider = nullptr;
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// Run by the program test "active-profile": writes, through the module, a profile whose player "Ada"
// is at level 7 of the sample table (1400 XP) and wears a coat, then copies the file to
// $QOZ_PROFILE_OUT.
TEST_F(ProfilesModuleTest, DISABLED_WriteAdaForTheProgram) {
  const char* out = std::getenv("QOZ_PROFILE_OUT");
  ASSERT_NE(out, nullptr);
  Doc("{ .shop_items { .quill_coat_f { .name \"quill_coat_f\" .level 1 .coin Grind .slot body } } }");
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  CProfilesGameModule& module = Start();
  Doc("{ .name \"Ada\" .Alias \"Ada\" .body_type female .stats { .experience_points [ add 1400 ] }"
      "  .equipment { .owned { .quill_coat_f { .count 1 .equipped_slot 0 } } } }");
  ASSERT_EQ(module.GetUserProfile()->AddPlayerProfile(mDocs.back()->root()), 0);
  ASSERT_TRUE(module.SaveProfile(true));
  std::filesystem::create_directories(out);
  std::filesystem::copy_file(File(), std::filesystem::path(out) / "profile.dat",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// The second half of "active-profile": the file the program wrote ($QOZ_PROFILE_IN) still holds Ada,
// active, in her coat, with one more counted save.
TEST_F(ProfilesModuleTest, DISABLED_ReadAdaAfterTheProgram) {
  const char* in = std::getenv("QOZ_PROFILE_IN");
  ASSERT_NE(in, nullptr);
  Doc("{ .shop_items { .quill_coat_f { .name \"quill_coat_f\" .level 1 .coin Grind .slot body } } }");
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  UseProgramFile(in);
  if (HasFatalFailure()) return;
  CProfilesGameModule& module = Start();
  ASSERT_NE(Ada(), nullptr);
  EXPECT_STREQ(Ada()->GetAlias(), "Ada");
  EXPECT_EQ(Ada()->GetPositionItem(SLOT_TYPE_BODY, 0), s32(CShopInventory::Get()->FindItemByName("quill_coat_f")->GetId()));
  // The writer and the program each count under their own install's id (each kept in its save
  // folder): one save each.
  const CUserProfile* user = module.GetUserProfile();
  u32 saves = 0;
  for (u32 i = 0; i < user->GetUploadCountEntries(); ++i) saves += user->GetUploadCount(user->GetUploadCountKey(i));
  EXPECT_EQ(saves, 2u);
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// The program's rewards and rentals: "Bea" one experience point from level 2 wearing her coat, and,
// with $QOZ_RENTAL_TIME (the services' reference time), a 3-day rental of the shotgun granted by the
// buy response the shop sends, at that time. Written to $QOZ_PROFILE_OUT for the program.
const char* const kBeaShop =
    "{ .shop_items { .quill_coat_m { .name \"quill_coat_m\" .level 1 .coin Grind .slot body }"
    "  .splat_shotgun { .name \"splat_shotgun\" .level 2 .price 1200 .coin Grind .slot weapon }"
    "  .splat_shotgun_3days { .name \"splat_shotgun_3days\" .level 1 .price 20 .coin Premium .slot rental"
    "                         .amount 3 .bundles [ \"splat_shotgun\" ] } } }";

struct TServerTime : CWeakRefTarget {
  u32 mTime = 0;
  void OnQuery(const TMsgQueryRefTime* msg) {
    auto* out = const_cast<TMsgQueryRefTime*>(msg);
    out->mAnswered = true;
    out->mFromServer = true;
    out->mTime = mTime;
  }
};

TEST_F(ProfilesModuleTest, DISABLED_WriteBeaForTheProgram) {
  const char* out = std::getenv("QOZ_PROFILE_OUT");
  ASSERT_NE(out, nullptr);
  Doc(kBeaShop);
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  CProfilesGameModule& module = Start();
  Doc("{ .name \"Bea\" .Alias \"Bea\" .body_type male .stats { .experience_points [ add 99 ] }"
      "  .equipment { .owned { .quill_coat_m { .count 1 .equipped_slot 0 } } } }");
  ASSERT_EQ(module.GetUserProfile()->AddPlayerProfile(mDocs.back()->root()), 0);
  module.SetActivePlayerProfile(0);
  if (const char* time = std::getenv("QOZ_RENTAL_TIME")) {
    TServerTime server;
    server.mTime = u32(std::strtoul(time, nullptr, 10));
    mApplication->RegisterCallback<TMsgQueryRefTime>(&server, &TServerTime::OnQuery);
    const CShopDesc* rental = CShopInventory::Get()->FindItemByName("splat_shotgun_3days");
    mApplication->SendMessage(TMsgBuyResponse{.mItemId = s32(rental->GetId()), .mResult = 0});
    mApplication->RemoveAllCallbacks(&server);
    ASSERT_TRUE(Ada()->IsRentalActive(CShopInventory::Get()->FindItemByName("splat_shotgun")->GetId()));
  }
  ASSERT_TRUE(module.SaveProfile(true));
  std::filesystem::create_directories(out);
  std::filesystem::copy_file(File(), std::filesystem::path(out) / "profile.dat",
                             std::filesystem::copy_options::overwrite_existing);
}

// Run by the program test "missions": Ada (as the program test "active-profile" writes her) with the
// sample mission "kill_3_enemies" in her fidelity slot, copied to $QOZ_PROFILE_OUT.
TEST_F(ProfilesModuleTest, DISABLED_WriteMissionPlayerForTheProgram) {
  WritePlayerForTheProgram("{ .name \"Ada\" .Alias \"Ada\" .body_type female .stats { .experience_points [ add 1400 ] }"
                           "  .missions { .active { .kill_3_enemies { .slot fidelity } } } }");
}

// Cy for the program's streak case ($QOZ_PROFILE_OUT): her fidelity slot runs "regular" (three whole
// matches in a row) and her skill slot "long_runner" (metres run), as the sample missions name them.
TEST_F(ProfilesModuleTest, DISABLED_WriteStreakPlayerForTheProgram) {
  WritePlayerForTheProgram("{ .name \"Cy\" .Alias \"Cy\" .body_type male .stats { .experience_points [ add 1400 ] }"
                           "  .missions { .active { .regular { .slot fidelity } .long_runner { .slot skill } } } }");
}

// Cy one match short of her streak ($QOZ_PROFILE_OUT): "regular" has two qualifying matches saved,
// so the next match's results complete it, and "long_runner" has run no metre yet.
TEST_F(ProfilesModuleTest, DISABLED_WriteStreakNearlyDoneForTheProgram) {
  WritePlayerForTheProgram("{ .name \"Cy\" .Alias \"Cy\" .body_type male .stats { .experience_points [ add 1400 ] }"
                           "  .missions { .active { .regular { .slot fidelity .three_matches { .consecutive_matches 2 } }"
                           "                        .long_runner { .slot skill } } } }");
}

// Prints the progress the program left in Cy's missions ($QOZ_PROFILE_IN) as one line: the streak's
// matches and the metres run as saved under the running missions (-1 when the mission no longer
// runs), and the completed missions.
TEST_F(ProfilesModuleTest, DISABLED_PrintStreakAfterTheProgram) {
  const char* in = std::getenv("QOZ_PROFILE_IN");
  ASSERT_NE(in, nullptr);
  UseProgramFile(in);
  if (HasFatalFailure()) return;
  Start();
  ASSERT_NE(Ada(), nullptr);
  ASSERT_STREQ(Ada()->GetAlias(), "Cy");
  ASSERT_NE(Ada()->GetMissionsData(), nullptr);
  const resLock missions(const_cast<CPlayerProfile::TMissionsData*>(Ada()->GetMissionsData()));
  // The first number saved under the key anywhere below the node.
  std::function<bool(const resLock&, const char*, float*)> find = [&](const resLock& node, const char* key, float* out) {
    for (u32 i = 0; node.GetType() == res::TYPE_DICT && i < node.GetSize(); ++i) {
      const resLock value = node.DictVal(i);
      if (node.DictKey(i).AsId(qot::HashStringNS()) == qot::HashStringNS(key) && value.GetType() != res::TYPE_DICT) {
        *out = ResReadFloat(value, -1.0f);
        return true;
      }
      if (find(value, key, out)) return true;
    }
    return false;
  };
  const resLock active = missions.DictFind("active");
  float matches = -1.0f, metres = -1.0f;
  find(active.DictFind("regular"), "consecutive_matches", &matches);
  find(active.DictFind("long_runner"), "meters", &metres);
  std::string completed;
  std::function<void(const resLock&)> names = [&](const resLock& node) {
    for (u32 i = 0; i < node.GetSize(); ++i) {
      const resLock item = node.GetType() == res::TYPE_DICT ? node.DictVal(i) : node.Item(i);
      if (item.GetType() == res::TYPE_DICT || item.GetType() == res::TYPE_ARRAY) names(item);
      else if (const qot::HashStringNS name = item.AsId(qot::HashStringNS()); !name.IsEmpty())
        completed += std::string(completed.empty() ? "" : ",") + name.c_str();
    }
  };
  names(missions.DictFind("completed"));
  std::printf("Cy: matches %.0f metres %.1f completed %s\n", matches, metres, completed.empty() ? "none" : completed.c_str());
}

// Run by the program tests of the shop: Cal, a new male player with 500 Grind who owns his starting
// rifle, coat and breeches and no hood, on the sample catalogue, copied to $QOZ_PROFILE_OUT.
// Fay for the program's mission rewards case ($QOZ_PROFILE_OUT): three missions completed (the first
// gold step of the sample's missions reached, not yet paid), one running, no Premium coins.
TEST_F(ProfilesModuleTest, DISABLED_WriteMissionVeteranForTheProgram) {
  WritePlayerForTheProgram(
      "{ .name \"Fay\" .Alias \"Fay\" .body_type female .stats { .experience_points [ add 0 ] }"
      "  .missions { .active { .reed_marksman { .slot fidelity } }"
      "              .completed [ kill_3_enemies ink_collector window_shopper ] } }");
}

// Dee for the program's skills case ($QOZ_PROFILE_OUT): level 3 with 1,000 Grind and no skill yet.
TEST_F(ProfilesModuleTest, DISABLED_WriteSkillLearnerForTheProgram) {
  Doc(datatest::ReadTestFile("../../data/qzb/entities_table.txt"));
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  WritePlayerForTheProgram(
      "{ .name \"Dee\" .Alias \"Dee\" .body_type female .stats { .experience_points [ add 1400 ] }"
      "  .coin_wallets { .coin_type \"Grind\" .total_money 1000 .wallets { .GameGrindSP { .amount 1000 } } }"
      "  .equipment { .owned { .reed_rifle { .count 1 .equipped_slot 0 } } } }");
}

// Eve for the program's live-event case ($QOZ_PROFILE_OUT): the ink hood won in tier 1 of the sample's
// "inkpot_rally", still to claim (without a time limit), in the events' user-profile data (slot 2).
TEST_F(ProfilesModuleTest, DISABLED_WriteEventWinnerForTheProgram) {
  const char* out = std::getenv("QOZ_PROFILE_OUT");
  ASSERT_NE(out, nullptr);
  Doc(datatest::ReadTestFile("../../data/qzb/entities_table.txt"));
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  CProfilesGameModule& module = Start();
  Doc("{ .name \"Eve\" .Alias \"Eve\" .body_type female .stats { .experience_points [ add 0 ] }"
      "  .equipment { .owned { .reed_rifle { .count 1 .equipped_slot 0 } } } }");
  ASSERT_EQ(module.GetUserProfile()->AddPlayerProfile(mDocs.back()->root()), 0);
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(root.SetType(res::TYPE_DICT));
  res::CEditResRef prizes = tree.NewCell(res::TYPE_ARRAY);
  res::CEditResRef prize = tree.NewCell(res::TYPE_DICT);
  prize.AddPair(qot::HashStringNS("itemName"), res::StrData("ink_hood"));
  prize.AddPair(qot::HashStringNS("eventName"), qot::HashStringNS("inkpot_rally"));
  prize.AddPair(qot::HashStringNS("tier"), 1u);
  prize.AddPair(qot::HashStringNS("amount"), 1);
  prize.AddPair(qot::HashStringNS("expirationTime"), 0xFFFFFFFFu);
  prizes.AddCell(prize);
  root.AddPairCell(qot::HashStringNS("claimable_prizes"), prizes);
  module.GetUserProfile()->SetStoredTree(2, &root, 1);
  ASSERT_TRUE(module.SaveProfile(true));
  std::filesystem::create_directories(out);
  std::filesystem::copy_file(File(), std::filesystem::path(out) / "profile.dat",
                             std::filesystem::copy_options::overwrite_existing);
}

TEST_F(ProfilesModuleTest, DISABLED_WriteShopperForTheProgram) {
  Doc(datatest::ReadTestFile("../../data/qzb/entities_table.txt"));
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  WritePlayerForTheProgram(
      "{ .name \"Cal\" .Alias \"Cal\" .body_type male .stats { .experience_points [ add 0 ] }"
      "  .coin_wallets { .coin_type \"Grind\" .total_money 500 .wallets { .GameGrindSP { .amount 500 } } }"
      "  .equipment { .owned { .reed_rifle { .count 1 .equipped_slot 0 } .no_head { .count 1 .equipped_slot 0 }"
      "                        .quill_coat_m { .count 1 .equipped_slot 0 } .quill_breeches { .count 1 .equipped_slot 0 } } } }");
}

// Dee for the shop's program tests of renting and skins ($QOZ_PROFILE_OUT): 20 Premium, the reed
// rifle, and the ink hood worn with its crimson skin owned but not chosen.
TEST_F(ProfilesModuleTest, DISABLED_WriteRenterForTheProgram) {
  Doc(datatest::ReadTestFile("../../data/qzb/entities_table.txt"));
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  WritePlayerForTheProgram(
      "{ .name \"Dee\" .Alias \"Dee\" .body_type male .stats { .experience_points [ add 0 ] }"
      "  .equipment { .owned { .reed_rifle { .count 1 .equipped_slot 0 } .ink_hood { .count 1 .equipped_slot 0 }"
      "                        .crimson_hood { .count 1 } .quill_coat_m { .count 1 .equipped_slot 0 }"
      "                        .quill_breeches { .count 1 .equipped_slot 0 } } } }",
      20);
}

// The file the program wrote after the shop's program test ($QOZ_PROFILE_IN): what Cal owns and
// wears of the head slot, and his Grind.
TEST_F(ProfilesModuleTest, DISABLED_PrintShopperAfterTheProgram) {
  const char* in = std::getenv("QOZ_PROFILE_IN");
  ASSERT_NE(in, nullptr);
  Doc(datatest::ReadTestFile("../../data/qzb/entities_table.txt"));
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  CPlayerProfile cal;
  ReadProgramPlayer(in, "Cal", cal);
  if (HasFatalFailure()) return;
  const CShopDesc* hood = CShopInventory::Get()->FindItemByName("ink_hood");
  ASSERT_NE(hood, nullptr);
  const s32 worn = cal.GetEquippedItem(SLOT_TYPE_HEAD, 0, true);
  const CShopDesc* head = CShopInventory::Get()->FindItemById(u32(worn));
  std::printf("Cal: hood owned %.0f, head worn %s, grind %u\n", cal.GetItemCount(SLOT_TYPE_HEAD, hood->GetId()),
              head ? head->GetName() : "none", cal.GetGrindWallets() ? cal.GetGrindWallets()->GetTotal() : 0u);
}

// Prints what the program left in Bea's profile ($QOZ_PROFILE_IN) as one line for the program tests:
// her player profile read as saved, never activated (an activation would set her level again from
// this suite's level table).
TEST_F(ProfilesModuleTest, DISABLED_PrintBeaAfterTheProgram) {
  const char* in = std::getenv("QOZ_PROFILE_IN");
  ASSERT_NE(in, nullptr);
  Doc(kBeaShop);
  CShopInventory::Get()->Clear();
  CShopInventory::Get()->Load(mDocs.back()->root());
  CPlayerProfile bea;
  ReadProgramPlayer(in, "Bea", bea);
  if (HasFatalFailure()) return;
  const u32 shotgun = CShopInventory::Get()->FindItemByName("splat_shotgun")->GetId();
  const u32* expiry = bea.GetEquipment()->mActiveRentals.get(shotgun);
  std::printf("Bea: xp %.0f level %.0f score %.0f match_grind %.0f grind %u shotgun %.0f rental %u\n",
              bea.GetStat(STAT_EXPERIENCE_POINTS, 0.0f), bea.GetStat(STAT_LEVEL, 0.0f), bea.GetStat(STAT_SCORE, 0.0f),
              bea.GetStat(STAT_MATCH_GRIND_COINS, 0.0f),
              bea.GetGrindWallets() ? bea.GetGrindWallets()->GetTotal() : 0u, bea.GetItemCount(SLOT_TYPE_WEAPON, shotgun),
              expiry ? *expiry : 0u);
}

// The second half of "missions": the file the program wrote after the match ($QOZ_PROFILE_IN) holds
// the mission as completed, the next one launched in its place and its grind in Ada's wallets.
TEST_F(ProfilesModuleTest, DISABLED_ReadMissionsAfterTheProgram) {
  const char* in = std::getenv("QOZ_PROFILE_IN");
  ASSERT_NE(in, nullptr);
  UseProgramFile(in);
  if (HasFatalFailure()) return;
  Start();
  ASSERT_NE(Ada(), nullptr);
  ASSERT_NE(Ada()->GetMissionsData(), nullptr);
  const resLock missions(const_cast<CPlayerProfile::TMissionsData*>(Ada()->GetMissionsData()));
  const resLock completed = missions.DictFind("completed");
  ASSERT_EQ(completed.GetSize(), 1u);
  EXPECT_EQ(completed.Item(0u).AsId(qot::HashStringNS()), qot::HashStringNS("kill_3_enemies"));
  const resLock active = missions.DictFind("active");
  ASSERT_GE(active.GetSize(), 1u);
  // The fidelity slot holds the next mission (the other slots took theirs at the start).
  qot::HashStringNS fidelity;
  for (u32 i = 0; i < active.GetSize(); ++i)
    if (active.DictVal(i).DictFind("slot").AsId(qot::HashStringNS()) == qot::HashStringNS("fidelity"))
      fidelity = active.DictKey(i).AsId(qot::HashStringNS());
  EXPECT_EQ(fidelity, qot::HashStringNS("reed_marksman"));
  EXPECT_GE(Ada()->GetGrindWallets()->GetTotal(), 100u);
  std::printf("missions after the program: completed %s, first active %s, grind %u\n",
              completed.Item(0u).AsId(qot::HashStringNS()).c_str(), active.DictKey(0).AsId(qot::HashStringNS()).c_str(),
              Ada()->GetGrindWallets()->GetTotal());
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// "PlayerProfile" names the player by the first community's signed-in user, once there is one.
class ProfileProvidersCommunityTest : public StatesAppTest {
 protected:
  std::string AppConfig() const override { return "{ .Community { .List [ { .type FakeCom } ] } }"; }
};

TEST_F(ProfileProvidersCommunityTest, TheUserNameIsTheFirstCommunitysLocalUser) {
  using TKey = gui::IInformationProvider::TKey;
  static FakeComEntry entry("FakeCom");
  static const bool registered = comSystem::Register(&entry);
  ASSERT_TRUE(registered);
  FakeComScript().clear();
  CSettings* settings = cfg::CreateObject<CSettings>(0, cfg::TMemoryMonitorInfo(), nullptr, NS("Settings"), false);
  app->AddService(settings);
  CChannel application("Application");
  CGameModuleManager* modules = app->GetModuleManager();
  auto* community = cfg::CreateObject<gut::CCommunityModule>(0, cfg::TMemoryMonitorInfo(), states);
  ASSERT_EQ(modules->EnableModule(modules->AddModule(community)), 1);
  datatest::TextRes ada("{ .name \"Ada\" .Alias \"Ada\" .body_type female .stats { } }");
  {
    CProfilesGameModule profiles;
    ASSERT_EQ(profiles.Init(), 1);
    profiles.GetUserProfile()->AddPlayerProfile(ada.root());
    profiles.SetActivePlayerProfile(0);
    auto* player = static_cast<CPlayerProfileProvider*>(gui::IInformationProvider::Find(TKey("PlayerProfile")));
    ASSERT_NE(player, nullptr);
    // Nobody signed in: the key's own text, and no notifications.
    EXPECT_STRCASEEQ(player->GetText(TKey("username")), "username");
    EXPECT_EQ(player->GetValue(TKey("num_notifications")), 0.0f);
    states->GetRootGraph()->ExecuteTrigger(NS("DoComLogin"), CPropTable());
    for (int i = 0; i < 200 && !community->GetLocalUser(0).IsValid(); ++i) {
      qot::UpdateTasks();
      Step(10);
    }
    ASSERT_TRUE(community->GetLocalUser(0).IsValid());
    EXPECT_STREQ(player->GetText(TKey("username")), "Nib");
    // The community module counts no notifications: a signed-in user has none to show.
    EXPECT_EQ(player->GetValue(TKey("num_notifications")), 0.0f);
    profiles.End();
  }
  modules->DestroyModule(modules->FindModule(community));
  app->RemoveService(settings);
  cfg::DestroyObject(0, settings);
}

}  // namespace
}  // namespace qoz::test
