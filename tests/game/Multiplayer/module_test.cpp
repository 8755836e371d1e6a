// The multiplayer module over a scripted back end: its start from the configuration, each request
// with its answer, refusal and time-out, the results of the back end and the session, the exit
// reasons, the notifications on every way out, and the progress messages.
#include "MultiplayerTest.h"
#include "gut/CGameDataQuery.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using namespace qoz::test::mp;
using Module = gut::CMultiplayerGameModule;

const char* kConfig =
    "{ .Multiplayer { .Local [ { .type Nope } { .type Fake } ] .Remoto [ { .type Fake .Port 7 } ] } }";

class MultiplayerModule : public MultiplayerTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start(kConfig);
  }
  // The module started on the fake back end and told that it is ready.
  Module* Ready() {
    Module* m = AddModule();
    EXPECT_EQ(m->GetRunState(), Module::eConnecting);
    back = FakeBackEnd::sLast;
    EXPECT_NE(back, nullptr);
    if (back) back->Notify(comMultiplayer::EResult(0), HashStringCS(), HashStringCS(), HashStringCS());
    EXPECT_EQ(m->GetRunState(), Module::eReady);
    actions.clear();
    return m;
  }
  // A session the module holds, reporting a result.
  void Report(comGameSession::EResult r, const char* text = "") {
    ASSERT_NE(back->Session(), nullptr);
    back->Session()->Notify(r, nullptr, HashStringCS(text));
  }
  CPropTable Match(u64 matchId, u64 serverId) {
    CPropTable t;
    t.CreateBody();
    comTableInfo::SetMatchId(t, qotNetInt64((unsigned long long)matchId));
    comTableInfo::SetServerId(t, qotNetInt64((unsigned long long)serverId));
    return t;
  }
  FakeBackEnd* back = nullptr;
};

TEST_F(MultiplayerModule, BeforeInitTheStateIsDefinedAndInitPicksTheConfiguredBackEnd) {
  Module* m = AddModule(false);
  // The GUI's "State" may be read before the first Init.
  gui::CGameDataQuery state;
  state.mKey = NS("State");
  EXPECT_STREQ(m->GetString(state), "STATE: Error");
  EXPECT_EQ(m->GetRegisteredTriggerCount(), 0u);
  // "Nope" is not available: the index counts the available entries only.
  app->GetModuleManager()->EnableModule(app->GetModuleManager()->FindModule(m));
  EXPECT_EQ(m->GetRunState(), Module::eConnecting);
  EXPECT_STREQ(m->GetMultiplayer().GetName().c_str(), "Fake");
  EXPECT_EQ(m->GetRegisteredTriggerCount(), 20u);
  EXPECT_TRUE(m->HasTimeOut());
  EXPECT_STREQ(m->GetString(state), "STATE: Connecting Multiplayer");
}

TEST_F(MultiplayerModule, InitWithoutAUsableBackEndEndsInErrorWithoutTriggers) {
  struct TCase {
    const char* config;
    bool remote;
    s32 index;
    bool refuse;
    const char* detail;
  } cases[] = {
      {"{ }", false, 0, false, "tienes que especificar un tipo de multiplayer en el fichero gamaapp.cfg"},
      {kConfig, false, 1, false, "tienes que especificar un tipo de multiplayer en el fichero gamaapp.cfg"},
      {"{ .Multiplayer { .Local [ { .type Nope } ] } }", false, 0, false,
       "tienes que especificar un tipo de multiplayer en el fichero gamaapp.cfg"},
      {kConfig, false, 0, true, "en OnEnter comMultiplayer::Create devolvio error"},
  };
  for (const TCase& c : cases) {
    app->Shutdown();
    app = nullptr;
    Start(c.config);
    Factory().refuse = c.refuse;
    Module* m = AddModule(false);
    m->SetRemote(c.remote);
    m->SetBackEndIndex(c.index);
    actions.clear();
    EXPECT_EQ(m->Init(), 1);
    EXPECT_EQ(m->GetRunState(), Module::eError) << c.config;
    EXPECT_EQ(Code(*m), "SERVER_UNREACHABLE");
    EXPECT_EQ(Detail(*m), c.detail);
    EXPECT_EQ(m->GetRegisteredTriggerCount(), 0u);
    EXPECT_TRUE(Raised("MULTIPLAYER_DoMultiplayerNotification"));
  }
}

TEST_F(MultiplayerModule, RemoteReadsOnlyTheRemoteListAndUsesTheRemoteForms) {
  Module* m = AddModule(false);
  m->SetRemote(true);
  app->GetModuleManager()->EnableModule(app->GetModuleManager()->FindModule(m));
  back = FakeBackEnd::sLast;
  back->Notify(comMultiplayer::EResult(0), HashStringCS(), HashStringCS(), HashStringCS());
  Trigger("MULTIPLAYER_DoCreateGame");
  EXPECT_EQ(back->calls.back(), "host-remote");
}

TEST_F(MultiplayerModule, CreateGameAcceptedEndsWhenTheSessionIsReady) {
  Module* m = Ready();
  CPropTable create = Match(77, 5);
  comTableInfo::SetMatchName(create, HashStringCS("Sala"));
  m->SetCreateGameParams(create);
  CPropTable base;
  base.CreateBody();
  comTableInfo::SetGameName(base, HashStringNS("Quill"));
  m->MergeBaseParams(base);
  Trigger("MULTIPLAYER_DoCreateGame");
  EXPECT_EQ(m->GetRunState(), Module::eCreatingGame);
  EXPECT_EQ(actions, (std::vector<std::string>{"MULTIPLAYER_CreateGame_begin"}));
  // The match table is the base merged with the request; the player table carries its match id.
  EXPECT_STREQ(comTableInfo::GetGameName(back->lastMatch).c_str(), "Quill");
  EXPECT_STREQ(comTableInfo::GetMatchName(back->lastMatch).c_str(), "Sala");
  EXPECT_EQ(comTableInfo::GetMatchId(back->lastPlayer).GetValue(), 77u);
  Report(comGameSession::eResult_SessionReady);
  EXPECT_EQ(m->GetRunState(), Module::eGameRunning);
  EXPECT_TRUE(Raised("MULTIPLAYER_CreateGame_end"));
  EXPECT_FALSE(m->HasTimeOut());
}

TEST_F(MultiplayerModule, CreateGameClosesTheSessionItStillHolds) {
  Module* m = Ready();
  Trigger("MULTIPLAYER_DoCreateGame");
  const comGameSession first = m->GetGameSession();
  Trigger("MULTIPLAYER_DoCreateGame");
  // The first session is closing (it would have stayed open, listening, with nobody to close it).
  EXPECT_NE(m->GetGameSession(), first);
  EXPECT_EQ(m->GetClosingSessionCount(), 1u);
  // Its closed report releases it and hands it back to the back end.
  first.Get()->Notify(comGameSession::eResult_Closed, nullptr, HashStringCS());
  EXPECT_EQ(m->GetClosingSessionCount(), 0u);
  EXPECT_EQ(back->calls.back(), "destroy");
}

TEST_F(MultiplayerModule, EachRequestTimesOutWithItsNotificationAndKeepsItsState) {
  struct TCase {
    const char* trigger;
    s32 kind;
    s32 state;
    const char* code;
    const char* detail;
  } cases[] = {
      {"MULTIPLAYER_DoCreateGame", 0, Module::eCreatingGame, "CANT_CREATE_GAME", "OnTimeOutCreateGame"},
      {"MULTIPLAYER_DoJoinGameInvited", 1, Module::eJoiningGame, "CANT_JOIN_GAME", "OnTimeOutJoinGame"},
      {"MULTIPLAYER_DoQuickMatch", 2, Module::eFoundQuickMatch, "CANT_JOIN_GAME", "OnTimeOutQuickMatch"},
      {"MULTIPLAYER_DoQuickMatchInvitedParty", 7, Module::eFoundQuickMatchInvitedParty, "CANT_JOIN_GAME",
       "OnTimeOutQuickMatchInvitedParty"},
  };
  for (const TCase& c : cases) {
    Module* m = Ready();
    back->timeouts[c.kind] = 5;
    Trigger(c.trigger);
    EXPECT_EQ(m->GetRunState(), c.state) << c.trigger;
    ASSERT_TRUE(Pump([&] { return Raised("MULTIPLAYER_DoMultiplayerNotification"); }, 400)) << c.trigger;
    EXPECT_EQ(Code(*m), c.code);
    EXPECT_EQ(Detail(*m), c.detail);
    EXPECT_STREQ(m->GetNotification().mType.c_str(), "MultiplayerNotificationType_TimeOut");
    EXPECT_EQ(m->GetRunState(), c.state);
    app->GetModuleManager()->DisableModule(app->GetModuleManager()->FindModule(m));
  }
}

TEST_F(MultiplayerModule, LoadTimesOutAndConnectingTimesOutToError) {
  Module* m = Ready();
  back->timeouts[4] = 5;
  Trigger("MULTIPLAYER_DoCreateGame");
  Report(comGameSession::eResult_SessionReady);
  Trigger("MULTIPLAYER_DoStartLoad");
  EXPECT_EQ(m->GetRunState(), Module::eStartingLoadGame);
  ASSERT_TRUE(Pump([&] { return Raised("MULTIPLAYER_DoMultiplayerNotification"); }, 400));
  EXPECT_EQ(Code(*m), "CANT_LOAD_GAME");
  EXPECT_EQ(m->GetRunState(), Module::eStartingLoadGame);

  app->GetModuleManager()->DisableModule(app->GetModuleManager()->FindModule(m));
  FakeBackEnd::sConnectTimeout = 5;
  actions.clear();
  Module* again = AddModule();
  FakeBackEnd::sConnectTimeout = 20000;
  EXPECT_EQ(again->GetRunState(), Module::eConnecting);
  ASSERT_TRUE(Pump([&] { return Raised("MULTIPLAYER_DoMultiplayerNotification"); }, 400));
  EXPECT_EQ(again->GetRunState(), Module::eError);
  EXPECT_EQ(Detail(*again), "OnTimeOutConnectingServices");
}

TEST_F(MultiplayerModule, PartyQuickMatchArmsNoTimeOutAndKeepsAPendingOne) {
  Module* m = Ready();
  Trigger("MULTIPLAYER_DoQuickMatchInvitedParty");
  EXPECT_EQ(m->GetRunState(), Module::eFoundQuickMatchInvitedParty);
  EXPECT_FALSE(m->HasTimeOut());
  // Kind 7 answers -1 here too; a pending time-out stays.
  m->DoCheckStateIsReady();
  Trigger("MULTIPLAYER_DoQuickMatch");
  ASSERT_TRUE(m->HasTimeOut());
  m->DoCheckStateIsReady();
  Trigger("MULTIPLAYER_DoQuickMatchInvitedParty");
  EXPECT_TRUE(m->HasTimeOut());
}

TEST_F(MultiplayerModule, RequestsRefusedOrOutOfPlace) {
  struct TCase {
    const char* trigger;
    std::function<void(Module&, FakeBackEnd&)> setup;
    const char* code;
    const char* detail;
    s32 state;  // -1: unchanged
  } cases[] = {
      {"MULTIPLAYER_DoCreateGame", [](Module&, FakeBackEnd& b) { b.createOk = false; }, "CANT_CREATE_GAME", "", -1},
      {"MULTIPLAYER_DoJoinGame", [](Module&, FakeBackEnd& b) { b.missing.insert("MULTIPLAYER_DoJoinGame"); },
       "INVALID PROCESS", "este multiplayer no tiene el atributo DoJoinGame", -1},
      {"MULTIPLAYER_DoJoinGame", [](Module& m, FakeBackEnd&) { m.DoCreateGame(); }, "SERVER_UNREACHABLE",
       "OnDoJoinGame  no esta en estado ready", Module::eCreatingGame},
      {"MULTIPLAYER_DoJoinGame", [](Module&, FakeBackEnd&) {}, "NOT_VALID_GAME_TO_JOIN",
       "en OnDoJoinGame  MatchId or ServerId = -1", -1},
      {"MULTIPLAYER_DoJoinGameInvited", [](Module&, FakeBackEnd& b) { b.joinOk = false; }, "SESSION_ERROR", "",
       Module::eError},
      {"MULTIPLAYER_DoJoinGameInvited", [](Module&, FakeBackEnd& b) { b.missing.insert("MULTIPLAYER_DoJoinGameInvited"); },
       "INVALID PROCESS", "este multiplayer no tiene el atributo DoJoinGameInvited", -1},
      {"MULTIPLAYER_DoQuickMatch", [](Module&, FakeBackEnd& b) { b.quickOk = false; }, "SESSION_ERROR",
       "en OnDoQuickMatch MatchMaking.QuickMatch devolvio error", -1},
      {"MULTIPLAYER_DoQuickMatchInvitedParty", [](Module& m, FakeBackEnd&) { m.DoCreateGame(); },
       "SERVER_UNREACHABLE", "en OnDoQuickMatch no esta en estado ready", Module::eCreatingGame},
      {"MULTIPLAYER_DoSelectAnyGame", [](Module&, FakeBackEnd& b) { b.missing.insert("MULTIPLAYER_DoSelectAnyGame"); },
       "INVALID PROCESS", "este multiplayer no tiene el atributo DoSelectAnyGame", -1},
      {"MULTIPLAYER_DoBeginHostsSearch", [](Module&, FakeBackEnd&) {}, "SERVER_UNREACHABLE",
       "en OnDoBeginHostsSearch mMatchBrowser no isOK", -1},
      {"MULTIPLAYER_DoStopHostsSearch", [](Module&, FakeBackEnd&) {}, "SERVER_UNREACHABLE",
       "en OnDoStopHostsSearch mMatchBrowser no isOK", -1},
      {"MULTIPLAYER_DoReadyToLoad", [](Module&, FakeBackEnd&) {}, "SESSION_ERROR",
       "en OnDoReadyToLoad mGameSession not IsOk o eres el servidor", -1},
      {"MULTIPLAYER_DoNotReadyToLoad", [](Module& m, FakeBackEnd&) { m.DoCreateGame(); }, "SESSION_ERROR",
       "en OnDoNotReadyToLoad mGameSession not IsOk o eres el servidor", Module::eCreatingGame},
      {"MULTIPLAYER_DoStartLoad", [](Module&, FakeBackEnd&) {}, "SESSION_ERROR", "en OnDoStartLoad GameSession not IsOk",
       -1},
      {"MULTIPLAYER_DoStartLoad", [](Module& m, FakeBackEnd&) { m.DoJoinGameInvited(); }, "ONLY_SERVER_CAN_START_GAME",
       "en OnDoStartLoad Solo el servidor puede hacer DoStartLoad", Module::eJoiningGame},
  };
  for (const TCase& c : cases) {
    Module* m = Ready();
    const s32 before = m->GetRunState();
    c.setup(*m, *back);
    const s32 expected = c.state == -1 ? before : c.state;
    actions.clear();
    Trigger(c.trigger);
    EXPECT_EQ(Code(*m), c.code) << c.trigger << " " << c.detail;
    EXPECT_EQ(Detail(*m), c.detail) << c.trigger;
    EXPECT_EQ(actions, (std::vector<std::string>{"MULTIPLAYER_DoMultiplayerNotification"})) << c.trigger << c.detail;
    EXPECT_EQ(m->GetRunState(), expected) << c.trigger << " " << c.detail;
    app->GetModuleManager()->DisableModule(app->GetModuleManager()->FindModule(m));
  }
}

TEST_F(MultiplayerModule, QuickMatchWithoutTheAttributeDoesNothing) {
  Module* m = Ready();
  back->missing.insert("MULTIPLAYER_DoQuickMatch");
  Trigger("MULTIPLAYER_DoQuickMatch");
  Trigger("MULTIPLAYER_DoQuickMatchInvitedParty");
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(m->GetRunState(), Module::eReady);
}

TEST_F(MultiplayerModule, JoinGameNeedsTheSelectedMatchInTheList) {
  Module* m = Ready();
  m->SetSelectedMatch(Match(3, 4));
  Trigger("MULTIPLAYER_DoJoinGame");
  EXPECT_EQ(Detail(*m), "en OnDoJoinGame  lMatchSelected not found");
  // DoSelectAnyGame on an empty list.
  actions.clear();
  Trigger("MULTIPLAYER_DoSelectAnyGame");
  EXPECT_EQ(actions, (std::vector<std::string>{"SelectAnyGame_error"}));
  // An invited join: the join parameters, then the invitation, on the base.
  CPropTable invited = Match(9, 8);
  comTableInfo::SetServerEndpoint(invited, HashStringNS("127.0.0.1"), 0xFFFF, qotNetInt64());
  m->SetJoinInvitedParams(invited);
  actions.clear();
  Trigger("MULTIPLAYER_DoJoinGameInvited");
  EXPECT_EQ(actions, (std::vector<std::string>{"MULTIPLAYER_JoinGame_begin"}));
  EXPECT_STREQ(comTableInfo::GetServerAddr(back->lastMatch), "127.0.0.1");
  EXPECT_EQ(comTableInfo::GetMatchId(back->lastPlayer).GetValue(), 9u);
  EXPECT_EQ(comTableInfo::GetServerId(back->lastPlayer).GetValue(), 8u);
  Report(comGameSession::eResult_SessionReady);
  EXPECT_TRUE(Raised("MULTIPLAYER_JoinGame_end"));
  EXPECT_EQ(m->GetRunState(), Module::eGameRunning);
}

// Every way out of a match, and what the module says about it.
TEST_F(MultiplayerModule, ExitReasonsAndTheWaysOut) {
  CExitFlowModule* exitFlow = New<CExitFlowModule>();
  app->GetModuleManager()->EnableModule(app->GetModuleManager()->AddModule(exitFlow));
  Module* m = Ready();
  // The exit reasons of the module, under its name, by code.
  const CExitFlowModule::TExitFlowTable* table = nullptr;
  for (const auto& t : exitFlow->GetTable())
    if (t.mCategory == NS("Multiplayer")) table = &t;
  ASSERT_NE(table, nullptr);
  const std::pair<const char*, s32> reasons[] = {
      {"EXIT_SESSION", 1},       {"END_GAME_LEAVE_GAME", 3},        {"END_GAME_MATCH_ENDED", 2},
      {"END_GAME_PLAYER_INACTIVITY", 4}, {"EXIT_MULTIPLAYER", 9},   {"EXIT_MULTIPLAYER_RESTART_PROFILE", 8},
      {"MULTIPLAYER_PROCESS_ERROR", 6}, {"MULTIPLAYER_SESSION_ERROR", 7}, {"MULTIPLAYER_FATAL_ERROR", 10},
      {"MULTIPLAYER_SUPERFATAL_ERROR", 11}, {"MULTIPLAYER_INFORMATIVE", 0}};
  ASSERT_EQ(table->mFlows.size(), 11u);
  for (u32 i = 0; i < 11; ++i) {
    EXPECT_STREQ(table->mFlows[i].mName.c_str(), reasons[i].first);
    EXPECT_EQ(table->mFlows[i].mSeverity, reasons[i].second);
  }

  struct TCase {
    const char* name;
    comGameSession::EResult result;
    const char* category;
    const char* code;
    s32 state;
  } outs[] = {
      {"kick", comGameSession::eResult_KickedByHost, "MultiplayerNotificationCategory_ErrorClassB", "KICKED_BY_HOST",
       Module::eReady},
      {"kick by ping", comGameSession::eResult_KickedByPing, "MultiplayerNotificationCategory_ErrorClassB",
       "KICKED_BY_PING", Module::eReady},
      {"host gone", comGameSession::eResult_ConnectionError, "MultiplayerNotificationCategory_ErrorClassB",
       "CONNECTION_CLOSED_OR_LOST", Module::eError},
      {"full", comGameSession::eResult_JoinRefusedFull, "MultiplayerNotificationCategory_ErrorClassB", "SERVER_FULL",
       Module::eReady},
      {"closed", comGameSession::eResult_JoinRefusedClosed, "MultiplayerNotificationCategory_ErrorClassB",
       "SERVER_NO_ACCEPTS_CONNECTIONS", Module::eReady},
      {"duplicate", comGameSession::eResult_JoinRefusedDuplicate, "MultiplayerNotificationCategory_ErrorClassB",
       "NO_MATCHED_ACCEPTED_DUPLICATED_USER", Module::eReady},
      {"no matches", comGameSession::eResult_NoMatchesFound, "MultiplayerNotificationCategory_ErrorClassC",
       "NO_MATCHES_FOUND", Module::eReady},
  };
  for (const TCase& c : outs) {
    m->DoCheckStateIsReady();
    Trigger("MULTIPLAYER_DoJoinGameInvited");
    Report(comGameSession::eResult_SessionReady);
    Report(c.result, "lost");
    EXPECT_STREQ(m->GetNotification().mCategory.c_str(), c.category) << c.name;
    EXPECT_EQ(Code(*m), c.code) << c.name;
    EXPECT_EQ(m->GetRunState(), c.state) << c.name;
  }
  EXPECT_EQ(Detail(*m), "lost");

  // Peers unreachable: twice as a session error, the third time in a row as unreachable; a ready
  // session starts the count again.
  m->DoCheckStateIsReady();
  Trigger("MULTIPLAYER_DoJoinGameInvited");
  for (int i = 1; i <= 3; ++i) {
    Report(comGameSession::eResult_PeersUnreachable, "nat");
    EXPECT_EQ(Code(*m), i < 3 ? "CONNECTION_OTHER_PLAYERS_UNREACHABLE" : "SERVER_UNREACHABLE") << i;
  }
  EXPECT_EQ(Detail(*m), "Imposible conectarse con el resto de jugadores");
  Report(comGameSession::eResult_SessionReady);
  Report(comGameSession::eResult_PeersUnreachable, "nat");
  EXPECT_EQ(Code(*m), "CONNECTION_OTHER_PLAYERS_UNREACHABLE");

  // The end of a match, back to the lobby, and a cancelled load.
  Report(comGameSession::eResult_GameEnded);
  EXPECT_EQ(m->GetRunState(), Module::eEndGame);
  Report(comGameSession::eResult_BackToLobby);
  EXPECT_EQ(m->GetRunState(), Module::eGameRunning);
  Report(comGameSession::eResult_LoadCancelled);
  EXPECT_TRUE(Raised("MULTIPLAYER_EndGame_finished_CancelLoad"));

  // Leaving: the session closes, and the cancel ends once nothing is closing any more.
  actions.clear();
  const comGameSession leaving = m->GetGameSession();
  Trigger("MULTIPLAYER_DoGameSessionCancel");
  EXPECT_EQ(m->GetRunState(), Module::eCancelGameSession);
  EXPECT_FALSE(m->GetGameSession().IsValid());
  m->UpdateTask();
  EXPECT_FALSE(Raised("MULTIPLAYER_GameSessionCancel_end"));
  // A result of the session no longer held is ignored, but for its closing.
  leaving.Get()->Notify(comGameSession::eResult_KickedByHost, nullptr, HashStringCS());
  EXPECT_EQ(m->GetRunState(), Module::eCancelGameSession);
  leaving.Get()->Notify(comGameSession::eResult_Closed, nullptr, HashStringCS());
  m->UpdateTask();
  // The sessions the earlier joins closed are still closing.
  EXPECT_FALSE(Raised("MULTIPLAYER_GameSessionCancel_end"));
  for (const comGameSession& s : back->sessions) s.Get()->Notify(comGameSession::eResult_Closed, nullptr, HashStringCS());
  m->UpdateTask();
  EXPECT_EQ(actions, (std::vector<std::string>{"MULTIPLAYER_GameSessionCancel_end"}));
  EXPECT_EQ(m->GetRunState(), Module::eReady);
}

TEST_F(MultiplayerModule, SessionCancelThatNeverClosesEndsAtItsTimeOut) {
  Module* m = Ready();
  back->timeouts[3] = 5;
  Trigger("MULTIPLAYER_DoCreateGame");
  Trigger("MULTIPLAYER_DoGameSessionCancel");
  // The session never reports that it closed: the time-out releases it.
  ASSERT_TRUE(Pump([&] { return Raised("MULTIPLAYER_GameSessionCancel_end"); }, 400));
  EXPECT_EQ(m->GetClosingSessionCount(), 0u);
  EXPECT_EQ(m->GetRunState(), Module::eReady);
  // With no session held the cancel ends at the next task run.
  actions.clear();
  Trigger("MULTIPLAYER_DoGameSessionCancel");
  m->UpdateTask();
  EXPECT_EQ(actions, (std::vector<std::string>{"MULTIPLAYER_GameSessionCancel_end"}));
}

TEST_F(MultiplayerModule, LogoutEndsWhenTheBackEndClosesOrAtItsTimeOut) {
  Module* m = Ready();
  FakeBackEnd* first = back;
  Trigger("MULTIPLAYER_DoLogout");
  EXPECT_EQ(m->GetRunState(), Module::eLogout);
  EXPECT_EQ(first->calls.back(), "close");
  EXPECT_FALSE(m->GetMultiplayer().IsValid());
  first->Notify(comMultiplayer::EResult(5), HashStringCS(), HashStringCS(), HashStringCS());
  m->UpdateTask();
  EXPECT_EQ(m->GetRunState(), Module::eError);
  EXPECT_TRUE(Raised("MULTIPLAYER_DoLogout_end"));

  // A back end that never reports closing: the logout time-out ends it.
  app->GetModuleManager()->DisableModule(app->GetModuleManager()->FindModule(m));
  m = Ready();
  back->timeouts[5] = 5;
  Trigger("MULTIPLAYER_DoLogout");
  ASSERT_TRUE(Pump([&] { return Raised("MULTIPLAYER_DoLogout_end"); }, 400));
  EXPECT_EQ(m->GetRunState(), Module::eError);
}

TEST_F(MultiplayerModule, ALogoutKeepsItsTimeOutThroughFailuresButNotItsProgress) {
  Module* m = Ready();
  FakeBackEnd* first = back;
  Trigger("MULTIPLAYER_DoLogout");
  ASSERT_TRUE(m->HasTimeOut());
  m->OnProgress("saliendo", 1, 2);
  m->Update(33);
  // A connection error stops time-outs, but not the logout's, and leaves the state at 9.
  first->Notify(comMultiplayer::EResult(1), HashStringCS("DOWN"), HashStringCS(), HashStringCS());
  EXPECT_TRUE(m->HasTimeOut());
  EXPECT_EQ(m->GetRunState(), Module::eLogout);
  EXPECT_STREQ(m->GetProgressText().c_str(), "");
  EXPECT_EQ(m->GetProgressQueueSize(), 0u);
  // A second logout while one runs does nothing.
  actions.clear();
  Trigger("MULTIPLAYER_DoLogout");
  EXPECT_TRUE(actions.empty());
}

TEST_F(MultiplayerModule, LogoutWithoutABackEndFinishesAtOnce) {
  Module* m = Ready();
  Trigger("MULTIPLAYER_DoLogout");
  back->Notify(comMultiplayer::EResult(5), HashStringCS(), HashStringCS(), HashStringCS());
  m->UpdateTask();
  ASSERT_EQ(m->GetRunState(), Module::eError);
  ASSERT_FALSE(m->GetMultiplayer().IsValid());
  // Nothing is held: the logout used to stay in state 9 for good and refuse every later one.
  actions.clear();
  Trigger("MULTIPLAYER_DoLogout");
  EXPECT_EQ(actions, (std::vector<std::string>{"MULTIPLAYER_DoLogout_end"}));
  EXPECT_EQ(m->GetRunState(), Module::eError);
  actions.clear();
  Trigger("MULTIPLAYER_DoLogout");
  EXPECT_EQ(actions, (std::vector<std::string>{"MULTIPLAYER_DoLogout_end"}));
}

TEST_F(MultiplayerModule, BackEndResults) {
  Module* m = Ready();
  struct TCase {
    s32 result;
    const char* code;
    const char* category;
    s32 state;
  } cases[] = {
      {1, "DOWN", "MultiplayerNotificationCategory_ErrorClassA", Module::eError},
      {2, "NONE", "MultiplayerNotificationCategory_ErrorClassC", Module::eReady},
      {3, "TWICE", "MultiplayerNotificationCategory_ErrorClassA", Module::eError},
      {4, "HELLO", "MultiplayerNotificationCategory_Informativo", Module::eError},
      {0, "WELCOME", "MultiplayerNotificationCategory_Informativo", Module::eReady},
  };
  for (const TCase& c : cases) {
    actions.clear();
    back->Notify(comMultiplayer::EResult(c.result), HashStringCS(c.code), HashStringCS("d"), HashStringCS("x"));
    EXPECT_EQ(Code(*m), c.code);
    EXPECT_STREQ(m->GetNotification().mCategory.c_str(), c.category);
    EXPECT_STREQ(m->GetNotification().mExtra.c_str(), "x");
    EXPECT_EQ(m->GetRunState(), c.state) << c.result;
  }
  // A ready result with a code: the notification comes before "MULTIPLAYER_Ready".
  EXPECT_EQ(actions, (std::vector<std::string>{"MULTIPLAYER_DoMultiplayerNotification", "MULTIPLAYER_Ready"}));
  actions.clear();
  back->Notify(comMultiplayer::EResult(0), HashStringCS(), HashStringCS(), HashStringCS());
  EXPECT_EQ(actions, (std::vector<std::string>{"MULTIPLAYER_Ready"}));
  actions.clear();
  back->Notify(comMultiplayer::EResult(6), HashStringCS(), HashStringCS(), HashStringCS());
  EXPECT_EQ(actions, (std::vector<std::string>{"MULTIPLAYER_Notify_Quick_Match_Invited_Party"}));
  // The code with a blank is kept as it is.
  back->missing.insert("MULTIPLAYER_DoJoinGame");
  Trigger("MULTIPLAYER_DoJoinGame");
  EXPECT_EQ(Code(*m), "INVALID PROCESS");
}

TEST_F(MultiplayerModule, ProgressMessagesShowOneAfterTheOtherAndStopTimeOutEmptiesThem) {
  Module* m = Ready();
  m->OnSessionCallback("uno", 1, 4);
  m->OnMultiplayerCallback("dos", 2, 4);
  m->Update(33);
  EXPECT_STREQ(m->GetProgressText().c_str(), "uno");
  gui::CGameDataQuery percent;
  percent.mKey = NS("Progress_Porcentaje");
  EXPECT_STREQ(m->GetString(percent), "25 %");
  m->Update(33);
  // Shown for at least a second.
  EXPECT_STREQ(m->GetProgressText().c_str(), "uno");
  EXPECT_EQ(m->GetProgressQueueSize(), 2u);
  Trigger("MULTIPLAYER_DoCreateGame");
  EXPECT_EQ(m->GetProgressQueueSize(), 0u);
  EXPECT_STREQ(m->GetProgressText().c_str(), "");
  EXPECT_STREQ(m->GetString(percent), "");
}

TEST_F(MultiplayerModule, EndEmptiesTheTablesAndClosesEverything) {
  Module* m = Ready();
  CPropTable base;
  base.CreateBody();
  comTableInfo::SetGameName(base, HashStringNS("Quill"));
  m->MergeBaseParams(base);
  Trigger("MULTIPLAYER_DoCreateGame");
  app->GetModuleManager()->DisableModule(app->GetModuleManager()->FindModule(m));
  EXPECT_TRUE(m->GetBaseParams().IsEmpty());
  EXPECT_EQ(m->GetRegisteredTriggerCount(), 0u);
  EXPECT_EQ(m->GetClosingBackEndCount(), 1u);
  EXPECT_EQ(m->GetClosingSessionCount(), 1u);
  // The closing session is released by the task, which keeps running while disabled.
  back->Session()->Notify(comGameSession::eResult_Closed, nullptr, HashStringCS());
  EXPECT_EQ(m->GetClosingSessionCount(), 0u);
}

}  // namespace
