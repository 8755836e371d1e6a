// The party members provider, the match browser module and the party game module with its
// invitations: the four slots of a party with an invitation pending, the waiting timer, the
// invitation's road from the push path or the launch options to the multiplayer module's join
// configuration, and what an invitation from outside may not do.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Multiplayer/CMatchBrowserModule.h"
#include "Modules/Multiplayer/CMultiplayerPartyGameModule.h"
#include "Modules/Multiplayer/InvitationMessages.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Modules/Multiplayer/PartyInvitation.h"
#include "Data/CGameParams.h"
#include "Game/CChannel.h"
#include "Game/CSingleton.h"
#include "Hud/NotificationMessages.h"
#include "Hud/OverlayMessages.h"
#include "Level/CNetAdapter.h"
#include "Multiplayer/CMultiplayerGameModule.h"
#include "Multiplayer/MultiplayerProviders.h"
#include "com/comInvitations.h"
#include "com/comPlayerInfo.h"
#include "game/Data/DataTestRes.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameDataQuery.h"
#include "gut/CStateGraph.h"
#include "gut/CTranslate.h"
#include "qot/input/TInputEvent.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "support/FakeGameSession.h"
#include "support/LanguageFile.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

constexpr const char* kAppConfig =
    "{ .Multiplayer { .Remoto [ { .type RakNet .Develop_ServerTable { .ServerAddr \"127.0.0.1\" .ServerPort 4300 } "
    "                             .DYNDNS_ROOMS { .Dns \"rooms.example\" .Port 4301 } } ] } }";

// An invitation as a tree, from resource text.
struct TPayload {
  res::CRes parsed;
  std::unique_ptr<res::EditRes> tree;
  explicit TPayload(const char* text) {
    EXPECT_TRUE(party::ParseInvitationOption(text, parsed)) << text;
    tree = std::make_unique<res::EditRes>(resLock(&parsed));
  }
};

class PartyModule : public StatesAppTest {
 protected:
  std::string AppConfig() const override { return kAppConfig; }
  void SetUp() override {
    StatesAppTest::SetUp();
    application = std::make_unique<CChannel>("Application");
    WriteFile("test.states",
              "{ .Idle { .Actions { } } .MainMenu_Home { .Actions { } } .multiplayer_connecting_invited { .Actions { } } }");
    states->LoadStates(qot::io::CFileId("test.states"));
    states->SetState(NS("Idle"));
    module = cfg::CreateObject<CMultiplayerPartyGameModule>(0);
    const u32 index = app->GetModuleManager()->AddModule(module);
    ASSERT_EQ(app->GetModuleManager()->EnableModule(index), 1);
  }
  void TearDown() override {
    application.reset();
    app->Shutdown();
    CSingletonRepository::GetInstance().DestroyAll();
    app = nullptr;
    RuntimeTest::TearDown();
  }
  void Trigger(const char* name, const CPropTable& arguments = CPropTable()) {
    Raised().clear();
    ASSERT_EQ(states->GetRootGraph()->ExecuteTrigger(NS(name), arguments), 1) << name;
  }
  static CPropTable Args(std::initializer_list<std::pair<const char*, const char*>> values) {
    CPropTable table;
    table.CreateBody();
    for (const auto& [key, value] : values) table.Add(NS(key), NS(value));
    return table;
  }
  // A party on the network adapter: member ids 1.., the local one and the leader named by id.
  com::CParty* Party(std::vector<std::pair<const char*, s32>> members, u64 local, u64 leader, u64 id = 500) {
    auto* made = cfg::CreateObject<com::CParty>(0);
    made->mId = qotNetInt64(static_cast<unsigned long long>(id));
    made->mLocalMemberId = qotNetInt64(static_cast<unsigned long long>(local));
    made->mLeaderId = qotNetInt64(static_cast<unsigned long long>(leader));
    u64 n = 0;
    for (const auto& [name, level] : members) {
      CPropTable properties;
      properties.CreateBody();
      comPlayerInfo::SetPlayerName(properties, CS(name));
      properties.Add(NS("UserId"), CS((std::string("user-") + name).c_str()));
      if (level >= 0) properties.Add<u32>(NS("PlayerLevel"), u32(level));
      made->mMembers.push_back(comParty::TMember{qotNetInt64(static_cast<unsigned long long>(++n)), properties});
    }
    CNetAdapter::Get()->AttachParty(comParty(made));
    return made;
  }
  // Each slot's row: name, level, leader, local, free, waiting.
  std::vector<std::string> Slots() {
    std::vector<std::string> rows;
    gui::IInformationProvider* provider = gui::IInformationProvider::Find(NS("PartyProvider"));
    EXPECT_NE(provider, nullptr);
    if (!provider) return rows;
    EXPECT_EQ(provider->GetCount(), 4);
    for (s32 row = 0; row < provider->GetCount(); ++row) {
      provider->SetCurrentItem(row);
      const auto v = [&](const char* key) { return std::to_string(int(provider->GetValue(NS(key)))); };
      if (provider->GetValue(NS("slot_available")) == 1.0f)
        rows.push_back("free waiting " + v("waiting_response") + " invite_disabled " + v("invite_disabled"));
      else
        rows.push_back(std::string(provider->GetText(NS("Player_name"))) + " lvl " + v("Player_lvl") + " leader " +
                       v("is_leader") + " selected " + v("selected") + " game " + v("has_the_game"));
    }
    return rows;
  }
  void Receive(const char* text, bool authenticated = true, bool fromSystem = false) {
    TPayload payload(text);
    application->SendMessage(TMsgInvitationReceived{payload.tree.get(), fromSystem, authenticated});
  }
  void Tick(u32 ms) {
    // No GUI draws a frame here: the states' clock runs regardless.
    states->GetRootGraph()->SetWaitingForGui(false);
    states->OnClockTick(ms);
  }
  // Interned names keep the spelling they were first made with: actions compare without case.
  static std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  static std::vector<std::string> Actions() {
    std::vector<std::string> out;
    for (const std::string& a : Raised())
      if (Lower(a) != "clock") out.push_back(Lower(a));
    return out;
  }
  static u32 Seen(const char* name) {
    u32 n = 0;
    for (const std::string& a : Raised()) n += Lower(a) == Lower(name);
    return n;
  }
  void Params(const std::string& text) {
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    paramsDoc = std::make_unique<datatest::TextRes>(text);
    ASSERT_TRUE(paramsDoc->ok);
    ASSERT_TRUE(params->Load(paramsDoc->root()));
  }

  std::unique_ptr<CChannel> application;
  std::unique_ptr<datatest::TextRes> paramsDoc;
  CMultiplayerPartyGameModule* module = nullptr;
};

TEST_F(PartyModule, APartyOfTwoWithAnInvitationPendingFillsTheFourSlots) {
  Params("{ .unlock_price_mods { } .friend_waiting_for_response_timer 3000.9 }");
  com::CParty* party = Party({{"ana", 7}, {"bea", -1}}, 2, 1);
  ASSERT_EQ(CGameParams::Get()->GetFloat(NS("friend_waiting_for_response_timer"), -1.0f), 3000.9f);
  application->SendMessage(TMsgNotifyFriendInvited{CS("user-cid")});
  EXPECT_EQ(module->GetPartyProvider().GetData().mWaiting.begin()->second, 3000);
  EXPECT_EQ(Slots(), (std::vector<std::string>{"ana lvl 7 leader 1 selected 0 game 1", "bea lvl 1 leader 0 selected 1 game 1",
                                               "free waiting 1 invite_disabled 1", "free waiting 0 invite_disabled 1"}));
  gui::IInformationProvider* provider = gui::IInformationProvider::Find(NS("PartyProvider"));
  provider->SetCurrentItem(3);
  EXPECT_EQ(Lower(provider->GetText(NS("Player_name"))), "player_name");
  EXPECT_STREQ(provider->GetText(NS("Player_p_name")), "");
  EXPECT_EQ(provider->GetValue(NS("Player_lvl")), 0.0f);
  // Without the friends module there is no friend profile: friend values are 0, texts empty.
  provider->SetCurrentItem(0);
  EXPECT_EQ(provider->GetValue(NS("wins")), 0.0f);
  galTexture picture;
  EXPECT_EQ(provider->GetTexture(NS("facebook_image"), picture), 0);

  // The waiting time is the parameter, truncated, in milliseconds: gone once it has run out.
  const u32 before = provider->GetChangeStamp();
  module->Update(2999);
  EXPECT_EQ(module->GetPartyProvider().GetData().mWaiting.size(), 1u);
  module->Update(1);
  EXPECT_TRUE(module->GetPartyProvider().GetData().mWaiting.empty());
  EXPECT_NE(provider->GetChangeStamp(), before);
  EXPECT_EQ(Slots()[2], "free waiting 0 invite_disabled 1");

  // A friend who joins leaves the waiting list.
  application->SendMessage(TMsgNotifyFriendInvited{CS("user-cid")});
  CPropTable cid;
  cid.CreateBody();
  cid.Add(NS("UserId"), CS("user-cid"));
  party->OnMemberJoined(party->mId, qotNetInt64(3ull), cid);
  EXPECT_TRUE(module->GetPartyProvider().GetData().mWaiting.empty());
  EXPECT_EQ(Slots()[2], " lvl 1 leader 0 selected 0 game 1");
}

TEST_F(PartyModule, WithoutAPartyEverySlotIsFree) {
  application->SendMessage(TMsgNotifyFriendInvited{CS("user-cid")});
  EXPECT_EQ(Slots(), std::vector<std::string>(4, "free waiting 0 invite_disabled 1"));
}

TEST_F(PartyModule, AnAuthenticatedInvitationRaisesThePopUpOnceAndIsAcceptedIntoThePendingOne) {
  Receive("{ .InviteParty [ \"Ann\" [ \"127.0.0.1\" 4300 \"77\" ] ] }");
  EXPECT_TRUE(module->HasReceivedInvitation());
  EXPECT_EQ(module->GetInviterName(), CS("Ann"));
  Tick(200);
  EXPECT_EQ(Seen("INVITE_RECEIVED"), 0u);
  Tick(100);
  EXPECT_EQ(Seen("INVITE_RECEIVED"), 1u);
  Trigger("TARVOCK_CheckPendingInvite", Args({{"OnPendingInvite", "HAS"}, {"NoPendingInvite", "NONE"}}));
  EXPECT_EQ(Actions(), std::vector<std::string>{"has"});

  // Accepted in the main menu: pending, as a party invitation, and the states hear it at once.
  states->SetState(NS("MainMenu_Home"));
  Trigger("TARVOCK_AcceptInvite");
  EXPECT_EQ(Actions(), std::vector<std::string>{"tarvock_checkhaveinvited_party"});
  EXPECT_TRUE(module->HasPendingInvitation());
  EXPECT_FALSE(module->HasReceivedInvitation());

  // A second invitation while one is pending is kept as the last received one, without a pop-up;
  // accepting it keeps the pending one and only drops the received one.
  Raised().clear();
  Receive("{ .InviteParty [ \"Bob\" [ \"127.0.0.1\" 4300 \"78\" ] ] }");
  Tick(300);
  EXPECT_EQ(Seen("INVITE_RECEIVED"), 0u);
  EXPECT_EQ(module->GetInviterName(), CS("Ann"));
  Trigger("TARVOCK_AcceptInvite");
  EXPECT_TRUE(Actions().empty());
  EXPECT_FALSE(module->HasReceivedInvitation());
  EXPECT_TRUE(module->HasPendingInvitation());

  Trigger("TARVOCK_CheckPendingInvite", Args({{"OnPendingInvite", "HAS"}, {"NoPendingInvite", "NONE"}}));
  EXPECT_EQ(Actions(), std::vector<std::string>{"none"});
  Trigger("TARVOCK_CancelInviteNOInternet");
  Trigger("TARVOCK_CheckHaveInvited");
  EXPECT_EQ(Actions(), std::vector<std::string>{"tarvock_checkhaveinvited_none"});
  // Answered by type alone, even with nothing pending.
  Trigger("TARVOCK_GetHaveInvitedType");
  EXPECT_EQ(Actions(), std::vector<std::string>{"tarvock_haveinvitedtype_party"});
}

TEST_F(PartyModule, InvitationsThatRaiseNoPopUp) {
  struct TCase {
    const char* what;
    const char* payload;
    bool authenticated;
    const char* state;
    bool kept;
  };
  Party({{"ana", 3}}, 1, 1, 500);
  const TCase cases[] = {
      {"to the party the player is in", "{ .InviteParty [ \"Ann\" [ \"127.0.0.1\" 4300 \"500\" ] ] }", true, "Idle", true},
      {"while connecting to an invited party", "{ .InviteParty [ \"Ann\" [ \"127.0.0.1\" 4300 \"9\" ] ] }", true,
       "multiplayer_connecting_invited", true},
      {"a match invitation", "{ .PN_Type InviteToMatch .Params { .MatchId 5 } }", true, "Idle", true},
      {"three elements", "{ .InviteParty [ \"Ann\" [ \"127.0.0.1\" 4300 \"9\" ] 3 ] }", true, "Idle", true},
      {"not an array", "{ .InviteParty \"Ann\" }", true, "Idle", true},
      {"a name past its bound", nullptr, true, "Idle", true},
      {"from a path that vouches for no sender", "{ .InviteParty [ \"Ann\" [ \"127.0.0.1\" 4300 \"9\" ] ] }", false,
       "Idle", false},
  };
  const std::string longName = "{ .InviteParty [ \"" + std::string(party::kMaxInviterName + 1, 'x') +
                               "\" [ \"127.0.0.1\" 4300 \"9\" ] ] }";
  for (const TCase& c : cases) {
    Raised().clear();
    states->SetState(NS(c.state));
    Receive(c.payload ? c.payload : longName.c_str(), c.authenticated);
    Tick(300);
    EXPECT_EQ(Seen("INVITE_RECEIVED"), 0u) << c.what;
    EXPECT_EQ(module->HasReceivedInvitation(), c.kept) << c.what;
    Trigger("TARVOCK_AcceptInvite");
  }
}

TEST_F(PartyModule, AnInviterWithoutANameStillRaisesThePopUpWithAnEmptyName) {
  Receive("{ .InviteParty [ 0 [ \"127.0.0.1\" 4300 \"9\" ] ] }");
  Tick(300);
  EXPECT_EQ(Seen("INVITE_RECEIVED"), 1u);
  EXPECT_TRUE(module->GetInviterName().IsEmpty());
}

TEST_F(PartyModule, ThePartyInvitationSentCarriesTheInvitersNameAndTheRelay) {
  res::EditRes tree;
  ASSERT_TRUE(party::BuildPartyInvitation(tree, "", "127.0.0.1", 4300, qotNetInt64(12345678901ull)));
  char json[256];
  ASSERT_TRUE(qot::EditResToJSONText(json, sizeof json, tree.FindRoot(), false));
  EXPECT_STREQ(json, "{\"InviteParty\":[\"\",[\"127.0.0.1\",4300,\"12345678901\"]]}");
  // Without a valid party id the inner array has no third element.
  ASSERT_TRUE(party::BuildPartyInvitation(tree, "Ann", "127.0.0.1", 4300, qotNetInt64()));
  ASSERT_TRUE(qot::EditResToJSONText(json, sizeof json, tree.FindRoot(), false));
  EXPECT_STREQ(json, "{\"InviteParty\":[\"Ann\",[\"127.0.0.1\",4300]]}");
  // Without a multiplayer module there is nothing to invite to.
  EXPECT_FALSE(module->SendPartyInvitation(CS("someone")));
}

TEST_F(PartyModule, TheTestInvitationKeysAreDeveloperKeys) {
  const auto press = [&](s32 code, u32 modifiers) {
    qot::input::TInputEventButton key;
    key.mKind = qot::input::EInputEventKind_Button;
    key.mAction = qot::input::EButtonAction_Pressed;
    key.mKey = code;
    key.mModifiers = modifiers;
    return module->OnKey(key);
  };
  // A player's key of the same code is not taken; neither are the codes around the eight.
  EXPECT_EQ(press(33, 0), 0);
  EXPECT_EQ(press(30, 1), 0);
  EXPECT_EQ(press(39, 1), 0);
#ifdef NDEBUG
  EXPECT_EQ(press(33, 1), 0);
#else
  EXPECT_EQ(press(31, 1), 1);
  EXPECT_EQ(press(38, 1), 1);
#endif
}

TEST_F(PartyModule, TheLocalPartyQueryByNetworkIdOrUserId) {
  Party({{"ana", 3}, {"bea", 4}}, 1, 1);
  const auto ask = [&](u64 id, const char* user) {
    TMsgQueryPlayerInLocalSquad query;
    if (id) query.mNetId = qotNetInt64(static_cast<unsigned long long>(id));
    query.mUserId = CS(user);
    application->SendMessage(query);
    return query.mInSquad;
  };
  EXPECT_TRUE(ask(2, ""));
  EXPECT_FALSE(ask(9, "user-bea"));  // a valid id decides
  EXPECT_TRUE(ask(0, "user-bea"));
  EXPECT_FALSE(ask(0, "user-cid"));
  EXPECT_FALSE(ask(0, ""));
}

TEST_F(PartyModule, TheDelayedPopUpAndTheBanner) {
  struct TBanner : CWeakRefTarget {
    std::vector<std::string> shown;
    std::vector<s32> cancelled;
    void OnShow(const TMsgShowNotification* m) { shown.push_back(std::string(m->mText) + " " + (m->mArgument ? m->mArgument : "-") + " " + std::to_string(m->mKind)); }
    void OnCancel(const TMsgCancelNotification* m) { cancelled.push_back(m->mKind); }
  } banner;
  application->RegisterCallback<TMsgShowNotification>(&banner, &TBanner::OnShow);
  application->RegisterCallback<TMsgCancelNotification>(&banner, &TBanner::OnCancel);
  const CPropTable args = Args({{"action_if_delayed", "DELAYED"}, {"action_not_delayed", "NOW"}});
  Trigger("TARVOCK_CheckIfDelayedInvitation", args);
  EXPECT_EQ(Actions(), std::vector<std::string>{"now"});
  Trigger("TARVOCK_DelayInvitationPopUp");
  Trigger("TARVOCK_CheckIfDelayedInvitation", args);
  EXPECT_EQ(Actions(), std::vector<std::string>{"delayed"});
  Trigger("TARVOCK_CheckIfDelayedInvitation", args);
  EXPECT_EQ(Actions(), std::vector<std::string>{"now"});

  Receive("{ .InviteParty [ \"Ann\" [ \"127.0.0.1\" 4300 \"9\" ] ] }");
  Trigger("TARVOCK_InGameInvite");
  EXPECT_EQ(banner.shown, std::vector<std::string>{"INVITE_NOTIFICATION Ann 4"});
  // Cancelling needs a pending invitation.
  Trigger("TARVOCK_CancelInvite");
  EXPECT_TRUE(banner.cancelled.empty());
  states->SetState(NS("MainMenu_Home"));
  Trigger("TARVOCK_AcceptInvite");
  Trigger("TARVOCK_CancelInvite");
  EXPECT_EQ(banner.cancelled, std::vector<s32>{4});
  EXPECT_FALSE(module->HasPendingInvitation());
  application->RemoveAllCallbacks(&banner);
}

// The pop-up's text: the translation with the inviter's name in place of its one "%s", in the
// pop-up's 64 bytes; the name is never read as a format.
TEST_F(PartyModule, ThePopUpSaysTheInvitersNameInTheTranslation) {
  auto* translate = cfg::CreateObject<CTranslate>(0, cfg::TMemoryMonitorInfo(), GetGameDataManager());
  app->AddService(translate);
  WriteFile("lang.txt", LanguageFile({{"XX_INVITED_YOU_POPUP", "%s invites you"}, {"INVITE_ACCEPT", "Join"}}));
  ASSERT_TRUE(translate->GetProvider().AddLanguageFile(0, resFileId("lang.txt")));
  translate->GetProvider().SetLanguage(0, true);
  gui::IGameDataProvider* popUp = GetGameDataManager()->FindProvider(NS(CMultiplayerPartyGameModule::kPopUpProviderName));
  ASSERT_NE(popUp, nullptr);
  EXPECT_EQ(popUp->GetChangeStamp(), 0u);
  const auto text = [&](const char* key) {
    gui::CGameDataQuery query;
    query.mKey = NS(key);
    return std::string(popUp->GetString(query));
  };
  const std::string longName(100, 'x');
  const struct {
    std::string name, said;
  } cases[] = {{"Ann", "Ann invites you"},
               {"%n%s%08x", "%n%s%08x invites you"},
               {longName, std::string(63, 'x')}};
  for (const auto& c : cases) {
    Receive(("{ .InviteParty [ \"" + c.name + "\" [ \"127.0.0.1\" 4300 \"9\" ] ] }").c_str());
    EXPECT_EQ(text("XX_INVITED_YOU_POPUP"), c.said) << c.name;
  }
  EXPECT_NE(popUp->GetChangeStamp(), 0u);
  EXPECT_EQ(text("INVITE_ACCEPT"), "Join");
  app->RemoveService(translate);
  cfg::DestroyObject(0, translate);
}

// "TARVOCK_CheckSplittedParty": the notice once a member of the local player's party plays on
// another team; the local player is player 1.
TEST_F(PartyModule, TheSplitPartyNoticeWhenAPartyMemberIsOnAnotherTeam) {
  struct TPlayer {
    u64 id;
    u16 faction;
    u64 party;  // 0: none
  };
  const struct {
    const char* what;
    std::vector<TPlayer> players;
    bool notice;
  } cases[] = {
      {"a member on the other team", {{1, 0, 77}, {2, 0, 77}, {3, 1, 77}}, true},
      {"the party on one team, another party across", {{1, 0, 77}, {2, 0, 77}, {3, 1, 88}}, false},
      {"the local player in no party", {{1, 0, 0}, {2, 1, 0}}, false},
      {"the local player on no team", {{1, 0xFFFF, 77}, {2, 1, 77}}, false},
  };
  struct TBanner : CWeakRefTarget {
    std::vector<std::string> shown;
    void OnShow(const TMsgShowNotification* m) {
      shown.push_back(std::string(m->mIcon ? m->mIcon : "-") + "|" + m->mText + "|" + (m->mArgument ? m->mArgument : "-") +
                      "|" + std::to_string(m->mKind));
    }
  } banner;
  application->RegisterCallback<TMsgShowNotification>(&banner, &TBanner::OnShow);
  // Without a game session there is nothing to check.
  Trigger("TARVOCK_CheckSplittedParty");
  EXPECT_TRUE(banner.shown.empty());
  for (const auto& c : cases) {
    banner.shown.clear();
    FakeGameSession* fake = cfg::CreateObject<FakeGameSession>(0);
    comGameSession session(fake);
    ASSERT_TRUE(fake->Init(comGameSession::TResultDelegate(), nullptr));
    fake->local = qotNetInt64(1ull);
    for (const TPlayer& p : c.players) {
      fake->Add(p.id, ePlayer_Playing);
      comPlayerInfo* player = session.FindPlayer(qotNetInt64(static_cast<unsigned long long>(p.id)));
      ASSERT_NE(player, nullptr);
      comPlayerInfo::SetFaction(player->mProperties, p.faction);
      if (p.party) comTableInfo::SetPartyId(player->mProperties, qotNetInt64(static_cast<unsigned long long>(p.party)));
    }
    CNetAdapter::Get()->AttachGameSession(session);
    Trigger("TARVOCK_CheckSplittedParty");
    EXPECT_EQ(banner.shown, c.notice ? std::vector<std::string>{"|%s|SPLIT_PARTY_NOTIFICATION|3"} : std::vector<std::string>{})
        << c.what;
    CNetAdapter::Get()->AttachGameSession(comGameSession());
  }
  application->RemoveAllCallbacks(&banner);
}

// The launch options: "PN_Party" wins over "PN_Match"; the pending invitation configures the
// multiplayer module's join only towards a configured room server.
class PartyModuleLaunched : public PartyModule {
 protected:
  std::vector<std::string> ExtraArgs() const override {
    return {"-PN_Party", "{ .InviteParty [ \"Ann\" [ \"127.0.0.1\" 4300 \"4242\" ] ] }", "-PN_Match",
            "{ .PN_Type InviteToMatch .Params { .MatchId 5 } }"};
  }
};

TEST_F(PartyModuleLaunched, PNPartyWinsAndJoinsTheConfiguredRoomServersParty) {
  EXPECT_TRUE(module->HasPendingInvitation());
  EXPECT_EQ(module->GetInvitationType(), CMultiplayerPartyGameModule::kInvitationParty);
  auto* multiplayer = cfg::CreateObject<gut::CMultiplayerGameModule>(0, cfg::TMemoryMonitorInfo(), states);
  app->GetModuleManager()->AddModule(multiplayer);
  Trigger("TARVOCK_CheckHaveInvited");
  EXPECT_EQ(Actions(), std::vector<std::string>{"tarvock_checkhaveinvited_party"});
  Trigger("TARVOCK_ConfigInvited");
  EXPECT_FALSE(module->HasPendingInvitation());
  const CPropTable& join = multiplayer->GetJoinConfig();
  EXPECT_STREQ(comTableInfo::GetServerAddr(join), "127.0.0.1");
  EXPECT_EQ(comTableInfo::GetServerPort(join), 4300);
  EXPECT_EQ(comTableInfo::GetPartyId(join).GetValue(), 4242u);

  // An accepted invitation naming another room server leaves the join configuration alone.
  multiplayer->SetJoinConfig(CPropTable());
  Receive("{ .InviteParty [ \"Eve\" [ \"10.0.0.9\" 4300 \"66\" ] ] }");
  states->SetState(NS("MainMenu_Home"));
  Trigger("TARVOCK_AcceptInvite");
  ASSERT_TRUE(module->HasPendingInvitation());
  Trigger("TARVOCK_ConfigInvited");
  EXPECT_FALSE(module->HasPendingInvitation());
  EXPECT_STREQ(comTableInfo::GetServerAddr(multiplayer->GetJoinConfig()), "");
}

// A match invitation's parameters can name a room server as well: it too must be a configured one.
class PartyModuleLaunchedToMatch : public PartyModule {
 protected:
  std::vector<std::string> ExtraArgs() const override {
    return {"-PN_Match", "{ .PN_Type InviteToMatch .Params { .MatchId 5 .ServerAddr rooms_elsewhere } }"};
  }
};

TEST_F(PartyModuleLaunchedToMatch, AMatchInvitationNamingAnUnlistedRoomServerIsNotJoined) {
  ASSERT_TRUE(module->HasPendingInvitation());
  EXPECT_EQ(module->GetInvitationType(), CMultiplayerPartyGameModule::kInvitationMatch);
  auto* multiplayer = cfg::CreateObject<gut::CMultiplayerGameModule>(0, cfg::TMemoryMonitorInfo(), states);
  app->GetModuleManager()->AddModule(multiplayer);
  Trigger("TARVOCK_ConfigInvited");
  EXPECT_FALSE(module->HasPendingInvitation());
  EXPECT_STREQ(comTableInfo::GetServerAddr(multiplayer->GetJoinConfig()), "");
  EXPECT_TRUE(multiplayer->GetJoinConfig().IsEmpty());
}

class PartyModuleLaunchedToPlainMatch : public PartyModule {
 protected:
  std::vector<std::string> ExtraArgs() const override {
    return {"-PN_Match", "{ .PN_Type InviteToMatch .Params { .MatchId 5 } }"};
  }
};

TEST_F(PartyModuleLaunchedToPlainMatch, AMatchInvitationWithoutARoomServerIsJoined) {
  auto* multiplayer = cfg::CreateObject<gut::CMultiplayerGameModule>(0, cfg::TMemoryMonitorInfo(), states);
  app->GetModuleManager()->AddModule(multiplayer);
  Trigger("TARVOCK_ConfigInvited");
  EXPECT_FALSE(module->HasPendingInvitation());
  EXPECT_EQ(multiplayer->GetJoinConfig().Size(), 1u);
}

TEST_F(PartyModule, TheMatchBrowserOwnsOneMatchesProviderOverTheMultiplayerModule) {
  auto* browser = cfg::CreateObject<CMatchBrowserModule>(0);
  const u32 index = app->GetModuleManager()->AddModule(browser);
  // Without the multiplayer module there is nothing to show.
  ASSERT_EQ(app->GetModuleManager()->EnableModule(index), 1);
  EXPECT_EQ(browser->GetMatchesProvider(), nullptr);
  app->GetModuleManager()->DisableModule(index);
  auto* multiplayer = cfg::CreateObject<gut::CMultiplayerGameModule>(0, cfg::TMemoryMonitorInfo(), states);
  app->GetModuleManager()->AddModule(multiplayer);
  ASSERT_EQ(app->GetModuleManager()->EnableModule(index), 1);
  gut::CMatchesProvider* provider = browser->GetMatchesProvider();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->GetName(), NS("MatchesProvider"));
  // Ended and enabled again: the same provider, attached again.
  app->GetModuleManager()->DisableModule(index);
  ASSERT_EQ(app->GetModuleManager()->EnableModule(index), 1);
  EXPECT_EQ(browser->GetMatchesProvider(), provider);
}

using PartyInvitationReaders = RuntimeTest;

TEST_F(PartyInvitationReaders, TheRelayOfAnInvitationMustBeAConfiguredRoomServer) {
  datatest::TextRes config(kAppConfig);
  ASSERT_TRUE(config.ok);
  EXPECT_TRUE(party::IsConfiguredRelay(config.root(), "127.0.0.1", 4300));
  EXPECT_TRUE(party::IsConfiguredRelay(config.root(), "ROOMS.example", 4301));
  EXPECT_FALSE(party::IsConfiguredRelay(config.root(), "127.0.0.1", 4301));
  EXPECT_FALSE(party::IsConfiguredRelay(config.root(), "10.0.0.9", 4300));
  EXPECT_FALSE(party::IsConfiguredRelay(config.root(), "", 4300));
}

TEST_F(PartyInvitationReaders, PartyIdTextsAndJoinConfigurations) {
  struct TCase {
    const char* text;
    bool ok;
    u64 value;
  };
  const TCase ids[] = {{"42", true, 42},
                       {"-1", true, ~0ull},
                       {"9223372036854775807", true, 0x7FFFFFFFFFFFFFFFull},
                       {"-9223372036854775808", true, 0x8000000000000000ull},
                       {"9223372036854775808", false, 0},
                       {"", false, 0},
                       {"-", false, 0},
                       {"12a", false, 0},
                       {"000000000000000000042", false, 0}};
  for (const TCase& c : ids) {
    qotNetInt64 id;
    EXPECT_EQ(comParseInvitationId(c.text, id), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(id.GetValue(), c.value) << c.text;
  }
  struct TConfig {
    const char* invite;
    int ok;
    const char* address;
    u16 port;
    bool party;
  };
  const TConfig configs[] = {
      {"[ \"Ann\" [ \"127.0.0.1\" 4300 \"77\" ] ]", 1, "127.0.0.1", 4300, true},
      {"[ \"Ann\" [ \"127.0.0.1\" 4300.0 \"x\" ] ]", 1, "127.0.0.1", 4300, false},
      {"[ \"Ann\" [ \"127.0.0.1\" 0 \"77\" ] ]", 0, "", 0, false},
      {"[ \"Ann\" [ \"127.0.0.1\" 65536 \"77\" ] ]", 0, "", 0, false},
      {"[ \"Ann\" [ \"127.0.0.1\" \"4300\" \"77\" ] ]", 0, "", 0, false},
      {"[ \"Ann\" [ \"\" 4300 \"77\" ] ]", 0, "", 0, false},
      {"[ \"Ann\" [ \"127.0.0.1\" 4300 ] ]", 0, "", 0, false},
  };
  for (const TConfig& c : configs) {
    datatest::TextRes invite(std::string("{ .i ") + c.invite + " }");
    ASSERT_TRUE(invite.ok) << c.invite;
    CPropTable table;
    EXPECT_EQ(comPartyInviteToConfig(table, invite.root().DictFind("i")), c.ok) << c.invite;
    if (!c.ok) continue;
    EXPECT_STREQ(comTableInfo::GetServerAddr(table), c.address);
    EXPECT_EQ(comTableInfo::GetServerPort(table), c.port);
    EXPECT_EQ(comTableInfo::GetPartyId(table).IsValid(), c.party) << c.invite;
  }
  datatest::TextRes match("{ .PN_Type InviteToMatch .Params { .MatchId 5 .Name \"Yard\" .Mode deathmatch } }");
  CPropTable table;
  ASSERT_EQ(comMatchInviteToConfig(table, match.root()), 1);
  EXPECT_EQ(table.Size(), 3u);
  datatest::TextRes noParams("{ .PN_Type InviteToMatch }");
  EXPECT_EQ(comMatchInviteToConfig(table, noParams.root()), 0);
}

TEST_F(PartyInvitationReaders, LaunchOptionTextsAreBounded) {
  res::CRes out;
  EXPECT_TRUE(party::ParseInvitationOption("{ .InviteParty [ \"Ann\" [ \"127.0.0.1\" 4300 \"1\" ] ] }", out));
  EXPECT_FALSE(party::ParseInvitationOption("[ 1 2 ]", out));
  EXPECT_FALSE(party::ParseInvitationOption("{ .a", out));
  EXPECT_FALSE(party::ParseInvitationOption("", out));
  // The largest legitimate text is taken, one byte more is not.
  std::string big = "{ .a \"" + std::string(party::kMaxOptionText - 10, 'x') + "\" }";
  while (big.size() < party::kMaxOptionText) big.insert(big.size() - 1, " ");
  EXPECT_TRUE(party::ParseInvitationOption(big.c_str(), out));
  big.insert(big.size() - 1, " ");
  EXPECT_FALSE(party::ParseInvitationOption(big.c_str(), out));
}

}  // namespace
}  // namespace qoz::test
