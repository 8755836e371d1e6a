// The character screens' module: the ready-made characters previewed as a pending player profile
// (saving off until the player keeps one), the name checked by the word filter and written to the
// active profile, the players' list with its "new player" entry, selection and deletion, and the
// start-up flow's branch on whether the profile has a character.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include "Modules/Profile/CPlayerCreationGameModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Data/CDirtyWordsChecker.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Game/WeakPtr.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "gut/CGameModuleManager.h"
#include "gut/CSettings.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropTable.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "support/AssertCapture.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

const char* const kDefaults =
    "[ { .name \"Scribe\" .icon \"male.tex\" .Alias \"Scribe\" .body_type male .stats { .experience_points [ add 0 ] }"
    "    .equipment { .owned { .coat { .count 1 } .rifle { .count 1 } } } }"
    "  { .name \"Inkwell\" .icon \"female.tex\" .Alias \"Inkwell\" .body_type female"
    "    .stats { .experience_points [ add 0 ] } }"
    "  { .name \"Broken\" } ]";

class CEveryGlyph : public IFontGlyphs {
 public:
  bool HasGlyph(u32) const override { return true; }
};

class PlayerCreation : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    application = std::make_unique<CChannel>("Application");
    settings = app->GetService<CSettings>();
    if (!settings) {
      owned = new CSettings(GetGameDataManager(), NS("GlobalSettings"), false);
      app->AddService(owned);
      settings = owned;
    }
    WriteFile("shop.bin", "{ .shop_items { .coat { .name \"coat\" .level 1 .coin Grind .slot body }"
                          "  .rifle { .name \"rifle\" .level 1 .coin Grind .slot weapon } } }");
    CShopInventory::Get()->Load(resLock(qot::GetResManager()->Load(resFileId("shop.bin"))));
    CGameParams::Get()->CreateData();
    WriteFile("defaults.bin", kDefaults);
    defaults = resLock(qot::GetResManager()->Load(resFileId("defaults.bin")));
    profiles = std::make_unique<CProfilesGameModule>();
    ASSERT_EQ(profiles->Init(), 1);
    module = std::make_unique<CPlayerCreationGameModule>();
    ASSERT_TRUE(module->SetDefaultProfiles(defaults));
    ASSERT_EQ(module->Init(), 1);
    data = module->GetData();
  }
  void TearDown() override {
    module.reset();
    if (profiles) profiles->End();
    profiles.reset();
    SetWordFilterFont(nullptr);
    if (owned) {
      app->RemoveService(owned);
      delete owned;
    }
    application.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  void Trigger(const char* name, const char* location = nullptr) {
    Raised().clear();
    CPropTable arguments;
    if (location) arguments.Add(NS("location"), NS(location));
    states->GetRootGraph()->ExecuteTrigger(NS(name), arguments);
  }
  CUserProfile* User() { return profiles->GetUserProfile(); }
  // The actions raised, in lower case: an action prints as its name was first spelt anywhere.
  static std::vector<std::string> Actions() {
    std::vector<std::string> out;
    for (std::string a : Raised()) {
      for (char& c : a) c = char(std::tolower(static_cast<unsigned char>(c)));
      out.push_back(a);
    }
    return out;
  }
  std::string Active() {
    const CPlayerProfile* p = profiles->GetActivePlayerProfile();
    return p ? p->GetName() : "-";
  }
  void SetName(const char* name) { settings->SetString(NS("ProfileName_TextBox"), name); }
  std::string Name() { return settings->GetString(NS("ProfileName_TextBox")) ? settings->GetString(NS("ProfileName_TextBox")) : ""; }
  // Two characters kept: Scribe then Inkwell, Inkwell active.
  void KeepTwo() {
    data->mDefaults.SetHighlightObject(0);
    Trigger("SaveProfile");
    data->mDefaults.SetHighlightObject(1);
    Trigger("SaveProfile");
  }

  std::unique_ptr<CChannel> application;
  CSettings* settings = nullptr;
  CSettings* owned = nullptr;
  resLock defaults;
  std::unique_ptr<CProfilesGameModule> profiles;
  std::unique_ptr<CPlayerCreationGameModule> module;
  CPlayerCreationGameModule::Data* data = nullptr;
};

TEST_F(PlayerCreation, APickedDefaultIsPreviewedUntilKept) {
  gui::IInformationProvider* list = gui::IInformationProvider::Find(NS("DefaultProfilesProvider"));
  ASSERT_EQ(list, &data->mDefaults);
  EXPECT_EQ(list->GetCount(), 3);
  list->SetCurrentItem(1);
  EXPECT_STREQ(list->GetText(NS("profile_name")), "Inkwell");
  EXPECT_STREQ(list->GetText(NS("icon")), "gui/uncompressed/female.tex");
  EXPECT_STREQ(list->GetText(NS("other")), "");
  EXPECT_EQ(settings->GetFloat(NS("Profile_ShowBACK")), 1.0f);  // no character yet

  // Picking default 1, then default 2: the first preview goes before the second is added.
  Trigger("CreateDefaultProfile");
  EXPECT_EQ(Actions(), std::vector<std::string>{"selected"});
  EXPECT_EQ(Active(), "Scribe");
  EXPECT_EQ(User()->GetPlayerProfileCount(), 1u);
  // Dressed from what the character owns.
  const CPlayerProfile::TEquipmentList* worn = profiles->GetActivePlayerProfile()->GetEquipment();
  ASSERT_NE(worn, nullptr);
  EXPECT_NE(worn->mPositions[SLOT_TYPE_BODY][0], CPlayerProfile::TEquipmentList::kEmpty);
  EXPECT_NE(worn->mPositions[SLOT_TYPE_WEAPON][0], CPlayerProfile::TEquipmentList::kEmpty);
  list->SetHighlightObject(1);
  EXPECT_EQ(Active(), "Inkwell");
  EXPECT_EQ(User()->GetPlayerProfileCount(), 1u);
  list->SetCurrentItem(1);
  EXPECT_EQ(list->GetValue(NS("selected")), 1.0f);
  // A default the profile cannot read: nothing previewed, nothing active.
  list->SetHighlightObject(2);
  EXPECT_EQ(Active(), "-");
  EXPECT_EQ(User()->GetPlayerProfileCount(), 0u);

  // Kept: saving comes back on and the creation is announced with the profile.
  list->SetHighlightObject(1);
  const CPlayerProfile* created = nullptr;
  struct TListener : CWeakRefTarget {
    const CPlayerProfile** out = nullptr;
    void On(const TMsgPlayerProfileCreated* msg) { *out = msg->mProfile; }
  } listener;
  listener.out = &created;
  application->RegisterCallback<TMsgPlayerProfileCreated>(&listener, &TListener::On);
  Trigger("SaveProfile");
  application->RemoveAllCallbacks(&listener);
  EXPECT_EQ(created, profiles->GetActivePlayerProfile());
  EXPECT_EQ(data->mDefaults.mPendingProfile, -1);
  // Another pick now adds a new preview and keeps the saved one.
  list->SetHighlightObject(0);
  EXPECT_EQ(User()->GetPlayerProfileCount(), 2u);
  Trigger("DeleteNewProfile");
  EXPECT_EQ(User()->GetPlayerProfileCount(), 1u);
  EXPECT_EQ(Active(), "-");
  // Leaving the screens activates the first character and drops any preview.
  list->SetHighlightObject(0);
  module->End();
  EXPECT_EQ(User()->GetPlayerProfileCount(), 1u);
  EXPECT_EQ(Active(), "Inkwell");
}

TEST_F(PlayerCreation, TheNameIsCheckedAndWritten) {
  // No active profile: nothing is checked.
  SetName("Quill");
  Trigger("CheckPlayerNameProfile", "intro");
  EXPECT_TRUE(Raised().empty());
  Trigger("CreateDefaultProfile");
  SetName("");
  Trigger("CheckPlayerNameProfile", "intro");
  EXPECT_EQ(Actions(), std::vector<std::string>{"alias_is_invalid"});
  // Without the word filter a name raises nothing.
  SetName("Quill");
  Trigger("CheckPlayerNameProfile", "intro");
  EXPECT_TRUE(Raised().empty());

  CEveryGlyph font;
  SetWordFilterFont(&font);
  WriteFile("words.bin", "{ .words [ [ ink blot ] ] }");
  std::filesystem::create_directories(mTmp / "data/qzb");
  ASSERT_TRUE(res::SaveResFile(resFileId("data/qzb/dirtywords.bin"),
                               *qot::GetResManager()->Load(resFileId("words.bin")).GetRes(), res::ECompressionType::NONE));
  auto* filter = cfg::CreateObject<CDirtyWordsChecker>(0);
  ASSERT_TRUE(filter->LoadDictionary());
  app->GetModuleManager()->EnableModule(app->GetModuleManager()->AddModule(filter));
  Trigger("CheckPlayerNameProfile", "intro");
  EXPECT_EQ(Actions(), std::vector<std::string>{"alias_is_ok"});
  SetName("InkBlotter");
  Trigger("CheckPlayerNameProfile", "intro");
  EXPECT_EQ(Actions(), std::vector<std::string>{"alias_is_invalid"});

  SetName("Quillon");
  Trigger("SetPlayerNameProfile", "intro");
  EXPECT_EQ(Active(), "Quillon");
  // The typed name is also the alias the match and the other players show.
  EXPECT_STREQ(profiles->GetActivePlayerProfile()->GetAlias(), "Quillon");
  Trigger("ResetPlayerNameProfile");
  EXPECT_EQ(Name(), "");
  Trigger("SetActivePlayerNameControl");
  EXPECT_EQ(Name(), "Quillon");

  // The default name is the host's, cut to "player_name_length": 0 leaves it empty.
  Trigger("SetDefaultPlayerNameControl");
  EXPECT_EQ(Name(), "");
}

TEST_F(PlayerCreation, ThePlayersListSelectsAndDeletes) {
  KeepTwo();
  gui::IInformationProvider* list = gui::IInformationProvider::Find(NS("PlayerProfilesProvider"));
  ASSERT_EQ(list, &data->mProfiles);
  EXPECT_EQ(list->GetCount(), 3);
  list->SetCurrentItem(0);
  EXPECT_STREQ(list->GetText(NS("menu_name")), "NEW_PLAYER");
  EXPECT_STREQ(list->GetText(NS("icon")), "gui/uncompressed/SP_profile_category_icon-NEW-CHARACTERS.tex");
  EXPECT_EQ(list->GetValue(NS("new_character")), 1.0f);
  list->SetCurrentItem(2);
  EXPECT_STREQ(list->GetText(NS("menu_name")), "Inkwell");
  EXPECT_STREQ(list->GetText(NS("icon")), "gui/uncompressed/SP_profile_category_icon-CHARACTERS-FEMALE.tex");

  // "SelectProfile" on the "new player" entry asks for a new one and changes no selection.
  list->SetHighlightObject(0);
  Trigger("SelectProfile");
  EXPECT_EQ(Actions(), std::vector<std::string>{"create_profile"});
  EXPECT_EQ(Active(), "Inkwell");
  // On entry 1 the first character becomes active.
  list->SetHighlightObject(1);
  Trigger("SelectProfile");
  EXPECT_EQ(Active(), "Scribe");
  list->SetCurrentItem(1);
  EXPECT_EQ(list->GetValue(NS("selected")), 1.0f);
  // Moved to the front: already there.
  Trigger("SelectActiveProfile");
  EXPECT_EQ(data->mProfiles.mSelected, 1);

  // Deleting a character that is not the active one keeps the active one ("back" stays as the
  // screens' start set it, hidden here).
  settings->SetFloat(NS("Profile_ShowBACK"), 0.0f);
  list->SetHighlightObject(2);
  Trigger("DeleteProfile");
  EXPECT_EQ(User()->GetPlayerProfileCount(), 1u);
  EXPECT_EQ(Active(), "Scribe");
  EXPECT_EQ(settings->GetFloat(NS("Profile_ShowBACK")), 0.0f);
  // Deleting the last one shows "back".
  list->SetHighlightObject(1);
  Trigger("DeleteProfile");
  EXPECT_EQ(User()->GetPlayerProfileCount(), 0u);
  EXPECT_EQ(settings->GetFloat(NS("Profile_ShowBACK")), 1.0f);
  list->SetHighlightObject(0);
  Trigger("DeleteProfile");  // the "new player" entry is not deleted
  EXPECT_EQ(list->GetCount(), 1);
}

TEST_F(PlayerCreation, TheStartUpBranchesOnACharacter) {
  RegisterTarvockScriptFunctions(*states);
  Trigger("TARVOCK_CheckForAvailableProfiles");
  EXPECT_EQ(Actions(), std::vector<std::string>{"no_available_profiles"});
  KeepTwo();
  Trigger("TARVOCK_CheckForAvailableProfiles");
  EXPECT_EQ(Actions(), std::vector<std::string>{"profiles_present"});
}

TEST_F(PlayerCreation, WithoutTheProfilesModuleTheTriggersDoNothingAndSaySoOnce) {
  profiles->End();
  profiles.reset();
  AssertCapture reports;
  for (const char* trigger : {"CreateDefaultProfile", "SaveProfile", "SelectProfile", "DeleteProfile",
                              "SelectActiveProfile", "CheckPlayerNameProfile", "DeleteNewProfile"})
    Trigger(trigger);
  EXPECT_LE(reports.Reports().size(), 1u);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("PlayerProfilesProvider"))->GetCount(), 1);
  module->End();
}

}  // namespace
}  // namespace qoz::test
