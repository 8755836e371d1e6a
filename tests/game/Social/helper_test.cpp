// The social helper inside an application with game states and settings: community indices by
// type, login states, the configuration steps with and without the community module, translations with one
// number, resource files and icon lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Social/CCommunityServices.h"
#include "Social/CHelper.h"
#include "com/module/CCommunityModule.h"
#include "gut/CGameModuleManager.h"
#include "gut/CSettings.h"
#include "gut/CTranslate.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tick/Tick.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "SocialAppTest.h"
#include "support/LanguageFile.h"

namespace {
using namespace qoz;
using social::CHelper;
using NS = qot::HashStringNS;

class SocialHelper : public test::SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
  }
  void TearDown() override {
    CHelper::DestroyInstance();
    SocialAppTest::TearDown();
  }
};

TEST_F(SocialHelper, CommunityIndicesByTypeAndTheirChecks) {
  CHelper* helper = CHelper::GetInstance();
  EXPECT_EQ(CHelper::GetInstance(), helper);
  EXPECT_EQ(helper->GetCommunityIndex(CHelper::kGameCenter), -1);
  EXPECT_EQ(helper->GetCommunityIndex(CHelper::kGlenwickLite), -1);
  struct {
    std::vector<const char*> types;
    s32 gameCenter, glenwickLite;
  } const kCases[] = {
      {{}, -1, -1},
      {{"GCenter", "glenwicklite"}, 0, 1},
      {{"GLENWICKLITE", "gcenter"}, 1, 0},  // names compare as ids, without case
      {{"GCenter", "other", "GCenter"}, 2, -1},  // a later community of the same type wins
      {{"other"}, -1, -1},
  };
  for (const auto& c : kCases) {
    std::vector<NS> types;
    for (const char* t : c.types) types.push_back(NS(t));
    helper->AssignCommunityIndices(types.data(), u32(types.size()));
    EXPECT_EQ(helper->GetCommunityIndex(CHelper::kGameCenter), c.gameCenter);
    EXPECT_EQ(helper->GetCommunityIndex(7), c.gameCenter);  // any selector but 1 is Game Center
    EXPECT_EQ(helper->GetCommunityIndex(CHelper::kGlenwickLite), c.glenwickLite);
    Raised().clear();
    helper->CheckGameCenter();
    helper->CheckGlenwickLite();
    ASSERT_EQ(Raised().size(), 2u);
    EXPECT_EQ(Raised()[0], c.gameCenter == -1 ? "DoIsAvailable_GCenter_No" : "DoIsAvailable_GCenter_Yes");
    EXPECT_EQ(Raised()[1], c.glenwickLite == -1 ? "DoIsAvailable_GlenwickLite_No" : "DoIsAvailable_GlenwickLite_Yes");
  }
}

// Without the community module (not built yet): the start still raises its action and clears the
// indices, nobody is logged in, and the configuration steps do nothing.
TEST_F(SocialHelper, WithoutTheCommunityModuleNothingIsConfigured) {
  CHelper* helper = CHelper::GetInstance();
  const NS types[] = {NS("GCenter"), NS("glenwicklite")};
  helper->AssignCommunityIndices(types, 2);
  helper->StartCommunities();
  EXPECT_EQ(Raised(), std::vector<std::string>{"DoStartCommnity_Done"});
  EXPECT_FALSE(helper->HasCommunityModule());
  EXPECT_EQ(helper->GetCommunityIndex(CHelper::kGameCenter), -1);

  Raised().clear();
  CSettings* settings = app->GetService<CSettings>();
  settings->SetString(NS("Community_CreateAccount_Nick"), "Quill");
  helper->ConfigGameCenterLogin();
  helper->ConfigGlenwickLiteLogin();
  helper->ConfigGlenwickLiteNewAccount();
  EXPECT_TRUE(Raised().empty());
  EXPECT_FALSE(settings->HasKey(NS("Community_LoginName")));
  EXPECT_FALSE(settings->HasKey(NS("Community_CreateAccount_Login")));
  EXPECT_TRUE(helper->GetLocalUserId(0).IsEmpty());

  // Login states are kept as given; logged in needs state 2, an index and the module.
  EXPECT_EQ(helper->GetLoginState(CHelper::kGlenwickLite), 0);
  helper->SetLoginState(CHelper::kGlenwickLite, CHelper::kLoggedIn);
  helper->SetLoginState(3, CHelper::kLoggingInAgain);
  EXPECT_EQ(helper->GetLoginState(CHelper::kGlenwickLite), 2);
  EXPECT_EQ(helper->GetLoginState(CHelper::kGameCenter), 5);
  EXPECT_FALSE(helper->IsLoggedIn(CHelper::kGlenwickLite));  // index -1
  helper->AssignCommunityIndices(types, 2);
  EXPECT_FALSE(helper->IsLoggedIn(CHelper::kGlenwickLite));  // no community module

  // A new helper starts afresh.
  CHelper::DestroyInstance();
  EXPECT_FALSE(CHelper::Exists());
  EXPECT_EQ(CHelper::GetInstance()->GetLoginState(CHelper::kGlenwickLite), 0);
}

// The helper's start came before the application added the community module (its second stage does):
// told once the module is there, the helper takes it and its communities' indices, and raises nothing.
TEST_F(SocialHelper, ACommunityModuleAddedAfterTheStartIsTakenWhenTheHelperIsTold) {
  CHelper* helper = CHelper::GetInstance();
  EXPECT_FALSE(helper->FindCommunities());
  helper->StartCommunities();
  EXPECT_FALSE(helper->HasCommunityModule());
  CGameModuleManager* modules = app->GetModuleManager();
  auto* module = cfg::CreateObject<gut::CCommunityModule>(0, cfg::TMemoryMonitorInfo(), states);
  const u32 index = modules->AddModule(module);
  modules->EnableModule(index);
  EXPECT_FALSE(helper->HasCommunityModule()) << "taken before the helper was told";
  Raised().clear();
  EXPECT_TRUE(helper->FindCommunities());
  EXPECT_TRUE(helper->HasCommunityModule());
  EXPECT_TRUE(Raised().empty());
  social::CCommunityNeighbours neighbours;
  EXPECT_TRUE(neighbours.CommunityLogin());
  modules->RemoveModule(index);
  EXPECT_FALSE(helper->HasCommunityModule());
  cfg::DestroyObject(0, module);
}

// The community module in the application's module manager: the start finds it, the configuration
// steps run, and the queue's requests reach it (with no community configured, it answers the login
// with a notification). Once the manager no longer holds it nobody asks it again.
TEST_F(SocialHelper, TheCommunityModuleIsFoundAndAskedWhileTheManagerHoldsIt) {
  CGameModuleManager* modules = app->GetModuleManager();
  auto* module = cfg::CreateObject<gut::CCommunityModule>(0, cfg::TMemoryMonitorInfo(), states);
  const u32 index = modules->AddModule(module);
  modules->EnableModule(index);
  CHelper* helper = CHelper::GetInstance();
  social::CCommunityNeighbours neighbours;
  EXPECT_FALSE(neighbours.CommunityLogin());  // not found before the start
  helper->StartCommunities();
  EXPECT_TRUE(helper->HasCommunityModule());
  EXPECT_EQ(helper->GetCommunityIndex(CHelper::kGameCenter), -1);
  EXPECT_FALSE(helper->IsLoggedIn(CHelper::kGameCenter));
  Raised().clear();
  helper->ConfigGameCenterLogin();
  EXPECT_EQ(Raised(), std::vector<std::string>{"DoLoginConfig_GCenter_Done"});

  Raised().clear();
  EXPECT_TRUE(neighbours.CommunityLogin());
  for (int i = 0; i < 100 && !Count("DoComNotification"); ++i) {
    qot::UpdateTasks();
    Step(10);
  }
  EXPECT_EQ(Count("DoComNotification"), 1u);

  modules->RemoveModule(index);
  EXPECT_FALSE(helper->HasCommunityModule());
  EXPECT_FALSE(neighbours.CommunityLogin());
  EXPECT_TRUE(helper->GetLocalUserId(0).IsEmpty());
  cfg::DestroyObject(0, module);
}

TEST_F(SocialHelper, TranslateFormatPutsTheNumberInTheFirstConversion) {
  CHelper* helper = CHelper::GetInstance();
  CTranslate* translate = app->GetService<CTranslate>();
  ASSERT_NE(translate, nullptr);  // made by the helper when the application had none
  WriteFile("lang.bin", test::LanguageFile({{"coins", "You won %d coins"},
                                            {"percent", "%d%% done"},
                                            {"padded", "[%05d]"},
                                            {"two", "%d of %d"},
                                            {"pointer", "at %p, %s and %n"},
                                            {"wide", "%0999d"}}));
  ASSERT_TRUE(translate->GetProvider().AddLanguageFile(0, resFileId("lang.bin")));
  translate->GetProvider().SetLanguage(0, true);
  struct {
    const char* key;
    s32 value;
    const char* expected;
  } const kCases[] = {
      {"coins", 25, "You won 25 coins"},
      {"percent", 50, "50% done"},
      {"padded", 42, "[00042]"},
      {"two", 3, "3 of "},          // one number: the second conversion shows nothing
      {"pointer", 1, "at ,  and "},  // a refused first conversion uses the number up
      {"wide", 7, ""},
      {"Score %i!", -4, "Score -4!"},  // no translation: the key is the format
  };
  for (const auto& c : kCases) EXPECT_STREQ(helper->TranslateFormat(NS(c.key), c.value), c.expected) << c.key;
  EXPECT_STREQ(helper->Translate(NS("coins")), "You won %d coins");
  EXPECT_STREQ(helper->Translate(NS("untranslated")), "untranslated");
  // A long translation is cut to the buffer.
  const std::string longKey(3000, 'x');
  EXPECT_EQ(std::string(helper->TranslateFormat(NS(longKey.c_str()), 1)).size(), CHelper::kFormatBufferSize - 1);
}

TEST_F(SocialHelper, ResourceFilesAndIconLists) {
  res::CRes resource;
  EXPECT_FALSE(CHelper::LoadResFile(resFileId("missing.bin"), resource));
  WriteFile("empty.bin", "");
  EXPECT_FALSE(CHelper::LoadResFile(resFileId("empty.bin"), resource));
  WriteFile("text.bin", "{ .a 1 }");  // a text resource is no binary resource
  EXPECT_FALSE(CHelper::LoadResFile(resFileId("text.bin"), resource));
  {
    const std::string text = "{ .icons [ trophy medal \"str\" 5 ] }";
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes parsed;
    ASSERT_TRUE(res::ParseTextToRes(&in, parsed));
    ASSERT_TRUE(res::SaveResFile(resFileId("binary.bin"), parsed, res::ECompressionType::NONE));
  }
  ASSERT_TRUE(CHelper::LoadResFile(resFileId("binary.bin"), resource));
  const resLock icons = resLock(&resource).DictFind("icons");
  CHelper::TIconList list;
  CHelper::CreateIconList(icons, list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_STREQ(list[0].first.c_str(), "data/GUI/tex/Achievements/trophy");
  EXPECT_STREQ(list[1].first.c_str(), "data/GUI/tex/Achievements/medal");
  EXPECT_STREQ(list[2].first.c_str(), "data/GUI/tex/Achievements/");  // not an id: the empty icon
  EXPECT_TRUE(list[0].second.mTexture.IsEmpty());
  CHelper::TIconList sprites;
  CHelper::CreateIconSprites(icons, sprites);  // no GUI: empty sprites, still one per icon
  EXPECT_EQ(sprites.size(), 4u);
  CHelper::TIconList none;
  CHelper::CreateIconList(resLock(), none);
  EXPECT_TRUE(none.empty());
  // A resource that held a document and is handed a file that is none: the failure is told, not
  // hidden behind the document read before.
  EXPECT_FALSE(CHelper::LoadResFile(resFileId("text.bin"), resource));
  EXPECT_FALSE(resLock(&resource).IsValid());
}

}  // namespace
