// The online profile: the storage module's requests (method, URL, body) and its reading of answers,
// the orders, the comparison of a local profile with its online copy, and the profiles module's
// exchanges with the services of quillbrawler_services run in this process: registration, the
// token that finds another profile, the merge, and uploads that keep failing.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "App/AppMessages.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Modules/Notifications/CNotificationsGameModule.h"
#include "Modules/Profile/COnlineStorageModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Hud/NotificationMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileMessages.h"
#include "Profile/ProfileTypes.h"
#include "Shop/CShopInventory.h"
#include "engine/online/OnlineFixture.h"
#include "gut/CSaveRecordCheck.h"
#include "gut/CSaveStore.h"
#include "res/EditRes.h"
#include "res/resLock.h"
#include "game/Data/DataTestRes.h"
#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"
#include "sal/device.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;

// Everything the modules answer on "Application", and the platform's token for the tests.
struct TListener : CWeakRefTarget {
  std::vector<std::string> lines;
  std::vector<s32> notifications;
  std::vector<std::pair<u32, s32>> coins;  // amount, coin type
  std::string gameCenter, proof;
  void OnRegister(const TMsgRegisterOnlineProfileResponse* m) {
    lines.push_back("register " + std::to_string(m->mResult) + " " + m->mProfileId.c_str());
  }
  void OnUpdate(const TMsgUpdateOnlineProfileResponse* m) { lines.push_back("update " + std::to_string(m->mResult)); }
  void OnGet(const TMsgGetOnlineProfileResponse* m) {
    std::string line = "get " + std::to_string(m->mResult) + " count " + std::to_string(m->mCount);
    for (s32 i = 0; i < m->mCount && i < 5; ++i)
      line += std::string(" ") + (m->mIds[i].IsEmpty() ? "-" : m->mIds[i].c_str()) + (m->mProfiles[i] ? "+" : "/");
    lines.push_back(line);
  }
  void OnToken(const TMsgAddTokenOnlineProfileResponse* m) {
    lines.push_back("token " + std::to_string(m->mResult) + " type " + std::to_string(m->mTokenType) + " " +
                    m->mToken.c_str() + (m->mProfile ? " profile " : " none ") + m->mProfileId.c_str());
  }
  void OnFriends(const TMsgGetFriendsOnlineProfileResponse* m) {
    std::string line = "friends " + std::to_string(m->mResult);
    if (m->mTokens)
      for (const auto& entry : *m->mTokens) {
        line += std::string(" ") + TokenTypeName(entry.first) + ":";
        for (const auto& t : entry.second) line += std::string(" ") + t.c_str();
      }
    lines.push_back(line);
  }
  void OnStats(const TMsgGetOnlineProfileStatsResponse* m) {
    std::string line = "stats " + std::to_string(m->mResult) + " " + m->mProfileId.c_str() + " registered " +
                       std::to_string(m->mRegisterTimestamp) + " segments " + std::to_string(m->mSegments.size());
    line += m->mOrders ? " orders" : " no orders";
    if (m->mOrders)
      for (const COnlineProfileOrder* o : *m->mOrders)
        line += " " + std::to_string(o->mKind) + ":" + std::to_string(o->mAmount);
    line += m->mPriceCampaign.mStr ? std::string(" price ") + m->mPriceCampaign.mStr : " no price";
    lines.push_back(line);
  }
  void OnProcessed(const TMsgOnlineOrdersProcessedResponse* m) { lines.push_back("processed " + std::to_string(m->mResult)); }
  void OnRentalTime(const TMsgUpdateOnlineRentalTimeResponse* m) { lines.push_back("rental " + std::to_string(m->mResult)); }
  void OnAlerts(const TMsgGetOnlineRentingAlertsConfigResponse* m) {
    lines.push_back("alerts " + std::to_string(m->mResult) + (m->mConfig ? " lock" : " null"));
  }
  void OnNotification(const TMsgShowNotification* m) { notifications.push_back(m->mKind); }
  void OnTokenRequest(const TMsgAddTokenOnlineProfileRequest* m) { tokenRequests.push_back(m->mRequestId); }
  std::vector<s32> tokenRequests;
  void OnCoins(const TMsgAddCoins* m) { coins.push_back({m->mAmount, m->mCoinType}); }
  void OnQueryToken(const TMsgQueryToken* m) {
    if (m->mType != TOKEN_TYPE_GAME_CENTER || gameCenter.empty()) return;
    const_cast<TMsgQueryToken*>(m)->mToken = qot::HashStringCS(gameCenter.c_str());
    const_cast<TMsgQueryToken*>(m)->mProof = qot::HashStringCS(proof.c_str());
  }
};

class OnlineProfile : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    InitStatIds();
    CGameParams::Get()->CreateData();
    application = std::make_unique<CChannel>("Application");
    application->RegisterCallback<TMsgRegisterOnlineProfileResponse>(&listener, &TListener::OnRegister);
    application->RegisterCallback<TMsgUpdateOnlineProfileResponse>(&listener, &TListener::OnUpdate);
    application->RegisterCallback<TMsgGetOnlineProfileResponse>(&listener, &TListener::OnGet);
    application->RegisterCallback<TMsgAddTokenOnlineProfileResponse>(&listener, &TListener::OnToken);
    application->RegisterCallback<TMsgGetFriendsOnlineProfileResponse>(&listener, &TListener::OnFriends);
    application->RegisterCallback<TMsgUpdateOnlineRentalTimeResponse>(&listener, &TListener::OnRentalTime);
    application->RegisterCallback<TMsgGetOnlineProfileStatsResponse>(&listener, &TListener::OnStats);
    application->RegisterCallback<TMsgOnlineOrdersProcessedResponse>(&listener, &TListener::OnProcessed);
    application->RegisterCallback<TMsgGetOnlineRentingAlertsConfigResponse>(&listener, &TListener::OnAlerts);
    application->RegisterCallback<TMsgShowNotification>(&listener, &TListener::OnNotification);
    application->RegisterCallback<TMsgAddCoins>(&listener, &TListener::OnCoins);
    application->RegisterCallback<TMsgQueryToken>(&listener, &TListener::OnQueryToken);
    ASSERT_TRUE(sal::SetUniqueId("device-one"));
    CProfilesGameModule::SetSaveAllowedCheck([] { return true; });
  }
  void TearDown() override {
    CProfilesGameModule::SetSaveAllowedCheck(nullptr);
    storage.reset();
    profiles.reset();
    application->RemoveAllCallbacks(&listener);
    application.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  // A JSON answer handed to an answer operation as the REST module hands it.
  void Answer(const char* json, bool error, void (COnlineStorageModule::*answer)(res::CEditResRef&, bool, s32),
              s32 tag = 7) {
    TJsonTree tree(json);
    res::CEditResRef root = tree.Root();
    (storage.get()->*answer)(root, error, tag);
  }
  std::string Last() const { return listener.lines.empty() ? "(nothing)" : listener.lines.back(); }

  std::unique_ptr<CChannel> application;
  std::unique_ptr<COnlineStorageModule> storage = std::make_unique<COnlineStorageModule>();
  std::unique_ptr<CProfilesGameModule> profiles;
  TListener listener;
};

// ---- requests ----

TEST_F(OnlineProfile, EachRequestGoesOutWithItsMethodUrlAndBody) {
  storage->Init();
  storage->ConfigureServer("http://127.0.0.1/online", 8310, "/v2", "1.4");
  CUserProfile profile;
  const dtl::svector<qot::HashStringCS> friends = [] {
    dtl::svector<qot::HashStringCS> v;
    v.push_back(qot::HashStringCS("f1"));
    v.push_back(qot::HashStringCS("f2"));
    return v;
  }();
  TMsgGetOnlineProfileRequest reducedOne{1, 1, {qot::HashStringCS("a")}, 1};
  TMsgGetOnlineProfileRequest reducedTwo{1, 1, {qot::HashStringCS("a"), qot::HashStringCS("b")}, 2};
  TMsgGetOnlineProfileRequest reducedNone{1, 1, {}, 0};
  TMsgGetOnlineProfileRequest full{1, 0, {qot::HashStringCS("p 1")}, 1};
  TMsgGetOnlineProfileRequest noId{1, 0, {}, 1};
  TMsgGetOnlineProfileRequest badKind{1, 2, {qot::HashStringCS("a")}, 1};
  TMsgUpdateOnlineRentalTimeRequest rental;
  rental.mRequestId = 1;
  rental.mOnlineUserId = qot::HashStringCS("p1");
  rental.mExpireDate = 4000000000u;
  std::memcpy(rental.mLanguage, "en", 3);
  std::memcpy(rental.mItemId, "quill", 6);
  std::memset(rental.mItemName, 'n', sizeof rental.mItemName);  // no NUL: read up to its end
  const std::string rentalBody =
      "{\"JPushID\":\"p1\",\"ItemID\":\"quill\",\"expireDate\":4000000000,\"language\":\"en\",\"ItemName\":\"" +
      std::string(64, 'n') + "\"}";
  struct TCase {
    const char* what;
    std::function<void()> send;
    s32 method;  // 0: nothing sent
    const char* url;
    const char* body;  // a text the body holds; null: the whole body is not looked at
  };
  const TCase cases[] = {
      {"register", [&] { application->SendMessage(TMsgRegisterOnlineProfileRequest{1, qot::HashStringCS("dev"), &profile}); },
       2, "http://127.0.0.1/online/register/v2", "\"info\":{\"uniqueDeviceId\":\"dev\"}"},
      {"register without a profile", [&] { application->SendMessage(TMsgRegisterOnlineProfileRequest{1, {}, nullptr}); },
       0, nullptr, nullptr},
      {"update", [&] { application->SendMessage(TMsgUpdateOnlineProfileRequest{1, qot::HashStringCS("p1"), &profile}); },
       2, "http://127.0.0.1/online/profiles/v2/p1/device-one", "\"game_version\":\"1.4\""},
      {"update without an id", [&] { application->SendMessage(TMsgUpdateOnlineProfileRequest{1, {}, &profile}); }, 0,
       nullptr, nullptr},
      {"get, one reduced", [&] { application->SendMessage(reducedOne); }, 1, "http://127.0.0.1/online/reducedprofiles/v2/a", nullptr},
      {"get, two reduced", [&] { application->SendMessage(reducedTwo); }, 2, "http://127.0.0.1/online/reducedprofiles/v2",
       "{\"ids\":[\"a\",\"b\"]}"},
      {"get, no reduced", [&] { application->SendMessage(reducedNone); }, 2, "http://127.0.0.1/online/reducedprofiles/v2",
       "{\"ids\":[]}"},
      {"get, full", [&] { application->SendMessage(full); }, 1, "http://127.0.0.1/online/profiles/v2/p%201", nullptr},
      {"get, no id", [&] { application->SendMessage(noId); }, 0, nullptr, nullptr},
      {"get, unknown kind", [&] { application->SendMessage(badKind); }, 0, nullptr, nullptr},
      {"primary token",
       [&] {
         application->SendMessage(TMsgAddTokenOnlineProfileRequest{TOKEN_TYPE_GAME_CENTER, qot::HashStringCS("G:1"),
                                                                   qot::HashStringCS("p1"), 1, {qot::HashStringCS("sig")}});
       },
       2, "http://127.0.0.1/online/token/v2/p1/primary",
       "{\"set\":{\"game_center\":\"G:1\"},\"unset\":{\"uniqueDeviceId\":\"1\"},\"proof\":{\"type\":\"game_center\","
       "\"token\":\"G:1\",\"signature\":\"sig\",\"device\":\"device-one\"}}"},
      {"secondary token",
       [&] {
         application->SendMessage(
             TMsgAddTokenOnlineProfileRequest{TOKEN_TYPE_FACEBOOK, qot::HashStringCS("fb"), qot::HashStringCS("p1"), 1, {}});
       },
       2, "http://127.0.0.1/online/token/v2/p1/secondary", "{\"set\":{\"facebook\":\"fb\"}}"},
      {"token without a type",
       [&] {
         application->SendMessage(
             TMsgAddTokenOnlineProfileRequest{TOKEN_TYPE_NONE, qot::HashStringCS("fb"), qot::HashStringCS("p1"), 1, {}});
       },
       0, nullptr, nullptr},
      {"merge, choice 1, no profile",
       [&] {
         TMsgMergeOnlineProfileRequest m;
         m.mChoice = 1;
         m.mProfileId = qot::HashStringCS("p1");
         m.mOtherProfileId = qot::HashStringCS("p2");
         application->SendMessage(m);
       },
       2, "http://127.0.0.1/online/merge/v2/p1/p2/2", "{}"},
      {"merge, choice 0",
       [&] {
         TMsgMergeOnlineProfileRequest m;
         m.mProfileId = qot::HashStringCS("p1");
         m.mOtherProfileId = qot::HashStringCS("p2");
         m.mProfile = &profile;
         application->SendMessage(m);
       },
       2, "http://127.0.0.1/online/merge/v2/p1/p2/1", "\"lang\":"},
      {"merge, choice 2",
       [&] {
         TMsgMergeOnlineProfileRequest m;
         m.mChoice = 2;
         m.mProfileId = qot::HashStringCS("p1");
         m.mOtherProfileId = qot::HashStringCS("p2");
         application->SendMessage(m);
       },
       0, nullptr, nullptr},
      {"add friends",
       [&] {
         application->SendMessage(
             TMsgAddFriendsOnlineProfileRequest{qot::HashStringCS("p1"), TOKEN_TYPE_FACEBOOK, &friends, 1});
       },
       2, "http://127.0.0.1/online/friends/v2/p1/facebook", "{\"tokens\":[\"f1\",\"f2\"]}"},
      {"get friends", [&] { application->SendMessage(TMsgGetFriendsOnlineProfileRequest{qot::HashStringCS("p1"), 1}); },
       1, "http://127.0.0.1/online/friends/v2/p1", nullptr},
      {"stats", [&] { application->SendMessage(TMsgGetOnlineProfileStatsRequest{1, qot::HashStringCS("p1")}); }, 1,
       "http://127.0.0.1/online/stats/v2/p1", nullptr},
      {"orders processed", [&] { application->SendMessage(TMsgOnlineOrdersProcessedRequest{1, qot::HashStringCS("p1")}); },
       2, "http://127.0.0.1/online/stats/v2/p1", "{\"_id\":\"p1\"}"},
      {"alerts", [&] { application->SendMessage(TMsgGetOnlineRentingAlertsConfigRequest{1}); }, 1,
       "http://127.0.0.1/online/alerts/v2", nullptr},
      {"rental time", [&] { application->SendMessage(rental); }, 2, "http://127.0.0.1/online/alerts/v2",
       rentalBody.c_str()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    storage->End();
    storage->Init();
    storage->ConfigureServer("http://127.0.0.1/online", 8310, "/v2", "1.4");
    c.send();
    if (c.method == 0) {
      EXPECT_EQ(storage->GetAddedCount(), 0u);
      continue;
    }
    ASSERT_EQ(storage->GetAddedCount(), 1u);
    CRestApi* r = storage->GetAdded(0);
    EXPECT_EQ(r->GetMethod(), c.method);
    EXPECT_STREQ(r->GetUrl(), c.url);
    EXPECT_EQ(r->GetTimeOut(), 5000);
    EXPECT_EQ(r->GetPort(), 8310);
    // Keys are the engine's case-blind names: the services read them without regard to case.
    const auto lower = [](std::string t) {
      for (char& ch : t) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      return t;
    };
    if (c.body) EXPECT_NE(lower(r->GetBodyText()).find(lower(c.body)), std::string::npos) << r->GetBodyText();
  }
  storage->End();
}

// ---- answers ----

TEST_F(OnlineProfile, AnswersGiveTheirResultCodes) {
  storage->Init();
  using M = COnlineStorageModule;
  struct TCase {
    const char* json;
    bool error;
    void (M::*answer)(res::CEditResRef&, bool, s32);
    const char* line;
  };
  const TCase cases[] = {
      {R"({"_id": "p1", "secret": "s"})", false, &M::OnRestRegister, "register 0 p1"},
      {R"({"secret": "s"})", false, &M::OnRestRegister, "register 1 "},
      {R"({"SERVER_ERROR": "wrong secret", "wrong_mac": true})", true, &M::OnRestRegister, "register 2 "},
      {R"({"SERVER_ERROR": "down"})", true, &M::OnRestRegister, "register 1 "},
      {R"({"_id": "p1"})", false, &M::OnRestSaveProfile, "update 0"},
      {R"({})", false, &M::OnRestSaveProfile, "update 1"},
      {R"({"_id": "p1", "profile": {"version": 1.0, "profiles": []}})", false, &M::OnRestProfile, "get 0 count 1 p1+"},
      {R"({"_id": "p1"})", false, &M::OnRestProfile, "get 1 count 1 -/"},
      {R"({"SERVER_ERROR": "x", "not_found": true})", true, &M::OnRestProfile, "get 2 count 1 -/"},
      {R"({"SERVER_ERROR": "x"})", true, &M::OnRestProfile, "get 1 count 1 -/"},
      {R"({"profiles": {"_id": "a"}})", false, &M::OnRestReducedProfiles, "get 1 count 0"},
      {R"({"profiles": []})", false, &M::OnRestReducedProfiles, "get 0 count 0"},
      {R"({"profiles": [{"_id": "a", "profilereduced": {"profiles": []}}, {"_id": "b"},
          {"_id": "c", "profilereduced": {"profiles": []}}]})",
       false, &M::OnRestReducedProfiles, "get 1 count 1 a+"},
      {R"({"profiles": [{"_id": "1", "profilereduced": {"profiles": []}}, {"_id": "2", "profilereduced": {"profiles": []}},
          {"_id": "3", "profilereduced": {"profiles": []}}, {"_id": "4", "profilereduced": {"profiles": []}},
          {"_id": "5", "profilereduced": {"profiles": []}}, {"_id": "6", "profilereduced": {"profiles": []}}]})",
       false, &M::OnRestReducedProfiles, "get 0 count 5 1+ 2+ 3+ 4+ 5+"},
      {R"({"_id": "p1", "set": {"game_center": "G:1"}})", false, &M::OnRestToken, "token 0 type 1 G:1 none "},
      {R"({"conflict": true, "set": {"game_center": "G:1"}})", false, &M::OnRestToken, "token 2 type 1 G:1 none "},
      {R"({"_id": "p2", "profilereduced": {"profiles": []}, "set": {"game_center": "G:1"}, "conflict": true})", false,
       &M::OnRestToken, "token 1 type 1 G:1 profile p2"},
      {R"({"profilereduced": {"profiles": []}, "set": {"game_center": "G:1"}})", false, &M::OnRestToken,
       "token 2 type -1  profile "},
      {R"({"_id": "p1", "set": {"game_center": "G:1", "facebook": "f"}})", false, &M::OnRestToken, "token 2 type -1  none "},
      {R"({"_id": "p1", "set": {"twitter": "t"}})", false, &M::OnRestToken, "token 2 type -1  none "},
      {R"({"_id": "p1", "set": {"game_center": ""}})", false, &M::OnRestToken, "token 2 type -1  none "},
      {R"({"SERVER_ERROR": "x"})", true, &M::OnRestToken, "token 2 type -1  none "},
      {R"({"_id": "p1", "facebook": ["f1", "f2"], "other": ["x"]})", false, &M::OnRestFriends, "friends 0 facebook: f1 f2"},
      {R"({"facebook": ["f1"]})", false, &M::OnRestFriends, "friends 1"},
      {R"({"_id": "p1", "register_timestamp": 1700000000, "segments": ["a", 3], "orders": {"add_gold": 100, "refund": 4},
          "Price_Campaign": "spring"})",
       false, &M::OnRestGetStats, "stats 0 p1 registered 1700000000 segments 2 orders 0:100 price spring"},
      {R"({"_id": "p1", "orders": {}})", false, &M::OnRestGetStats, "stats 0 p1 registered 0 segments 0 no orders no price"},
      {R"({"SERVER_ERROR": "x"})", true, &M::OnRestGetStats, "stats 1  registered 0 segments 0 no orders no price"},
      {R"({"_id": "p1"})", false, &M::OnRestStats, "processed 0"},
      {R"({"_id": ""})", false, &M::OnRestStats, "processed 1"},
      {R"({"alerts": {}})", false, &M::OnRestGetAlerts, "alerts 0 lock"},
      {R"({"SERVER_ERROR": "x"})", true, &M::OnRestGetAlerts, "alerts 1 null"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.json);
    const size_t before = listener.lines.size();
    Answer(c.json, c.error, c.answer);
    ASSERT_EQ(listener.lines.size(), before + 1);
    EXPECT_EQ(Last(), c.line);
  }
  storage->End();
}

TEST_F(OnlineProfile, AnOrderGrantsOnceWhateverTimesItIsApplied) {
  TJsonTree tree(R"({"add_gold": 100, "add_cash": 25, "reset_primarytoken": 1, "refund": 3, "add_gold2": 1})");
  res::CRes holder;
  ASSERT_TRUE(tree.Root().ToRes(holder));
  const resLock orders(&holder);
  std::vector<COnlineProfileOrder*> made;
  for (u32 i = 0; i < orders.GetSize(); ++i)
    if (COnlineProfileOrder* o = COnlineProfileOrder::Create(orders.DictKey(i), orders.DictVal(i))) made.push_back(o);
  ASSERT_EQ(made.size(), 3u);
  for (int round = 0; round < 2; ++round)
    for (COnlineProfileOrder* o : made) o->Apply();
  ASSERT_EQ(listener.coins.size(), 2u);
  EXPECT_EQ(listener.coins[0], (std::pair<u32, s32>(100, COIN_TYPE_PREMIUM)));
  EXPECT_EQ(listener.coins[1], (std::pair<u32, s32>(25, COIN_TYPE_GRIND)));
  for (COnlineProfileOrder* o : made) {
    EXPECT_TRUE(o->mApplied);
    COnlineProfileOrder::Destroy(o);
  }
}

// ---- the comparison ----

TEST_F(OnlineProfile, TheComparisonDecidesWhichCopyWins) {
  const qot::HashStringCS device("D"), support("SUPPORT_ID");
  struct TCase {
    const char* what;
    std::vector<std::pair<const char*, u32>> local, online;
    float localVersion, onlineVersion;
    s32 stored;
    s32 kind;
  };
  const TCase cases[] = {
      {"this device saved more", {{"D", 5}}, {{"D", 3}}, 1, 1, 0, PROFILE_CONFLICT_KEEP_LOCAL},
      {"another device saved more online", {{"D", 3}, {"X", 2}}, {{"D", 3}, {"X", 4}}, 1, 1, 0,
       PROFILE_CONFLICT_TAKE_ONLINE},
      {"the online copy saved more here", {{"D", 2}}, {{"D", 4}}, 1, 1, 0, PROFILE_CONFLICT_ASK_ONLINE_NEWER},
      {"the same", {{"D", 2}, {"X", 1}}, {{"D", 2}, {"X", 1}}, 1, 1, 0, PROFILE_CONFLICT_NONE},
      {"more here, other devices differ", {{"D", 4}, {"X", 1}}, {{"D", 2}, {"X", 3}}, 1, 1, 0, PROFILE_CONFLICT_ASK},
      {"a newer format online", {{"D", 5}}, {{"D", 3}}, 1, 2.5f, 0, PROFILE_CONFLICT_UNSUPPORTED_VERSION},
      {"another version", {{"D", 3}}, {{"D", 3}}, 1, 1.5f, 0, PROFILE_CONFLICT_ASK_VERSIONS},
      {"a support change wins", {{"D", 9}, {"SUPPORT_ID", 1}}, {{"D", 3}, {"SUPPORT_ID", 2}}, 1, 1, 0,
       PROFILE_CONFLICT_TAKE_ONLINE},
      {"a merge in progress", {{"D", 9}}, {{"D", 1}}, 1, 1, PROFILE_CONFLICT_MERGE, PROFILE_CONFLICT_MERGE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    CUserProfile local, online;
    local.SetVersion(c.localVersion);
    online.SetVersion(c.onlineVersion);
    for (const auto& [key, n] : c.local)
      for (u32 i = 0; i < n; ++i) local.CountUpload(qot::HashStringCS(key));
    for (const auto& [key, n] : c.online)
      for (u32 i = 0; i < n; ++i) online.CountUpload(qot::HashStringCS(key));
    EXPECT_EQ(CompareOnlineProfile(local, online, c.stored, device, support, 2.0f), c.kind);
  }
}

// The tutorials keep their state in the user profile's data slot 1 through the profiles module.
TEST_F(OnlineProfile, TheDataSlotsOfTheUserProfileAreKeptAndAnswered) {
  profiles = std::make_unique<CProfilesGameModule>();
  ASSERT_EQ(profiles->Init(), 1);
  TJsonTree tree(R"({"completed": ["intro"]})");
  res::CEditResRef root = tree.Root();
  application->SendMessage(TMsgSetUserProfileData{1, 4, &root});
  application->SendMessage(TMsgSetUserProfileData{9, 4, &root});  // no such slot: nothing kept
  res::CRes kept, none;
  application->SendMessage(TMsgQueryUserProfileData{1, &kept});
  application->SendMessage(TMsgQueryUserProfileData{9, &none});
  ASSERT_NE(kept.GetRoot(), nullptr);
  EXPECT_STREQ(resLock(&kept).DictFind("completed").Item(0u).AsString(""), "intro");
  EXPECT_EQ(none.GetRoot(), nullptr);
  profiles->End();
}

// A token or merge answer for no request the module awaits is not taken: a stray answer carrying
// another profile is never adopted.
TEST_F(OnlineProfile, AnswersForRequestsNotAwaitedAreIgnored) {
  profiles = std::make_unique<CProfilesGameModule>();
  ASSERT_EQ(profiles->Init(), 1);
  TMsgAddTokenOnlineProfileResponse stray;
  stray.mResult = 1;
  stray.mRequestId = 999;
  stray.mProfileId = qot::HashStringCS("someone-else");
  stray.mProfile = cfg::CreateObject<CUserProfile>(0);
  application->SendMessage(stray);
  application->SendMessage(TMsgMergeOnlineProfileResponse{0, 998, qot::HashStringCS("someone-else")});
  EXPECT_EQ(profiles->GetOnlineData().mOnlineCopy, nullptr);
  EXPECT_EQ(profiles->GetOnlineData().mConflict, PROFILE_CONFLICT_NONE);
  EXPECT_TRUE(profiles->GetOnlineUserId().IsEmpty());
  EXPECT_EQ(Count("TARVOCK_ONLINE_PROFILE_CONFLICT"), 0u);
  cfg::DestroyObject(0, stray.mProfile);
  profiles->End();
}

// Two tokens announced together each await their own answer: the first answer is not taken as stray.
TEST_F(OnlineProfile, TwoTokensAnnouncedTogetherAreBothKept) {
  profiles = std::make_unique<CProfilesGameModule>();
  ASSERT_EQ(profiles->Init(), 1);
  application->RegisterCallback<TMsgAddTokenOnlineProfileRequest>(&listener, &TListener::OnTokenRequest);
  profiles->SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_READY, PROFILE_ERROR_NONE);
  const std::pair<s32, const char*> tokens[] = {{TOKEN_TYPE_FACEBOOK, "fb-1"}, {TOKEN_TYPE_WEIBO, "wb-1"}};
  for (const auto& [type, token] : tokens) application->SendMessage(TMsgTokenSet{type, qot::HashStringCS(token)});
  ASSERT_EQ(listener.tokenRequests.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    TMsgAddTokenOnlineProfileResponse added;
    added.mResult = 0;
    added.mTokenType = tokens[i].first;
    added.mToken = qot::HashStringCS(tokens[i].second);
    added.mRequestId = listener.tokenRequests[i];
    application->SendMessage(added);
  }
  for (const auto& [type, token] : tokens) EXPECT_STREQ(profiles->GetUserProfile()->GetToken(type).c_str(), token);
  profiles->End();
}

// The device's push address goes into the user profile once: an empty one (no registration yet)
// is not an address.
TEST_F(OnlineProfile, APushAddressIsKeptOnceAndAnEmptyOneNever) {
  profiles = std::make_unique<CProfilesGameModule>();
  ASSERT_EQ(profiles->Init(), 1);
  CUserProfile* user = profiles->GetUserProfile();
  ASSERT_NE(user, nullptr);
  application->SendMessage(TMsgTokenSet{TOKEN_TYPE_PUSH_NOTIFICATION, qot::HashStringCS("")});
  EXPECT_EQ(user->GetPushTokenCount(), 0u);
  application->SendMessage(TMsgTokenSet{TOKEN_TYPE_PUSH_NOTIFICATION, qot::HashStringCS("a1b2")});
  application->SendMessage(TMsgTokenSet{TOKEN_TYPE_PUSH_NOTIFICATION, qot::HashStringCS("a1b2")});
  ASSERT_EQ(user->GetPushTokenCount(), 1u);
  EXPECT_STREQ(user->GetPushToken(0).c_str(), "a1b2");
  profiles->End();
}

// ---- against the services ----

class OnlineProfileServices : public OnlineProfile {
 protected:
  void SetUp() override {
    OnlineProfile::SetUp();
    ASSERT_TRUE(svc->Start(mTmp / "services.db"));
    listener.gameCenter = "G:1001";
    listener.proof = svc->services.TokenProof("game_center", "G:1001");
  }
  void TearDown() override {
    svc.reset();
    OnlineProfile::TearDown();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(svc->port) + "/online"; }
  // A device's profiles module and storage module, started.
  void StartDevice(const char* device) {
    ASSERT_TRUE(sal::SetUniqueId(device));
    storage = std::make_unique<COnlineStorageModule>();
    storage->Init();
    storage->ConfigureServer(Base().c_str(), 0, "", "1.0");
    profiles = std::make_unique<CProfilesGameModule>();
    ASSERT_EQ(profiles->Init(), 1);
  }
  // A device started whose online profile is registered (or downloaded) and in step.
  void StartInStep(const char* device) {
    StartDevice(device);
    profiles->InitOnlineProfile();
    ASSERT_TRUE(Pump([&] { return Status() == ONLINE_PROFILE_STATUS_RETRIEVED; }));
    profiles->CheckPrimaryKeyToken();
    ASSERT_TRUE(Pump([&] { return Status() == ONLINE_PROFILE_STATUS_READY; }));
  }
  // The player's character "vm" with 570 experience, made the active one.
  void AddCharacter() {
    datatest::TextRes vm("{ .name \"vm\" .Alias \"vm\" .body_type female .stats { .experience_points [ add 570 ] } }");
    ASSERT_TRUE(vm.ok);
    ASSERT_EQ(profiles->GetUserProfile()->AddPlayerProfile(vm.root()), 0);
    profiles->SetActivePlayerProfile(0);
  }
  // The uploads the services took so far (notified with kind 7).
  u32 Uploaded() const {
    u32 n = 0;
    for (s32 kind : listener.notifications) n += kind == 7;
    return n;
  }
  void StopDevice() {
    profiles->End();
    storage->End();
    profiles.reset();
    storage.reset();
  }
  bool Pump(const std::function<bool()>& done, int rounds = 5000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
      application->FlushDelayedMessages();
      storage->Update(1);
      profiles->Update(1);
      sal::SleepMs(1);
    }
    return done();
  }
  s32 Status() const { return profiles->GetOnlineProfileStatus(); }
  std::unique_ptr<TServicesInProcess> svc = std::make_unique<TServicesInProcess>();
};

TEST_F(OnlineProfileServices, TwoDevicesOfOnePlayerEndOnTheMergedProfile) {
  // Device 1 registers, its copy agrees, and the player's platform token joins its profile.
  StartDevice("device-one");
  profiles->InitOnlineProfile();
  ASSERT_TRUE(Pump([&] { return Count("TARVOCK_ONLINE_PROFILE_RETRIEVED") == 1; }));
  EXPECT_EQ(Status(), ONLINE_PROFILE_STATUS_RETRIEVED);
  const std::string first = profiles->GetOnlineUserId().c_str();
  ASSERT_FALSE(first.empty());
  profiles->CheckPrimaryKeyToken();
  ASSERT_TRUE(Pump([&] { return Status() == ONLINE_PROFILE_STATUS_READY; }));
  EXPECT_STREQ(profiles->GetUserProfile()->GetToken(TOKEN_TYPE_GAME_CENTER).c_str(), "G:1001");
  // The player makes a character and plays: the upload stores it with the profile.
  ASSERT_NO_FATAL_FAILURE(AddCharacter());
  listener.notifications.clear();
  profiles->GetUserProfile()->MarkChanged(9);
  const auto uploaded = [&] {
    for (s32 kind : listener.notifications)
      if (kind == 7) return true;
    return false;
  };
  ASSERT_TRUE(Pump(uploaded));
  const auto storedVm = [&] {
    return svc->Admin("GET", "/online/profiles/" + first, "").find("\"vm\"") != std::string::npos;
  };
  ASSERT_TRUE(storedVm());
  StopDevice();

  // Device 2 (a profile of its own) finds that token on device 1's profile and merges into it.
  const std::filesystem::path deviceOne = mTmp / "device-one";
  std::filesystem::create_directories(deviceOne);
  for (const auto& entry : std::filesystem::directory_iterator(std::string(mTmp / "save")))
    if (entry.path().filename().string().rfind("profile", 0) == 0) {
      std::filesystem::copy_file(entry.path(), deviceOne / entry.path().filename());
      std::filesystem::remove(entry.path());
    }
  StartDevice("device-two");
  profiles->InitOnlineProfile();
  ASSERT_TRUE(Pump([&] { return Count("TARVOCK_ONLINE_PROFILE_RETRIEVED") == 2; }));
  const std::string second = profiles->GetOnlineUserId().c_str();
  EXPECT_NE(second, first);
  profiles->CheckPrimaryKeyToken();
  ASSERT_TRUE(Pump([&] { return Count("TARVOCK_ONLINE_PROFILE_CONFLICT") == 1; }));
  EXPECT_EQ(profiles->GetOnlineData().mConflict, PROFILE_CONFLICT_MERGE);
  EXPECT_STREQ(profiles->GetOnlineData().mOtherProfileId.c_str(), first.c_str());
  profiles->SelectProfileSide("online");
  profiles->ResolveProfileConflict();
  EXPECT_EQ(Status(), ONLINE_PROFILE_STATUS_NONE);
  EXPECT_TRUE(profiles->GetOnlineUserId().IsEmpty());
  ASSERT_TRUE(Pump([&] { return Status() == ONLINE_PROFILE_STATUS_READY; }));
  EXPECT_STREQ(profiles->GetOnlineUserId().c_str(), first.c_str());
  EXPECT_STREQ(profiles->GetUserProfile()->GetToken(TOKEN_TYPE_GAME_CENTER).c_str(), "G:1001");
  // The services keep one profile, which device 2 may now store. The merge into it kept its content:
  // the player's character is on device 2 and still online.
  EXPECT_NE(svc->Admin("GET", "/online/profiles/" + second, "").find("not_found"), std::string::npos);
  EXPECT_TRUE(storedVm()) << svc->Admin("GET", "/online/profiles/" + first, "");
  ASSERT_NE(profiles->GetActivePlayerProfile(), nullptr);
  EXPECT_STREQ(profiles->GetActivePlayerProfile()->GetName(), "vm");
  EXPECT_EQ(profiles->GetActivePlayerProfile()->GetStat(STAT_EXPERIENCE_POINTS, 0.0f), 570.0f);
  listener.notifications.clear();
  profiles->GetUserProfile()->MarkChanged(9);
  ASSERT_TRUE(Pump(uploaded));
  EXPECT_TRUE(storedVm());
  StopDevice();

  // Device 1's next sync keeps its character, and so does the stored profile.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(mTmp / "save")))
    if (entry.path().filename().string().rfind("profile", 0) == 0) std::filesystem::remove(entry.path());
  for (const auto& entry : std::filesystem::directory_iterator(deviceOne))
    std::filesystem::copy_file(entry.path(), mTmp / "save" / entry.path().filename());
  StartDevice("device-one");
  profiles->InitOnlineProfile();
  // Device 1 played before the merge: the player may be asked which copy to keep (the online one).
  ASSERT_TRUE(Pump([&] {
    return Status() == ONLINE_PROFILE_STATUS_RETRIEVED || Count("TARVOCK_ONLINE_PROFILE_CONFLICT") == 2;
  }));
  if (Status() != ONLINE_PROFILE_STATUS_RETRIEVED) {
    profiles->SelectProfileSide("online");
    profiles->ResolveProfileConflict();
    ASSERT_TRUE(Pump([&] { return Status() == ONLINE_PROFILE_STATUS_RETRIEVED; }));
  }
  profiles->CheckPrimaryKeyToken();
  ASSERT_TRUE(Pump([&] { return Status() == ONLINE_PROFILE_STATUS_READY; }));
  EXPECT_STREQ(profiles->GetOnlineUserId().c_str(), first.c_str());
  ASSERT_NE(profiles->GetActivePlayerProfile(), nullptr);
  EXPECT_STREQ(profiles->GetActivePlayerProfile()->GetName(), "vm");
  EXPECT_EQ(profiles->GetActivePlayerProfile()->GetStat(STAT_EXPERIENCE_POINTS, 0.0f), 570.0f);
  EXPECT_TRUE(storedVm());
  StopDevice();
}

// A file that names its online profile without the secret (an older build's) registers again rather
// than uploading what the services would refuse for ever.
TEST_F(OnlineProfileServices, AFileWithoutTheSecretRegistersAgain) {
  StartDevice("device-one");
  profiles->InitOnlineProfile();
  ASSERT_TRUE(Pump([&] { return Count("TARVOCK_ONLINE_PROFILE_RETRIEVED") == 1; }));
  const std::string first = profiles->GetOnlineUserId().c_str();
  ASSERT_FALSE(profiles->GetOnlineSecret().IsEmpty());
  StopDevice();
  // The file as an older build left it: "user_id", no "user_secret".
  const resFileId file("save/profile.dat");
  res::CRes saved;
  ASSERT_TRUE(gut::CSaveStore::LoadFile(file, saved));
  res::EditRes older;
  res::CEditResRef root = older.GetRoot();
  root.SetType(res::TYPE_DICT);
  const resLock read(&saved);
  bool hadSecret = false;
  for (u32 i = 0; i < read.GetSize(); ++i) {
    const qot::HashStringNS key = read.DictKey(i).AsId(qot::HashStringNS());
    if (key == qot::HashStringNS("user_secret")) hadSecret = true;
    else if (key != qot::HashStringNS(gut::CSaveRecordCheck::kKey)) root.AddPair(key, read.DictVal(i));
  }
  ASSERT_TRUE(hadSecret);
  res::CRes flat;
  ASSERT_TRUE(res::EditRes::ToRes(older, flat));
  std::filesystem::remove(std::string(mTmp / "save/profile.bak"));
  ASSERT_TRUE(gut::CSaveStore::WriteFile(file, flat));
  StartDevice("device-one");
  EXPECT_STREQ(profiles->GetOnlineUserId().c_str(), first.c_str());
  EXPECT_TRUE(profiles->GetOnlineSecret().IsEmpty());
  profiles->InitOnlineProfile();
  ASSERT_TRUE(Pump([&] { return Count("TARVOCK_ONLINE_PROFILE_RETRIEVED") == 2; }));
  EXPECT_STRNE(profiles->GetOnlineUserId().c_str(), first.c_str());
  EXPECT_FALSE(profiles->GetOnlineSecret().IsEmpty());
  StopDevice();
}

// What only the player may read or set (his friends list, stats, rental alerts) the device asks for
// with its own secret; another player's is refused it.
TEST_F(OnlineProfileServices, TheDevicesOwnReadsAndAlertsCarryItsSecret) {
  std::string other, otherSecret;
  ASSERT_TRUE(svc->services.RegisterProfile("another-device", "{}", "{}", other, otherSecret));
  StartDevice("device-one");
  profiles->InitOnlineProfile();
  ASSERT_TRUE(Pump([&] { return Count("TARVOCK_ONLINE_PROFILE_RETRIEVED") == 1; }));
  const qot::HashStringCS own = profiles->GetOnlineUserId();
  ASSERT_FALSE(own.IsEmpty());
  const auto rental = [](const qot::HashStringCS& id) {
    TMsgUpdateOnlineRentalTimeRequest m;
    m.mRequestId = 5;
    m.mOnlineUserId = id;
    m.mExpireDate = 4000000000u;
    std::memcpy(m.mLanguage, "en", 3);
    std::memcpy(m.mItemId, "quill", 6);
    std::memcpy(m.mItemName, "Quill", 6);
    return m;
  };
  const struct {
    const char* what;
    std::function<void()> send;
    const char* answer;
  } cases[] = {
      {"his friends", [&] { application->SendMessage(TMsgGetFriendsOnlineProfileRequest{own, 3}); }, "friends 0"},
      {"another's friends", [&] { application->SendMessage(TMsgGetFriendsOnlineProfileRequest{qot::HashStringCS(other.c_str()), 3}); },
       "friends 1"},
      {"his stats", [&] { application->SendMessage(TMsgGetOnlineProfileStatsRequest{4, own}); }, "stats 0"},
      {"another's stats", [&] { application->SendMessage(TMsgGetOnlineProfileStatsRequest{4, qot::HashStringCS(other.c_str())}); },
       "stats 1"},
      {"his rental alert", [&] { application->SendMessage(rental(own)); }, "rental 0"},
      {"another's rental alert", [&] { application->SendMessage(rental(qot::HashStringCS(other.c_str()))); }, "rental 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    listener.lines.clear();
    c.send();
    ASSERT_TRUE(Pump([&] { return !listener.lines.empty(); }));
    EXPECT_EQ(listener.lines[0].rfind(c.answer, 0), 0u) << listener.lines[0];
  }
  StopDevice();
}

// A rental's new end reaches the services for every item: the one-day shotgun's id, the CRC of its
// name, has the high bit.
TEST_F(OnlineProfileServices, ARentalsEndGoesUpWhateverTheItemsId) {
  datatest::TextRes shop(
      "{ .shop_items { .splat_shotgun_day { .name \"splat_shotgun_day\" .display_name \"SHOP_RENT_ONE_DAY\" .level 1 "
      ".coin Grind .slot weapon } .splat_shotgun { .name \"splat_shotgun\" .level 1 .coin Grind .slot weapon } } }");
  ASSERT_TRUE(shop.ok);
  CShopInventory::Get()->Clear();
  ASSERT_TRUE(CShopInventory::Get()->Load(shop.root()));
  StartDevice("device-one");
  profiles->InitOnlineProfile();
  ASSERT_TRUE(Pump([&] { return Count("TARVOCK_ONLINE_PROFILE_RETRIEVED") == 1; }));
  ASSERT_FALSE(profiles->GetOnlineUserId().IsEmpty());
  CNotificationsGameModule notifications;
  ASSERT_EQ(notifications.Init(), 1);
  const struct {
    const char* name;
    bool highBit;
  } rows[] = {{"splat_shotgun_day", true}, {"splat_shotgun", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const CShopDesc* item = CShopInventory::Get()->FindItemByName(r.name);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(s32(item->GetId()) < 0, r.highBit);  // the row shows what it is meant to
    listener.lines.clear();
    application->SendMessage(TMsgRentalItemEvent{TMsgRentalItemEvent::kStarted, s32(item->GetId()), 1000, 87400});
    ASSERT_TRUE(Pump([&] { return !listener.lines.empty(); }));
    EXPECT_EQ(listener.lines[0], "rental 0");
  }
  notifications.End();
  StopDevice();
  CShopInventory::Get()->Clear();
}

TEST_F(OnlineProfileServices, ATokenWithoutItsProofIsNeitherAttachedNorTold) {
  StartDevice("device-one");
  profiles->InitOnlineProfile();
  ASSERT_TRUE(Pump([&] { return Count("TARVOCK_ONLINE_PROFILE_RETRIEVED") == 1; }));
  listener.proof = "0000";
  profiles->CheckPrimaryKeyToken();
  ASSERT_TRUE(Pump([&] { return Status() == ONLINE_PROFILE_STATUS_ERROR; }));
  EXPECT_EQ(profiles->GetOnlineData().mError, PROFILE_ERROR_ADD_TOKEN);
  EXPECT_TRUE(profiles->GetUserProfile()->GetToken(TOKEN_TYPE_GAME_CENTER).IsEmpty());
  StopDevice();
}

TEST_F(OnlineProfileServices, UploadsThatKeepFailingAreToldOnceAfterFiveTries) {
  StartDevice("device-one");
  profiles->InitOnlineProfile();
  ASSERT_TRUE(Pump([&] { return Count("TARVOCK_ONLINE_PROFILE_RETRIEVED") == 1; }));
  profiles->CheckPrimaryKeyToken();
  ASSERT_TRUE(Pump([&] { return Status() == ONLINE_PROFILE_STATUS_READY; }));
  // The profile's secret is not this device's any more (the services gave it anew): every upload is
  // refused.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((mTmp / "services.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE profiles SET secret='00'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  listener.notifications.clear();
  profiles->GetUserProfile()->MarkChanged(9);
  const auto count = [&](s32 kind) {
    u32 n = 0;
    for (s32 k : listener.notifications) n += k == kind;
    return n;
  };
  ASSERT_TRUE(Pump([&] { return count(8) == 1; }));
  // One due upload and its four retries, each told as started once.
  EXPECT_EQ(count(6), 1u);
  EXPECT_EQ(profiles->GetOnlineData().mFailedUploads, 0u);
  Pump([] { return false; }, 300);
  EXPECT_EQ(count(8), 1u);
  EXPECT_EQ(count(7), 0u);
  StopDevice();
}

u64 gFrozenMs = 0;

// The experience the services store for the profile's first character (-1 when none is stored).
double StoredExperience(const std::string& json) {
  const size_t at = json.find("\"experience_points\"");
  if (at == std::string::npos) return -1;
  const size_t digit = json.find_first_of("0123456789", at + 19);
  return digit == std::string::npos ? -1 : std::stod(json.substr(digit));
}

// A match's results go up as they show, not an hour later: at the next update, or, when the program
// ends first (a player who stops on the results), within the bounded wait of the end.
TEST_F(OnlineProfileServices, WhatAMatchPaidGoesUpWhenItEnds) {
  struct TCase {
    const char* name;
    bool endsAtOnce;  // the program ends on the results: only the end's wait may send it
  };
  for (const TCase& c : {TCase{"next update", false}, TCase{"end of the program", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartInStep("device-one"));
    if (!profiles->GetActivePlayerProfile()) ASSERT_NO_FATAL_FAILURE(AddCharacter());
    listener.notifications.clear();
    profiles->GetUserProfile()->MarkChanged(9);
    ASSERT_TRUE(Pump([&] { return Uploaded() == 1; }));
    const std::string id = profiles->GetOnlineUserId().c_str();
    const double before = StoredExperience(svc->Admin("GET", "/online/profiles/" + id, ""));
    ASSERT_GE(before, 570);
    // The match pays 35 experience; the schedule alone would next send the profile in an hour, or a
    // second or half a minute after what the match changed: the profile's clock stands still here,
    // so only the match's end can send it.
    gFrozenMs = sal::GetTimeMs();
    SetProfileClocks([] { return gFrozenMs; }, nullptr);
    CPlayerProfile* player = profiles->GetActivePlayerProfile();
    player->SetStat(STAT_EXPERIENCE_POINTS, float(before + 35));
    profiles->GetUserProfile()->ResetUploadTimer();
    application->SendMessage(TMsgFinishedMatchResults{});
    if (c.endsAtOnce) {
      EXPECT_TRUE(profiles->FlushUploadBeforeExit(*storage));
    } else {
      EXPECT_TRUE(Pump([&] { return Uploaded() == 2; }, 1500));
    }
    SetProfileClocks(nullptr, nullptr);
    EXPECT_EQ(StoredExperience(svc->Admin("GET", "/online/profiles/" + id, "")), before + 35);
    // Nothing else was due: the end waits for nothing more.
    EXPECT_TRUE(profiles->FlushUploadBeforeExit(*storage, 1));
    StopDevice();
  }
}

// What goes up at a match's end is on this device's disk first: a program killed after the services
// took the match but before its own delayed save would otherwise start again on the older file with
// the same upload count, keep that file as in step, and replace the match online with it.
TEST_F(OnlineProfileServices, AMatchTakenOnlineIsOnTheDeviceWhenTheProgramDiesRightAfter) {
  ASSERT_NO_FATAL_FAILURE(StartInStep("device-one"));
  ASSERT_NO_FATAL_FAILURE(AddCharacter());
  listener.notifications.clear();
  profiles->GetUserProfile()->MarkChanged(9);
  ASSERT_TRUE(Pump([&] { return Uploaded() == 1; }));
  // The character is on the disk too (its delayed save comes a second after it).
  Pump([] { return false; }, 1500);
  const std::string id = profiles->GetOnlineUserId().c_str();
  const double before = StoredExperience(svc->Admin("GET", "/online/profiles/" + id, ""));
  ASSERT_GE(before, 570);
  // The profile's clock stands still: the delayed save never comes, as in a program killed within it.
  gFrozenMs = sal::GetTimeMs();
  SetProfileClocks([] { return gFrozenMs; }, nullptr);
  profiles->GetActivePlayerProfile()->SetStat(STAT_EXPERIENCE_POINTS, float(before + 35));
  profiles->GetUserProfile()->ResetUploadTimer();
  application->SendMessage(TMsgFinishedMatchResults{});
  const bool taken = Pump([&] { return Uploaded() == 2; }, 1500);
  SetProfileClocks(nullptr, nullptr);
  ASSERT_TRUE(taken);
  ASSERT_EQ(StoredExperience(svc->Admin("GET", "/online/profiles/" + id, "")), before + 35);
  // The kill: the files as they are now are what the next start finds (the module's own end would
  // save again).
  const std::filesystem::path save = mTmp / "save";
  std::vector<std::pair<std::filesystem::path, std::string>> left;
  for (const auto& entry : std::filesystem::directory_iterator(save)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    left.emplace_back(entry.path(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  StopDevice();
  for (const auto& entry : std::filesystem::directory_iterator(save))
    if (entry.is_regular_file()) std::filesystem::remove(entry.path());
  for (const auto& [path, bytes] : left) std::ofstream(path, std::ios::binary) << bytes;

  ASSERT_NO_FATAL_FAILURE(StartInStep("device-one"));
  ASSERT_NE(profiles->GetActivePlayerProfile(), nullptr);
  EXPECT_EQ(profiles->GetActivePlayerProfile()->GetStat(STAT_EXPERIENCE_POINTS, 0.0f), float(before + 35));
  // Its next upload keeps the match online.
  profiles->GetUserProfile()->MarkChanged(9);
  ASSERT_TRUE(Pump([&] { return Uploaded() >= 3; }));
  EXPECT_EQ(StoredExperience(svc->Admin("GET", "/online/profiles/" + id, "")), before + 35);
  StopDevice();
}

// The end's wait for the match's upload is bounded: a service that refuses it costs the retries, and
// the run says that the profile was not uploaded.
TEST_F(OnlineProfileServices, TheEndWaitsBoundedlyForAnUploadTheServiceRefuses) {
  ASSERT_NO_FATAL_FAILURE(StartInStep("device-one"));
  ASSERT_TRUE(Pump([&] { return profiles->GetOnlineData().mPendingUpload == TOnlineProfileData::kNoRequest; }));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((mTmp / "services.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE profiles SET secret='00'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  profiles->GetUserProfile()->ResetUploadTimer();
  application->SendMessage(TMsgFinishedMatchResults{});
  listener.notifications.clear();
  EXPECT_FALSE(profiles->FlushUploadBeforeExit(*storage, 20000));
  // The first try and its four retries, then the player is told once.
  u32 told = 0;
  for (s32 kind : listener.notifications) told += kind == 8;
  EXPECT_EQ(told, 1u);
  StopDevice();
}

// A platform login that ends after the download's token check: the token still joins the profile
// in that run, and a token that is another profile's still finds it (a merge to make).
TEST_F(OnlineProfileServices, APlatformLoginEndingAfterTheTokenCheckStillGivesItsToken) {
  // Device 1 takes the player's token at once.
  ASSERT_NO_FATAL_FAILURE(StartInStep("device-one"));
  const std::string first = profiles->GetOnlineUserId().c_str();
  ASSERT_STREQ(profiles->GetUserProfile()->GetToken(TOKEN_TYPE_GAME_CENTER).c_str(), "G:1001");
  StopDevice();
  for (const auto& entry : std::filesystem::directory_iterator(std::string(mTmp / "save")))
    if (entry.path().filename().string().rfind("profile", 0) == 0) std::filesystem::remove(entry.path());

  struct TCase {
    const char* device;
    const char* token;
    bool another;  // the token is already the first profile's
  };
  application->RegisterCallback<TMsgAddTokenOnlineProfileRequest>(&listener, &TListener::OnTokenRequest);
  for (const TCase& c : {TCase{"device-two", "G:1001", true}, TCase{"device-three", "G:2002", false}}) {
    SCOPED_TRACE(c.device);
    listener.tokenRequests.clear();
    listener.gameCenter.clear();
    listener.proof = svc->services.TokenProof("game_center", c.token);
    StartDevice(c.device);
    profiles->InitOnlineProfile();
    ASSERT_TRUE(Pump([&] { return Status() == ONLINE_PROFILE_STATUS_RETRIEVED; }));
    // The platform has no player yet: the check finds no token, and the profile is in step without it.
    profiles->CheckPrimaryKeyToken();
    ASSERT_EQ(Status(), ONLINE_PROFILE_STATUS_READY);
    const u32 conflicts = Count("TARVOCK_ONLINE_PROFILE_CONFLICT");
    Pump([] { return false; }, 50);
    // The login ends; in a match the token waits for its end (a merge would replace the profile
    // that plays).
    listener.gameCenter = c.token;
    application->SendMessage(TMsgStartMatch{});
    Pump([] { return false; }, 1500);
    EXPECT_EQ(listener.tokenRequests.size(), 0u);
    EXPECT_TRUE(profiles->GetUserProfile()->GetToken(TOKEN_TYPE_GAME_CENTER).IsEmpty());
    application->SendMessage(TMsgEndMatch{});
    if (c.another) {
      ASSERT_TRUE(Pump([&] { return Count("TARVOCK_ONLINE_PROFILE_CONFLICT") == conflicts + 1; }));
      EXPECT_EQ(profiles->GetOnlineData().mConflict, PROFILE_CONFLICT_MERGE);
      EXPECT_STREQ(profiles->GetOnlineData().mOtherProfileId.c_str(), first.c_str());
    } else {
      ASSERT_TRUE(Pump([&] { return !profiles->GetUserProfile()->GetToken(TOKEN_TYPE_GAME_CENTER).IsEmpty(); }));
      EXPECT_STREQ(profiles->GetUserProfile()->GetToken(TOKEN_TYPE_GAME_CENTER).c_str(), c.token);
      EXPECT_EQ(Status(), ONLINE_PROFILE_STATUS_READY);
      // The services hold the token for that profile.
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open((mTmp / "services.db").c_str(), &db), SQLITE_OK);
      sqlite3_stmt* query = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT profile FROM tokens WHERE type='game_center' AND token=?", -1, &query,
                                   nullptr),
                SQLITE_OK);
      sqlite3_bind_text(query, 1, c.token, -1, SQLITE_STATIC);
      ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)), profiles->GetOnlineUserId().c_str());
      sqlite3_finalize(query);
      sqlite3_close(db);
    }
    StopDevice();
    for (const auto& entry : std::filesystem::directory_iterator(std::string(mTmp / "save")))
      if (entry.path().filename().string().rfind("profile", 0) == 0) std::filesystem::remove(entry.path());
  }
}

// Anyone who reaches the port may register: past its share of the hour an address's oldest profile
// never used makes room, and only an address whose every recent profile was used is refused.
TEST_F(OnlineProfileServices, OneAddressRegistersABoundedNumberOfProfilesAnHour) {
  svc->services.SetRegisterLimit(2);
  int devices = 0;
  const auto call = [&](const std::string& head, const std::string& body, const char* peer) {
    const std::string text = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    quill::services::THttpRequest request;
    quill::services::ParseHttpRequest(text.data(), text.size(), request);
    request.peer = peer;
    return svc->services.Handle(request);
  };
  struct TMade {
    int status;
    std::string id, secret;
  };
  const auto registerFrom = [&](const char* peer) {
    const quill::services::THttpReply reply =
        call("POST /online/register HTTP/1.1\r\n",
             R"({"profile":{},"reducedprofile":{},"info":{"uniqueDeviceId":"d)" + std::to_string(++devices) + "\"}}",
             peer);
    const auto field = [&](const char* key) {
      const std::string pattern = std::string("\"") + key + "\":\"";
      const size_t at = reply.body.find(pattern);
      return at == std::string::npos ? std::string()
                                     : reply.body.substr(at + pattern.size(), reply.body.find('"', at + pattern.size()) -
                                                                                  at - pattern.size());
    };
    return TMade{reply.status, field("_id"), field("secret")};
  };
  const auto exists = [&](const TMade& made) {
    return call("GET /online/reducedprofiles/" + made.id + " HTTP/1.1\r\n", "", "10.0.0.9").status == 200;
  };
  const auto use = [&](const TMade& made) {
    return call("GET /online/profiles/" + made.id + " HTTP/1.1\r\nAuthorization: Bearer " + made.secret + "\r\n", "",
                "10.0.0.9")
        .status;
  };
  const TMade first = registerFrom("10.0.0.7"), second = registerFrom("10.0.0.7");
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(second.status, 200);
  // The third takes the place of the first, never used.
  const TMade third = registerFrom("10.0.0.7");
  EXPECT_EQ(third.status, 200);
  EXPECT_FALSE(exists(first));
  EXPECT_TRUE(exists(second));
  // Both held now used: the address is refused for the hour, and they stay.
  EXPECT_EQ(use(second), 200);
  EXPECT_EQ(use(third), 200);
  EXPECT_EQ(registerFrom("10.0.0.7").status, 429);
  EXPECT_TRUE(exists(second));
  EXPECT_TRUE(exists(third));
  EXPECT_EQ(registerFrom("10.0.0.8").status, 200);
  svc->Admin("POST", "/admin/clock", R"({"offset": 3601})");
  EXPECT_EQ(registerFrom("10.0.0.7").status, 200);
}

}  // namespace
}  // namespace qoz::test
