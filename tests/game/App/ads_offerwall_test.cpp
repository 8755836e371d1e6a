// The ad-network glue, the interstitial-ad module and the offer-wall adapter: the glue's statuses
// and the module's state table driven through the delegate's reports, then both against the /ads/
// and /offerwall/ services of quillbrawler_services run in this process.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Ads/CChartboostModule.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Modules/Sound/SoundMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Social/ads/CAdView.h"
#include "Social/ads/ChartboostGlue.h"
#include "Social/playheaven/CPlayheaven.h"
#include "Social/tapjoy/CTapjoy.h"
#include "engine/online/OnlineFixture.h"
#include "game/Data/DataTestRes.h"
#include "gut/CSettings.h"
#include "gut/PopupApi.h"
#include "qot/io/CFileId.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;
namespace ads = social::ads;
namespace tapjoy = social::tapjoy;
using NS = qot::HashStringNS;

// The endpoint the services of this process answer at; empty before they start.
struct TEndpoint {
  static inline std::string sAds, sOfferWall;
  static void Ads(social::TServiceEndpoint& out) {
    out.mUrl = sAds.c_str();
    out.mAppId = "4f2c9a1b7d3e5f60718293a4";
    out.mSecret = "0123456789abcdef0123456789abcdef01234567";
  }
  static void OfferWall(social::TServiceEndpoint& out) {
    out.mUrl = sOfferWall.c_str();
    out.mAppId = "6b1f2e3d-4c5b-4a69-8877-665544332211";
    out.mSecret = "Q1w2E3r4T5y6U7i8O9p0";
    out.mUser = "player-7";
  }
};

// What the adapter sends on "Application", in order.
struct TRecorder : CWeakRefTarget {
  std::vector<std::string> lines;
  void OnCoins(const TMsgAddCoins* m) {
    lines.push_back("coins " + std::to_string(m->mAmount) + " " + std::to_string(m->mCoinType) + " " +
                    std::to_string(m->mSource) + " " + std::to_string(m->mExtra));
  }
  void OnVolume(const TMsgSetSoundDeviceVolume* m) { lines.push_back("volume " + std::to_string(int(m->mFactor))); }
  void OnRaise(const TMsgRaiseAction* m) { lines.push_back(std::string("raise ") + m->mAction.c_str()); }
};

class AdsTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    settings = cfg::CreateObject<CSettings>(0, cfg::TMemoryMonitorInfo(), nullptr, NS("GlobalSettings"), false);
    app->AddService(settings);
    settings->SetInt(NS("launch_count"), 5);
    application = std::make_unique<CChannel>("Application");
    application->RegisterCallback<TMsgAddCoins>(&recorder, &TRecorder::OnCoins);
    application->RegisterCallback<TMsgSetSoundDeviceVolume>(&recorder, &TRecorder::OnVolume);
    application->RegisterCallback<TMsgRaiseAction>(&recorder, &TRecorder::OnRaise);
    TEndpoint::sAds.clear();
    TEndpoint::sOfferWall.clear();
    ads::ChartboostSetEndpointSource(&TEndpoint::Ads);
    tapjoy::CTapjoy::SetEndpointSource(&TEndpoint::OfferWall);
  }
  void TearDown() override {
    tapjoy::CTapjoy::Shutdown();
    social::playheaven::CPlayheaven::DestroyInstance();
    ads::ChartboostEnd();
    ads::ChartboostSetEndpointSource(nullptr);
    tapjoy::CTapjoy::SetEndpointSource(nullptr);
    tapjoy::SetDeviceOrientation(tapjoy::kLandscapeLeft);
    svc.reset();
    application->RemoveAllCallbacks(&recorder);
    application.reset();
    StatesAppTest::TearDown();
  }
  void StartServices() {
    ASSERT_TRUE(svc->Start(mTmp / "services.db"));
    const std::string base = "http://127.0.0.1:" + std::to_string(svc->port);
    TEndpoint::sAds = base + "/ads";
    TEndpoint::sOfferWall = base + "/offerwall";
  }
  // Steps the network, the tasks (the clients' own) and the module until done holds.
  bool Pump(const std::function<bool()>& done, IGameModule* module = nullptr, int rounds = 8000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
      if (module) module->Update(1);
      sal::SleepMs(1);
    }
    return done();
  }
  static CPropTable Location(const char* text) {
    CPropTable table;
    table.CreateBody();
    table.Add<qot::HashStringCS>(NS("location"), qot::HashStringCS(text));
    return table;
  }
  void Flush() { application->FlushDelayedMessages(); }
  int Trigger(const char* name, const CPropTable& arguments = CPropTable()) {
    return states->GetRootGraph()->ExecuteTrigger(NS(name), arguments);
  }

  CSettings* settings = nullptr;
  std::unique_ptr<CChannel> application;
  TRecorder recorder;
  std::unique_ptr<TServicesInProcess> svc = std::make_unique<TServicesInProcess>();
};

// ---- the glue ----

TEST_F(AdsTest, TheDelegateKeepsOneStatusPerLocation) {
  ads::ChartboostCreateDelegate();
  ads::ChartboostDelegateQoz& d = *ads::ChartboostGetDelegate();
  // Never asked: failed, neither cached nor dismissed.
  EXPECT_TRUE(ads::ChartboostHasFailed("menu_Default"));
  EXPECT_FALSE(ads::ChartboostIsCached("menu_Default"));
  EXPECT_FALSE(ads::ChartboostIsDismissed("menu_Default"));
  d.StartCachingInterstitial("menu_Default");
  EXPECT_FALSE(ads::ChartboostHasFailed("menu_Default"));
  d.OnInterstitialFetched("menu_Default");
  d.OnInterstitialFetched("shop_Default");
  d.OnInterstitialFetchFailed("shop_Default");
  // Cached until dismissed, showing changes nothing; the other location's failure leaves it alone.
  ads::ChartboostShow("menu_Default");
  EXPECT_TRUE(ads::ChartboostIsCached("menu_Default"));
  EXPECT_TRUE(ads::ChartboostHasFailed("shop_Default"));
  d.OnInterstitialDismissed("menu_Default");
  EXPECT_FALSE(ads::ChartboostIsCached("menu_Default"));
  EXPECT_TRUE(ads::ChartboostIsDismissed("menu_Default"));
  EXPECT_STREQ(d.GetStatus("shop_Default"), "Failed");
  // A text of 256 bytes is no location: it reads as never asked and takes no status.
  const std::string longest(255, 'x'), tooLong(256, 'x');
  d.OnInterstitialFetched(tooLong.c_str());
  d.OnInterstitialFetched(longest.c_str());
  EXPECT_TRUE(ads::ChartboostHasFailed(tooLong.c_str()));
  EXPECT_TRUE(ads::ChartboostIsCached(longest.c_str()));
}

TEST_F(AdsTest, ACacheRequestThatCannotGoOutFailsAtTheNextStep) {
  ads::ChartboostCreateDelegate();
  ads::ChartboostStart();  // no service configured
  ads::ChartboostCache("menu_Default");
  EXPECT_STREQ(ads::ChartboostGetDelegate()->GetStatus("menu_Default"), "Caching");
  ads::ChartboostGetClient()->Update(1);
  EXPECT_TRUE(ads::ChartboostHasFailed("menu_Default"));
}

TEST_F(AdsTest, EveryShowOfThePlacementFacadeRaisesOneDismissal) {
  social::playheaven::CPlayheaven::DestroyInstance();  // none: nothing happens
  social::playheaven::CPlayheaven* facade = social::playheaven::CPlayheaven::GetInstance();
  EXPECT_EQ(facade->GetAccumulatedPoints(), 0u);
  facade->RequestContent("level_up");
  facade->Start();
  EXPECT_TRUE(Raised().empty());
  facade->ShowContent();
  EXPECT_EQ(Count("Playhaven_Dismissed"), 1u);
  facade->ShowContent("more_games");
  EXPECT_EQ(Count("Playhaven_Dismissed"), 2u);
  social::playheaven::ShowPlayhavenContent("results_screen");
  EXPECT_EQ(Raised(), std::vector<std::string>(3, "Playhaven_Dismissed"));
}

// ---- the interstitial-ad module, its statuses reported by hand ----

TEST_F(AdsTest, TheShowRequestFollowsTheStateTable) {
  CChartboostModule module;
  ASSERT_EQ(module.Init(), 1);
  ads::ChartboostDelegateQoz& d = *ads::ChartboostGetDelegate();
  const auto& data = module.GetData();

  // Launch 4: skipped at once, nothing shown; launch 5 goes on.
  settings->SetInt(NS("launch_count"), 4);
  Trigger("TARVOCK_ChartboostShowInterstitial", Location("menu"));
  EXPECT_EQ(Raised(), std::vector<std::string>{"Chartboost_Skip"});
  EXPECT_EQ(data.mState, CChartboostModule::kIdle);
  EXPECT_STREQ(data.mLocationKey, "");
  settings->SetInt(NS("launch_count"), 5);

  // Cached already: shown in the same call.
  d.OnInterstitialFetched("menu_Default");
  Raised().clear();
  Trigger("TARVOCK_ChartboostShowInterstitial", Location("menu"));
  EXPECT_EQ(data.mState, CChartboostModule::kShown);
  EXPECT_STREQ(data.mLocationKey, "menu_Default");
  // Dismissed: one "Chartboost_Dismiss", idle, and the key cached again.
  module.Update(16);
  EXPECT_TRUE(Raised().empty());
  d.OnInterstitialDismissed("menu_Default");
  module.Update(16);
  module.Update(16);
  EXPECT_EQ(Raised(), std::vector<std::string>{"Chartboost_Dismiss"});
  EXPECT_EQ(data.mState, CChartboostModule::kIdle);
  EXPECT_STREQ(d.GetStatus("menu_Default"), "Caching");

  // Arriving 3000 ms later: nothing before, shown on the first update that sees it.
  Raised().clear();
  Trigger("TARVOCK_ChartboostShowInterstitial", Location("menu"));
  EXPECT_EQ(data.mState, CChartboostModule::kWaiting);
  for (int i = 0; i < 30; ++i) module.Update(100);
  EXPECT_TRUE(Raised().empty());
  d.OnInterstitialFetched("menu_Default");
  module.Update(100);
  EXPECT_EQ(data.mState, CChartboostModule::kShown);
  EXPECT_TRUE(Raised().empty());
}

TEST_F(AdsTest, AWaitTimesOutAtTenSecondsAndAgainUntilItEnds) {
  CChartboostModule module;
  module.Init();
  ads::ChartboostDelegateQoz& d = *ads::ChartboostGetDelegate();
  d.StartCachingInterstitial("menu_Default");
  Trigger("TARVOCK_ChartboostShowInterstitial", Location("menu"));
  module.Update(9999);
  EXPECT_TRUE(Raised().empty());
  module.Update(1);
  EXPECT_EQ(Count("Chartboost_TimeOut"), 1u);
  module.Update(16);
  module.Update(16);
  EXPECT_EQ(Count("Chartboost_TimeOut"), 3u);
  EXPECT_EQ(module.GetData().mState, CChartboostModule::kWaiting);
  // A failure still ends the wait: cache again, "Chartboost_CacheFail", idle.
  d.OnInterstitialFetchFailed("menu_Default");
  module.Update(16);
  EXPECT_EQ(Count("Chartboost_CacheFail"), 1u);
  EXPECT_EQ(module.GetData().mState, CChartboostModule::kIdle);
  EXPECT_STREQ(d.GetStatus("menu_Default"), "Caching");
  // A key never cached reads as failed at the first update.
  Raised().clear();
  Trigger("TARVOCK_ChartboostShowInterstitial", Location("never"));
  module.Update(1);
  EXPECT_EQ(Raised(), std::vector<std::string>{"Chartboost_CacheFail"});
}

TEST_F(AdsTest, TheCampaignNamesTheKeysAndOutlivesARestart) {
  auto module = std::make_unique<CChartboostModule>();
  module->Init();
  ads::ChartboostDelegateQoz* d = ads::ChartboostGetDelegate();
  Trigger("TARVOCK_ChartboostCacheInterstitial", Location("menu"));
  EXPECT_STREQ(d->GetStatus("menu_Default"), "Caching");
  const std::string promo = "Promo";
  application->SendMessage(TMsgSetChartboostCampaign{res::StrData(promo.data(), u32(promo.size()))});
  EXPECT_STREQ(module->GetData().mLocationKey, "menu_Default");  // not rebuilt until the next call
  Trigger("TARVOCK_ChartboostCacheInterstitial", Location("menu"));
  EXPECT_STREQ(module->GetData().mLocationKey, "menu_Promo");
  EXPECT_STREQ(d->GetStatus("menu_Promo"), "Caching");
  // No location: "_" and the campaign. A campaign of 300 characters is cut to 255.
  Trigger("TARVOCK_ChartboostCacheInterstitial", CPropTable());
  EXPECT_STREQ(module->GetData().mLocationKey, "_Promo");
  const std::string huge(300, 'c');
  application->SendMessage(TMsgSetChartboostCampaign{res::StrData(huge.data(), u32(huge.size()))});
  EXPECT_EQ(std::string(module->GetData().mCampaign), huge.substr(0, 255));
  // Null or empty resets to "Default".
  application->SendMessage(TMsgSetChartboostCampaign{res::StrData(nullptr, 5)});
  EXPECT_STREQ(module->GetData().mCampaign, "Default");
  application->SendMessage(TMsgSetChartboostCampaign{res::StrData(promo.data(), 0)});
  EXPECT_STREQ(module->GetData().mCampaign, "Default");

  // Saved under "ChartboostModule"/"current_campaign" and read back by a new module.
  application->SendMessage(TMsgSetChartboostCampaign{res::StrData(promo.data(), u32(promo.size()))});
  const qot::io::CFileId file("save/chartboost_test.dat");
  ASSERT_TRUE(GetGameDataManager()->Save(file));
  res::CRes saved;
  ASSERT_TRUE(GetGameDataManager()->LoadFile(file, 0, saved));
  EXPECT_STREQ(resLock(&saved).DictFind("ChartboostModule").DictFind("current_campaign").AsString(""), "Promo");
  module->End();
  module.reset();
  module = std::make_unique<CChartboostModule>();
  EXPECT_STREQ(module->GetData().mCampaign, "Default");
  ASSERT_TRUE(GetGameDataManager()->Load(file, 0));
  EXPECT_STREQ(module->GetData().mCampaign, "Promo");
  // While disabled the script functions are gone; the campaign message still counts.
  EXPECT_NE(Trigger("TARVOCK_ChartboostCacheInterstitial", Location("menu")), 1);
  application->SendMessage(TMsgSetChartboostCampaign{res::StrData(nullptr, 0)});
  EXPECT_STREQ(module->GetData().mCampaign, "Default");
}

// ---- the offer-wall adapter ----

TEST_F(AdsTest, TransitionsFollowTheConfigurationAndTheDevice) {
  struct TCase {
    s32 index, orientation, code;
  } cases[] = {{tapjoy::kFlip, tapjoy::kPortrait, 12},
               {tapjoy::kBottomToTop, tapjoy::kPortraitUpsideDown, 0},
               {tapjoy::kBottomToTop, tapjoy::kLandscapeLeft, 1},
               {tapjoy::kTopToBottom, tapjoy::kPortraitUpsideDown, 1},
               {tapjoy::kLeftToRight, tapjoy::kLandscapeRight, 2},
               {tapjoy::kRightToLeft, tapjoy::kLandscapeLeft, 2},
               {tapjoy::kFadeEffect, tapjoy::kPortrait, 4},
               {tapjoy::kExpand, tapjoy::kPortrait, 10},
               {tapjoy::kPageCurl, tapjoy::kPortrait, 14},
               {tapjoy::kNoTransition, tapjoy::kPortrait, -1},
               {9, tapjoy::kPortrait, -1}};
  for (const TCase& c : cases) EXPECT_EQ(tapjoy::TransitionCode(c.index, c.orientation), c.code) << c.index;


  tapjoy::CTapjoy* facade = tapjoy::CTapjoy::GetInstance();
  EXPECT_EQ(facade->GetTransition(), tapjoy::kNoTransition);
  datatest::TextRes config(R"({ .TapjoyConfiguration { .Transition Flip .ViewColor [ 10 20 "x" ]
                                  .PopUpUI "data/gui/ui/none.ui.bin" .WhenToCallPopUp WhenExecuted } })");
  ASSERT_TRUE(config.ok);
  facade->LoadConfiguration(config.root());
  EXPECT_EQ(facade->GetTransition(), tapjoy::kFlip);
  EXPECT_EQ(facade->GetViewColor()[0], 10u);
  EXPECT_EQ(facade->GetViewColor()[2], 255u);
  EXPECT_EQ(facade->GetPopUpTiming(), 2);
  // A missing layout file opens no pop-up.
  facade->OpenPopUp();
  EXPECT_FALSE(facade->IsPopUpOpen());
  // An unknown transition leaves the one there; a document without the dictionary changes nothing.
  datatest::TextRes other(R"({ .TapjoyConfiguration { .Transition Sideways } })");
  facade->LoadConfiguration(other.root());
  EXPECT_EQ(facade->GetTransition(), tapjoy::kFlip);
  facade->LoadConfiguration(datatest::TextRes("{ }").root());
  EXPECT_EQ(facade->GetTransition(), tapjoy::kFlip);
}

TEST_F(AdsTest, OfferWallPointsBecomeCoinsOnceAndOnlyWhenTheSpendIsConfirmed) {
  StartServices();
  svc->Admin("POST", "/admin/offerwall/credit", R"({"user": "player-7", "points": 25})");
  tapjoy::CTapjoy* facade = tapjoy::CTapjoy::GetInstance();
  facade->Connect();
  ASSERT_TRUE(facade->IsConnected());
  tapjoy::COfferWallClient* client = tapjoy::CTapjoy::GetClient();
  ASSERT_TRUE(Pump([&] { return client->IsConnected(); }));
  facade->RequestTapPoints();
  ASSERT_TRUE(Pump([&] { return recorder.lines.size() == 1; }));
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"coins 25 1 20 0"});
  EXPECT_NE(svc->Admin("GET", "/admin/offerwall/points?user=player-7", "").find("\"points\":0"), std::string::npos);
  // A second spend answer without a new balance credits nothing.
  tapjoy::CTJPublisherAppDelegate::Get()->OnSpendAnswer(true, 25);
  // A balance of 0 spends and credits nothing.
  facade->RequestTapPoints();
  Pump([&] { return client->GetPendingCount() == 0; });
  EXPECT_EQ(recorder.lines.size(), 1u);

  // A spend the service refuses: no coins, the points stay for the next balance.
  svc->Admin("POST", "/admin/offerwall/credit", R"({"user": "player-7", "points": 40})");
  svc->Admin("POST", "/admin/offerwall/script", R"({"fail_spends": 1})");
  facade->RequestTapPoints();
  Pump([&] { return client->GetPendingCount() == 0; }, nullptr, 3000);
  EXPECT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(tapjoy::CTJPublisherAppDelegate::Get()->GetMoneyToAdd(), 0u);
  EXPECT_NE(svc->Admin("GET", "/admin/offerwall/points?user=player-7", "").find("\"points\":40"), std::string::npos);
  facade->RequestTapPoints();
  ASSERT_TRUE(Pump([&] { return recorder.lines.size() == 2; }));
  EXPECT_EQ(recorder.lines[1], "coins 40 1 20 0");

  // A balance arriving while a spend is on its way sends no second spend of the same points.
  svc->Admin("POST", "/admin/offerwall/credit", R"({"user": "player-7", "points": 30})");
  tapjoy::CTJPublisherAppDelegate* delegate = tapjoy::CTJPublisherAppDelegate::Get();
  const u32 before = client->GetPendingCount();
  delegate->OnTapPoints(30);
  delegate->OnTapPoints(30);
  EXPECT_EQ(client->GetPendingCount(), before + 1);
  ASSERT_TRUE(Pump([&] { return recorder.lines.size() == 3; }));
  EXPECT_EQ(recorder.lines[2], "coins 30 1 20 0");
  Pump([&] { return client->GetPendingCount() == 0; });
  EXPECT_EQ(recorder.lines.size(), 3u);
}

TEST_F(AdsTest, TheOfferWallMutesTheSoundWhileUpAndRaisesItsEnd) {
  StartServices();
  svc->Admin("POST", "/admin/offerwall/script", R"({"show_ms": 50})");
  tapjoy::CTapjoy* facade = tapjoy::CTapjoy::GetInstance();
  facade->Connect();
  tapjoy::COfferWallClient* client = tapjoy::CTapjoy::GetClient();
  facade->ShowOffers();
  // "TapjoyDismissed" comes before the wall.
  EXPECT_EQ(Raised(), std::vector<std::string>{"TapjoyDismissed"});
  EXPECT_FALSE(client->IsViewUp());
  ASSERT_TRUE(Pump([&] { return client->IsViewUp(); }));
  Flush();
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"volume 0"});
  ASSERT_TRUE(Pump([&] { return !client->IsViewUp(); }));
  EXPECT_EQ(recorder.lines.size(), 1u);  // queued, not sent
  Flush();
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"volume 0", "volume 1", "raise TAPJOY_VIEW_CLOSED"}));

  // The full-screen ad the same way; without one the alert and no game action.
  recorder.lines.clear();
  Raised().clear();
  facade->ShowFullScreenAd();
  ASSERT_TRUE(Pump([&] { return recorder.lines.size() == 0 && client->IsViewUp(); }));
  ASSERT_TRUE(Pump([&] { return !client->IsViewUp(); }));
  Flush();
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"volume 0", "volume 1", "raise TAPJOY_VIEW_CLOSED"}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TapjoyDismissed"});
}

// An offer wall that will not open says so on "Application" ("OfferWallFailed", after the
// dismissal the facade raises first): before any connection, without an address for the service,
// and when the service refuses the request (an address where no wall answers); one that opens says
// nothing of the kind.
TEST_F(AdsTest, AnOfferWallThatWillNotOpenRaisesItsFailure) {
  const struct {
    const char* name;
    bool connect;
    const char* address;  // "" none, else a path of the running services
    bool fails;
  } cases[] = {
      {"not connected", false, "", true},
      {"no address", true, "", true},
      {"the services refuse the request", true, "/nowall", true},
      {"the services' wall", true, "/offerwall", false},
  };
  for (const auto& c : cases) {
    tapjoy::CTapjoy::Shutdown();
    recorder.lines.clear();
    Raised().clear();
    TEndpoint::sOfferWall.clear();
    if (c.address[0]) {
      if (!svc->port) StartServices();
      svc->Admin("POST", "/admin/offerwall/script", R"({"show_ms": 50})");
      TEndpoint::sOfferWall = "http://127.0.0.1:" + std::to_string(svc->port) + c.address;
    }
    tapjoy::CTapjoy* facade = tapjoy::CTapjoy::GetInstance();
    if (c.connect) facade->Connect();
    tapjoy::COfferWallClient* client = tapjoy::CTapjoy::GetClient();
    facade->ShowOffers();
    EXPECT_EQ(Raised(), std::vector<std::string>{"TapjoyDismissed"}) << c.name;
    const auto failed = [&] {
      Flush();
      return std::find(recorder.lines.begin(), recorder.lines.end(), "raise OfferWallFailed") != recorder.lines.end();
    };
    if (c.fails) {
      EXPECT_TRUE(Pump(failed)) << c.name;
    } else {
      ASSERT_TRUE(Pump([&] { return client && client->IsViewUp(); })) << c.name;
      EXPECT_FALSE(failed()) << c.name;
    }
  }
}

// ---- the interstitial against the ad network service ----

TEST_F(AdsTest, AnInterstitialIsFetchedShownAndDismissedByTheService) {
  StartServices();
  svc->Admin("POST", "/admin/ads/script", R"({"location": "menu_Promo", "outcome": "serve", "show_ms": 40})");
  svc->Admin("POST", "/admin/ads/script", R"({"location": "shop_Promo", "outcome": "fail"})");
  CChartboostModule module;
  module.Init();
  const std::string promo = "Promo";
  application->SendMessage(TMsgSetChartboostCampaign{res::StrData(promo.data(), u32(promo.size()))});
  Trigger("TARVOCK_ChartboostCacheInterstitial", Location("menu"));
  Trigger("TARVOCK_ChartboostCacheInterstitial", Location("shop"));
  ASSERT_TRUE(Pump([&] { return ads::ChartboostIsCached("menu_Promo") && ads::ChartboostHasFailed("shop_Promo"); }));
  Trigger("TARVOCK_ChartboostShowInterstitial", Location("menu"));
  EXPECT_EQ(module.GetData().mState, CChartboostModule::kShown);
  ASSERT_TRUE(Pump([&] { return Count("Chartboost_Dismiss") == 1; }, &module));
  Trigger("TARVOCK_ChartboostShowInterstitial", Location("shop"));
  ASSERT_TRUE(Pump([&] { return Count("Chartboost_CacheFail") == 1; }, &module));
  // The service hears of the show on its own request, which may still be on its way.
  std::string events;
  EXPECT_TRUE(Pump([&] {
    events = svc->Admin("GET", "/admin/ads/events", "");
    return events.find(R"({"kind":"show","location":"menu_Promo"})") != std::string::npos;
  })) << events;
  // The dismissal asked the next one for the same key.
  Pump([&] { return ads::ChartboostIsCached("menu_Promo"); });
  EXPECT_TRUE(ads::ChartboostIsCached("menu_Promo"));
}


// ---- the full-screen view ----

// The pop-up layouts opened and closed, in order.
struct TPopupRecorder : gut::popups::IPopupHost {
  std::vector<std::string> lines;
  bool OpenPopup(const qot::io::CFileId& layout) override { return Add("open ", layout); }
  bool ClosePopup(const qot::io::CFileId& layout) override { return Add("close ", layout); }
  bool Add(const char* what, const qot::io::CFileId& layout) {
    lines.push_back(what + std::string(layout.GetFullPath()));
    return true;
  }
};

TEST_F(AdsTest, TheAdViewCoversTheGameAndItsCloseButtonIsThePlayerClosingIt) {
  TPopupRecorder popups;
  gut::popups::IPopupHost* const previous = gut::popups::GetPopupHost();
  gut::popups::SetPopupHost(&popups);
  const std::string layout = qot::io::CFileId(ads::CAdView::kLayout).GetFullPath();
  const std::string open = "open " + layout, close = "close " + layout;
  StartServices();
  // Both stay up for a minute unless the player closes them.
  svc->Admin("POST", "/admin/ads/script", R"({"location": "menu_Default", "outcome": "serve", "show_ms": 60000})");
  svc->Admin("POST", "/admin/offerwall/script", R"({"show_ms": 60000})");
  CChartboostModule module;
  module.Init();
  Trigger("TARVOCK_ChartboostCacheInterstitial", Location("menu"));
  ASSERT_TRUE(Pump([&] { return ads::ChartboostIsCached("menu_Default"); }));
  Trigger("TARVOCK_ChartboostShowInterstitial", Location("menu"));
  ads::CAdNetworkClient* adClient = ads::ChartboostGetClient();
  ASSERT_TRUE(adClient->IsShowing());
  EXPECT_TRUE(ads::CAdView::IsOpenFor(adClient));
  EXPECT_EQ(popups.lines, std::vector<std::string>{open});
  states->RaiseAction(NS(ads::CAdView::kCloseAction));
  EXPECT_FALSE(adClient->IsShowing());
  EXPECT_TRUE(ads::ChartboostIsDismissed("menu_Default"));
  EXPECT_EQ(popups.lines, (std::vector<std::string>{open, close}));
  ASSERT_TRUE(Pump([&] { return Count("Chartboost_Dismiss") == 1; }, &module, 50));

  // The offer wall the same way: closed by the button, it ends as the player closing it.
  popups.lines.clear();
  tapjoy::CTapjoy* facade = tapjoy::CTapjoy::GetInstance();
  facade->Connect();
  tapjoy::COfferWallClient* wallClient = tapjoy::CTapjoy::GetClient();
  facade->ShowOffers();
  ASSERT_TRUE(Pump([&] { return wallClient->IsViewUp(); }));
  EXPECT_EQ(popups.lines, std::vector<std::string>{open});
  states->RaiseAction(NS(ads::CAdView::kCloseAction));
  EXPECT_FALSE(wallClient->IsViewUp());
  EXPECT_EQ(popups.lines, (std::vector<std::string>{open, close}));
  Flush();
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"volume 0", "volume 1", "raise TAPJOY_VIEW_CLOSED"}));

  // A view up when its client ends goes with it.
  facade->ShowOffers();
  ASSERT_TRUE(Pump([&] { return wallClient->IsViewUp(); }));
  tapjoy::CTapjoy::Shutdown();
  EXPECT_FALSE(ads::CAdView::IsOpenFor(wallClient));
  EXPECT_EQ(popups.lines.back(), close);
  gut::popups::SetPopupHost(previous);
}

}  // namespace
}  // namespace qoz::test
