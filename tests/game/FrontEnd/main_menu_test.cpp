// The main menu: the home menu's visible entries and picks, the shop-category carousel's positions
// and lookups, the sub-menus' entries and triggers, and the module's category, control method and
// slider settling, inside an application with game states, settings and a GUI data manager; the
// menu documents are text resources in the scratch folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FrontEnd/CMainMenuGameModule.h"
#include "FrontEnd/FrontEndSupport.h"
#include "FrontEnd/MainMenuMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingletonRepository.h"
#include "Hud/HudMessages.h"
#include "Modules/Engagement/AchievementMessages.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CHelper.h"
#include "Social/CPriorityQueues.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "Social/facebook/SocialSdk.h"
#include "com/module/CCommunityModule.h"
#include "gut/CGameModuleManager.h"
#include "gut/CTranslate.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tick/Tick.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "gut/CGameDataQuery.h"
#include "gut/CSettings.h"
#include "qot/ptable/CPropTable.h"
#include "qot/modules/Services.h"
#include "res/CResManager.h"
#include "res/ResModule.h"
#include "support/FakeCommunity.h"
#include "support/LanguageFile.h"
#include "support/StatesAppTest.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using NS = qot::HashStringNS;

const char* const kCategories =
    "{ .categories { .Weapons { .name WEAPONRY .slot weapon .tags [ gun gun rifle ] }"
    "  .Head { .name HEADGEAR .slot head .include_hidden true } .Body { .name BODYWEAR .slot body .new_icon true }"
    "  .Odd { .name ODDITIES .slot wings } .Armour { .name ARMOURY .slot body } } }";

class MainMenu : public test::StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    std::filesystem::create_directories(mTmp / "data/qzb");
    settings = cfg::CreateObject<CSettings>(0, cfg::TMemoryMonitorInfo(), &gui.dataManager, NS("CSettings"), false);
    app->AddService(settings);
    applicationChannel = std::make_unique<CChannel>("Application");
    controlsChannel = std::make_unique<CChannel>("Controls");
    application = applicationChannel.get();
    controls = controlsChannel.get();
    application->RegisterCallback<TMsgSetEquipmentSlotFilter>(&sink, &TSink::OnFilter);
    controls->RegisterCallback<TMsgHUDSetControlMethod>(&sink, &TSink::OnMethod);
  }
  void TearDown() override {
    module.reset();
    home.reset();
    applicationChannel.reset();
    controlsChannel.reset();
    document = resLock();
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  // The community manager module running on a community document of the text given, its
  // achievements loaded; removed by RemoveCommunity.
  social::CCommunityManagerModule* RunCommunity(const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes parsed;
    EXPECT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
    EXPECT_TRUE(res::SaveResFile(resFileId("data/qzb/Community.bin"), parsed, res::ECompressionType::NONE));
    auto* manager = cfg::CreateObject<social::CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
    CGameModuleManager* modules = app->GetModuleManager();
    EXPECT_EQ(modules->EnableModule(modules->AddModule(manager)), 1);
    manager->Update(16);
    manager->Update(16);
    return manager;
  }
  void RemoveCommunity(social::CCommunityManagerModule* manager) {
    CGameModuleManager* modules = app->GetModuleManager();
    modules->RemoveModule(modules->FindModule(manager));
    cfg::DestroyObject(0, manager);
  }
  struct TSink : CWeakRefTarget {
    std::vector<TMsgSetEquipmentSlotFilter> filters;
    std::vector<std::vector<std::string>> tags;
    std::vector<s32> methods;
    void OnFilter(const TMsgSetEquipmentSlotFilter* m) {
      filters.push_back(*m);
      std::vector<std::string> t;
      for (u32 i = 0; m->mTags && i < m->mTags->GetCount(); ++i) t.push_back(m->mTags->GetTag(i).c_str());
      tags.push_back(t);
    }
    void OnMethod(const TMsgHUDSetControlMethod* m) { methods.push_back(m->mMethod); }
  };
  resLock Load(const char* path, const std::string& text) {
    WriteFile(path, text);
    return resLock(qot::GetResManager()->Load(resFileId(path)));
  }
  void Trigger(const char* name, const CPropTable& arguments = CPropTable()) {
    states->GetRootGraph()->ExecuteTrigger(NS(name), arguments);
  }
  // The actions the states raise from their queue at the next clock step.
  std::vector<std::string> Queued() {
    Raised().clear();
    states->OnClockTick(1);
    return Raised();
  }
  float Query(gui::IGameDataProvider* provider, const char* key, s32 index) {
    gui::CGameDataQuery query;
    query.mProvider = provider;
    query.mKey = NS(key);
    query.mKind = index;
    const float v = query.GetFloat();
    query.mProvider = nullptr;
    return v;
  }
  std::string Text(gui::IGameDataProvider* provider, const char* key, s32 index) {
    gui::CGameDataQuery query;
    query.mProvider = provider;
    query.mKey = NS(key);
    query.mKind = index;
    const std::string v = query.GetString();
    query.mProvider = nullptr;
    return v;
  }
  void StartModule() {
    WriteFile("data/qzb/shop_categories.bin", kCategories);
    WriteFile("data/qzb/HomeMenuProvider.bin", "{ .elements [ { .label Play .action Play } ] }");
    module = std::make_unique<CMainMenuGameModule>("iOS");
  }

  TSink sink;
  CSettings* settings = nullptr;
  std::unique_ptr<CChannel> applicationChannel;
  std::unique_ptr<CChannel> controlsChannel;
  CChannel* application = nullptr;
  CChannel* controls = nullptr;
  resLock document;
  std::unique_ptr<THomeMenuProvider> home;
  std::unique_ptr<CMainMenuGameModule> module;
};

// Visible entries are decided once: hidden ones never show, developer ones only in developer mode,
// the leaderboards not on "android"; the view's index maps to the element's.
TEST_F(MainMenu, HomeMenuShowsTheVisibleEntriesAndQueuesTheCurrentAction) {
  document = Load("home.bin",
                  "{ .elements [ { .label A .action GoA } { .label B .is_hidden 1 .action GoB }"
                  "  { .label C .is_develop 1 .action GoC } { .label L .action LB_ARE_AVAILABLE } { .label N } ] }");
  struct {
    const char* platform;
    bool developer;
    std::vector<std::string> labels;
  } const kCases[] = {
      {"iOS", false, {"A", "L", "N"}},
      {"iOS", true, {"A", "C", "L", "N"}},
      {"Android", false, {"A", "N"}},
  };
  for (const auto& c : kCases) {
    home = std::make_unique<THomeMenuProvider>(NS("HomeMenuProvider"), document, c.platform, c.developer);
    std::vector<std::string> labels;
    for (s32 i = 0; i < home->GetCount(); ++i) {
      home->SetCurrentItem(i);
      labels.push_back(home->GetText(NS("label")));
    }
    EXPECT_EQ(labels, c.labels) << c.platform << c.developer;
    home.reset();
  }
  home = std::make_unique<THomeMenuProvider>(NS("HomeMenuProvider"), document, "iOS", true);
  EXPECT_EQ(home->GetElementOfVisible(1), 2);
  home->SetCurrentItem(0);
  EXPECT_EQ(home->GetValue(NS("highlighted")), 1.0f);
  EXPECT_EQ(home->GetValue(NS("enabled")), 1.0f);
  home->SetCurrentItem(2);
  EXPECT_EQ(home->GetValue(NS("highlighted")), 0.0f);
  EXPECT_EQ(home->GetValue(NS("enabled")), 0.0f) << "no community manager: no leaderboards";
  EXPECT_EQ(home->GetValue(NS("is_loading")), 0.0f);
  // The pick takes the view's highlighted entry; the action is the current entry's, queued.
  home->SetHighlightObject(1);
  home->SetCurrentItem(1);
  Trigger("HOME_OPTION_SELECTED");
  EXPECT_EQ(Queued(), std::vector<std::string>{"GoC"});
  EXPECT_EQ(home->GetValue(NS("selected")), 1.0f);
  home->SetCurrentItem(0);
  EXPECT_EQ(home->GetValue(NS("selected")), 0.0f);
  // The leaderboards entry, drawn disabled without the community manager, is not picked.
  home->SetHighlightObject(2);
  home->SetCurrentItem(2);
  Trigger("HOME_OPTION_SELECTED");
  EXPECT_EQ(Queued(), std::vector<std::string>{});
  EXPECT_EQ(home->GetPicked(), 1);
  // An entry without action queues the text of a missing value.
  home->SetCurrentItem(3);
  Trigger("HOME_OPTION_SELECTED");
  EXPECT_EQ(Queued(), std::vector<std::string>{"-UNDEFINED-"});
  Trigger("ResetHomeSelection");
  EXPECT_EQ(home->GetPicked(), -1);
  // No document: no entries.
  home = std::make_unique<THomeMenuProvider>(NS("HomeMenuProvider"), resLock(), "iOS", false);
  EXPECT_EQ(home->GetCount(), 0);
}

TEST_F(MainMenu, CarouselPositionsAndLookups) {
  StartModule();
  TShopCategoriesProvider& c = module->GetData()->mShopCategories;
  EXPECT_EQ(c.IndexToPosition(NS("Body")), 2.5f);
  EXPECT_EQ(c.IndexToPosition(NS("Nowhere")), 0.5f);
  struct {
    float position;
    u32 count;
    const char* expected;
  } const kCases[] = {{3.2f, 3, "Weapons"}, {-0.5f, 3, "Body"}, {0.999f, 3, "Weapons"}, {3.5f, 3, "Weapons"},
                      {1e30f, 5, "Weapons"}, {-1e30f, 5, "Weapons"}, {-1.0f, 5, "Odd"}, {1.0f, 0, "invalid"}};
  for (const auto& k : kCases) EXPECT_STREQ(c.PositionToIndex(k.position, k.count).c_str(), k.expected) << k.position;
  // The first category of a slot, in file order; unknown slots and categories.
  EXPECT_STREQ(c.GetShopCategoryFromEquipmentSlot(2).c_str(), "Body");
  EXPECT_TRUE(c.GetShopCategoryFromEquipmentSlot(3).IsEmpty());
  EXPECT_TRUE(c.GetShopCategoryFromEquipmentSlot(99).IsEmpty());
  EXPECT_EQ(c.GetEquipmentSlotFilterFromShopCategory(NS("Head")), 1);
  EXPECT_EQ(c.GetEquipmentSlotFilterFromShopCategory(NS("Odd")), -1);
  EXPECT_EQ(c.GetEquipmentSlotFilterFromShopCategory(NS("Nowhere")), 0);
  EXPECT_TRUE(c.GetIncludeHiddenItems(NS("head")));
  EXPECT_STREQ(c.GetNameFromShopCategory(NS("Nowhere")), "INVALID");
  // The view's queries: count, names by index, "new" from the category's own badge.
  EXPECT_EQ(Query(&c, "count", 0), 5.0f);
  EXPECT_EQ(Text(&c, "name", 1), "HEADGEAR");
  EXPECT_EQ(Text(&c, "name", 9), "");
  EXPECT_EQ(Query(&c, "new", 2), 1.0f);
  EXPECT_EQ(Query(&c, "new", 3), 0.0f);
  // A missing file: the defaults the carousel and shop read.
  TShopCategoriesProvider none(nullptr, resFileId("data/qzb/none.bin"));
  none.Reload();
  EXPECT_EQ(none.IndexToPosition(NS("Weapons")), 0.5f);
  EXPECT_STREQ(none.PositionToIndex(2.0f, none.GetCategoryCount()).c_str(), "invalid");
  EXPECT_STREQ(none.GetNameFromShopCategory(NS("Weapons")), "INVALID");
  EXPECT_EQ(none.GetEquipmentSlotFilterFromShopCategory(NS("Weapons")), 0);
}

// The sample's carousel shows each category's name as the file spells it, though the category's own
// id ("Weapons") is the same id ignoring case and was made first.
TEST_F(MainMenu, TheSampleCategoriesShowTheirNamesAsWritten) {
  std::ifstream in(QOZ_TEST_DATA "/../../data/qzb/shop_categories.txt", std::ios::binary);
  const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(sample.empty());
  WriteFile("data/qzb/shop_categories.bin", sample);
  module = std::make_unique<CMainMenuGameModule>("iOS");
  TShopCategoriesProvider& c = module->GetData()->mShopCategories;
  ASSERT_EQ(c.GetCategoryCount(), 16u);
  std::vector<std::string> names;
  for (s32 i = 0; i < 16; ++i) names.push_back(Text(&c, "name", i));
  EXPECT_EQ(names, (std::vector<std::string>{"WEAPONS", "HEAD", "BODY", "LEGS", "GADGETS", "ARMOR", "SKINS", "HEAD_SKINS",
                                             "BODY_SKINS", "LEGS_SKINS", "GADGET_SKINS", "ARMOR_SKINS", "BUNDLES",
                                             "RENTALS", "COINS", "DEALS"}));
  ASSERT_EQ(module->Init(), 1);
  Trigger("TARVOCK_CheckCurrentOption");
  EXPECT_EQ(Count("OPTION_WEAPONS"), 1u);
  module->End();
}

// Entering the menu shows Weapons with the initial flag and no action; the shop's request for a slot
// moves the carousel and raises the change only when the category changes.
TEST_F(MainMenu, ModuleInitCategoriesAndShopRequests) {
  StartModule();
  ASSERT_EQ(module->Init(), 1);
  ASSERT_EQ(sink.filters.size(), 1u);
  EXPECT_EQ(sink.filters[0].mSlot, 0);
  EXPECT_EQ(sink.filters[0].mInitial, 1);
  EXPECT_EQ(sink.tags[0], (std::vector<std::string>{"gun", "rifle"}));
  EXPECT_EQ(Count("CARROUSEL_OPTION_CHANGED"), 0u);
  EXPECT_STREQ(module->GetCurrentCategory().c_str(), "Weapons");
  TShopCategoriesProvider& c = module->GetData()->mShopCategories;
  EXPECT_EQ(c.GetPosition(), 0.5f);
  Trigger("TARVOCK_CheckCurrentOption");
  EXPECT_EQ(Count("OPTION_WEAPONRY"), 1u);
  // The current category's slot: nothing sent, nothing raised, the carousel still placed.
  c.SetPosition(4.0f);
  application->SendMessage(TMsgSetMainMenuOption{0});
  EXPECT_EQ(sink.filters.size(), 1u);
  EXPECT_EQ(c.GetPosition(), 0.5f);
  application->SendMessage(TMsgSetMainMenuOption{1});
  ASSERT_EQ(sink.filters.size(), 2u);
  EXPECT_EQ(sink.filters[1].mInitial, 0);
  EXPECT_EQ(sink.filters[1].mIncludeHidden, 1);
  EXPECT_EQ(c.GetPosition(), 1.5f);
  EXPECT_EQ(Count("CARROUSEL_OPTION_CHANGED"), 1u);
  // A category whose slot is unknown sends no filter but still changes.
  module->SetShopCategory(NS("Odd"), false);
  EXPECT_EQ(sink.filters.size(), 2u);
  EXPECT_EQ(Count("CARROUSEL_OPTION_CHANGED"), 2u);
  module->End();
  // Entered again, the last category is shown again with the initial flag.
  ASSERT_EQ(module->Init(), 1);
  EXPECT_STREQ(module->GetCurrentCategory().c_str(), "Odd");
  EXPECT_EQ(Count("CARROUSEL_OPTION_CHANGED"), 2u);
  module->End();
}

TEST_F(MainMenu, SliderWriteBackSettlesAfterTheTimer) {
  StartModule();
  ASSERT_EQ(module->Init(), 1);
  TShopCategoriesProvider& c = module->GetData()->mShopCategories;
  gui::CGameDataQuery query;
  query.mProvider = &c;
  query.mKey = NS("selectedoption");
  // No parameter: applied at once.
  query.SetFloat(2.2f);
  EXPECT_STREQ(module->GetCurrentCategory().c_str(), "Body");
  EXPECT_EQ(c.GetCountdown(), -1);
  query.SetFloat(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(c.GetPosition(), 2.2f) << "a position that is no number is refused";
  // A settle delay of 500 ms (the parameter's value, here set as the write-back leaves it): applied
  // by the first update at or past it.
  c.SetPosition(0.2f);
  c.SetCountdown(500);
  module->Update(499);
  EXPECT_STREQ(module->GetCurrentCategory().c_str(), "Body");
  module->Update(1);
  EXPECT_STREQ(module->GetCurrentCategory().c_str(), "Weapons");
  EXPECT_EQ(c.GetCountdown(), -1);
  EXPECT_EQ(Count("CARROUSEL_OPTION_CHANGED"), 2u);
  query.mProvider = nullptr;
  module->End();
}

TEST_F(MainMenu, ControlMethodAndUnclick) {
  StartModule();
  ASSERT_EQ(module->Init(), 1);
  TControlOptionsProvider* options = &module->GetData()->mControlOptions;
  CPropTable d;
  d.Add(NS("control"), NS("D"));
  Trigger("TARVOCK_SetControlMethod", d);
  EXPECT_FALSE(settings->HasKey(NS("control_method")));
  EXPECT_TRUE(sink.methods.empty());
  CPropTable b;
  b.Add(NS("control"), NS("B"));
  Trigger("TARVOCK_SetControlMethod", b);
  EXPECT_EQ(settings->GetFloat(NS("control_method")), 1.0f);
  EXPECT_EQ(sink.methods, std::vector<s32>{1});
  EXPECT_EQ(Query(options, "selected", 1), 1.0f);
  EXPECT_EQ(Query(options, "not_selected", 1), 0.0f);
  EXPECT_EQ(Query(options, "selected", 0), 0.0f);
  // Unclicking: the leaderboards go back to their first entry, the others to none.
  CMainMenuGameModule::TData* data = module->GetData();
  data->mLeaderboards.SetPicked(3);
  data->mOptions.SetPicked(2);
  data->mExtras.SetPicked(1);
  for (const char* menu : {"LeaderboardsMenu", "OptionsMenu", "ExtrasMenu"}) {
    CPropTable t;
    t.Add(NS("SubMenu"), NS(menu));
    Trigger("UnclickMainenuButtons", t);
  }
  EXPECT_EQ(data->mLeaderboards.GetPicked(), 0);
  EXPECT_EQ(data->mOptions.GetPicked(), -1);
  EXPECT_EQ(data->mExtras.GetPicked(), 1) << "the extras are not reset here";
  module->End();
  // The module's triggers go with End; "UnclickMainenuButtons" stays with the module.
  Raised().clear();
  Trigger("TARVOCK_CheckCurrentOption");
  EXPECT_TRUE(Raised().empty());
}

// A label is drawn from its row's left edge whatever blanks its text leads with: the kills and deaths
// entries' texts are the printed board's columns (" Kills"), and the rows keep one indent.
TEST_F(MainMenu, SubMenuLabelsLeaveOutTheirTextsLeadingBlanks) {
  CTranslate translate(&gui.dataManager);
  app->AddService(&translate);
  WriteFile("lang.txt", test::LanguageFile({{"SCORE_SINGLE", "Single-player score"}, {"Kills", " Kills"},
                                            {"Deaths", "   Deaths"}, {"SCORE_MULTI", " "}}));
  ASSERT_TRUE(translate.GetProvider().AddLanguageFile(0, resFileId("lang.txt")));
  StartModule();
  CMainMenuGameModule::TData* data = module->GetData();
  const char* const shown[] = {"Single-player score", "", "Kills", "Deaths"};
  for (s32 row = 0; row < 4; ++row) {
    data->mLeaderboards.SetCurrentItem(row);
    EXPECT_STREQ(data->mLeaderboards.GetText(NS("menu_option")), shown[row]) << row;
  }
  module.reset();
  app->RemoveService(&translate);
}

// The sub-menus: labels, icons, the pick queuing the highlighted entry's action, keys they do not
// know answering themselves, and free gold's way there and back.
TEST_F(MainMenu, SubMenus) {
  StartModule();
  CMainMenuGameModule::TData* data = module->GetData();
  EXPECT_EQ(data->mOptions.GetCount(), 6);
  data->mOptions.SetHighlightObject(3);
  Trigger("OPTIONS_OPTION_SELECTED");
  EXPECT_EQ(Queued(), std::vector<std::string>{"LanguageMenu"});
  for (s32 i = 0; i < 6; ++i) {
    data->mOptions.SetCurrentItem(i);
    EXPECT_EQ(data->mOptions.GetValue(NS("selected")), i == 3 ? 1.0f : 0.0f) << i;
  }
  data->mOptions.SetCurrentItem(5);
  EXPECT_STREQ(data->mOptions.GetText(NS("menu_option")), "FB_LOG_IN");
  EXPECT_EQ(data->mOptions.GetValue(NS("is_social")), 1.0f);
  EXPECT_STREQ(data->mOptions.GetText(NS("off")), "data/gui/uncompressed/SP_menu_category_FRIENDS_btn-OFF.tex");
  EXPECT_STREQ(data->mOptions.GetText(NS("whatever")), "whatever");
  data->mOptions.SetCurrentItem(9);
  EXPECT_STREQ(data->mOptions.GetText(NS("menu_option")), "");
  // The action's id, made first, gives the id its spelling; the label still shows as the menu writes it.
  const NS killsAction("KILLS");
  ASSERT_STREQ(NS("Kills").c_str(), "KILLS") << "the id keeps the spelling it was made with";
  data->mLeaderboards.SetCurrentItem(2);
  EXPECT_STREQ(data->mLeaderboards.GetText(NS("menu_option")), "Kills");
  data->mLeaderboards.SetHighlightObject(2);
  Trigger("LEADERBOARDS_OPTION_SELECTED");
  EXPECT_EQ(Queued(), std::vector<std::string>{"KILLS"});
  // Add friends: the entries this platform has no window for stand disabled with their reason, and a
  // pick of one queues nothing; the mail invitation leads on.
  struct {
    s32 row;
    float enabled;
    const char* reason;
    std::vector<std::string> queued;
  } const kFriends[] = {{0, 0.0f, "NO_FACEBOOK_INVITE_WINDOW", {}},
                        {1, 0.0f, "NO_TWEET_WINDOW", {}},
                        {2, 1.0f, "", {"SpamWithMail"}}};
  for (const auto& c : kFriends) {
    data->mAddFriends.SetCurrentItem(c.row);
    EXPECT_EQ(data->mAddFriends.GetValue(NS("enabled")), c.enabled) << c.row;
    EXPECT_STREQ(data->mAddFriends.GetText(NS("reason")), c.reason) << c.row;
    data->mAddFriends.SetHighlightObject(c.row);
    Trigger("ADD_FRIEND_OPTION_SELECTED");
    EXPECT_EQ(Queued(), c.queued) << c.row;
  }
  EXPECT_EQ(data->mAchievements.GetCount(), 0) << "no community manager module";
  // Free gold: there with dest, back once with the kept action.
  CPropTable go;
  go.Add(NS("back"), NS("ActionA"));
  go.Add(NS("dest"), NS("ActionB"));
  Raised().clear();
  Trigger("TARVOCK_EnterFreeGold", go);
  EXPECT_EQ(Raised(), std::vector<std::string>{"ActionB"});
  Raised().clear();
  Trigger("TARVOCK_BackFromFreeGold");
  Trigger("TARVOCK_BackFromFreeGold");
  EXPECT_EQ(Raised(), std::vector<std::string>{"ActionA"});
  CPropTable half;
  half.Add(NS("dest"), NS("ActionB"));
  Raised().clear();
  Trigger("TARVOCK_EnterFreeGold", half);
  EXPECT_TRUE(Raised().empty());
}

// Without its home menu document the module still builds, with an empty home list; the registry
// holds its menus from construction to destruction.
TEST_F(MainMenu, ProvidersLiveWithTheModule) {
  module = std::make_unique<CMainMenuGameModule>("iOS");
  ASSERT_NE(gui::IInformationProvider::Find(NS("HomeMenuProvider")), nullptr);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("HomeMenuProvider"))->GetCount(), 0);
  EXPECT_NE(gui::IInformationProvider::Find(NS("AddFriendsProvider")), nullptr);
  EXPECT_NE(gui.dataManager.FindProvider(NS("ControlOptionsProvider")), nullptr);
  EXPECT_EQ(gui.dataManager.FindProvider(NS("MainMenuOptionsProvider")), nullptr);
  ASSERT_EQ(module->Init(), 1);
  EXPECT_NE(gui.dataManager.FindProvider(NS("MainMenuOptionsProvider")), nullptr);
  EXPECT_STREQ(module->GetCurrentCategory().c_str(), "Weapons");
  module->End();
  EXPECT_EQ(gui.dataManager.FindProvider(NS("MainMenuOptionsProvider")), nullptr);
  module.reset();
  EXPECT_EQ(gui::IInformationProvider::Find(NS("HomeMenuProvider")), nullptr);
  EXPECT_EQ(gui.dataManager.FindProvider(NS("ControlOptionsProvider")), nullptr);
}

// The achievements menu reads the community manager's catalogue: titles, points, the completed
// mark and the whole-number percentage, which shows 0 % for an achievement of maximum 0 (its
// percentage is no number, and converting it would be undefined).
TEST_F(MainMenu, AchievementsMenuAnswersFromTheCommunityManager) {
  const std::string text =
      "{ .PriorityQueue [ [ Achievements 0 ] ] .Achievements { .IconConfiguration [ Default ] .Achievements ["
      "  { .Name none .TitleToTranslate \"Nothing\" }"
      "  { .Name half .MaxValue 1000 .Score 5 .TitleToTranslate \"Half of %d\" .Icons [ half_icon ] }"
      "  { .Name hidden .MaxValue 10 .IsPercentageVisible 0 } ] } }";
  TAchievementsMenuProvider menu;
  EXPECT_EQ(menu.GetCount(), 0);  // no community manager
  social::CCommunityManagerModule* manager = RunCommunity(text);
  ASSERT_EQ(menu.GetCount(), 3);
  manager->ReportAchievementProgress(NS("half"), 42.4f);

  menu.SetCurrentItem(0);
  EXPECT_EQ(menu.GetText(NS("percentage_completed")), std::string("0 %"));
  EXPECT_EQ(menu.GetValue(NS("completed")), 1.0f);
  menu.SetCurrentItem(1);
  EXPECT_EQ(menu.GetText(NS("percentage_completed")), std::string("42 %"));
  EXPECT_NEAR(menu.GetValue(NS("percentage_completed")), 42.4f, 0.01f);
  EXPECT_EQ(menu.GetValue(NS("completed")), 0.0f);
  EXPECT_EQ(menu.GetText(NS("points")), std::string("5 Pts"));
  EXPECT_EQ(menu.GetText(NS("achievement_title")), std::string("Half of 1000"));
  EXPECT_EQ(menu.GetText(NS("menu_icon")), std::string("data/GUI/tex/Achievements/half_icon"));
  EXPECT_EQ(menu.GetText(NS("other")), std::string("other"));
  menu.SetCurrentItem(2);
  EXPECT_EQ(menu.GetText(NS("percentage_completed")), std::string(""));
  RemoveCommunity(manager);
}

// After the catalogue the menu lists the game's own achievements (what the achievements module
// answers on "Application", the ones its unlock banners announce) that the catalogue does not hold:
// an earned one marked, its title and description translated, its points, no percentage. The list is
// asked again once its time has passed, so that one earned since shows marked.
TEST_F(MainMenu, AchievementsMenuListsTheGamesOwnAchievementsAfterTheCatalogue) {
  const std::string text =
      "{ .PriorityQueue [ [ Achievements 0 ] ] .Achievements { .Achievements ["
      "  { .Name half .MaxValue 1000 .Score 5 .TitleToTranslate \"Half way\" } ] } }";
  struct TOwnList : CWeakRefTarget {
    bool earned = false;
    void OnRequest(const TMsgAchievementRequest* request) {
      auto& rows = const_cast<TMsgAchievementRequest*>(request)->mAchievements;
      const struct {
        const char* id;
        s32 points;
        bool completed;
      } own[] = {{"half", 9, true}, {"banner_one", 20, earned}, {"", 1, true}, {"banner_two", 0, false}};
      for (const auto& o : own) {
        TMsgAchievementRequest::TAchievement row;
        row.mTarget = 1, row.mProgress = 0, row.mPoints = o.points, row.mCompleted = o.completed;
        row.mId = row.mTitleKey = NS(o.id);
        row.mDescriptionKey = NS((std::string(o.id) + "_desc").c_str());
        rows.push_back(row);
      }
    }
  } list;
  application->RegisterCallback<TMsgAchievementRequest>(&list, &TOwnList::OnRequest);
  TAchievementsMenuProvider menu;
  social::CCommunityManagerModule* manager = RunCommunity(text);
  // The catalogue's "half", then the two own ones it lacks (a row without an id is none).
  ASSERT_EQ(menu.GetCount(), 3);
  const struct {
    s32 row;
    const char* title;
    const char* points;
    const char* percentage;
    float completed;
  } rows[] = {{0, "Half way", "5 Pts", "0 %", 0.0f}, {1, "banner_one", "20 Pts", "", 0.0f}, {2, "banner_two", "0 Pts", "", 0.0f}};
  for (const auto& r : rows) {
    menu.SetCurrentItem(r.row);
    EXPECT_EQ(menu.GetText(NS("achievement_title")), std::string(r.title)) << r.row;
    EXPECT_EQ(menu.GetText(NS("points")), std::string(r.points)) << r.row;
    EXPECT_EQ(menu.GetText(NS("percentage_completed")), std::string(r.percentage)) << r.row;
    EXPECT_EQ(menu.GetValue(NS("completed")), r.completed) << r.row;
  }
  menu.SetCurrentItem(1);
  EXPECT_EQ(menu.GetText(NS("achievement_desc")), std::string("banner_one_desc"));
  // Earned since: the next ask marks it.
  list.earned = true;
  menu.Refresh();
  ASSERT_EQ(menu.GetCount(), 3);
  menu.SetCurrentItem(1);
  EXPECT_EQ(menu.GetValue(NS("completed")), 1.0f);
  menu.SetCurrentItem(3);
  EXPECT_EQ(menu.GetText(NS("achievement_title")), std::string(""));
  application->RemoveAllCallbacks(&list);
  RemoveCommunity(manager);
}

// The leaderboards entry and the Facebook label ask the community manager module: without it both
// answers are no; with it, the leaderboards need the network, the finished set-up and a Game Center
// user (played by a scripted back end), and the label follows Facebook's switch and session.
class MainMenuCommunity : public MainMenu {
 protected:
  std::string AppConfig() const override { return "{ .Community { .List [ { .type GCenter } ] } }"; }
  void SetUp() override {
    MainMenu::SetUp();
    static test::FakeComEntry entry("GCenter");
    static const bool registered = comSystem::Register(&entry);
    ASSERT_TRUE(registered);
    test::FakeComScript().clear();
    std::filesystem::create_directories(mTmp / "save");
    setenv("QOZ_CONNECTION_TYPE", "2", 1);
  }
  void TearDown() override {
    CGameModuleManager* modules = app->GetModuleManager();
    for (IGameModule* m : {static_cast<IGameModule*>(manager), static_cast<IGameModule*>(communities)}) {
      if (!m) continue;
      modules->RemoveModule(modules->FindModule(m));
      cfg::DestroyObject(0, m);
    }
    social::facebook::CFacebookPublisher::DestroyInstance();
    social::sdk::CSdk::Shutdown();
    social::CHelper::DestroyInstance();
    unsetenv("QOZ_CONNECTION_TYPE");
    MainMenu::TearDown();
  }
  void Pump() {
    qot::UpdateTasks();
    Step(10);
  }
  // The community manager with Game Center and Facebook configured, ticked until its set-up is done
  // (no community back end answers its own login sequence).
  void AddManager() {
    const std::string text = "{ .Communities { .GameCenter { } } .PriorityQueue [ [ Login 0 ] [ Facebook 0 ] ] }";
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes parsed;
    ASSERT_TRUE(res::ParseTextToRes(&in, parsed));
    ASSERT_TRUE(res::SaveResFile(resFileId("data/qzb/Community.bin"), parsed, res::ECompressionType::NONE));
    manager = cfg::CreateObject<social::CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
    CGameModuleManager* modules = app->GetModuleManager();
    ASSERT_EQ(modules->EnableModule(modules->AddModule(manager)), 1);
    for (int i = 0; i < 20 && !manager->IsSetupDone(); ++i) manager->Update(16);
    ASSERT_TRUE(manager->IsSetupDone());
  }
  // Game Center's local user: the community module's login answered by the scripted back end.
  void LogInGameCenter() {
    CGameModuleManager* modules = app->GetModuleManager();
    communities = cfg::CreateObject<gut::CCommunityModule>(0, cfg::TMemoryMonitorInfo(), states);
    modules->EnableModule(modules->AddModule(communities));
    social::CHelper* helper = social::CHelper::GetInstance();
    helper->StartCommunities();
    gut::CCommunityModule::TCommunity* community = communities->GetCommunity(0);
    ASSERT_NE(community, nullptr);
    settings->SetInt(NS("Community_CurrentCommunity"), 0);
    communities->DoComLogin();
    for (int i = 0; i < 300 && !communities->GetLocalUser(0).IsValid(); ++i) Pump();
    helper->SetLoginState(social::CHelper::kGameCenter, social::CHelper::kLoggedIn);
    ASSERT_TRUE(helper->IsLoggedIn(social::CHelper::kGameCenter));
  }
  // A Facebook session the SDK finds in its cache, as one a previous run left.
  void CacheFacebookSession() {
    char path[1024];
    ASSERT_TRUE(social::sdk::CSdk::CachePath(path, sizeof path));
    std::ofstream(path) << "42\ntoken\n"
                        << (std::time(nullptr) + 3600) << "\nemail,friends_online_presence,publish_stream,publish_actions\n";
  }

  social::CCommunityManagerModule* manager = nullptr;
  gut::CCommunityModule* communities = nullptr;
};

TEST_F(MainMenuCommunity, LeaderboardsAndFacebookLabelFollowTheCommunityManager) {
  document = Load("home.bin", "{ .elements [ { .label L .action LB_ARE_AVAILABLE } ] }");
  home = std::make_unique<THomeMenuProvider>(NS("HomeMenuProvider"), document, "iOS", false);
  home->SetCurrentItem(0);
  StartModule();
  TOptionsMenuProvider& options = module->GetData()->mOptions;
  options.SetCurrentItem(5);
  const auto answers = [&] {
    return std::make_pair(home->GetValue(NS("enabled")), std::string(options.GetText(NS("menu_option"))));
  };
  CacheFacebookSession();
  LogInGameCenter();
  // Everything the module would need is there, but the module is not.
  EXPECT_EQ(answers(), std::make_pair(0.0f, std::string("FB_LOG_IN")));

  // The manager's own login sequence finds no Game Center of the platform's and ends it unavailable.
  AddManager();
  social::CHelper* helper = social::CHelper::GetInstance();
  EXPECT_EQ(helper->GetLoginState(social::CHelper::kGameCenter), social::CHelper::kUnavailable);
  EXPECT_EQ(home->GetValue(NS("enabled")), 0.0f) << "Game Center not logged in";
  helper->SetLoginState(social::CHelper::kGameCenter, social::CHelper::kLoggedIn);
  EXPECT_EQ(home->GetValue(NS("enabled")), 1.0f);
  // The home list on screen read "enabled" as it was built: the module's next update has it drawn
  // again, once.
  gui::IInformationProvider* shown = module->GetData()->mHomeMenu;
  ASSERT_NE(shown, nullptr);
  const u32 before = shown->GetChangeStamp();
  module->Update(16);
  const u32 after = shown->GetChangeStamp();
  EXPECT_NE(after, before) << "the home list is not drawn again when Game Center logs in";
  module->Update(16);
  EXPECT_EQ(shown->GetChangeStamp(), after);
  setenv("QOZ_CONNECTION_TYPE", "1", 1);
  EXPECT_EQ(home->GetValue(NS("enabled")), 0.0f) << "no network";
  setenv("QOZ_CONNECTION_TYPE", "2", 1);
  EXPECT_EQ(home->GetValue(NS("enabled")), 1.0f);

  // Facebook: the session alone is not enough while the service is switched off.
  manager->SetServiceSwitch(social::CPriorityQueues::kFacebook, false);
  EXPECT_STREQ(options.GetText(NS("menu_option")), "FB_LOG_IN");
  manager->SetServiceSwitch(social::CPriorityQueues::kFacebook, true);
  ASSERT_TRUE(social::facebook::CFacebookPublisher::GetInstance()->IsLoggedIn());
  EXPECT_STREQ(options.GetText(NS("menu_option")), "FB_LOG_OUT");
  // Picked while logged in the entry logs out; logged out it logs in.
  options.SetHighlightObject(5);
  Trigger("OPTIONS_OPTION_SELECTED");
  EXPECT_EQ(Queued(), std::vector<std::string>{"SocialLogout"});
  social::facebook::CFacebookPublisher::GetInstance()->Disconnect();
  Queued();  // the log-out's own answer
  EXPECT_STREQ(options.GetText(NS("menu_option")), "FB_LOG_IN");
  Trigger("OPTIONS_OPTION_SELECTED");
  EXPECT_EQ(Queued(), std::vector<std::string>{"SocialLogin"});
}

}  // namespace
