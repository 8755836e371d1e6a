// The friends module: friend profiles and their freshness, the friend lists' answers and cool-downs,
// the module's list loading, online-profile requests (five ids at a time) and merges by token, the
// friends screen's state, and the screen actions (avatar doors, party invitations, the pending
// invitation, the multiplayer pop-up, invitations to friends without the game).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Social/CFriendProfileProvider.h"
#include "Modules/Social/CFriendsGameModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Social/FriendProfile.h"
#include "Modules/Multiplayer/InvitationMessages.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Game/WeakPtr.h"
#include "Hud/OverlayMessages.h"
#include "Profile/CPlayerLevelBarProvider.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileTypes.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CPriorityQueues.h"
#include "Social/PriorityQueueRecords.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ParseText.h"
#include "res/ResFile.h"
#include "game/Data/DataTestRes.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameModuleManager.h"
#include "gut/CStateGraph.h"
#include "gut/GuiServices.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;
using TKey = gui::IInformationProvider::TKey;

s64 gNow = 1700000000;
s64 Now() { return gNow; }

// The networks as the test sets them: who is logged in, each list, and what was asked.
struct TFakeSocial final : CFriendsGameModule::ISocialSource {
  bool logged[4] = {false, false, false, false};
  social::queue::TTextPairs lists[4];
  u32 requests[4] = {0, 0, 0, 0};
  u32 changes = 0;
  bool IsLoggedIn(s32 type) override { return logged[type]; }
  void RequestFriends(s32 type) override { ++requests[type]; }
  bool IsRequestingFriends(s32 type) override {
    (void)type;
    return false;
  }
  void GetFriends(s32 type, social::queue::TTextPairs& out) override { out = lists[type]; }
  void MarkChanged() override { ++changes; }
  void List(s32 type, std::vector<std::pair<const char*, const char*>> pairs) {
    lists[type].clear();
    for (const auto& [name, id] : pairs) lists[type].push_back({social::queue::TText(name), social::queue::TText(id)});
  }
};

// What the module sends on "Application", and the party's answer to "is he in the party".
struct TListener : CWeakRefTarget {
  std::vector<TMsgAddFriendsOnlineProfileRequest> adds;
  std::vector<std::vector<std::string>> addIds;
  std::vector<TMsgGetFriendsOnlineProfileRequest> tokenReads;
  std::vector<TMsgGetOnlineProfileRequest> profileReads;
  std::vector<std::string> invitations;
  std::vector<std::string> notified;
  bool inSquad = false;
  void OnAdd(const TMsgAddFriendsOnlineProfileRequest* msg) {
    adds.push_back(*msg);
    std::vector<std::string> ids;
    for (const CS& id : *msg->mTokens) ids.push_back(id.c_str());
    addIds.push_back(ids);
    adds.back().mTokens = nullptr;
  }
  void OnTokens(const TMsgGetFriendsOnlineProfileRequest* msg) { tokenReads.push_back(*msg); }
  void OnProfiles(const TMsgGetOnlineProfileRequest* msg) { profileReads.push_back(*msg); }
  void OnInvitation(const TMsgSendInvitation* msg) {
    invitations.push_back(std::string(msg->mUserId.c_str()) + " " + msg->mToken.c_str() + " " + msg->mPlace.c_str());
  }
  void OnNotified(const TMsgNotifyFriendInvited* msg) { notified.push_back(msg->mUserId.c_str()); }
  void OnSquad(const TMsgQueryPlayerInLocalSquad* msg) { const_cast<TMsgQueryPlayerInLocalSquad*>(msg)->mInSquad = inSquad; }
};

class Friends : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    gNow = 1700000000;
    CFriendProfile::SetClock(&Now);
    social::facebook::CFacebookPublisher::SetSystemMajorVersion(6);
    application = std::make_unique<CChannel>("Application");
    application->RegisterCallback<TMsgAddFriendsOnlineProfileRequest>(&listener, &TListener::OnAdd);
    application->RegisterCallback<TMsgGetFriendsOnlineProfileRequest>(&listener, &TListener::OnTokens);
    application->RegisterCallback<TMsgGetOnlineProfileRequest>(&listener, &TListener::OnProfiles);
    application->RegisterCallback<TMsgSendInvitation>(&listener, &TListener::OnInvitation);
    application->RegisterCallback<TMsgNotifyFriendInvited>(&listener, &TListener::OnNotified);
    application->RegisterCallback<TMsgQueryPlayerInLocalSquad>(&listener, &TListener::OnSquad);
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    params->Load(Doc("{ .unlock_price_mods { } .stats { .friend_invite_cooldown [ 30 ] } .FACEBOOK_STORE_URL \"s\" }"));
    CPlayerProgression* levels = CPlayerProgression::Get();
    levels->Clear();
    levels->Load(Doc("{ .levels [ { .xp 0 } { .xp 100 } { .xp 300 } { .xp 600 } ] .match_bonus { } }"));
    WriteFile("test.states", "{ .Idle { .Actions { } } .Friends_half_connected { .Actions { } } }");
    states->LoadStates(qot::io::CFileId("test.states"));
    states->SetState(NS("Idle"));
  }
  void TearDown() override {
    for (CUserProfile* profile : made) cfg::DestroyObject(0, profile);
    made.clear();
    // The friends' profiles go with the module, while the channel their players were activated on
    // is still there.
    app->Shutdown();
    application.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    CFriendProfile::SetClock(nullptr);
    social::facebook::CFacebookPublisher::SetSystemMajorVersion(-1);
    app = nullptr;
    RuntimeTest::TearDown();
  }

  resLock Doc(const std::string& text) {
    docs.emplace_back(std::make_unique<datatest::TextRes>(text));
    EXPECT_TRUE(docs.back()->ok) << text;
    return docs.back()->root();
  }
  // An online profile: the active player's alias and XP, and its tokens (type, text).
  CUserProfile* Online(const char* alias, u32 xp, std::vector<std::pair<s32, const char*>> tokens) {
    auto* profile = cfg::CreateObject<CUserProfile>(0);
    profile->AddPlayerProfile(Doc(std::string("{ .name \"p\" .Alias \"") + alias +
                                  "\" .body_type female .stats { .experience_points [ add " + std::to_string(xp) + " ] } }"));
    profile->SetActivePlayerProfile(0);
    for (const auto& [type, text] : tokens) profile->SetToken(type, CS(text));
    made.push_back(profile);
    return profile;
  }
  // The profiles module, its online copy ready; the player's own tokens.
  CProfilesGameModule* AddProfiles(std::vector<std::pair<s32, const char*>> tokens = {}) {
    auto* profiles = cfg::CreateObject<CProfilesGameModule>(0);
    CGameModuleManager* modules = app->GetModuleManager();
    EXPECT_EQ(modules->EnableModule(modules->AddModule(profiles)), 1);
    profiles->SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_READY, PROFILE_ERROR_NONE);
    for (const auto& [type, text] : tokens)
      if (profiles->GetUserProfile()) profiles->GetUserProfile()->SetToken(type, CS(text));
    return profiles;
  }
  CFriendsGameModule* AddModule(bool withSocial = true) {
    module = cfg::CreateObject<CFriendsGameModule>(0);
    CGameModuleManager* modules = app->GetModuleManager();
    EXPECT_EQ(modules->EnableModule(modules->AddModule(module)), 1);
    if (withSocial) module->SetSocialSource(&social);
    return module;
  }
  void Trigger(const char* name, std::initializer_list<std::pair<const char*, const char*>> values = {}) {
    CPropTable table;
    table.CreateBody();
    for (const auto& [key, value] : values) table.Add(NS(key), NS(value));
    Raised().clear();
    EXPECT_EQ(states->GetRootGraph()->ExecuteTrigger(NS(name), table), 1) << name;
  }
  // The profile answer for the module's outstanding request.
  void AnswerProfiles(std::vector<std::pair<const char*, CUserProfile*>> answers, s32 result = 0) {
    TMsgGetOnlineProfileResponse response;
    response.mRequestId = module->GetProfileRequestId();
    response.mResult = result;
    for (const auto& [id, profile] : answers) {
      response.mIds[response.mCount] = CS(id);
      response.mProfiles[response.mCount++] = profile;
      // Ownership passes to the module.
      for (auto it = made.begin(); it != made.end(); ++it)
        if (*it == profile) {
          made.erase(it);
          break;
        }
    }
    application->SendMessage(response);
  }
  // A friend with the game listed by id through a profile answer (no network list needed).
  void ListThroughProfile(std::vector<std::pair<const char*, CUserProfile*>> answers) {
    // An outstanding request: the pending ids go out in Update.
    TFriendTokens tokens;
    for (const auto& [id, profile] : answers) tokens[TOKEN_TYPE_FACEBOOK].push_back(CS(id));
    ReadTokens(tokens);
    Trigger("TARVOCK_RefreshFriendProfiles");
    module->Update(16);
    AnswerProfiles(answers);
  }
  // Friend ids stored in the online profile, as the token read-back answers them.
  // The lists loaded so far are stored (a Facebook list of one friend "1" when none is), every add
  // request is answered, and the read-back answers the tokens.
  void ReadTokens(const TFriendTokens& tokens) {
    if (module->GetListStatus(TOKEN_TYPE_FACEBOOK) < CFriendsGameModule::kDownloaded &&
        module->GetListStatus(TOKEN_TYPE_GAME_CENTER) < CFriendsGameModule::kDownloaded) {
      social.List(TOKEN_TYPE_FACEBOOK, {{"x", "1"}});
      Trigger("FacebookFriends");
    }
    const size_t first = listener.adds.size();
    Trigger("TARVOCK_AddOnlineFriends");
    for (size_t i = first; i < listener.adds.size(); ++i)
      application->SendMessage(TMsgAddFriendsOnlineProfileResponse{0, listener.adds[i].mRequestId});
    module->Update(16);
    ASSERT_FALSE(listener.tokenReads.empty());
    TMsgGetFriendsOnlineProfileResponse response;
    response.mResult = 0;
    response.mRequestId = listener.tokenReads.back().mRequestId;
    response.mTokens = &tokens;
    application->SendMessage(response);
  }
  CFriendProfile* Find(const char* userId) {
    TMsgQueryFriendProfile query{CS(userId)};
    application->SendMessage(query);
    return query.mAnswer;
  }
  std::string Names(CFriendProfileProvider& provider) {
    std::string names;
    for (s32 row = 0; row < provider.GetCount(); ++row) {
      provider.SetCurrentItem(row);
      names += std::string(names.empty() ? "" : " ") + provider.GetText(TKey("Player_name"));
    }
    return names;
  }

  std::unique_ptr<CChannel> application;
  TListener listener;
  TFakeSocial social;
  CFriendsGameModule* module = nullptr;
  std::vector<CUserProfile*> made;
  std::vector<std::unique_ptr<datatest::TextRes>> docs;
};

// ---- friend profiles ----

TEST_F(Friends, AnOnlineProfileIsFreshForOneDayAndStaleAnswersLevelOneAndNoName) {
  CFriendProfile profile(nullptr);
  CFriendProfileProvider provider;
  provider.Add(&profile);
  provider.SetCurrentItem(0);
  // Without an online profile: level 1, not 0; no game.
  EXPECT_EQ(provider.GetValue(TKey("Player_lvl")), 1.0f);
  EXPECT_EQ(provider.GetValue(TKey("has_the_game")), 0.0f);
  EXPECT_STREQ(provider.GetText(TKey("Player_lvl_string")), "");

  profile.SetOnlineProfile(CS("u1"), Online("Ann", 350, {{TOKEN_TYPE_FACEBOOK, "fb1"}}));
  struct TCase {
    s64 age;
    bool fresh;
  };
  for (const TCase& c : {TCase{0, true}, TCase{-5000, true}, TCase{86400, true}, TCase{86401, false}}) {
    gNow = 1700000000 + c.age;
    EXPECT_EQ(profile.HasFlag(CFriendProfile::kOnlineProfile), c.fresh) << c.age;
    EXPECT_EQ(provider.GetValue(TKey("Player_lvl")), c.fresh ? 3.0f : 1.0f) << c.age;
    EXPECT_STREQ(provider.GetText(TKey("Player_name")), c.fresh ? "Ann" : "") << c.age;
    EXPECT_STREQ(profile.GetToken(TOKEN_TYPE_USER_ID).c_str(), c.fresh ? "u1" : "") << c.age;
    // The network id comes from the fresh profile's token while no list gave it.
    EXPECT_STREQ(profile.GetToken(TOKEN_TYPE_FACEBOOK).c_str(), c.fresh ? "fb1" : "") << c.age;
    // He has the game, fresh or not.
    EXPECT_EQ(provider.GetValue(TKey("has_the_game")), 1.0f) << c.age;
  }
  gNow = 1700000000;
  EXPECT_STREQ(provider.GetText(TKey("Player_lvl_string")), "level 3");
  // The copy is the friend's own: the sender's profile may go.
  ASSERT_NE(profile.GetOnlineProfile(), nullptr);
  EXPECT_NE(profile.GetOnlineProfile(), made.back());

  // No profile to copy: the flag is set, no copy is kept, and the level stays 1.
  CFriendProfile empty(nullptr);
  empty.SetOnlineProfile(CS("u2"), nullptr);
  EXPECT_TRUE(empty.HasFlag(CFriendProfile::kOnlineProfile));
  EXPECT_EQ(empty.GetOnlineProfile(), nullptr);
  EXPECT_EQ(empty.GetLevel(), 1u);
}

TEST_F(Friends, NetworkIdsSetTheirFlagAndPictureStateByTheSystemsVersion) {
  struct TCase {
    s32 version;
    s32 type;
    const char* id;
    u32 flags;
    s32 pictureState;
  };
  const std::string tooLong(CFriendProfile::kMaxIdLength + 1, '7');
  const TCase cases[] = {
      {4, TOKEN_TYPE_GAME_CENTER, "G:1", CFriendProfile::kGameCenter, CFriendProfile::kNoPicture},  // no photos before 5
      {5, TOKEN_TYPE_GAME_CENTER, "G:1", CFriendProfile::kGameCenter, CFriendProfile::kNotCached},
      {4, TOKEN_TYPE_FACEBOOK, "123", CFriendProfile::kFacebook, CFriendProfile::kNotCached},
      {6, TOKEN_TYPE_WEIBO, "w", CFriendProfile::kWeibo, CFriendProfile::kNotCached},
      {6, TOKEN_TYPE_USER_ID, "u", 0, CFriendProfile::kNoPicture},   // not a network
      {6, TOKEN_TYPE_FACEBOOK, "", 0, CFriendProfile::kNoPicture},   // empty
      {6, TOKEN_TYPE_FACEBOOK, tooLong.c_str(), 0, CFriendProfile::kNoPicture},
  };
  for (const TCase& c : cases) {
    social::facebook::CFacebookPublisher::SetSystemMajorVersion(c.version);
    CFriendProfile profile(nullptr);
    profile.SetNetworkId(c.type, CS(c.id));
    EXPECT_EQ(profile.GetFlags(), c.flags) << c.type << " " << c.version;
    const u32 mask = CFriendProfile::FlagOf(c.type);
    EXPECT_EQ(profile.GetPictureState(mask), c.pictureState) << c.type << " " << c.version;
    // Without a community to ask nothing is requested: the state stays.
    EXPECT_FALSE(profile.RequestPicture(mask));
    EXPECT_EQ(profile.GetPictureState(mask), c.pictureState);
    CFriendProfileProvider provider;
    provider.Add(&profile);
    provider.SetCurrentItem(0);
    EXPECT_EQ(provider.GetValue(TKey("ios_5_or_greater")), c.version >= 5 ? 1.0f : 0.0f);
    EXPECT_EQ(provider.GetValue(TKey("facebook")), c.flags == CFriendProfile::kFacebook ? 1.0f : 0.0f);
    EXPECT_EQ(provider.GetValue(TKey("game_center")), c.flags == CFriendProfile::kGameCenter ? 1.0f : 0.0f);
    EXPECT_EQ(provider.GetValue(TKey("has_secondary_friend_image")), 0.0f);
    galTexture picture;
    EXPECT_EQ(provider.GetTexture(TKey("primary_friend_image"), picture), 0);
  }
}

TEST_F(Friends, TheInvitationCooldownRunsDownAndMarksTheListOnceWhenItEnds) {
  CFriendProfile ann(nullptr), bob(nullptr);
  ann.SetOnlineProfile(CS("ann"), nullptr);
  bob.SetOnlineProfile(CS("bob"), nullptr);
  CFriendProfileProvider provider;
  provider.Add(&ann);
  provider.Add(&bob);
  provider.SetCurrentItem(1);
  provider.StartInviteCooldown();
  EXPECT_EQ(provider.GetCooldown(CS("bob")), 30000u);
  EXPECT_EQ(provider.GetValue(TKey("invite_cooldown")), 1.0f);
  provider.SetCurrentItem(0);
  EXPECT_EQ(provider.GetValue(TKey("invite_cooldown")), 0.0f);
  provider.Tick(29999);
  EXPECT_EQ(provider.GetCooldown(CS("bob")), 1u);
  const u32 before = provider.GetChangeStamp();
  provider.Tick(5000);  // past the end: 0, and the list changed
  EXPECT_EQ(provider.GetCooldown(CS("bob")), 0u);
  const u32 ended = provider.GetChangeStamp();
  EXPECT_NE(ended, before);
  provider.Tick(5000);
  EXPECT_EQ(provider.GetChangeStamp(), ended);
  provider.SetCurrentItem(1);
  EXPECT_EQ(provider.GetValue(TKey("invite_cooldown")), 0.0f);
  // Out of range: nothing starts, rows answer neutral values.
  provider.SetCurrentItem(7);
  provider.StartInviteCooldown();
  EXPECT_EQ(provider.GetValue(TKey("has_the_game")), 0.0f);
  EXPECT_STREQ(provider.GetText(TKey("Player_name")), "");
  EXPECT_STREQ(provider.GetText(TKey("other")), "other");
}

// ---- the module ----

TEST_F(Friends, ALoginAsksTheListOnceAndTheLoadedListFillsTheFriends) {
  AddProfiles();
  AddModule();
  social.logged[TOKEN_TYPE_FACEBOOK] = true;
  module->Update(16);
  module->Update(16);
  EXPECT_EQ(social.requests[TOKEN_TYPE_FACEBOOK], 1u);
  EXPECT_EQ(social.requests[TOKEN_TYPE_GAME_CENTER], 0u);
  EXPECT_EQ(module->GetListStatus(TOKEN_TYPE_FACEBOOK), CFriendsGameModule::kDownloading);
  social.List(TOKEN_TYPE_FACEBOOK, {{"Ann", "11"}, {"Bob", "12"}, {"Ann again", "11"}, {"nobody", ""}});
  Trigger("FacebookFriends");
  EXPECT_EQ(module->GetFriendCount(), 2u);
  EXPECT_EQ(module->GetListStatus(TOKEN_TYPE_FACEBOOK), CFriendsGameModule::kDownloaded);
  EXPECT_EQ(social.changes, 1u);
  EXPECT_EQ(Count("ReLoadFriends_OnFriendsStates"), 1u);
  // Friends without the game are not in the lists.
  EXPECT_EQ(module->GetFriendsProvider().GetCount(), 0);
  gui::IGameDataProvider* provider = GetGameDataManager() ? GetGameDataManager()->FindProvider(NS("FriendsModuleProvider")) : nullptr;
  ASSERT_NE(provider, nullptr);
  gui::CGameDataQuery query;
  query.mKey = NS("Fb_FriendsListStatus");
  EXPECT_STREQ(provider->GetString(query), "Downloaded");
  query.mKey = NS("no_connected");
  EXPECT_FALSE(provider->GetBool(query));
  query.mKey = NS("connected_and_have_not_friends_with_game");
  EXPECT_TRUE(provider->GetBool(query));
  // A logout forgets the friends known only by that network, and the next login asks again.
  module->OnSocialLogout(TOKEN_TYPE_FACEBOOK);
  EXPECT_EQ(module->GetFriendCount(), 0u);
  module->Update(16);
  EXPECT_EQ(social.requests[TOKEN_TYPE_FACEBOOK], 2u);
  // A network's list is outside data: past its bound the rest is not taken.
  std::vector<std::string> ids;
  for (u32 i = 0; i <= CFriendsGameModule::kMaxFriendsPerNetwork; ++i) ids.push_back(std::to_string(100000 + i));
  social.lists[TOKEN_TYPE_FACEBOOK].clear();
  for (const std::string& id : ids) social.lists[TOKEN_TYPE_FACEBOOK].push_back({social::queue::TText("f"), social::queue::TText(id.c_str())});
  Trigger("FacebookFriends");
  EXPECT_EQ(module->GetFriendCount(), CFriendsGameModule::kMaxFriendsPerNetwork);
}

TEST_F(Friends, StoringFriendsNeedsALoadedListSkipsTheOwnIdAndDropsFriendsOfNoList) {
  AddProfiles({{TOKEN_TYPE_FACEBOOK, "99"}});
  AddModule();
  // Before any list: nothing sent, failure.
  Trigger("TARVOCK_AddOnlineFriends");
  EXPECT_TRUE(listener.adds.empty());
  EXPECT_EQ(Count("TARVOCK_AddOnlineFriends_FAILED"), 1u);
  // A friend known by no list (listed through his profile only) goes when the lists are stored.
  ListThroughProfile({{"u-lone", Online("Lone", 0, {})}});
  ASSERT_EQ(module->GetFriendCount(), 2u);  // Lone, and "1" of the list stored on the way
  TMsgQueryFriendProfile lone{CS("u-lone")};
  application->SendMessage(lone);
  EXPECT_NE(lone.mAnswer, nullptr);
  social.List(TOKEN_TYPE_FACEBOOK, {{"Ann", "11"}, {"Me", "99"}, {"Bob", "12"}});
  Trigger("FacebookFriends");
  listener.adds.clear();
  listener.addIds.clear();
  Trigger("TARVOCK_AddOnlineFriends");
  ASSERT_EQ(listener.adds.size(), 1u);
  EXPECT_EQ(listener.adds[0].mTokenType, TOKEN_TYPE_FACEBOOK);
  EXPECT_EQ(listener.addIds[0], (std::vector<std::string>{"11", "12"}));
  EXPECT_EQ(module->GetListStatus(TOKEN_TYPE_FACEBOOK), CFriendsGameModule::kAdding);
  EXPECT_EQ(Count("TARVOCK_AddOnlineFriends_SUCCESS"), 1u);
  // Ann, Bob and the player's own entry of the list; Lone and "1" went.
  EXPECT_EQ(module->GetFriendCount(), 3u);
  lone.mAnswer = nullptr;
  application->SendMessage(lone);
  EXPECT_EQ(lone.mAnswer, nullptr);
  // An answer of another id changes nothing; the network's own ends the adding.
  application->SendMessage(TMsgAddFriendsOnlineProfileResponse{0, listener.adds[0].mRequestId + 1000});
  EXPECT_EQ(module->GetListStatus(TOKEN_TYPE_FACEBOOK), CFriendsGameModule::kAdding);
  application->SendMessage(TMsgAddFriendsOnlineProfileResponse{1, listener.adds[0].mRequestId});
  EXPECT_EQ(module->GetListStatus(TOKEN_TYPE_FACEBOOK), CFriendsGameModule::kAddFailed);
}

TEST_F(Friends, SixStoredIdsAreAskedFiveAndThenOneAfterTheFirstAnswer) {
  AddProfiles();
  AddModule();
  TFriendTokens tokens;
  for (const char* id : {"a", "b", "c", "d", "e", "f"}) tokens[TOKEN_TYPE_FACEBOOK].push_back(CS(id));
  ReadTokens(tokens);
  EXPECT_EQ(module->GetListStatus(TOKEN_TYPE_FACEBOOK), CFriendsGameModule::kRetrieved);
  Trigger("TARVOCK_RefreshFriendProfiles");
  Trigger("TARVOCK_RefreshFriendProfiles");  // nothing twice
  EXPECT_EQ(module->GetPendingProfileIdCount(), 6u);
  listener.profileReads.clear();
  module->Update(16);
  module->Update(16);  // one request outstanding at a time
  ASSERT_EQ(listener.profileReads.size(), 1u);
  EXPECT_EQ(listener.profileReads[0].mCount, 5);
  EXPECT_STREQ(listener.profileReads[0].mIds[4].c_str(), "e");
  AnswerProfiles({{"a", Online("A", 0, {})}});
  module->Update(16);
  ASSERT_EQ(listener.profileReads.size(), 2u);
  EXPECT_EQ(listener.profileReads[1].mCount, 1);
  EXPECT_STREQ(listener.profileReads[1].mIds[0].c_str(), "f");
  EXPECT_STREQ(listener.profileReads[1].mIds[1].c_str(), "");
  EXPECT_EQ(module->GetPendingProfileIdCount(), 0u);
}

TEST_F(Friends, AFriendsFacebookAndGameCenterEntriesMergeByTheTokensOfHisProfile) {
  AddProfiles();
  AddModule();
  social.List(TOKEN_TYPE_FACEBOOK, {{"Ann", "11"}});
  social.List(TOKEN_TYPE_GAME_CENTER, {{"ann_gc", "G:1"}});
  Trigger("FacebookFriends");
  Trigger("GameCenterFriends");
  ASSERT_EQ(module->GetFriendCount(), 2u);
  CFriendProfile* byFacebook = module->GetFriend(0);
  ListThroughProfile({{"u-ann", Online("Ann Q", 150, {{TOKEN_TYPE_FACEBOOK, "11"}, {TOKEN_TYPE_GAME_CENTER, "G:1"}})}});
  // The entry found by the Facebook token stays; the Game Center one went.
  ASSERT_EQ(module->GetFriendCount(), 1u);
  EXPECT_EQ(module->GetFriend(0), byFacebook);
  EXPECT_STREQ(byFacebook->GetToken(TOKEN_TYPE_GAME_CENTER).c_str(), "G:1");
  EXPECT_EQ(Names(module->GetFriendsProvider()), "Ann Q");
  EXPECT_EQ(Names(module->GetFloatingFriendsProvider()), "Ann Q");
  // Others find him by user id.
  TMsgQueryFriendProfile query{CS("u-ann")};
  application->SendMessage(query);
  EXPECT_EQ(query.mAnswer, byFacebook);
  TMsgQueryFriendProfile unknown{CS("u-nobody")};
  application->SendMessage(unknown);
  EXPECT_EQ(unknown.mAnswer, nullptr);
}

TEST_F(Friends, TheScreenStateIsAtBestHalfConnectedWhileWeiboNeverLogsIn) {
  AddProfiles();
  AddModule(false);
  Trigger("TARVOCK_CheckSocialFriendsStatus");  // no community: no networks
  EXPECT_EQ(Count("FRIENDS_NO_SOCIAL_NETWORKS"), 1u);
  module->SetSocialSource(&social);
  ListThroughProfile({{"u-ann", Online("Ann", 0, {{TOKEN_TYPE_FACEBOOK, "21"}})}});
  struct TCase {
    bool facebook, gameCenter;
    const char* action;
  };
  for (const TCase& c : {TCase{false, false, "FRIENDS_NO_SOCIAL_NETWORKS"}, TCase{true, false, "FRIENDS_WITH_FRIENDS_HALF_CONNECTED"},
                         TCase{true, true, "FRIENDS_WITH_FRIENDS_HALF_CONNECTED"}}) {
    social.logged[TOKEN_TYPE_FACEBOOK] = c.facebook;
    social.logged[TOKEN_TYPE_GAME_CENTER] = c.gameCenter;
    Trigger("TARVOCK_CheckSocialFriendsStatus");
    EXPECT_EQ(Raised(), (std::vector<std::string>{c.action})) << c.facebook << c.gameCenter;
  }
  // Only while the multiplayer pop-up is recorded.
  Trigger("TARVOCK_CheckSocialFriendsStatus_WhenPopup");
  EXPECT_TRUE(Raised().empty());
}

TEST_F(Friends, AfterEndTheModulesScriptFunctionsAreGone) {
  AddModule();
  module->End();
  CPropTable none;
  for (const char* name : {"FacebookFriends", "TARVOCK_AddOnlineFriends", "TARVOCK_FriendSpammed"})
    EXPECT_EQ(states->GetRootGraph()->ExecuteTrigger(NS(name), none), 0) << name;
  EXPECT_EQ(gui::IInformationProvider::Find(NS("FriendsProvider")), nullptr);
  module->Init();
}

// ---- the screen actions ----

TEST_F(Friends, TheAvatarShowsBehindTheDoorsAndTheSameFriendChangesNothing) {
  AddProfiles();
  AddModule();
  ListThroughProfile({{"u-ann", Online("Ann", 0, {{TOKEN_TYPE_FACEBOOK, "21"}})}, {"u-bob", Online("Bob", 0, {{TOKEN_TYPE_GAME_CENTER, "G:22"}})}});
  CFriendProfileProvider& list = module->GetFriendsProvider();
  ASSERT_EQ(list.GetCount(), 2);
  list.SetHighlightObject(0);
  Trigger("TARVOCK_FriendSelected", {{"provider", "FriendsProvider"}, {"action", "set"}});
  Trigger("TARVOCK_FriendSelected", {{"provider", "FriendsProvider"}, {"action", "avatar_update_request"}});
  EXPECT_EQ(Count("UPDATE_AVATAR"), 1u);
  EXPECT_EQ(module->GetDoorPhase(), CFriendsGameModule::kDoorsOpening);
  EXPECT_STREQ(module->GetShownAvatarId().c_str(), "u-ann");
  EXPECT_EQ(module->GetAvatarFriendProvider().GetCount(), 1);
  // His level bar shows his player; the profiles module knows that player under the avatar's id.
  auto* bar = static_cast<CPlayerLevelBarProvider*>(ILevelBarProvider::Find(NS("AvatarFriendXPBarProvider")));
  ASSERT_NE(bar, nullptr);
  const CPlayerProfile* shown = Find("u-ann")->GetOnlineProfile()->GetActivePlayerProfileConst();
  EXPECT_EQ(bar->GetProfile(), shown);
  CProfilesGameModule* profiles = script::FindPresent<CProfilesGameModule>();
  ASSERT_NE(profiles, nullptr);
  EXPECT_EQ(profiles->FindPlayerProfile(qotNetInt64(static_cast<unsigned long long>(0x8FFFFFFFFFFFFFF2ull))), shown);
  // The same friend: nothing, in every phase.
  for (const char* phase : {"opening", "open", "closed", "closing"}) {
    Trigger("TARVOCK_DoorAnimation", {{"action", "set_state"}, {"state", phase}});
    const s32 door = module->GetDoorPhase();
    Trigger("TARVOCK_FriendSelected", {{"provider", "FriendsProvider"}, {"action", "avatar_update_request"}});
    EXPECT_TRUE(Raised().empty()) << phase;
    EXPECT_EQ(module->GetDoorPhase(), door) << phase;
    EXPECT_STREQ(module->GetShownAvatarId().c_str(), "u-ann") << phase;
  }
  // Another friend while the doors open: the avatar is outdated.
  Trigger("TARVOCK_DoorAnimation", {{"action", "set_state"}, {"state", "opening"}});
  list.SetHighlightObject(1);
  Trigger("TARVOCK_FriendSelected", {{"provider", "FriendsProvider"}, {"action", "set"}});
  Trigger("TARVOCK_FriendSelected", {{"provider", "FriendsProvider"}, {"action", "avatar_update_request"}});
  Trigger("TARVOCK_FriendSelected", {{"provider", "FriendsProvider"}, {"action", "is_avatar_outdated"}});
  EXPECT_EQ(Raised(), (std::vector<std::string>{"AVATAR_OUTDATED"}));
  // Open: the doors close first.
  Trigger("TARVOCK_DoorAnimation", {{"action", "set_state"}, {"state", "open"}});
  Trigger("TARVOCK_FriendSelected", {{"provider", "FriendsProvider"}, {"action", "avatar_update_request"}});
  EXPECT_EQ(module->GetDoorPhase(), CFriendsGameModule::kDoorsClosing);
  Trigger("TARVOCK_FriendSelected", {{"provider", "AvatarFriendProvider"}, {"action", "reset"}});
  EXPECT_TRUE(module->GetShownAvatarId().IsEmpty());
  EXPECT_EQ(bar->GetProfile(), nullptr);
  EXPECT_EQ(module->GetDoorPhase(), CFriendsGameModule::kDoorsClosed);
}

// The bar and the profiles module's avatar player point into friends' profiles: a refreshed profile
// replaces the shown player, a dropped friend's player is shown nowhere, and End takes the avatar
// player back.
TEST_F(Friends, AFriendsPlayerThatGoesIsShownNeitherByTheBarNorAsTheAvatar) {
  CProfilesGameModule* profiles = AddProfiles();
  AddModule();
  social.List(TOKEN_TYPE_FACEBOOK, {{"Ann", "21"}});
  Trigger("FacebookFriends");
  ListThroughProfile({{"u-ann", Online("Ann", 0, {{TOKEN_TYPE_FACEBOOK, "21"}})}, {"u-bob", Online("Bob", 0, {})}});
  ASSERT_EQ(module->GetFriendCount(), 2u);
  CFriendProfileProvider& list = module->GetFriendsProvider();
  ASSERT_EQ(list.GetCount(), 1);
  list.SetHighlightObject(0);
  Trigger("TARVOCK_FriendSelected", {{"provider", "FriendsProvider"}, {"action", "set"}});
  Trigger("TARVOCK_FriendSelected", {{"provider", "FriendsProvider"}, {"action", "avatar_update_request"}});
  ASSERT_STREQ(module->GetShownAvatarId().c_str(), "u-ann");
  const qotNetInt64 avatar(static_cast<unsigned long long>(0x8FFFFFFFFFFFFFF2ull));
  auto* bar = static_cast<CPlayerLevelBarProvider*>(ILevelBarProvider::Find(NS("AvatarFriendXPBarProvider")));
  ASSERT_NE(bar, nullptr);
  const auto player = [&](const char* userId) {
    return Find(userId)->GetOnlineProfile()->GetActivePlayerProfileConst();
  };

  // Both profiles come again: the avatar shows Ann's new player; the bar the last one merged.
  Trigger("TARVOCK_RefreshFriendProfiles");
  module->Update(16);
  AnswerProfiles({{"u-ann", Online("Ann", 100, {{TOKEN_TYPE_FACEBOOK, "21"}})}, {"u-bob", Online("Bob", 300, {})}});
  EXPECT_EQ(profiles->FindPlayerProfile(avatar), player("u-ann"));
  EXPECT_EQ(bar->GetProfile(), player("u-bob"));

  // Bob is in no list: he goes, and his player with him.
  Trigger("TARVOCK_AddOnlineFriends");
  ASSERT_EQ(module->GetFriendCount(), 1u);
  EXPECT_EQ(bar->GetProfile(), nullptr);
  EXPECT_EQ(profiles->FindPlayerProfile(avatar), player("u-ann"));

  module->End();
  EXPECT_EQ(profiles->FindPlayerProfile(avatar), nullptr);
  module->Init();
}

const std::string kLongToken(CFriendsGameModule::kMaxPushTokenLength + 1, 'a');

TEST_F(Friends, PartyInvitationsGoToEachCheckedPushTokenOnceTheFriendIsNotInTheParty) {
  AddProfiles();
  AddModule();
  ListThroughProfile({{"u-ann", Online("Ann", 0, {{TOKEN_TYPE_FACEBOOK, "21"}, {TOKEN_TYPE_PUSH_NOTIFICATION, "tok1"},
                                                  {TOKEN_TYPE_PUSH_NOTIFICATION, "../../redirect?to=x"},
                                                  {TOKEN_TYPE_PUSH_NOTIFICATION, kLongToken.c_str()},
                                                  {TOKEN_TYPE_PUSH_NOTIFICATION, "tok2"}})}});
  CFriendProfileProvider& floating = module->GetFloatingFriendsProvider();
  floating.SetHighlightObject(0);
  struct TCase {
    bool inSquad;
    std::vector<std::string> actions;
    size_t invitations;
    size_t notified;
    bool cooldown;
  };
  const TCase cases[] = {
      {true, {"TARVOCK_FRIEND_ALREADY_IN_PARTY"}, 0, 0, false},
      {false, {"TARVOCK_FRIEND_INVITED_OK"}, 2, 1, true},
  };
  for (const TCase& c : cases) {
    listener.inSquad = c.inSquad;
    listener.invitations.clear();
    listener.notified.clear();
    Trigger("TARVOCK_FriendInvited", {{"provider", "FloatingFriendsProvider"}, {"source", "friends_list"}});
    EXPECT_EQ(Raised(), c.actions);
    EXPECT_EQ(listener.invitations.size(), c.invitations);
    EXPECT_EQ(listener.notified.size(), c.notified);
    EXPECT_EQ(floating.GetCooldown(CS("u-ann")) != 0, c.cooldown);
  }
  EXPECT_EQ(listener.invitations, (std::vector<std::string>{"u-ann tok1 friends_list", "u-ann tok2 friends_list"}));
  // Another provider, or none selected: nothing.
  listener.invitations.clear();
  Trigger("TARVOCK_FriendInvited", {{"provider", "AvatarFriendProvider"}});
  floating.SetHighlightObject(-1);
  Trigger("TARVOCK_FriendInvited", {{"provider", "FloatingFriendsProvider"}});
  EXPECT_TRUE(Raised().empty());
  EXPECT_TRUE(listener.invitations.empty());
}

TEST_F(Friends, APendingInvitationIsSelectedOnlyWhenItsFriendIsListed) {
  AddProfiles();
  AddModule();
  Trigger("TARVOCK_SelectPendingInvitation", {{"IfPending", "PENDING"}, {"IfNotPending", "NOT_PENDING"}});
  EXPECT_EQ(Raised(), (std::vector<std::string>{"NOT_PENDING"}));
  ListThroughProfile({{"u-ann", Online("Ann", 0, {{TOKEN_TYPE_FACEBOOK, "21"}})}, {"u-bob", Online("Bob", 0, {{TOKEN_TYPE_GAME_CENTER, "G:22"}})}});
  module->GetFriendsProvider().SetHighlightObject(1);
  Trigger("TARVOCK_FriendInvited", {{"provider", "FriendsProvider"}});
  EXPECT_STREQ(module->GetPendingInvitationId().c_str(), "u-bob");
  // Bob leaves the floating list: no action, the id stays.
  CFriendProfileProvider& floating = module->GetFloatingFriendsProvider();
  floating.Clear();
  floating.Add(Find("u-ann"));
  Trigger("TARVOCK_SelectPendingInvitation", {{"IfPending", "PENDING"}, {"IfNotPending", "NOT_PENDING"}});
  EXPECT_TRUE(Raised().empty());
  EXPECT_STREQ(module->GetPendingInvitationId().c_str(), "u-bob");
  floating.Add(Find("u-bob"));
  Trigger("TARVOCK_SelectPendingInvitation", {{"IfPending", "PENDING"}, {"IfNotPending", "NOT_PENDING"}});
  EXPECT_EQ(Raised(), (std::vector<std::string>{"PENDING"}));
  EXPECT_EQ(floating.GetHighlightObject(), 1);
  EXPECT_TRUE(module->GetPendingInvitationId().IsEmpty());
}

TEST_F(Friends, TheFriendsInvitationPopUpIsNotReplaced) {
  AddModule();
  Trigger("TARVOCK_IsShowingMPPopUp");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_IsShowingMPPopUp_NO"}));
  CPropTable table;
  table.Add(NS("file"), "data/gui/ui/popup_friends_invite.ui");
  states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_ChangeMPPopUp"), table);
  CPropTable other;
  other.Add(NS("file"), "data/gui/ui/popup_other.ui");
  states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_ChangeMPPopUp"), other);
  Trigger("TARVOCK_IsShowingMPPopUp");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_IsShowingMPPopUp_YES"}));
  Trigger("TARVOCK_CloseMPPopUp");
  EXPECT_FALSE(module->IsShowingMPPopUp());
  states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_ChangeMPPopUp"), other);
  EXPECT_TRUE(module->IsShowingMPPopUp());
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// A friend without the game is invited by a Facebook post on his wall when Facebook is all that is
// known of him, by mail when Game Center is; a friend of both networks or with the game gets nothing.
// A community manager running on a document with the Facebook and Mail services.
social::CCommunityManagerModule* AddCommunity(CGameApp* app, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "data/qzb");
  const std::string document = "{ .PriorityQueue [ [ Facebook 0 ] [ Mail 0 ] ] .FacebookConfiguration { .AppID \"1\" } }";
  qot::CMemInputStream in(document.data(), u32(document.size()));
  res::CRes parsed;
  EXPECT_TRUE(res::ParseTextToRes(&in, parsed));
  EXPECT_TRUE(res::SaveResFile(resFileId("data/qzb/Community.bin"), parsed, res::ECompressionType::NONE));
  auto* community = cfg::CreateObject<social::CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
  CGameModuleManager* modules = app->GetModuleManager();
  EXPECT_EQ(modules->EnableModule(modules->AddModule(community)), 1);
  for (u32 i = 0; i < 5 && community->GetStage() != social::CCommunityManagerModule::kRunning; ++i) community->Update(16);
  EXPECT_EQ(community->GetStage(), social::CCommunityManagerModule::kRunning);
  return community;
}

// One picture a pass: the first friend's Game Center photo is asked, never comes and fails after 4 s;
// the next friend's is asked only a second after that pass ended.
TEST_F(Friends, PicturesAreAskedOneAPassASecondApartAndFailAfterFourSeconds) {
  AddCommunity(app, mTmp.Path());
  AddProfiles();
  AddModule();
  social.List(TOKEN_TYPE_GAME_CENTER, {{"one", "G:1"}, {"two", "G:2"}});
  Trigger("GameCenterFriends");
  ListThroughProfile({{"u-1", Online("One", 0, {{TOKEN_TYPE_GAME_CENTER, "G:1"}})},
                      {"u-2", Online("Two", 0, {{TOKEN_TYPE_GAME_CENTER, "G:2"}})}});
  CFriendProfile* one = Find("u-1");
  CFriendProfile* two = Find("u-2");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // The next frame's pass asks the first friend's photo, and only his.
  module->Update(16);
  ASSERT_EQ(one->GetPictureState(CFriendProfile::kGameCenter), CFriendProfile::kRequested);
  EXPECT_EQ(two->GetPictureState(CFriendProfile::kGameCenter), CFriendProfile::kNotCached);
  for (u32 i = 0; i < 249; ++i) module->Update(16);
  EXPECT_EQ(one->GetPictureState(CFriendProfile::kGameCenter), CFriendProfile::kRequested);  // 3,984 ms
  module->Update(16);
  EXPECT_EQ(one->GetPictureState(CFriendProfile::kGameCenter), CFriendProfile::kFailed);
  u32 pause = 0;
  while (two->GetPictureState(CFriendProfile::kGameCenter) == CFriendProfile::kNotCached && pause < 200) {
    module->Update(16);
    ++pause;
  }
  EXPECT_EQ(two->GetPictureState(CFriendProfile::kGameCenter), CFriendProfile::kRequested);
  EXPECT_GE(pause * 16, CFriendsGameModule::kPicturePauseMs);
  EXPECT_LE(pause * 16, CFriendsGameModule::kPicturePauseMs + 3 * 16);
  // A failed picture is never asked again.
  for (u32 i = 0; i < 400; ++i) module->Update(16);
  EXPECT_EQ(one->GetPictureState(CFriendProfile::kGameCenter), CFriendProfile::kFailed);
}

TEST_F(Friends, AFriendWithoutTheGameIsInvitedByPostOrMailByWhatIsKnownOfHim) {
  social::CCommunityManagerModule* community = AddCommunity(app, mTmp.Path());
  ASSERT_EQ(community->GetStage(), social::CCommunityManagerModule::kRunning);
  social::CPriorityQueues* queue = community->GetQueue();
  ASSERT_NE(queue, nullptr);
  AddProfiles();
  AddModule();
  social.List(TOKEN_TYPE_FACEBOOK, {{"Ann", "11"}, {"Both", "13"}});
  social.List(TOKEN_TYPE_GAME_CENTER, {{"gc", "G:1"}, {"both", "G:3"}});
  Trigger("FacebookFriends");
  Trigger("GameCenterFriends");
  ListThroughProfile({{"u-cat", Online("Cat", 0, {{TOKEN_TYPE_FACEBOOK, "14"}})}});
  // Nobody without the game is in the lists the screens show: his row is the test's own.
  CFriendProfileProvider& list = module->GetFriendsProvider();
  struct TCase {
    const char* who;  // a Facebook id, else a Game Center id
    size_t posts, mails;
  };
  const TCase cases[] = {{"13", 0, 0}, {"14", 0, 0}, {"11", 1, 0}, {"G:1", 0, 1}};
  for (const TCase& c : cases) {
    CFriendProfile* friendProfile = nullptr;
    for (u32 f = 0; f < module->GetFriendCount(); ++f) {
      CFriendProfile* candidate = module->GetFriend(f);
      if (candidate->GetToken(TOKEN_TYPE_FACEBOOK) == CS(c.who) || candidate->GetToken(TOKEN_TYPE_GAME_CENTER) == CS(c.who))
        friendProfile = candidate;
    }
    ASSERT_NE(friendProfile, nullptr) << c.who;
    if (std::string(c.who) == "13") friendProfile->SetNetworkId(TOKEN_TYPE_GAME_CENTER, CS("G:3"));
    list.SetRows({friendProfile});
    list.SetHighlightObject(0);
    const size_t posts = queue->GetList(social::CPriorityQueues::kFacebook).size();
    const size_t mails = queue->GetList(social::CPriorityQueues::kMail).size();
    Trigger("TARVOCK_FriendSpammed", {{"provider", "FriendsProvider"}});
    Trigger("TARVOCK_FriendSpammed", {{"provider", "FloatingFriendsProvider"}});  // only the main list
    EXPECT_EQ(queue->GetList(social::CPriorityQueues::kFacebook).size() - posts, c.posts) << c.who;
    EXPECT_EQ(queue->GetList(social::CPriorityQueues::kMail).size() - mails, c.mails) << c.who;
  }
  const auto* post = static_cast<const social::queue::TFacebookWithNoAttachment*>(queue->GetList(social::CPriorityQueues::kFacebook)[0]);
  EXPECT_STREQ(post->mExtra.c_str(), "11");  // the recipient
  EXPECT_STREQ(post->mA.c_str(), "s");       // the store address
  EXPECT_STREQ(post->mLink.first.c_str(), "The Quillbrawler");
}

}  // namespace
}  // namespace qoz::test
