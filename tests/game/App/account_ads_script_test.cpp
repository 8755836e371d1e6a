// The script functions of the social buttons, the leaderboards screen and the free-gold screen, run
// against a community manager set up from a small community document, the profiles module, the main
// menu and the in-game browser's web view: the requests they queue, the coins they pay, the menus
// they refresh and the actions they raise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Social/AccountScriptFunctions.h"
#include "Modules/Ads/AdScriptFunctions.h"
#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Data/CGameParams.h"
#include "Data/CLanguagesList.h"
#include "Data/StatIds.h"
#include "FrontEnd/CMainMenuGameModule.h"
#include "Game/BundleInfo.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Game/WeakPtr.h"
#include "Profile/CUserProfile.h"
#include "Shop/CoinTypes.h"
#include "Social/CBrowser.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CPriorityQueues.h"
#include "Social/IGameCenter.h"
#include "Social/PriorityQueueRecords.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "Social/facebook/SocialSdk.h"
#include "game/Data/DataTestRes.h"
#include "gut/CGameModuleManager.h"
#include "gut/CTranslate.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ParseText.h"
#include "res/ResFile.h"
#include "sal/native_views.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using game::CChannel;
using game::TMsgAddCoins;
using social::CCommunityManagerModule;
using social::CPriorityQueues;
using NS = qot::HashStringNS;

struct TCoins : game::CWeakRefTarget {
  std::vector<TMsgAddCoins> paid;
  void OnAddCoins(const TMsgAddCoins* msg, CChannel*) { paid.push_back(*msg); }
};

// The page the web view "loads": handed back at once, as the page loader does when its fetch ends.
std::string gPage;
sal::CWebView* gLoadedView = nullptr;
bool LoadPage(void*, sal::CWebView* view, const char*) {
  gLoadedView = view;
  sal::WebViewLoaded(view, gPage.data(), u32(gPage.size()));
  return true;
}
void CancelPage(void*, sal::CWebView*) {}

class SocialButtons : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    game::CSingletonRepository::GetInstance().DestroyAll();
    game::InitStatIds();
    social::facebook::CFacebookPublisher::SetSystemMajorVersion(6);
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "save");
    application = std::make_unique<CChannel>("Application");
    application->RegisterCallback<TMsgAddCoins>(&coins, &TCoins::OnAddCoins);
    WriteFile("test.states",
              "{ .Menu { .Actions { } } .Options { .Actions { } } .mainmenu_home { .Actions { } }"
              "  .LeaderBoards { .Actions { } } .FreeGoldMenu { .Actions { } } }");
    states->LoadStates(qot::io::CFileId("test.states"));
    states->SetState(NS("Menu"));
  }
  void TearDown() override {
    sal::SetWebPageLoader(nullptr);
    unsetenv("QOZ_CONNECTION_TYPE");
    app->Shutdown();
    application.reset();
    game::CSingletonRepository::GetInstance().DestroyAll();
    social::facebook::CFacebookPublisher::SetSystemMajorVersion(-1);
    app = nullptr;
    RuntimeTest::TearDown();
  }
  void WriteDocument(const std::string& path, const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes parsed;
    ASSERT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
    ASSERT_TRUE(res::SaveResFile(resFileId(path.c_str()), parsed, res::ECompressionType::NONE));
  }
  // The community manager running on a document naming the services given.
  CCommunityManagerModule* AddCommunity(const std::string& services, const std::string& more = "") {
    WriteDocument("data/qzb/Community.bin",
                  "{ .PriorityQueue [ " + services + " ] .FacebookConfiguration { .AppID \"1\" } " + more + " }");
    community = cfg::CreateObject<CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
    CGameModuleManager* modules = app->GetModuleManager();
    EXPECT_EQ(modules->EnableModule(modules->AddModule(community)), 1);
    for (u32 i = 0; i < 5 && community->GetStage() != CCommunityManagerModule::kRunning; ++i) community->Update(16);
    EXPECT_EQ(community->GetStage(), CCommunityManagerModule::kRunning);
    return community;
  }
  game::CUserProfile* AddProfiles() {
    auto* profiles = cfg::CreateObject<game::CProfilesGameModule>(0);
    CGameModuleManager* modules = app->GetModuleManager();
    EXPECT_EQ(modules->EnableModule(modules->AddModule(profiles)), 1);
    return profiles->GetUserProfile();
  }
  game::CMainMenuGameModule* AddMainMenu() {
    WriteFile("data/qzb/shop_categories.bin", "{ .categories [ ] }");
    WriteFile("data/qzb/HomeMenuProvider.bin", "{ .elements [ { .label Play .action Play } ] }");
    auto* menu = cfg::CreateObject<game::CMainMenuGameModule>(0, cfg::TMemoryMonitorInfo(), "iOS");
    CGameModuleManager* modules = app->GetModuleManager();
    EXPECT_EQ(modules->EnableModule(modules->AddModule(menu)), 1);
    return menu;
  }
  // Calls the script function as a states file does: the actions raised in answer.
  std::vector<std::string> Call(const char* name, const CPropTable* arguments = nullptr) {
    Raised().clear();
    for (u32 i = 0; i < game::GetScriptFunctionCount(); ++i) {
      const game::TScriptFunction& function = game::GetScriptFunction(i);
      if (std::string(function.mName) != name) continue;
      if (function.mWithTable) {
        CPropTable empty;
        empty.CreateBody();
        function.mWithTable(arguments ? *arguments : empty);
      } else {
        function.mPlain();
      }
      return Raised();
    }
    ADD_FAILURE() << name << " is not a script function";
    return {};
  }
  static CPropTable Table(std::initializer_list<std::pair<const char*, const char*>> names) {
    CPropTable table;
    table.CreateBody();
    for (const auto& [key, value] : names) table.Add(NS(key), NS(value));
    return table;
  }
  const CPriorityQueues::TList& Queued(u32 service) const { return community->GetQueue()->GetList(service); }

  std::unique_ptr<CChannel> application;
  TCoins coins;
  CCommunityManagerModule* community = nullptr;
};

using Lines = std::vector<std::string>;

// ---- Facebook ----

TEST_F(SocialButtons, FacebookLoginWithASessionOpenLogsOutThenInAgain) {
  AddCommunity("[ Facebook 0 ]");
  community->SetServiceSwitch(CPriorityQueues::kFacebook, true);
  // The publisher's back end first (its set-up forgets a session it did not open), then the session
  // as a cached one of the token file would be.
  ASSERT_FALSE(community->IsFacebookSessionOpen());
  auto* session = cfg::CreateObject<social::sdk::CSession>(0, cfg::TMemoryMonitorInfo(), "1", social::sdk::TTexts());
  session->SetState(social::sdk::kOpen);
  social::sdk::CSdk::Get()->SetActiveSession(session);
  ASSERT_TRUE(community->IsFacebookSessionOpen());

  EXPECT_EQ(Call("TARVOCK_FB_LOGIN"), Lines{});
  EXPECT_FALSE(community->GetServiceSwitch(CPriorityQueues::kFacebook));
  const u64 firstStamp = community->GetLastSocialActionMs();
  EXPECT_GT(firstStamp, 0u);
  // The switch went off after the log-out was queued: the record stays for the queue to run.
  ASSERT_EQ(Queued(CPriorityQueues::kFacebook).size(), 1u);
  EXPECT_EQ(static_cast<const social::queue::TFacebook*>(Queued(CPriorityQueues::kFacebook)[0])->GetSubType(),
            social::queue::TFacebookDisconnect::SubTypeName());

  // The session is still open (the log-out has not run): the second press logs in at once.
  EXPECT_EQ(Call("TARVOCK_FB_LOGIN"), Lines{"FacebookLoggedIn"});
  EXPECT_TRUE(community->GetServiceSwitch(CPriorityQueues::kFacebook));
  EXPECT_GE(community->GetLastSocialActionMs(), firstStamp);
  social::sdk::CSdk::Get()->SetActiveSession(nullptr);
}

TEST_F(SocialButtons, FacebookLoginWithoutASessionQueuesTheConnect) {
  AddCommunity("[ Facebook 0 ]");
  community->SetServiceSwitch(CPriorityQueues::kFacebook, false);
  EXPECT_EQ(Call("TARVOCK_FB_LOGIN"), Lines{});
  EXPECT_TRUE(community->GetServiceSwitch(CPriorityQueues::kFacebook));
  ASSERT_EQ(Queued(CPriorityQueues::kFacebook).size(), 1u);
  EXPECT_EQ(static_cast<const social::queue::TFacebook*>(Queued(CPriorityQueues::kFacebook)[0])->GetSubType(),
            social::queue::TFacebookConnect::SubTypeName());
}

// Without the community manager the buttons do nothing, but the two a screen waits on (the log-in
// and the mail) say at once that nothing will come, so that the wait ends.
TEST_F(SocialButtons, WithoutTheCommunityManagerTheButtonsDoNothingAndTheWaitedOnesSaySo) {
  const struct {
    const char* name;
    Lines raised;
  } cases[] = {
      {"TARVOCK_FB_LOGIN", {"FacebookUnreachable"}},
      {"TARVOCK_CHECK_IF_FB_CONNECTED", {}},
      {"TARVOCK_SPAM_WITH_FACEBOOK", {}},
      {"TARVOCK_SPAM_WITH_TWITTER", {}},
      {"TARVOCK_SPAM_WITH_MAIL", {"MailNotHanded"}},
      {"TARVOCK_ADD_COINS_FOR_FACEBOOK", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.name), c.raised) << c.name;
  EXPECT_TRUE(coins.paid.empty());
}

// A community without a Facebook service cannot ask for a log-in: the button says so at once and
// queues nothing.
TEST_F(SocialButtons, FacebookLoginWithoutTheFacebookServiceSaysItCannotBeReached) {
  AddCommunity("[ Mail 0 ]");
  EXPECT_EQ(Call("TARVOCK_FB_LOGIN"), Lines{"FacebookUnreachable"});
  EXPECT_TRUE(Queued(CPriorityQueues::kFacebook).empty());
}

TEST_F(SocialButtons, InvitationsByFacebookTwitterAndMail) {
  AddCommunity("[ Facebook 0 ] [ Twitter 0 ] [ Mail 0 ]");
  community->SetServiceSwitch(CPriorityQueues::kFacebook, false);
  Call("TARVOCK_SPAM_WITH_FACEBOOK");
  EXPECT_TRUE(community->GetServiceSwitch(CPriorityQueues::kFacebook));
  ASSERT_EQ(Queued(CPriorityQueues::kFacebook).size(), 1u);
  const auto* invite = static_cast<const social::queue::TFacebookInvite*>(Queued(CPriorityQueues::kFacebook)[0]);
  EXPECT_EQ(invite->GetSubType(), social::queue::TFacebookInvite::SubTypeName());
  // No translation is loaded: the keys stand for their texts.
  EXPECT_STREQ(invite->mWindowTitle.c_str(), "ID_SPAM_FACEBOOK_TITLE");
  EXPECT_STREQ(invite->mMessage.c_str(), "ID_SPAM_FACEBOOK_MESSAGE");

  Call("TARVOCK_SPAM_WITH_TWITTER");
  ASSERT_EQ(Queued(CPriorityQueues::kTwitter).size(), 1u);
  EXPECT_STREQ(static_cast<const social::queue::TTwitterMessage*>(Queued(CPriorityQueues::kTwitter)[0])->mText.c_str(),
               "ID_SPAM_TWITTER_MESSAGE");

  // A player with neither a Game Center alias nor a Facebook name: only the body.
  Call("TARVOCK_SPAM_WITH_MAIL");
  ASSERT_EQ(Queued(CPriorityQueues::kMail).size(), 1u);
  const auto* mail = static_cast<const social::queue::TMailMessage*>(Queued(CPriorityQueues::kMail)[0]);
  EXPECT_STREQ(mail->mTexts[0].c_str(), "ID_SPAM_MAIL_SUBJECT");
  EXPECT_STREQ(mail->mTexts[1].c_str(), "ID_SPAM_MAIL_BODY");
}

TEST(InvitationMail, TheBodyWithTheNamesEscapedAndItsLineBreaksAsHtml) {
  struct TCase {
    const char* body;
    const char* gameCenterFormat;
    const char* alias;
    const char* facebookFormat;
    const char* facebookName;
    const char* expected;
  } cases[] = {
      // Neither name: the body alone, its line breaks as "<br/>".
      {"Come brawl\nwith me\n", "\nGC: %s", "", "\nFB: %s", "", "Come brawl<br/>with me<br/>"},
      {"Hi", "\nGC: %s!", "Quill", "\nFB: %s.", "Ann Lee", "Hi<br/>GC: Quill!<br/>FB: Ann Lee."},
      // The names are the player's own texts: mark-up in them is shown, never run.
      {"Hi", " %s", "<b>Q&A</b>", " %s", "\"Ann\" O'Neil", "Hi &lt;b&gt;Q&amp;A&lt;/b&gt; &quot;Ann&quot; O&#39;Neil"},
      // A translation without "%s" adds nothing; only its first "%s" takes the name.
      {"Hi", " no slot", "Quill", " %s and %s", "Ann", "Hi Ann and %s"},
      {"", "", "", "", "", ""},
  };
  for (const TCase& c : cases) {
    const dtl::string body =
        game::script::BuildInvitationMailBody(c.body, c.gameCenterFormat, c.alias, c.facebookFormat, c.facebookName);
    EXPECT_STREQ(body.c_str(), c.expected) << c.body << " / " << c.alias << " / " << c.facebookName;
  }
}

// ---- rewards ----

TEST_F(SocialButtons, EachRewardIsPaidOnceThenNothing) {
  game::CUserProfile* profile = AddProfiles();
  ASSERT_NE(profile, nullptr);
  Call("TARVOCK_ADD_COINS_FOR_FACEBOOK");
  Call("TARVOCK_ADD_COINS_FOR_FACEBOOK");
  ASSERT_EQ(coins.paid.size(), 1u);
  EXPECT_EQ(coins.paid[0].mAmount, 5u);
  EXPECT_EQ(coins.paid[0].mCoinType, s32(game::COIN_TYPE_PREMIUM));
  EXPECT_EQ(coins.paid[0].mSource, 26);
  EXPECT_EQ(profile->GetUserStat(game::GetStatId("Facebook_Added_Coins")), 1.0f);

  // Names are compared ignoring case: "premium" and "GAME_CENTER" are the premium coin and the token.
  CPropTable login = Table({{"coin_type", "premium"}, {"token", "GAME_CENTER"}});
  login.Add(NS("amount"), s32(10));
  Call("TARVOCK_AddCoinsForTokenLogin", &login);
  Call("TARVOCK_AddCoinsForTokenLogin", &login);
  ASSERT_EQ(coins.paid.size(), 2u);
  EXPECT_EQ(coins.paid[1].mAmount, 10u);
  EXPECT_EQ(coins.paid[1].mCoinType, s32(game::COIN_TYPE_PREMIUM));
  EXPECT_EQ(coins.paid[1].mSource, 27);
  EXPECT_EQ(profile->GetUserStat(game::GetStatId("GAME_CENTER_Added_Coins")), 1.0f);

  // The Facebook token shares its guard with the Facebook reward: already paid.
  CPropTable facebook = Table({{"coin_type", "Grind"}, {"token", "facebook"}});
  facebook.Add(NS("amount"), u32(50));
  Call("TARVOCK_AddCoinsForTokenLogin", &facebook);
  EXPECT_EQ(coins.paid.size(), 2u);
}

TEST_F(SocialButtons, ATokenLoginRewardNeedsACoinAnAmountAndAToken) {
  AddProfiles();
  struct TCase {
    const char* coin;
    const char* token;
    s32 amount;  // 0: missing
    bool paid;
  } cases[] = {
      {"Gems", "user_id", 5, false},          // unknown coin type
      {"Grind", "user_id", 0, false},         // no amount
      {"Grind", "user_id", -5, false},        // not an unsigned amount
      {"Grind", "twitter", 5, false},         // not a token type
      {"", "user_id", 5, false},              // no coin type
      {"RealMoney", "Weibo", 7, true},
  };
  for (const TCase& c : cases) {
    CPropTable arguments = Table({{"coin_type", c.coin}, {"token", c.token}});
    if (c.amount != 0) arguments.Add(NS("amount"), c.amount);
    const size_t before = coins.paid.size();
    Call("TARVOCK_AddCoinsForTokenLogin", &arguments);
    EXPECT_EQ(coins.paid.size() - before, c.paid ? 1u : 0u) << c.coin << " " << c.token << " " << c.amount;
  }
  ASSERT_FALSE(coins.paid.empty());
  EXPECT_EQ(coins.paid.back().mCoinType, s32(game::COIN_TYPE_REAL_MONEY));
}

// ---- leaderboards, menus and Game Center ----

TEST_F(SocialButtons, MenuRefreshesActOnlyInTheirState) {
  game::CMainMenuGameModule* menu = AddMainMenu();
  game::CMainMenuGameModule::TData* data = menu->GetData();
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->mHomeMenu, nullptr);
  data->mHomeMenu->SetPicked(2);
  const u32 homeStamp = data->mHomeMenu->GetChangeStamp();

  states->SetState(NS("Options"));
  Call("TARVOCK_Refresh_Menu");
  Call("TARVOCK_Refresh_Menu_Disabling_Selected");
  EXPECT_EQ(data->mHomeMenu->GetChangeStamp(), homeStamp);
  EXPECT_EQ(data->mHomeMenu->GetPicked(), 2);

  // The state's name differs from "MainMenu_Home" only in letter case.
  states->SetState(NS("mainmenu_home"));
  Call("TARVOCK_Refresh_Menu");
  const u32 refreshed = data->mHomeMenu->GetChangeStamp();
  EXPECT_GT(refreshed, homeStamp);
  EXPECT_EQ(data->mHomeMenu->GetPicked(), 2);
  Call("TARVOCK_Refresh_Menu_Disabling_Selected");
  EXPECT_GT(data->mHomeMenu->GetChangeStamp(), refreshed);
  EXPECT_EQ(data->mHomeMenu->GetPicked(), -1);

  // The first leaderboard is selected; only the home menu is stamped.
  states->SetState(NS("LeaderBoards"));
  data->mLeaderboards.SetPicked(3);
  const u32 boardsStamp = data->mLeaderboards.GetChangeStamp();
  const u32 homeBefore = data->mHomeMenu->GetChangeStamp();
  Call("TARVOCK_LEADERBOARD_SELECT_1ST_OPTION");
  EXPECT_EQ(data->mLeaderboards.GetPicked(), 0);
  EXPECT_EQ(data->mLeaderboards.GetChangeStamp(), boardsStamp);
  EXPECT_GT(data->mHomeMenu->GetChangeStamp(), homeBefore);

  states->SetState(NS("FreeGoldMenu"));
  data->mFreeGold.SetPicked(1);
  Call("TARVOCK_Refresh_FreeGoldMenu_Disabling_Selected");
  EXPECT_EQ(data->mFreeGold.GetPicked(), -1);

  // Outside "MainMenu_Home" the Game Center pop-up's dismissal only closes the pop-up.
  data->mHomeMenu->SetPicked(1);
  Call("TARVOCK_Dismiss_GCenter");
  EXPECT_EQ(data->mHomeMenu->GetPicked(), 1);
}

TEST_F(SocialButtons, TheOptionsMenuIsUnclickedAndTheSocialActionStamped) {
  game::CMainMenuGameModule* menu = AddMainMenu();
  AddCommunity("[ Facebook 0 ]");
  game::CMainMenuGameModule::TData* data = menu->GetData();
  data->mOptions.SetPicked(2);
  Call("TARVOCK_UpdateOptionsMenuAndUnclick");
  EXPECT_EQ(data->mOptions.GetPicked(), 2);
  EXPECT_EQ(community->GetLastSocialActionMs(), 0u);
  states->SetState(NS("Options"));
  Call("TARVOCK_UpdateOptionsMenuAndUnclick");
  EXPECT_EQ(data->mOptions.GetPicked(), -1);
  EXPECT_GT(community->GetLastSocialActionMs(), 0u);
}

TEST_F(SocialButtons, LeaderboardsNeedTheSetUpTheNetworkAndGameCenter) {
  // Without the community manager nothing is raised.
  EXPECT_EQ(Call("TARVOCK_CheckIfLBAreAvailable"), Lines{});
  AddCommunity("[ Login 0 ]", ".Communities { .GlenwickLite { } }");
  if (!community->IsSetupDone()) EXPECT_EQ(Call("TARVOCK_CheckIfLBAreAvailable"), Lines{});
  for (u32 i = 0; i < 20 && !community->IsSetupDone(); ++i) community->Update(16);
  ASSERT_TRUE(community->IsSetupDone());
  setenv("QOZ_CONNECTION_TYPE", "0", 1);
  EXPECT_EQ(Call("TARVOCK_CheckIfLBAreAvailable"), Lines{"LEADERBOARDS_POP_UP"});
  // With the network but no Game Center login, the pop-up too.
  setenv("QOZ_CONNECTION_TYPE", "2", 1);
  EXPECT_EQ(Call("TARVOCK_CheckIfLBAreAvailable"), Lines{"LEADERBOARDS_POP_UP"});
}

TEST_F(SocialButtons, TheSetUpIsFinishedForWhoeverActsOnItsAction) {
  // A states file checking the leaderboards as soon as the community manager says it is set up.
  game::RegisterTarvockScriptFunctions(*states);
  WriteFile("setup.states", "{ .Wait { .Actions { .CommunitySetupDone TARVOCK_CheckIfLBAreAvailable } } }");
  states->LoadStates(qot::io::CFileId("setup.states"));
  states->SetState(NS("Wait"));
  setenv("QOZ_CONNECTION_TYPE", "0", 1);
  Raised().clear();
  AddCommunity("[ Login 0 ]", ".Communities { .GlenwickLite { } }");
  for (u32 i = 0; i < 20 && !community->IsSetupDone(); ++i) community->Update(16);
  ASSERT_TRUE(community->IsSetupDone());
  EXPECT_EQ(Count("CommunitySetupDone"), 1u);
  EXPECT_EQ(Count("LEADERBOARDS_POP_UP"), 1u);
}

TEST_F(SocialButtons, TheGameCenterStatusRaisesTheNameGivenForIt) {
  social::GameCenter_RequestPlayer(false);
  social::IGameCenter* gameCenter = social::GameCenter_GetInstance();
  ASSERT_NE(gameCenter, nullptr);
  // As the platform layer leaves it once Game Center answers.
  gameCenter->mGameCenterAvailable = true;
  struct TCase {
    s32 state;
    bool onlyConnected;  // only "OnConnected" given
    Lines raised;
  } cases[] = {
      {social::IGameCenter::kNotAuthenticated, false, {"NotYet"}},
      {social::IGameCenter::kAuthenticating, false, {"Wait"}},
      {social::IGameCenter::kAuthenticated, false, {"Go"}},
      {social::IGameCenter::kAuthenticated, true, {"Go"}},
      // Not connected, and its name is empty: nothing.
      {social::IGameCenter::kNotAuthenticated, true, {}},
  };
  for (const TCase& c : cases) {
    gameCenter->setAuthenticated(c.state);
    CPropTable arguments = c.onlyConnected ? Table({{"OnConnected", "Go"}})
                                           : Table({{"OnNotConnected", "NotYet"}, {"OnConnecting", "Wait"},
                                                    {"OnConnected", "Go"}});
    EXPECT_EQ(Call("TARVOCK_GetGameCenterConnectionStatus", &arguments), c.raised) << c.state << c.onlyConnected;
  }
  social::GameCenter_Shutdown();
}

TEST_F(SocialButtons, WithoutGameCenterNoConnectionStatusIsRaised) {
  CPropTable arguments = Table({{"OnNotConnected", "NotYet"}, {"OnConnecting", "Wait"}, {"OnConnected", "Go"}});
  EXPECT_EQ(Call("TARVOCK_GetGameCenterConnectionStatus", &arguments), Lines{});
  // Without a layout holding "Leaderboards" a reload changes nothing and raises nothing.
  EXPECT_EQ(Call("TARVOCK_RELOAD_LB_KILLS"), Lines{});
}

// ---- ads and pages ----

TEST_F(SocialButtons, EveryPlacementEndsDismissed) {
  const char* const placements[] = {"TARVOCK_PlayHavenNewGame",      "TARVOCK_PlayHavenUpdateNow",
                                    "TARVOCK_PlayhavenSinglePlayer", "TARVOCK_PlayhavenMultiPlayer",
                                    "TARVOCK_Playhaven_Shop",        "TARVOCK_Playhaven_SingleLobby"};
  // Without a community manager, with one without the placement network, and with it.
  for (const char* services : {"", "[ Facebook 0 ]", "[ Playheaven 0 ]"}) {
    if (services[0]) {
      if (community) {
        CGameModuleManager* modules = app->GetModuleManager();
        modules->RemoveModule(modules->FindModule(community));
        modules->PurgeRemoved();
        cfg::DestroyObject(0, community);
      }
      AddCommunity(services);
    }
    for (const char* placement : placements)
      EXPECT_EQ(Call(placement), Lines{"Playhaven_Dismissed"}) << placement << " with " << services;
  }
}

TEST(PageAddress, OnlyTheFirstPercentSTakesTheArgument) {
  const std::string longEntry = "http://127.0.0.1/" + std::string(300, 'a') + "?l=%s";
  struct TCase {
    const char* entry;
    const char* argument;
    std::string expected;
  } cases[] = {
      {"http://127.0.0.1/help?lang=%s", "es", "http://127.0.0.1/help?lang=es"},
      {"http://127.0.0.1/help", "", "http://127.0.0.1/help"},
      // Any other '%' is text: a conversion in the table is never run.
      {"http://127.0.0.1/a%20b?x=%d&y=%n&l=%s", "en", "http://127.0.0.1/a%20b?x=%d&y=%n&l=en"},
      {"http://127.0.0.1/%s/%s", "fr", "http://127.0.0.1/fr/%s"},
      {"http://127.0.0.1/100%", "", "http://127.0.0.1/100%"},
      {longEntry.c_str(), "en", longEntry.substr(0, 255)},
  };
  for (const TCase& c : cases) {
    char out[game::script::kPageAddressSize];
    game::script::FormatPageAddress(c.entry, c.argument, out);
    EXPECT_EQ(std::string(out), c.expected) << c.entry;
  }
}

TEST(FeedbackPage, SentOnlyWhenNoSubmitControlIsLeft) {
  using namespace std::string_literals;
  const std::string big(game::script::kMaxPageTextBytes - 64, 'x');
  const std::string tooBig(game::script::kMaxPageTextBytes + 1, 'x');
  struct TCase {
    std::string page;
    bool sent;
  } cases[] = {
      {"<form><input type=\"submit\" value=\"Send\"></form>", false},
      {"<form><button name=\"submit\">Send</button></form>", false},
      {"<p>Thank you for your feedback!</p>", true},
      {"", false},
      {"<p>Thanks</p>" + big, true},  // a large thank-you page within the bound
      {"<p>Thanks</p>" + std::string(game::script::kMaxPageTextBytes - 13, 'x'), true},  // just at it
      {tooBig, false},
      // A NUL byte in the page ends no search: the form after it is still there.
      {"<p>x</p>\0<input type=\"submit\">"s, false},
      {"<p>x</p>\0<button name=\"submit\">"s, false},
      {"<p>Thanks\0</p>"s, true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(game::script::IsFeedbackSent(c.page.data(), u32(c.page.size())), c.sent) << c.page.substr(0, 60);
}

class FreeGold : public SocialButtons {
 protected:
  std::string AppConfig() const override {
    return "{ .FeedbackSettings { .iOS { .URL \"http://127.0.0.1:9/feedback\""
           "  .Blocked_URL { .Prefix [ \"http://127.0.0.1:9/out\" ] .FullURL [ \"http://127.0.0.1:9/done\" ] } } } }";
  }
  // The page the view shows once the queue ran the request.
  void OpenPage(const std::string& page) {
    gPage = page;
    gLoadedView = nullptr;
    for (u32 i = 0; i < 400 && !gLoadedView; ++i) {
      community->Update(16);
      sal::DeliverNativeViewEvents();
    }
    ASSERT_NE(gLoadedView, nullptr);
  }
};

TEST_F(FreeGold, TheFeedbackFormOpensWithItsBlockedAddresses) {
  AddCommunity("[ BrowseURL 0 ]");
  Call("TARVOCK_Send_Feedback_From_Free_Gold");
  ASSERT_EQ(Queued(CPriorityQueues::kBrowseURL).size(), 1u);
  const auto* request = static_cast<const social::queue::TBrowseURL*>(Queued(CPriorityQueues::kBrowseURL)[0]);
  EXPECT_STREQ(request->mAddress.c_str(), "http://127.0.0.1:9/feedback");
  ASSERT_EQ(request->mPrefixBlockList.size(), 1u);
  EXPECT_STREQ(request->mPrefixBlockList[0].c_str(), "http://127.0.0.1:9/out");
  ASSERT_EQ(request->mFullBlockList.size(), 2u);
  EXPECT_STREQ(request->mFullBlockList[0].c_str(), "qoz:close");
  EXPECT_STREQ(request->mFullBlockList[1].c_str(), "http://127.0.0.1:9/done");
  EXPECT_TRUE(request->mOpenBlockedInSystemBrowser);
}

TEST_F(FreeGold, TheRewardIsPaidOnceForTheThankYouPage) {
  sal::TWebPageLoader loader;
  loader.mLoad = &LoadPage;
  loader.mCancel = &CancelPage;
  sal::SetWebPageLoader(&loader);
  game::CUserProfile* profile = AddProfiles();
  AddCommunity("[ BrowseURL 0 ]");
  Call("TARVOCK_Send_Feedback_From_Free_Gold");
  // The form with its submit control, loaded twice: nothing.
  OpenPage("<html><body><form><input type=\"submit\"></form></body></html>");
  ASSERT_TRUE(social::url::CURLBrowser::IsViewOpen());
  Call("TARVOCK_URL_Free_Gold_Loaded");
  Call("TARVOCK_URL_Free_Gold_Loaded");
  EXPECT_TRUE(coins.paid.empty());
  // The form was sent: the view shows the thank-you page, loaded twice: paid once.
  const std::string thanks = "<html><body><p>Thank you!</p></body></html>";
  sal::WebViewLoaded(gLoadedView, thanks.data(), u32(thanks.size()));
  Call("TARVOCK_URL_Free_Gold_Loaded");
  Call("TARVOCK_URL_Free_Gold_Loaded");
  ASSERT_EQ(coins.paid.size(), 1u);
  EXPECT_EQ(coins.paid[0].mAmount, 5u);
  EXPECT_EQ(coins.paid[0].mCoinType, s32(game::COIN_TYPE_PREMIUM));
  EXPECT_EQ(coins.paid[0].mSource, 21);
  const std::string guard = std::string("Free_Gold_Send_Feedback_") + game::GetBundleVersion();
  EXPECT_EQ(profile->GetUserStat(game::GetStatId(guard.c_str())), 1.0f);
}

TEST_F(FreeGold, ThePagesBodyIsWhatItsScriptReads) {
  sal::TWebPageLoader loader;
  loader.mLoad = &LoadPage;
  loader.mCancel = &CancelPage;
  sal::SetWebPageLoader(&loader);
  AddCommunity("[ BrowseURL 0 ]");
  social::queue::TText out;
  community->RetrieveFromJavascript("document.body.innerHTML", out);
  EXPECT_TRUE(out.empty());  // no page open
  Call("TARVOCK_Send_Feedback_From_Free_Gold");
  OpenPage("");
  struct TCase {
    const char* page;
    const char* script;
    const char* body;
  } cases[] = {
      {"<html><head><title>x</title></head><BODY class=\"a\"><p>hi</p></Body></html>", "document.body.innerHTML",
       "<p>hi</p>"},
      {"<p>no body tag</p>", "document.body.innerHTML", "<p>no body tag</p>"},
      {"<body><p>never closed", "document.body.innerHTML", "<p>never closed"},
      {"<body", "document.body.innerHTML", ""},
      // The view runs no scripts: anything else reads nothing.
      {"<body>x</body>", "document.title", ""},
  };
  for (const TCase& c : cases) {
    sal::WebViewLoaded(gLoadedView, c.page, u32(std::string(c.page).size()));
    community->RetrieveFromJavascript(c.script, out);
    EXPECT_STREQ(out.c_str(), c.body) << c.page << " / " << c.script;
  }
}

TEST_F(FreeGold, OpenURLTakesTheLanguageOrNothing) {
  game::CGameParams* params = game::CGameParams::Get();
  params->CreateData();
  datatest::TextRes document("{ .url_config { .HELP \"http://127.0.0.1:9/help?l=%s&p=100%\" .PLAIN \"http://127.0.0.1:9/plain\" } }");
  ASSERT_TRUE(document.ok);
  params->Load(document.root());
  qoz::CTranslate translate(nullptr);
  WriteFile("data/qzb/languages_list.bin", "{ .languages [ { .iso en } { .iso es } ] }");
  ASSERT_TRUE(game::CLanguagesList::Get()->Init(&translate, application.get()));
  const std::string iso = game::CLanguagesList::Get()->GetIsoCode(game::CLanguagesList::Get()->GetCurrentLanguage());
  AddCommunity("[ BrowseURL 0 ]");
  struct TCase {
    const char* url;
    const char* param;  // null: none
    const char* expected;  // null: nothing opened
  } cases[] = {
      {"HELP", "LANGUAGE", nullptr},  // filled in below
      {"HELP", "country", ""},
      {"PLAIN", nullptr, "http://127.0.0.1:9/plain"},
      {"MISSING", nullptr, ""},
      {"", nullptr, ""},
  };
  const std::string help = "http://127.0.0.1:9/help?l=" + iso + "&p=100%";
  for (const TCase& c : cases) {
    CPropTable arguments = Table({{"URL", c.url}});
    if (c.param) arguments.Add(NS("param1"), NS(c.param));
    const size_t before = Queued(CPriorityQueues::kBrowseURL).size();
    Call("TARVOCK_OpenURL", &arguments);
    const std::string expected = c.expected ? c.expected : help;
    if (expected.empty()) {
      EXPECT_EQ(Queued(CPriorityQueues::kBrowseURL).size(), before) << c.url << " " << (c.param ? c.param : "");
      continue;
    }
    ASSERT_EQ(Queued(CPriorityQueues::kBrowseURL).size(), before + 1) << c.url;
    const auto* request = static_cast<const social::queue::TBrowseURL*>(Queued(CPriorityQueues::kBrowseURL).back());
    EXPECT_EQ(std::string(request->mAddress.c_str()), expected);
    EXPECT_TRUE(request->mFullBlockList.empty());
    EXPECT_FALSE(request->mOpenBlockedInSystemBrowser);
    // One page at a time: the request is taken off before the next case.
    community->GetQueue()->RemoveFirst(CPriorityQueues::kBrowseURL);
  }
  game::CLanguagesList::Get()->Shutdown();
}

}  // namespace
}  // namespace qoz::test
