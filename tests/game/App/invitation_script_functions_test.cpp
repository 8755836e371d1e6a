// The token, invitation and community start-up script functions: the primary token's question, the
// Facebook id announced, the community's start made once, the reminder to enable notifications, the
// match invitation's conditions, and the push callback's bounds on a notification's data.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Social/CFriendsGameModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Multiplayer/InvitationMessages.h"
#include "Modules/Multiplayer/InvitationScriptFunctions.h"
#include "Modules/Multiplayer/PartyInvitation.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Game/WeakPtr.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileTypes.h"
#include "Social/CConnectionCheckerModule.h"
#include "Social/PlatformUtilities.h"
#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"
#include "res/FormatConvert.h"
#include "sal/net/interfaces.h"
#include "com/comParty.h"
#include "support/FakeGameSession.h"
#include "support/StatesAppTest.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

// What the channel's handlers saw.
struct TListener : CWeakRefTarget {
  void OnQuery(const TMsgQueryToken* msg) {
    askedTypes.push_back(msg->mType);
    if (!answer.empty()) const_cast<TMsgQueryToken*>(msg)->mToken = CS(answer.c_str());
  }
  void OnTokenSet(const TMsgTokenSet* msg) { set.emplace_back(msg->mType, msg->mToken.c_str()); }
  void OnInvitation(const TMsgInvitationReceived* msg) {
    char text[script::kMaxPushPayloadText];
    invitations.push_back(script::IsPushPayloadBounded(*msg->mPayload, text) ? text : "?");
  }
  std::string answer;
  std::vector<s32> askedTypes;
  std::vector<std::pair<s32, std::string>> set;
  std::vector<std::string> invitations;
};

class Invitations : public test::StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    OpenChannel();
  }
  void TearDown() override {
    CGameModuleManager* modules = app->GetModuleManager();
    while (modules->GetModuleCount() > 0) {
      IGameModule* module = modules->GetModule(modules->GetModuleCount() - 1);
      modules->RemoveModule(modules->GetModuleCount() - 1);
      modules->PurgeRemoved();
      cfg::DestroyObject(0, module);
    }
    application.reset();
    social::Platform_SetRemoteNotificationTypesSource(nullptr);
    script::SetMultiplayerReader(nullptr);
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  void OpenChannel() {
    application = std::make_unique<CChannel>("Application");
    application->RegisterCallback<TMsgQueryToken>(&listener, &TListener::OnQuery);
    application->RegisterCallback<TMsgTokenSet>(&listener, &TListener::OnTokenSet);
    application->RegisterCallback<TMsgInvitationReceived>(&listener, &TListener::OnInvitation);
  }
  std::vector<std::string> Call(TScriptFunctionTable table, const char* name, const CPropTable* arguments = nullptr) {
    Raised().clear();
    for (u32 i = 0; i < table.mCount; ++i) {
      if (std::string(table.mEntries[i].mName) != name) continue;
      if (table.mEntries[i].mPlain) table.mEntries[i].mPlain();
      else table.mEntries[i].mWithTable(*arguments);
    }
    return Raised();
  }
  std::vector<std::string> Call(const char* name, const CPropTable* arguments = nullptr) {
    return Call(script::GetInvitationScriptFunctions(), name, arguments);
  }
  // A push notification's data as its JSON text makes it.
  std::vector<std::string> Push(const std::string& json) {
    listener.invitations.clear();
    res::EditRes tree;
    EXPECT_EQ(qot::JSONToEditRes(&tree, json.c_str()), 1) << json;
    script::CallbackForPushNotifications(tree, false);
    return listener.invitations;
  }

  TListener listener;
  std::unique_ptr<CChannel> application;
};

TEST_F(Invitations, ThePrimaryTokenIsAskedForAndTheAnswerNamesTheAction) {
  CPropTable names;
  names.CreateBody();
  names.Add(NS("OnTokenAvailable"), NS("HasToken"));
  names.Add(NS("OnTokenNotAvailable"), NS("NoToken"));
  EXPECT_EQ(Call("TARVOCK_QueryPrimaryTokenAvailable", &names), std::vector<std::string>{"NoToken"});
  listener.answer = "G:1001";
  EXPECT_EQ(Call("TARVOCK_QueryPrimaryTokenAvailable", &names), std::vector<std::string>{"HasToken"});
  EXPECT_EQ(listener.askedTypes, (std::vector<s32>{GetPrimaryTokenType(), GetPrimaryTokenType()}));
  // A table without the names raises the empty name (no transition takes it).
  CPropTable empty;
  empty.CreateBody();
  EXPECT_EQ(Call("TARVOCK_QueryPrimaryTokenAvailable", &empty), std::vector<std::string>{""});
  // Without the channel nothing is asked and nothing raised.
  application.reset();
  EXPECT_TRUE(Call("TARVOCK_QueryPrimaryTokenAvailable", &names).empty());
  EXPECT_EQ(listener.askedTypes.size(), 3u);
}

TEST_F(Invitations, TheFacebookIdIsAnnouncedEvenWhenThereIsNone) {
  EXPECT_TRUE(Call("TARVOCK_FbIdAvailable").empty());
  ASSERT_EQ(listener.set.size(), 1u);
  EXPECT_EQ(listener.set[0], (std::pair<s32, std::string>(TOKEN_TYPE_FACEBOOK, "")));
  application.reset();
  Call("TARVOCK_FbIdAvailable");
  EXPECT_EQ(listener.set.size(), 1u);
}

TEST_F(Invitations, TheCommunityIsStartedOnce) {
  CGameModuleManager* modules = app->GetModuleManager();
  const u32 before = modules->GetModuleCount();
  Call(script::GetSocialScriptFunctions(), "TARVOCK_EnableCommunity");
  EXPECT_NE(modules->FindModule<social::modules::CConnectionCheckerModule>(), nullptr);
  EXPECT_NE(modules->FindModule<CFriendsGameModule>(), nullptr);
  EXPECT_EQ(modules->GetModuleCount(), before + 2);
  Call(script::GetSocialScriptFunctions(), "TARVOCK_EnableCommunity");
  EXPECT_EQ(modules->GetModuleCount(), before + 2);
}

u32 gRemoteTypes = 0;
u32 RemoteTypes() { return gRemoteTypes; }

// While notifications stay off the pop-up comes on the 1st, 21st and 41st check and never after;
// with them on the checks are only counted.
TEST_F(Invitations, TheNotificationsReminderComesOnChecks1And21And41) {
  InitStatIds();
  CGameParams::Get()->CreateData();
  auto* profiles = cfg::CreateObject<CProfilesGameModule>(0);
  CGameModuleManager* modules = app->GetModuleManager();
  ASSERT_EQ(modules->EnableModule(modules->AddModule(profiles)), 1);
  ASSERT_NE(profiles->GetUserProfile(), nullptr);
  social::Platform_SetRemoteNotificationTypesSource(&RemoteTypes);
  gRemoteTypes = 0;
  std::vector<u32> shown;
  for (u32 check = 1; check <= 80; ++check)
    if (Call("TARVOCK_CheckIfNotificationsEnabled") == std::vector<std::string>{"LaunchActivatePopUp"}) shown.push_back(check);
  EXPECT_EQ(shown, (std::vector<u32>{1, 21, 41}));
  EXPECT_EQ(profiles->GetUserProfile()->GetUserStat(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS), 80.0f);

  profiles->GetUserProfile()->SetUserStat(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS, 0.0f);
  gRemoteTypes = 7;
  for (u32 check = 1; check <= 25; ++check) EXPECT_TRUE(Call("TARVOCK_CheckIfNotificationsEnabled").empty());
  EXPECT_EQ(profiles->GetUserProfile()->GetUserStat(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS), 25.0f);
  // A stored count that is no count of checks is taken as none.
  gRemoteTypes = 0;
  profiles->GetUserProfile()->SetUserStat(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS, -5.0f);
  EXPECT_EQ(Call("TARVOCK_CheckIfNotificationsEnabled"), std::vector<std::string>{"LaunchActivatePopUp"});
}

script::TMultiplayerView gView;
script::TMultiplayerView ReadView() { return gView; }

TEST_F(Invitations, AMatchInvitationNeedsTheConnectionAndASession) {
  script::SetMultiplayerReader(&ReadView);
  gView = script::TMultiplayerView();
  EXPECT_FALSE(script::SendMatchInvitePush(1));
  gView.mPresent = gView.mConnected = true;
  EXPECT_FALSE(script::SendMatchInvitePush(1));
}

// The invitation goes to this device's address as its host name gives it, where the push client
// listens, whatever other interfaces the machine has; the port is 4000n.
TEST_F(Invitations, AMatchInvitationGoesToTheDevicesOwnAddress) {
  char host[256];
  ASSERT_TRUE(sal::GetLocalIpAddress(host, s32(sizeof host)));
  const sal::TInterfaceEntry machine[] = {{"lo", "127.0.0.1", true}, {"eth0", "10.1.2.3", false}};
  sal::SetInterfaceTables(machine, 2);
  char address[256];
  const bool made = script::MatchInviteAddress(1, address);
  sal::ClearInterfaceTables();
  sal::ReadInterfaceAddresses();
  ASSERT_TRUE(made);
  EXPECT_EQ(std::string(address), std::string(host) + ":40001");
  ASSERT_TRUE(script::MatchInviteAddress(3, address));
  EXPECT_EQ(std::string(address), std::string(host) + ":40003");
}

// The invitation carries the session's fields and the local member's user id as its sender.
TEST_F(Invitations, AMatchInvitationNamesTheLocalMemberAsItsSender) {
  script::TMultiplayerView view;
  res::EditRes none;
  EXPECT_FALSE(script::WriteMatchInvitation(view, none));
  view.mSession = comGameSession(cfg::CreateObject<test::FakeGameSession>(0));
  auto* party = cfg::CreateObject<com::CParty>(0);
  party->mLocalMemberId = qotNetInt64(2ull);
  for (const char* name : {"user-Ada", "user-Bo"}) {
    CPropTable properties;
    properties.CreateBody();
    properties.Add(NS("UserId"), CS(name));
    party->mMembers.push_back(comParty::TMember{qotNetInt64(static_cast<unsigned long long>(party->mMembers.size() + 1)), properties});
  }
  view.mParty = comParty(party);
  const auto json = [](res::EditRes& tree) {
    char text[script::kMaxPushPayloadText];
    return script::IsPushPayloadBounded(tree, text) ? std::string(text) : std::string("?");
  };
  res::EditRes document;
  ASSERT_TRUE(script::WriteMatchInvitation(view, document));
  EXPECT_EQ(json(document), "{\"PN_Type\":\"InviteToMatch\",\"Params\":{},\"Remite\":{\"UserId\":\"user-Bo\"}}");
  // Without the local member among the members the sender is left out.
  party->mLocalMemberId = qotNetInt64(9ull);
  res::EditRes anonymous;
  ASSERT_TRUE(script::WriteMatchInvitation(view, anonymous));
  EXPECT_EQ(json(anonymous), "{\"PN_Type\":\"InviteToMatch\",\"Params\":{}}");
}

// A notification's data reaches the party module only within the bounds: nested eight deep, 256
// cells and 1023 bytes of JSON text at most; the largest data a notification carries passes.
TEST_F(Invitations, APushNotificationsDataIsBoundedBeforeThePartyModuleReadsIt) {
  const std::string invitation =
      "{\"PN_Type\":\"InviteToMatch\",\"Params\":{\"MatchIdL\":17,\"MatchIdH\":0,\"ServerIdLow\":3,\"ServerIdHigh\":0,"
      "\"Addr\":\"192.168.1.20\",\"Port\":40001,\"ServerConnIdL\":5,\"ServerConnIdH\":0},\"Remite\":{\"UserId\":\"G:1001\"}}";
  EXPECT_EQ(Push(invitation), std::vector<std::string>{invitation});
  // A custom data field is at most 256 bytes: one that fills it passes.
  const std::string full = "{\"Remite\":{\"UserId\":\"" + std::string(256 - 24, 'u') + "\"}}";
  ASSERT_EQ(full.size(), 256u);
  EXPECT_EQ(Push(full), std::vector<std::string>{full});

  auto nested = [](u32 depth) {
    std::string json;
    for (u32 i = 0; i < depth; ++i) json += "{\"a\":";
    json += "1";
    for (u32 i = 0; i < depth; ++i) json += "}";
    return json;
  };
  EXPECT_EQ(Push(nested(8)).size(), 1u);
  EXPECT_TRUE(Push(nested(9)).empty());
  EXPECT_TRUE(Push("[[[[[[[[[1]]]]]]]]]").empty());

  std::string many = "[";
  for (u32 i = 0; i < 300; ++i) many += i ? ",1" : "1";
  many += "]";
  EXPECT_TRUE(Push(many).empty());
  EXPECT_TRUE(Push("{\"a\":\"" + std::string(1100, 'x') + "\"}").empty());
  EXPECT_EQ(Push("{\"a\":\"" + std::string(1000, 'x') + "\"}").size(), 1u);
}

// The largest invitations the game sends pass: a party invitation with a long inviter's name and
// relay host, and a match invitation with every id at its extremes, a long server address and
// sender, each as large as the sender's 1023 bytes of JSON allow.
TEST_F(Invitations, TheLargestInvitationsTheGameSendsPass) {
  const auto sent = [](res::EditRes& tree) {
    char json[1024];
    EXPECT_TRUE(qot::EditResToJSONText(json, sizeof json, tree.FindRoot(), false));
    return std::string(json);
  };
  res::EditRes party;
  const std::string name = std::string(200, 'n') + "\xC3\xA9\xE2\x82\xAC\"\\/";
  ASSERT_TRUE(party::BuildPartyInvitation(party, name.c_str(), std::string(255, 'h').c_str(), 65535,
                                          qotNetInt64(static_cast<long long>(INT64_MIN))));
  const std::string partyJson = sent(party);
  EXPECT_EQ(Push(partyJson), std::vector<std::string>{partyJson});

  std::string match = "{\"PN_Type\":\"InviteToMatch\",\"Params\":{\"MatchIdL\":-2147483648,\"MatchIdH\":2147483647,"
                      "\"ServerIdLow\":-1,\"ServerIdHigh\":-2147483647,\"Addr\":\"" + std::string(255, 'a') +
                      "\",\"Port\":65535,\"ServerConnIdL\":-2147483648,\"ServerConnIdH\":-2147483648},"
                      "\"Remite\":{\"UserId\":\"";
  match += std::string(1023 - match.size() - 3, 'u') + "\"}}";
  ASSERT_EQ(match.size(), 1023u);
  res::EditRes tree;
  ASSERT_EQ(qot::JSONToEditRes(&tree, match.c_str()), 1);
  EXPECT_EQ(sent(tree), match);
  EXPECT_EQ(Push(match), std::vector<std::string>{match});
}

}  // namespace
