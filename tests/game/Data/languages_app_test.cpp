// The languages list inside the running application: its triggers run by the game states and the
// settings-loaded message on the application channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Data/CLanguagesList.h"
#include "Data/GameTranslate.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CStateGraph.h"
#include "gut/CTranslate.h"
#include "gut/app/CDownloadNewContentModule.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "support/GutRuntime.h"
#include "support/LanguageFile.h"
#include "support/SampleDocument.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using TId = qot::HashStringNS;

class LanguagesInTheApplication : public test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    game::CSingletonRepository::GetInstance().DestroyAll();
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "cache");
    setenv("QOZ_CACHE_DIR", (mTmp / "cache/").c_str(), 1);
    setenv("LANGUAGE", "es_ES", 1);
    WriteFile("app.cfg", "{ }");
    SetArgs({"quillbrawler", "-cfg", mTmp / "app.cfg"});
    app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(app->Init());
    states = cfg::CreateObject<CGameStates>(0, cfg::TMemoryMonitorInfo(), app->GetModuleManager());
    app->AddService(states);
  }
  void TearDown() override {
    game::CSingletonRepository::GetInstance().DestroyAll();
    app->Shutdown();
    unsetenv("QOZ_CACHE_DIR");
    unsetenv("LANGUAGE");
    RuntimeTest::TearDown();
  }

  CGameApp* app = nullptr;
  CGameStates* states = nullptr;
};

TEST_F(LanguagesInTheApplication, TriggersAndTheSettingsMessage) {
  CTranslate service(nullptr);
  CChannel channel("Application");
  const u32 before = states->GetRootGraph()->GetTriggerCount();
  CLanguagesList* list = CLanguagesList::Get();
  EXPECT_FALSE(list->Init(&service, &channel));  // no document: nothing registered
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), before);
  WriteFile("data/qzb/languages_list.bin", "{ .languages [ { .iso en } { .iso es } { .iso fr } ] }");
  ASSERT_TRUE(list->Init(&service, &channel));
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), before + 2);
  EXPECT_EQ(list->GetCurrentLanguage(), 1);

  // The player picks row 2 in the menu; the trigger selects it.
  CLanguagesList::TData* menu = list->GetData();
  menu->SetHighlightObject(2);
  const u32 stamp = menu->GetChangeStamp();
  states->GetRootGraph()->ExecuteTrigger(TId("Tarvock_LanguageSelected"), CPropTable());
  EXPECT_EQ(list->GetCurrentLanguage(), 2);
  EXPECT_NE(menu->GetChangeStamp(), stamp);
  EXPECT_FALSE(menu->mGoTo);
  states->GetRootGraph()->ExecuteTrigger(TId("Tarvock_GoToSelectedLanguage"), CPropTable());
  EXPECT_TRUE(menu->mGoTo);

  // Settings loaded: the current language is selected again, forced.
  const u32 loads = list->GetLanguages()->GetLoadCount();
  channel.SendMessage(TMsgSettingsLoaded());
  EXPECT_EQ(list->GetLanguages()->GetLoadCount(), loads + 1);
  EXPECT_EQ(list->GetCurrentLanguage(), 2);

  // The saved settings name language 0: the translation provider takes it as they load, and the
  // message that follows keeps it (not the one chosen before the load, nor the device's).
  test::TSampleDoc saved("{ .language 0 }");
  ASSERT_TRUE(service.GetProvider().Load(saved.Lock()));
  channel.SendMessage(TMsgSettingsLoaded());
  EXPECT_EQ(list->GetCurrentLanguage(), 0);
  EXPECT_EQ(service.GetProvider().GetLanguage(), 0);

  game::CSingletonRepository::GetInstance().DestroyAll();
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), before);
  channel.SendMessage(TMsgSettingsLoaded());  // the list is gone: nobody answers
}

TEST_F(LanguagesInTheApplication, TheContentDownloadModuleLearnsTheSelectedLanguage) {
  using gut::app::CDownloadNewContentModule;
  auto* download = cfg::CreateObject<CDownloadNewContentModule>(0, cfg::TMemoryMonitorInfo());
  CGameModuleManager* modules = app->GetModuleManager();
  modules->AddModule(download);
  CTranslate service(nullptr);
  CChannel channel("Application");
  WriteFile("data/qzb/languages_list.bin", "{ .languages [ { .iso EN } { .iso es } { .key none } ] }");
  CLanguagesList* list = CLanguagesList::Get();
  ASSERT_TRUE(list->Init(&service, &channel));
  EXPECT_STREQ(download->GetLanguage(), "es");  // the device's language, at start-up
  list->SelectLanguage(0, false);
  EXPECT_STREQ(download->GetLanguage(), "en");  // lower-cased
  list->SelectLanguage(2, false);  // a language without a code leaves the module's as it was
  EXPECT_STREQ(download->GetLanguage(), "en");

  game::CSingletonRepository::GetInstance().DestroyAll();
  modules->RemoveModule(modules->FindModule(download));
  modules->PurgeRemoved();
  cfg::DestroyObject(0, download);
}

// The game's own texts (a card's "Level 3", the shop's category names) in a language that has only
// some of the words: the first language's words stand in for the rest, never the key itself.
TEST_F(LanguagesInTheApplication, AGameTextTheLanguageLacksShowsTheFirstLanguagesWords) {
  // The application owns its services and destroys them.
  auto* service = cfg::CreateObject<CTranslate>(0, cfg::TMemoryMonitorInfo(), nullptr);
  app->AddService(service);
  WriteFile("en.txt", test::LanguageFile({{"LEVEL", "Level"}, {"WEAPONS", "Weapons"}, {"LANG_ENGLISH", "English"}}));
  WriteFile("pt.txt", test::LanguageFile({{"LANG_ENGLISH", "Ingl\xC3\xAAs"}}));
  ASSERT_TRUE(service->GetProvider().AddLanguageFile(0, resFileId("en.txt")));
  ASSERT_TRUE(service->GetProvider().AddLanguageFile(1, resFileId("pt.txt")));
  struct {
    s32 language;
    const char* key;
    const char* shown;
  } cases[] = {
      {0, "LEVEL", "Level"},
      {1, "LANG_ENGLISH", "Ingl\xC3\xAAs"},  // the language's own words
      {1, "LEVEL", "Level"},                  // lacking: the first language's
      {1, "weapons", "Weapons"},              // keys ignore case
      {1, "NOWHERE", "NOWHERE"},              // in no language: the key, as the callers expect
      {0, "", ""},
  };
  for (const auto& c : cases) {
    service->GetProvider().SetLanguage(c.language, false);
    EXPECT_STREQ(TranslateGameText(c.key), c.shown) << c.language << " " << c.key;
  }
  EXPECT_EQ(TranslateGameText(nullptr), nullptr);
}

}  // namespace
