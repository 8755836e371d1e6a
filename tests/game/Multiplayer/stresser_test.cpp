// The server stress test in one process: the module's configuration, traffic log, bots and table
// provider, and the bot's reactions to its session's results and to the two bot messages, on fake
// back ends and sessions the test drives.
#include <cstring>
#include <string>
#include <vector>

#include "Multiplayer/CServerStresserModule.h"
#include "Multiplayer/CStresserBot.h"
#include "MultiplayerTest.h"
#include "gut/CGameDataQuery.h"
#include "qot/modules/Services.h"
#include "qot/random.h"
#include "res/CResManager.h"
#include "res/resFileId.h"
#include "sal/clock.h"

namespace qoz::test::mp {
namespace {
using gut::CServerStresserModule;
using gut::CStresserBot;
using TInfoGameMsg = CStresserBot::TInfoGameMsg;

constexpr const char* kHeader =
    "Clock;;S|R;Typ;Reliable#;Frm #;PktID;EXTRA1;EXTRA2;ByteLn;ByteLn cab;Time     ;Local IP:Port   ;RemoteIP:Port;SPID;"
    "SPIN;SPCO;OI;Suffix;Miscellaneous\n";

std::string Line(const char* sr, const char* id, int bytes, long long time) {
  return std::string("12:00:00.000;;") + sr + ";Nrm;RELIABLE_ORDERED;1;" + id + ";;;" + std::to_string(bytes) + ";" +
         std::to_string(bytes + 9) + ";" + std::to_string(time) + ";127.0.0.1:5000;127.0.0.1:5001;-1;-1;-1;-1;;\n";
}

std::vector<TInfoGameMsg> Read(const std::string& text) {
  dtl::vector<TInfoGameMsg> out;
  gut::stress_traffic::Read(text.data(), u32(text.size()), out);
  return std::vector<TInfoGameMsg>(out.begin(), out.end());
}

class Stresser : public MultiplayerTest {
 protected:
  void SetUp() override {
    MultiplayerTest::SetUp();
    com::CMultiplayerFactory::RegisterFactory(&Factory());
    Factory().refuse = false;
  }
  resLock Tree(const std::string& text) {
    const std::string name = "tree" + std::to_string(++mTrees) + ".cfg";
    WriteFile(name, text);
    return resLock(qot::GetResManager()->Load(resFileId(qot::io::CFileId((mTmp / name).c_str()))));
  }
  CServerStresserModule* Module(const std::string& config) {
    CServerStresserModule* m = New<CServerStresserModule>();
    modules.push_back(m);
    m->Configure(nullptr, Tree(config), resLock());
    return m;
  }
  void TearDown() override {
    for (CServerStresserModule* m : modules) cfg::DestroyObject(0, m);
    modules.clear();
    MultiplayerTest::TearDown();
  }
  std::vector<CServerStresserModule*> modules;
  int mTrees = 0;
};

constexpr const char* kFakeEntry = ".Multiplayer [ { .type Nothing } { .type Fake .Key 1 } { .type Fake .Key 2 } ]";

TEST_F(Stresser, BotsGetTheirNamesAndStartOffsetsAndTheFirstAvailableBackEnd) {
  CServerStresserModule* m =
      Module(std::string("{ .NumBots 3 .ElapsedTimeConnectingBots 2000 .MinFactions 2 .GameMode dm ") + kFakeEntry + " }");
  ASSERT_EQ(m->GetBotCount(), 3u);
  const char* names[] = {"StresserBot0", "StresserBot1", "StresserBot2"};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(m->GetBot(i)->GetStartOffset(), i * 2000u);
    EXPECT_STREQ(m->GetBot(i)->GetName().c_str(), names[i]);
    s32 real = 0, quick = 0;
    comTableInfo::GetQuickMatchFilter(m->GetBot(i)->GetPlayer(), &real, &quick);
    EXPECT_EQ(real, 1200);
    EXPECT_EQ(quick, 1200);
    EXPECT_EQ(comPlayerInfo::GetFaction(m->GetBot(i)->GetPlayer()), 0);
    EXPECT_EQ(comTableInfo::GetMinFactions(m->GetBot(i)->GetMatch()), 2);
  }
  // "Nothing" names no back end; the first "Fake" entry is taken, the second ignored.
  ASSERT_NE(m->GetMultiplayer(), nullptr);
  EXPECT_STREQ(m->GetMultiplayer()->mType.c_str(), "Fake");
  EXPECT_EQ(m->GetMultiplayer()->mConfig.DictFind("Key").AsUInt(0), 1u);
  EXPECT_STREQ(comTableInfo::GetGameMode(m->GetMatch()).c_str(), "dm");
}

TEST_F(Stresser, StartOffsetsStopAtTheLargestInsteadOfWrapping) {
  CServerStresserModule* m = Module(std::string("{ .NumBots 4 .ElapsedTimeConnectingBots 3000000000 ") + kFakeEntry + " }");
  ASSERT_EQ(m->GetBotCount(), 4u);
  const u32 offsets[] = {0u, 3000000000u, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(m->GetBot(i)->GetStartOffset(), offsets[i]) << i;
}

TEST_F(Stresser, WithoutAnAvailableBackEndNoBotStarts) {
  for (const char* entry : {"", ".Multiplayer [ { .type Nothing } ]", ".Multiplayer [ { .Key 1 } ]"}) {
    CServerStresserModule* m = Module(std::string("{ .NumBots 4 ") + entry + " }");
    EXPECT_EQ(m->GetBotCount(), 0u) << entry;
    EXPECT_EQ(m->GetMultiplayer(), nullptr) << entry;
  }
}

TEST_F(Stresser, TheProbabilityKeysAreReadEachOnItsOwn) {
  struct TCase {
    const char* key;
    u32 (CServerStresserModule::*get)() const;
  } cases[] = {
      {"ProbabilidadServidorAbandonaPartidaEnLobby", &CServerStresserModule::GetServerLeavesInLobby},
      {"ProbabilidadClienteAbandonaPartidaEnLobby", &CServerStresserModule::GetClientLeavesInLobby},
      {"ProbabilidadServidorAbandonaPartidaEnGame", &CServerStresserModule::GetServerLeavesInGame},
      {"ProbabilidadClienteAbandonaPartidaEnGame", &CServerStresserModule::GetClientLeavesInGame},
  };
  for (const TCase& c : cases)
    for (const char* percent : {"", ".PercentGoBackLobby 70"}) {
      CServerStresserModule* m = Module(std::string("{ .NumBots 0 .") + c.key + " 35 " + percent + " }");
      EXPECT_EQ((m->*c.get)(), 35u) << c.key << percent;
      EXPECT_EQ(m->GetPercentGoBackLobby(), percent[0] ? 70u : 50u) << c.key;
      u32 others = 0;
      for (const TCase& o : cases) others += (m->*o.get)();
      EXPECT_EQ(others, 35u) << c.key;
    }
}

TEST_F(Stresser, TheTrafficLogKeepsTheSentGameMessagesFromTheFirst) {
  std::string log = kHeader;
  log += "\n";
  log += Line("Rcv", "ID_USER_PACKET_GAME_MSG", 70, 1400);
  log += Line("Snd", "ID_CONNECTED_PING", 9, 1450);
  log += Line("Snd", "ID_USER_PACKET_GAME_MSG", 40, 1500);
  log += Line("snd", "id_user_packet_game_msg", 52, 1750);
  log += "garbage without cells\n";
  log += std::string(gut::stress_traffic::kMaxLine + 10, ';') + "\n";
  log += Line("Snd", "ID_USER_PACKET_GAME_MSG", 16, 1990);
  // Still being written: not read.
  std::string last = Line("Snd", "ID_USER_PACKET_GAME_MSG", 99, 2500);
  log += last.substr(0, last.size() - 1);
  const std::vector<TInfoGameMsg> got = Read(log);
  ASSERT_EQ(got.size(), 3u);
  const s64 times[] = {0, 250, 490};
  const s32 sizes[] = {40, 52, 16};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].mTime, times[i]);
    EXPECT_EQ(got[i].mSize, sizes[i]);
    EXPECT_EQ(got[i].mSequence, s32(400 + i));
  }
}

TEST_F(Stresser, TimesAtTheEndsOfTheRangeAreHeldWithoutWrapping) {
  // The first record sets the base; a later one a whole range away is dropped, not wrapped around
  // into a small offset.
  const std::string header = "S|R;PktID;ByteLn;Time;\n";
  for (const char* first : {"-99999999999999999999999", "99999999999999999999999"}) {
    const std::string far = first[0] == '-' ? "99999999999999999999999" : "-99999999999999999999999";
    const std::vector<TInfoGameMsg> got = Read(header + "Snd;ID_USER_PACKET_GAME_MSG;10;" + first + ";\n" +
                                               "Snd;ID_USER_PACKET_GAME_MSG;11;" + far + ";\n" +
                                               "Snd;ID_USER_PACKET_GAME_MSG;12;" + first + ";\n");
    ASSERT_EQ(got.size(), 2u) << first;
    EXPECT_EQ(got[1].mTime, 0) << first;
    EXPECT_EQ(got[1].mSize, 12) << first;
  }
}

TEST_F(Stresser, TheTrafficHeaderIsMatchedWithoutBlanksAndCase) {
  // Columns in another order, names in other cases and with blanks; "Time" last is never matched.
  const std::string header = "pktid ;  s | r;BYTELN;  T i m e  ;x\n";
  const std::string log = header + "ID_USER_PACKET_GAME_MSG;Snd;12;1500;x\n" + "ID_USER_PACKET_GAME_MSG;Snd;13;1750;x\n";
  const std::vector<TInfoGameMsg> got = Read(log);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].mTime, 250);
  EXPECT_EQ(got[1].mSize, 13);
  // Without a "Time" column every record reads the first cell as its time: offsets 0.
  const std::vector<TInfoGameMsg> noTime =
      Read("PktID;S|R;ByteLn;x\nID_USER_PACKET_GAME_MSG;Snd;12;x\nID_USER_PACKET_GAME_MSG;Snd;14;x\n");
  ASSERT_EQ(noTime.size(), 2u);
  EXPECT_EQ(noTime[1].mTime, 0);
  EXPECT_EQ(noTime[1].mSize, 14);
}

TEST_F(Stresser, TheTrafficFileIsReadByTheModuleAndBoundsTheGameLength) {
  std::string log = std::string(kHeader) + Line("Snd", "ID_USER_PACKET_GAME_MSG", 40, 1500) +
                    Line("Snd", "ID_USER_PACKET_GAME_MSG", 52, 91500);
  WriteFile("traffic.csv", log);
  CServerStresserModule* m = Module(std::string("{ .NumBots 1 .MatchFile \"traffic.csv\" ") + kFakeEntry + " }");
  ASSERT_EQ(m->GetTraffic().size(), 2u);
  EXPECT_EQ(m->GetBot(0)->GetGameLength(), 95000);
  // A file that is not there leaves the list empty and the default length.
  CServerStresserModule* none = Module(std::string("{ .NumBots 1 .MatchFile \"missing%%.csv\" ") + kFakeEntry + " }");
  EXPECT_STREQ(none->GetTrafficFile(), "missing%.csv");
  EXPECT_TRUE(none->GetTraffic().empty());
  EXPECT_EQ(none->GetBot(0)->GetGameLength(), 10000);
}

TEST_F(Stresser, TheLargeLegitimateLogIsReadWhole) {
  std::string log = kHeader;
  for (int i = 0; i < 20000; ++i) log += Line(i % 3 ? "Snd" : "Rcv", "ID_USER_PACKET_GAME_MSG", 64, 1000 + i * 10);
  EXPECT_EQ(Read(log).size(), 13333u);
}

TEST_F(Stresser, TheTableProvider) {
  CServerStresserModule* m = Module("{ .NumBots 0 }");
  EXPECT_STREQ(m->GetName().c_str(), "ServerStresser");
  EXPECT_STREQ(m->GetCell(17), "");  // no columns yet
  m->SetColumnCount(15);
  m->SetCell(1, 2, "r1c2");
  EXPECT_STREQ(m->GetCell(17), "r1c2");
  EXPECT_STREQ(m->GetCell(15 * 20), "");
  EXPECT_STREQ(m->GetCell(-1), "");
  gui::CGameDataQuery query;
  const resLock rows = Tree("[ ServerStresser Rows ]");
  m->BindQuery(&query, rows);
  EXPECT_EQ(m->GetFloat(query), 1.0f);
  const resLock width0 = Tree("[ ServerStresser columnwidth 0 ]"), width3 = Tree("[ ServerStresser columnwidth 3 ]");
  m->BindQuery(&query, width0);
  EXPECT_EQ(m->GetFloat(query), 50.0f);
  EXPECT_STREQ(m->GetString(query), "columnwidth");
  m->BindQuery(&query, width3);
  EXPECT_EQ(m->GetFloat(query), 20.0f);
  const resLock cell = Tree("[ ServerStresser cell 17 ]");
  m->BindQuery(&query, cell);
  EXPECT_STREQ(m->GetString(query), "r1c2");
  query.mProvider = nullptr;
}

// ---- the bot ----

// The bots' clock, moved by the test.
s64 gFakeMicros = 0;
void FakeClock(s64& seconds, s64& micros) {
  seconds = gFakeMicros / 1000000;
  micros = gFakeMicros % 1000000;
}

class Bot : public Stresser {
 protected:
  void SetUp() override {
    Stresser::SetUp();
    gFakeMicros = 0;
    sal::SetClockSource(&FakeClock);
  }
  // Ticks the bot every millisecond until the state is no longer the given one, at most ms.
  bool TickWhile(u32 state, u32 ms) {
    for (u32 i = 0; i < ms && bot->GetState() == state; ++i) {
      gFakeMicros += 1000;
      bot->Tick();
    }
    return bot->GetState() != state;
  }
  CStresserBot* Make(const std::vector<TInfoGameMsg>& traffic = {}, const std::string& times = "") {
    mTraffic.clear();
    for (const TInfoGameMsg& m : traffic) mTraffic.push_back(m);
    gut::TMultiplayerInfo info{NS("Fake"), resLock()};
    CPropTable match, player;
    match.CreateBody();
    comTableInfo::SetMinFactions(match, 2);
    comTableInfo::SetMinPlayersForFaction(match, 1);
    player.CreateBody();
    comPlayerInfo::SetPlayerName(player, HashStringCS("StresserBot7"));
    const resLock timeParams = times.empty() ? resLock() : Tree(times);
    bot = New<CStresserBot>(&info, timeParams, match, player, CStresserBot::TEventCallback(this, &Bot::OnEvent), &mTraffic);
    bot->Setup(50, 0, 0, 0, 0, 0);
    return bot;
  }
  // A fake session of two players as the bot's current one: the host is player 1.
  FakeGameSession* Session(bool host) {
    FakeGameSession* s = New<FakeGameSession>();
    session = comGameSession(s);
    s->host = host;
    s->local = qotNetInt64((unsigned long long)(host ? 1 : 2));
    s->hostId = qotNetInt64(1ull);
    s->Init(comGameSession::TResultDelegate(bot, &CStresserBot::OnSessionResult), nullptr);
    s->Add(1, ePlayer_Lobby, true);
    s->Add(2, ePlayer_Lobby, false);
    s->recordBroadcasts = true;
    bot->SetSession(session);
    return s;
  }
  void Result(comGameSession::EResult result) { bot->OnSessionResult(session, nullptr, result, HashStringCS()); }
  void EndGameFrom(FakeGameSession* s, u64 sender, u64 named) {
    comMsgParams params;
    params.mSender = qotNetInt64((unsigned long long)sender);
    u8 bytes[8];
    for (u32 i = 0; i < 8; ++i) bytes[i] = u8(named >> (8 * i));
    params.mData = qotNetData::CreateWithData(nullptr, -2, bytes, 8);
    const comMsgDesc desc = s->GetMsgDesc(NS(CStresserBot::kEndGameName));
    ASSERT_TRUE(desc.IsValid());
    params.mHeader = desc.GetId();
    desc.Call(params);
  }
  void OnEvent(u32 event, const HashStringCS& who) { events.push_back(std::to_string(event) + " " + who.c_str()); }
  void TearDown() override {
    if (bot) cfg::DestroyObject(0, bot);
    bot = nullptr;
    session.Reset();
    sal::SetClockSource(nullptr);
    Stresser::TearDown();
  }
  CStresserBot* bot = nullptr;
  comGameSession session;
  dtl::vector<TInfoGameMsg> mTraffic;
  std::vector<std::string> events;
};

TEST_F(Bot, TheReactionsToSessionResults) {
  using R = comGameSession;
  struct TCase {
    u32 state;
    R::EResult result;
    u32 after;
    const char* event;
  } cases[] = {
      {6, R::eResult_LoadStarted, 6, ""},          // 10 in state 6: nothing
      {4, R::eResult_LoadStarted, 6, ""},          // 10 in state 4: as 11
      {9, R::eResult_StartLoadReceived, 6, ""},    // 11 anywhere
      {4, R::eResult_SessionReady, 4, ""},         // 0 outside state 3: nothing, not even 4
      {6, R::eResult_SessionReady, 6, ""},
      {3, R::eResult_SessionReady, 4, ""},
      {6, R::eResult_BackToLobby, 4, ""},
      {9, R::eResult_GameEnded, 8, ""},
      {6, R::eResult_LoadCancelled, 8, ""},
      {4, R::eResult_ConnectionError, 11, "8 StresserBot7"},
      {4, R::eResult_PeersUnreachable, 11, "8 StresserBot7"},
      {3, R::eResult_NoMatchesFound, 11, "6 StresserBot7"},
      {4, R::eResult_KickedByPing, 11, "6 StresserBot7"},
      {4, R::eResult_JoinRefusedFull, 11, "6 StresserBot7"},
      {4, R::eResult_MigrationFinished, 4, ""},
  };
  for (const TCase& c : cases) {
    Make();
    FakeGameSession* s = Session(false);
    bot->ForceState(c.state);
    events.clear();
    Result(c.result);
    EXPECT_EQ(bot->GetState(), c.after) << c.state << " " << c.result;
    EXPECT_EQ(events.empty() ? std::string() : events.front(), c.event) << c.state << " " << c.result;
    if (c.after == 11) EXPECT_FALSE(bot->GetSession().IsValid());
    (void)s;
    cfg::DestroyObject(0, bot);
    bot = nullptr;
  }
}

TEST_F(Bot, AResultOfAnotherSessionIsIgnoredButItsCloseIsNot) {
  Make();
  Session(false);
  bot->ForceState(4);
  FakeGameSession* other = New<FakeGameSession>();
  comGameSession otherHandle(other);
  bot->OnSessionResult(otherHandle, nullptr, comGameSession::eResult_StartLoadReceived, HashStringCS());
  EXPECT_EQ(bot->GetState(), 4u);
  // Left, then closed: state 11 then 13, and the back end is asked to release it.
  Result(comGameSession::eResult_ConnectionError);
  ASSERT_EQ(bot->GetState(), 11u);
  comGameSession left = session;
  bot->OnSessionResult(left, nullptr, comGameSession::eResult_Closed, HashStringCS());
  EXPECT_EQ(bot->GetState(), 13u);
}

TEST_F(Bot, TheSessionReadyRegistersTheMessagesAndAClientSaysItIsReady) {
  Make();
  FakeGameSession* s = Session(false);
  bot->ForceState(3);
  Result(comGameSession::eResult_SessionReady);
  EXPECT_EQ(bot->GetState(), 4u);
  EXPECT_TRUE(s->GetMsgDesc(NS(CStresserBot::kEndGameName)).IsValid());
  EXPECT_TRUE(s->GetMsgDesc(NS(CStresserBot::kGameMsgName)).IsValid());
  EXPECT_EQ(s->GetMsgDesc(NS(CStresserBot::kEndGameName)).GetId(), 201);
  EXPECT_EQ(s->GetMsgDesc(NS(CStresserBot::kGameMsgName)).GetId(), 202);
}

TEST_F(Bot, TheEndGameMessage) {
  struct TCase {
    bool host;
    u32 state;
    u64 sender, named;
    u32 after;
    size_t sent;
  } cases[] = {
      {true, 7, 1, 1, 9, 1},    // state 7, hosting: ends the game itself and tells the others
      {false, 7, 1, 1, 9, 0},   // state 7, joined: ends it
      {false, 6, 1, 1, 11, 0},  // still playing: leaves
      {false, 7, 3, 3, 7, 0},   // not from the host: ignored
      {false, 7, 1, 3, 7, 0},   // naming another player: ignored
  };
  for (const TCase& c : cases) {
    Make();
    FakeGameSession* s = Session(c.host);
    bot->ForceState(3);
    Result(comGameSession::eResult_SessionReady);
    bot->ForceState(c.state);
    EndGameFrom(s, c.sender, c.named);
    EXPECT_EQ(bot->GetState(), c.after) << c.host << " " << c.state << " " << c.sender;
    EXPECT_EQ(s->SentOf(CStresserBot::kEndGameName).size(), c.sent) << c.host << " " << c.state;
    if (c.sent) {
      const std::vector<u8> payload = s->SentOf(CStresserBot::kEndGameName).front().bytes;
      EXPECT_EQ(payload, std::vector<u8>({1, 0, 0, 0, 0, 0, 0, 0}));
      EXPECT_EQ(bot->GetMatchesEnded(), 1u);
    }
    cfg::DestroyObject(0, bot);
    bot = nullptr;
  }
}

TEST_F(Bot, TheGameLengthAndTheWaitAfterLeaving) {
  EXPECT_EQ(Make({{0, 10, 400}, {90000, 10, 401}})->GetGameLength(), 95000);
  cfg::DestroyObject(0, bot);
  EXPECT_EQ(Make()->GetGameLength(), 10000);
  EXPECT_EQ(bot->GetGameEndedTime(), 5000u);
  cfg::DestroyObject(0, bot);
  Make({}, "{ .Lobby_Time 7 .GameEnded_Time 9 }");
  EXPECT_EQ(bot->GetLobbyTime(), 7u);
  EXPECT_EQ(bot->GetLoadingTime(), 5000u);
  EXPECT_EQ(bot->GetGameEndedTime(), 9u);
  u32 low = 0xFFFFFFFFu, high = 0;
  for (int i = 0; i < 2000; ++i) {
    bot->LeaveMatch();
    low = std::min(low, bot->GetGameEndedTime());
    high = std::max(high, bot->GetGameEndedTime());
  }
  EXPECT_LE(high, 10998u);
  EXPECT_GT(high, 9000u);
  EXPECT_LT(low, 1000u);
}

TEST_F(Bot, GivenASeedTheBotsChoicesRepeat) {
  const auto run = [&] {
    qot::SeedRandom(1234);
    std::vector<u32> waits;
    Make();
    for (int i = 0; i < 8; ++i) {
      bot->LeaveMatch();
      waits.push_back(bot->GetGameEndedTime());
    }
    cfg::DestroyObject(0, bot);
    bot = nullptr;
    return waits;
  };
  EXPECT_EQ(run(), run());
}

TEST_F(Bot, TheDriverLogsInQuickMatchesAndTimesOutAPhase) {
  Make({}, "{ .Connecting_TimeOut 50 .LookingForQM_TimeOut 50 }");
  bot->Tick();
  // Start offset 0: the back end is made at once and the bot logs in.
  ASSERT_EQ(bot->GetState(), 1u);
  ASSERT_TRUE(bot->GetBackEnd().IsValid());
  auto* backEnd = static_cast<FakeBackEnd*>(bot->GetBackEnd().Get());
  backEnd->Notify(com::CMultiplayer::eResult_Ready, HashStringCS(), HashStringCS(), HashStringCS());
  EXPECT_EQ(bot->GetState(), 3u);
  EXPECT_EQ(backEnd->calls, std::vector<std::string>({"quick"}));
  EXPECT_TRUE(comTableInfo::IsQuickMatch(backEnd->lastMatch));
  EXPECT_STREQ(comPlayerInfo::GetPlayerName(backEnd->lastPlayer).c_str(), "StresserBot7");
  // Nobody answers the quick match: the phase times out, event 6.
  ASSERT_TRUE(TickWhile(3, 100));
  EXPECT_EQ(events, std::vector<std::string>({"6 StresserBot7"}));
  // A lost back end counts event 8 and starts again.
  events.clear();
  backEnd->Notify(com::CMultiplayer::eResult_ConnectionError, HashStringCS(), HashStringCS(), HashStringCS());
  EXPECT_EQ(events, std::vector<std::string>({"8 StresserBot7"}));
  EXPECT_EQ(bot->GetState(), 0u);
  EXPECT_FALSE(bot->GetBackEnd().IsValid());
}

TEST_F(Bot, TheDriverPlaysTheRecordedTrafficAndTheHostEndsTheGame) {
  Make({{0, 24, 400}, {10, 48, 401}, {20, 0, 402}}, "{ .Lobby_Time 0 .Loading_Time 0 }");
  FakeGameSession* s = Session(true);
  bot->ForceState(3);
  Result(comGameSession::eResult_SessionReady);
  ASSERT_EQ(bot->GetState(), 4u);
  // The host starts loading once the lobby time is over and everybody is ready.
  for (comPlayerInfo& p : const_cast<dtl::vector<comPlayerInfo>&>(s->GetPlayers()))
    comPlayerInfo::SetIsReadyToLoad(p.mProperties, true);
  bot->Tick();
  EXPECT_TRUE(bot->AreAllPlayersReady());
  Result(comGameSession::eResult_LoadStarted);
  ASSERT_EQ(bot->GetState(), 6u);
  ASSERT_TRUE(TickWhile(6, 6000));
  EXPECT_EQ(bot->GetState(), 7u);
  EXPECT_EQ(bot->GetGameMessagesSent(), 3u);
  const std::vector<FakeGameSession::TSent> sent = s->SentOf(CStresserBot::kGameMsgName);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].bytes.size(), 24u);
  EXPECT_EQ(sent[1].bytes.size(), 48u);
  EXPECT_EQ(sent[2].bytes.size(), 0u);
}

}  // namespace
}  // namespace qoz::test::mp
