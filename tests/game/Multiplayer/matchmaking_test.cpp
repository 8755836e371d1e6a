// The matchmaking server and its clients in one process over 127.0.0.1: match servers announcing,
// remote browsers following the list, quick matches placed; the server's guards against a peer
// acting for another's server; and the client objects' own edge cases without a server.
#include <cstdio>
#include <string>
#include <vector>

#include "Multiplayer/CMatchMakingServer.h"
#include "MultiplayerTest.h"
#include "com/CMatchBrowser.h"
#include "com/comMatchMaking.h"
#include "com/comMatchServer.h"
#include "res/EditRes.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using namespace qoz::test::mp;

struct TEvents {
  std::vector<int> seen;
  std::vector<CPropTable> tables;
  bool withData = false;
  void On(comMatchMaking&, com::EMatchMakingResult r, const void* data, const qot::HashStringNS&) {
    seen.push_back(int(r));
    withData = data != nullptr;
    if ((r == 4 || r == 5 || r == 7 || r == 8) && data) tables.push_back(static_cast<const CPropTable*>(data)->Clone());
  }
  com::TMatchMakingDelegate Delegate() { return {this, &TEvents::On}; }
  int Count(int r) const {
    int n = 0;
    for (int s : seen) n += s == r;
    return n;
  }
};

struct TBrowserLog {
  std::vector<int> seen;
  std::vector<CPropTable> tables;
  void On(comMatchBrowser&, com::IMatchBrowser::EResult r, const CPropTable& t) {
    seen.push_back(int(r));
    tables.push_back(t.HasBody() ? t.Clone() : CPropTable());
  }
  com::IMatchBrowser::TResultDelegate Delegate() { return {this, &TBrowserLog::On}; }
};

struct TServerLog {
  std::vector<std::pair<int, u64>> seen;
  void On(comMatchServer&, com::EMatchServerResult r, qotNetInt64 id) { seen.push_back({int(r), id.GetValue()}); }
  com::TMatchServerDelegate Delegate() { return {this, &TServerLog::On}; }
};

CPropTable Match(const char* game, const char* mode, u16 slots) {
  CPropTable t;
  t.CreateBody();
  comTableInfo::SetGameName(t, HashStringNS(game));
  comTableInfo::SetGameMode(t, HashStringNS(mode));
  comTableInfo::SetMatchName(t, HashStringCS("Sala"));
  comTableInfo::SetMaxFactions(t, 1);
  comTableInfo::SetMaxPlayersForFaction(t, slots);
  return t;
}

comServerInfo Info(unsigned long long serverId) {
  comServerInfo info;
  info.SetAddress("127.0.0.1", 4567, qotNetInt64((unsigned long long)1));
  info.mServerId = qotNetInt64(serverId);
  return info;
}

class MatchMaking : public MultiplayerTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start("{ }");
  }
  void TearDown() override {
    server.Stop();
    MultiplayerTest::TearDown();
  }
  void Serve() {
    ASSERT_TRUE(server.Listen(0, nullptr, limits));
    ASSERT_TRUE(Pump([&] { return server.IsListening() || server.HasFailed(); }));
    ASSERT_TRUE(server.IsListening());
  }
  bool Connect(comMatchMaking& out, TEvents& events) {
    com::CMatchMakingRemote::Create(out, "127.0.0.1", server.GetPort(), events.Delegate());
    return Pump([&] { server.Update(sal::GetTickMs()); return events.Count(0) > 0 || events.Count(1) > 0; }) &&
           events.Count(0) == 1;
  }
  bool Wait(const std::function<bool()>& done) {
    return Pump([&] {
      server.Update(sal::GetTickMs());
      return done();
    });
  }
  com::CMatchMakingServer server;
  com::CMatchMakingServer::TLimits limits;
};

TEST_F(MatchMaking, AnnouncedMatchIsListedUpdatedAndLostWithItsHost) {
  Serve();
  TEvents hostEvents, browseEvents;
  comMatchMaking host, browse;
  ASSERT_TRUE(Connect(host, hostEvents));
  ASSERT_TRUE(Connect(browse, browseEvents));

  // A filter whose game name differs only in case lists it; one of another mode never does.
  TBrowserLog listed, other;
  comMatchBrowser browser, otherBrowser;
  CPropTable filter = Match("QUILLBRAWLER", "deathmatch", 0);
  ASSERT_TRUE(browse.CreateBrowser(browser, filter, listed.Delegate()));
  ASSERT_TRUE(browse.CreateBrowser(otherBrowser, Match("quillbrawler", "teams", 0), other.Delegate()));
  EXPECT_TRUE(browser.Refresh());
  EXPECT_TRUE(otherBrowser.Refresh());

  TServerLog serverLog;
  comMatchServer announced;
  ASSERT_TRUE(host.CreateServer(announced, Info(700), serverLog.Delegate()));
  ASSERT_TRUE(Wait([&] { return !serverLog.seen.empty(); }));
  EXPECT_EQ(serverLog.seen[0], std::make_pair(0, u64(0)));
  CPropTable match = Match("quillbrawler", "deathmatch", 8);
  const qotNetInt64 id = announced.CreateMatch(match);
  EXPECT_TRUE(id.IsValid());
  EXPECT_EQ(comTableInfo::GetServerId(match), qotNetInt64((unsigned long long)700));
  ASSERT_TRUE(Wait([&] { return serverLog.seen.size() == 2 && listed.seen.size() == 1; }));
  EXPECT_EQ(serverLog.seen[1], std::make_pair(2, id.GetValue()));
  ASSERT_EQ(browser.GetMatches().size(), 1u);
  const CPropTable& entry = browser.GetMatches()[0];
  EXPECT_STREQ(comTableInfo::GetServerAddr(entry), "127.0.0.1");
  EXPECT_EQ(comTableInfo::GetServerPort(entry), 4567);
  EXPECT_EQ(comTableInfo::GetMatchId(entry), id);

  // A player joining counts on the listed match.
  CPropTable player;
  player.CreateBody();
  comPlayerInfo::SetPlayerId(player, qotNetInt64((unsigned long long)55));
  comTableInfo::SetMatchId(player, id);
  comTableInfo::SetServerId(player, qotNetInt64((unsigned long long)700));
  announced.NewPlayer(player);
  ASSERT_TRUE(Wait([&] { return listed.seen.size() == 2; }));
  EXPECT_EQ(listed.seen[1], 2);
  EXPECT_EQ(comTableInfo::GetPlayersCount(browser.GetMatches()[0]), 1);

  // The host's connection goes: its match is lost on the browser.
  host.Get()->End();
  announced.Reset();
  host.Reset();
  ASSERT_TRUE(Wait([&] { return listed.seen.size() == 3; }));
  EXPECT_EQ(listed.seen[2], 1);
  EXPECT_TRUE(browser.GetMatches().empty());
  EXPECT_TRUE(other.seen.empty());
  EXPECT_EQ(server.GetMatchCount(), 0u);
}

TEST_F(MatchMaking, QuickMatchHostsTheFirstAndJoinsTheNextOnceTheMatchIsThere) {
  limits.mQuickWaitMs = 60000;
  Serve();
  TEvents firstEvents, secondEvents, badEvents;
  comMatchMaking first, second, bad;
  ASSERT_TRUE(Connect(first, firstEvents));
  ASSERT_TRUE(Connect(second, secondEvents));
  ASSERT_TRUE(Connect(bad, badEvents));
  CPropTable match = Match("quillbrawler", "deathmatch", 2);
  CPropTable player;
  player.CreateBody();
  ASSERT_TRUE(first.RequestQuickMatch(match, player));
  ASSERT_TRUE(Wait([&] { return firstEvents.Count(7) == 1; }));
  // The second asks while the first is still making its match: it waits for it.
  ASSERT_TRUE(second.RequestQuickMatch(match, player));
  const u64 until = sal::GetTickMs() + 100;
  Wait([&] { return sal::GetTickMs() > until; });
  EXPECT_TRUE(secondEvents.seen.size() == 1);

  TServerLog log;
  comMatchServer hosted;
  ASSERT_TRUE(first.CreateServer(hosted, Info(900), log.Delegate()));
  ASSERT_TRUE(Wait([&] { return !log.seen.empty(); }));
  CPropTable made = firstEvents.tables[0].FindValue<CPropTable>(HashStringNS("MatchParams"))->Clone();
  hosted.CreateMatch(made);
  ASSERT_TRUE(Wait([&] { return secondEvents.Count(8) == 1; }));
  const CPropTable* joined = secondEvents.tables[0].FindValue<CPropTable>(HashStringNS("MatchParams"));
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(comTableInfo::GetServerPort(*joined), 4567);
  EXPECT_EQ(comTableInfo::GetMatchId(*joined), comTableInfo::GetMatchId(made));

  // A request without match parameters cannot be placed.
  CPropTable request;
  request.CreateBody();
  request.Add(HashStringNS("PlayerParams"), player);
  ASSERT_TRUE(bad.GetConnection().Send(bad.GetMsgContainer()->GetMsgDesc(HashStringNS("NewPlayerQuickMatch")),
                                       qotNetData::CreateFromPropTable(request), 0));
  ASSERT_TRUE(Wait([&] { return badEvents.Count(9) == 1; }));
}

// Another connection's word about a server it did not announce changes nothing.
TEST_F(MatchMaking, AServerIdActsOnlyForTheConnectionThatAnnouncedIt) {
  Serve();
  TEvents ownerEvents, thiefEvents, browseEvents;
  comMatchMaking owner, thief, browse;
  ASSERT_TRUE(Connect(owner, ownerEvents));
  ASSERT_TRUE(Connect(thief, thiefEvents));
  ASSERT_TRUE(Connect(browse, browseEvents));
  TBrowserLog listed;
  comMatchBrowser browser;
  ASSERT_TRUE(browse.CreateBrowser(browser, Match("quillbrawler", "deathmatch", 0), listed.Delegate()));
  browser.Refresh();
  TServerLog ownerLog, thiefLog;
  comMatchServer mine, theirs;
  ASSERT_TRUE(owner.CreateServer(mine, Info(42), ownerLog.Delegate()));
  ASSERT_TRUE(Wait([&] { return !ownerLog.seen.empty(); }));
  CPropTable match = Match("quillbrawler", "deathmatch", 4);
  mine.CreateMatch(match);
  ASSERT_TRUE(Wait([&] { return listed.seen.size() == 1; }));

  // The same server id from the other connection is not accepted; its withdrawal, its match and its
  // updates of the owner's match are ignored.
  ASSERT_TRUE(thief.CreateServer(theirs, Info(42), thiefLog.Delegate()));
  CPropTable forged = match.Clone();
  comTableInfo::SetMatchName(forged, HashStringCS("Robada"));
  theirs.MatchUpdated(forged);
  CPropTable second = Match("quillbrawler", "deathmatch", 4);
  theirs.CreateMatch(second);
  theirs.Get()->Stop();
  // What the owner sends after them arrives after them: once it is seen, theirs were handled.
  CPropTable renamed = match.Clone();
  comTableInfo::SetMatchName(renamed, HashStringCS("Nueva"));
  mine.MatchUpdated(renamed);
  ASSERT_TRUE(Wait([&] { return listed.seen.size() == 2; }));
  EXPECT_TRUE(thiefLog.seen.empty());
  EXPECT_EQ(thiefEvents.Count(2) + thiefEvents.Count(3), 0);
  ASSERT_EQ(browser.GetMatches().size(), 1u);
  EXPECT_STREQ(comTableInfo::GetMatchName(browser.GetMatches()[0]).c_str(), "Nueva");
  EXPECT_EQ(listed.seen, (std::vector<int>{0, 2}));
}

TEST_F(MatchMaking, TheServerCountsAMatchsPlayersWhateverItsHostClaims) {
  Serve();
  TEvents hostEvents, browseEvents;
  comMatchMaking host, browse;
  ASSERT_TRUE(Connect(host, hostEvents));
  ASSERT_TRUE(Connect(browse, browseEvents));
  TBrowserLog listed;
  comMatchBrowser browser;
  ASSERT_TRUE(browse.CreateBrowser(browser, Match("quillbrawler", "deathmatch", 0), listed.Delegate()));
  browser.Refresh();
  TServerLog log;
  comMatchServer announced;
  ASSERT_TRUE(host.CreateServer(announced, Info(800), log.Delegate()));
  ASSERT_TRUE(Wait([&] { return !log.seen.empty(); }));
  CPropTable match = Match("quillbrawler", "deathmatch", 2);
  announced.CreateMatch(match);
  CPropTable player;
  player.CreateBody();
  comPlayerInfo::SetPlayerId(player, qotNetInt64((unsigned long long)56));
  announced.NewPlayer(player);
  ASSERT_TRUE(Wait([&] { return listed.seen.size() == 2; }));
  // Announced again (ServerCreatesMatch) or updated, the match claims no players: the count stays
  // the server's own.
  comTableInfo::SetPlayersCount(match, 0);
  announced.CreateMatch(match);
  ASSERT_TRUE(Wait([&] { return listed.seen.size() == 3; }));
  announced.MatchUpdated(match);
  ASSERT_TRUE(Wait([&] { return listed.seen.size() == 4; }));
  ASSERT_EQ(listed.tables.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(comTableInfo::GetPlayersCount(listed.tables[i]), 1) << i;
}

TEST_F(MatchMaking, ConnectionCapsHoldWhatAPeerMakesTheServerKeep) {
  limits.mServers = 2;
  limits.mMatches = 3;
  Serve();
  TEvents events;
  comMatchMaking peer;
  ASSERT_TRUE(Connect(peer, events));
  TServerLog log;
  std::vector<comMatchServer> servers(3);
  for (unsigned long long i = 0; i < 3; ++i) ASSERT_TRUE(peer.CreateServer(servers[i], Info(10 + i), log.Delegate()));
  ASSERT_TRUE(Wait([&] { return log.seen.size() >= 2; }));
  for (int i = 0; i < 5; ++i) {
    CPropTable match = Match("quillbrawler", "deathmatch", 4);
    servers[0].CreateMatch(match);
  }
  ASSERT_TRUE(Wait([&] { return events.Count(3) >= 3; }));
  const u64 until = sal::GetTickMs() + 100;
  Wait([&] { return sal::GetTickMs() > until; });
  EXPECT_EQ(events.Count(2), 2);
  EXPECT_EQ(events.Count(3), 3);
  EXPECT_EQ(server.GetMatchCount(), 3u);
}

// A connection that never says what it is for holds its place only for a while, and gives it up to a
// newcomer when every place is taken; hosts and browsers that went quiet after speaking stay.
TEST_F(MatchMaking, ASilentConnectionExpiresAndGivesWayWhileSpeakingOnesStay) {
  limits.mConnections = 3;
  Serve();
  TEvents silentEvents, hostEvents, browseEvents;
  comMatchMaking silent, host, browse;
  ASSERT_TRUE(Connect(silent, silentEvents));
  ASSERT_TRUE(Connect(host, hostEvents));
  ASSERT_TRUE(Connect(browse, browseEvents));
  TServerLog log;
  comMatchServer announced;
  ASSERT_TRUE(host.CreateServer(announced, Info(800), log.Delegate()));
  TBrowserLog listed;
  comMatchBrowser browser;
  ASSERT_TRUE(browse.CreateBrowser(browser, Match("quillbrawler", "deathmatch", 0), listed.Delegate()));
  EXPECT_TRUE(browser.Refresh());
  ASSERT_TRUE(Wait([&] { return !log.seen.empty(); }));
  CPropTable match = Match("quillbrawler", "deathmatch", 8);
  announced.CreateMatch(match);
  ASSERT_TRUE(Wait([&] { return listed.seen.size() == 1; }));

  // Just short of the time-out nobody goes; at it only the silent one does.
  const u64 connected = sal::GetTickMs();
  server.Update(connected + com::CMatchMakingServer::kSilentTimeoutMs - 5000);
  EXPECT_EQ(server.GetClientCount(), 3u);
  server.Update(connected + com::CMatchMakingServer::kSilentTimeoutMs);
  ASSERT_TRUE(Wait([&] { return silentEvents.Count(1) == 1; }));
  EXPECT_EQ(server.GetClientCount(), 2u);
  comTableInfo::SetMatchName(match, HashStringCS("Renamed"));
  announced.MatchUpdated(match);
  ASSERT_TRUE(Wait([&] { return listed.seen.size() == 2; }));
  EXPECT_EQ(hostEvents.Count(1), 0);
  EXPECT_EQ(browseEvents.Count(1), 0);

  // Every place taken: the newcomer takes the silent one's, never a speaking one's.
  TEvents idleEvents, newcomerEvents;
  comMatchMaking idle, newcomer;
  ASSERT_TRUE(Connect(idle, idleEvents));
  ASSERT_TRUE(Connect(newcomer, newcomerEvents));
  ASSERT_TRUE(Wait([&] { return idleEvents.Count(1) == 1; }));
  EXPECT_EQ(server.GetClientCount(), 3u);
  EXPECT_EQ(newcomerEvents.Count(1), 0);
  EXPECT_EQ(hostEvents.Count(1), 0);
  EXPECT_EQ(browseEvents.Count(1), 0);
}

// "CreateBrowser" is answered with no more matches than a browser keeps, each in its latest form.
TEST_F(MatchMaking, ABrowsersListIsBoundAtWhatItKeepsAndShowsTheLatestTables) {
  const u32 made = com::CMatchMakingServer::kMaxListedMatches + 16;
  limits.mMatches = made;
  Serve();
  TEvents hostEvents, browseEvents, watchEvents;
  comMatchMaking host, browse, watch;
  ASSERT_TRUE(Connect(host, hostEvents));
  ASSERT_TRUE(Connect(browse, browseEvents));
  ASSERT_TRUE(Connect(watch, watchEvents));
  // Another connection's browser shows when the server has taken the update.
  TBrowserLog watched;
  comMatchBrowser watcher;
  ASSERT_TRUE(watch.CreateBrowser(watcher, Match("quillbrawler", "deathmatch", 0), watched.Delegate()));
  EXPECT_TRUE(watcher.Refresh());
  TServerLog log;
  comMatchServer announced;
  ASSERT_TRUE(host.CreateServer(announced, Info(810), log.Delegate()));
  ASSERT_TRUE(Wait([&] { return !log.seen.empty(); }));
  CPropTable first = Match("quillbrawler", "deathmatch", 8);
  announced.CreateMatch(first);
  for (u32 i = 1; i < made; ++i) {
    CPropTable match = Match("quillbrawler", "deathmatch", 8);
    announced.CreateMatch(match);
  }
  const auto many = [&](const std::function<bool()>& done) {
    return Pump([&] { server.Update(sal::GetTickMs()); return done(); }, 20000);
  };
  ASSERT_TRUE(many([&] { return log.seen.size() == 1 + made; }));
  comTableInfo::SetMatchName(first, HashStringCS("Renamed"));
  announced.MatchUpdated(first);
  ASSERT_TRUE(many([&] { return watchEvents.Count(5) == 1; }));

  // The browser keeps its own copy of each match: count what arrives on the connection.
  TBrowserLog listed;
  comMatchBrowser browser;
  ASSERT_TRUE(browse.CreateBrowser(browser, Match("quillbrawler", "deathmatch", 0), listed.Delegate()));
  EXPECT_TRUE(browser.Refresh());
  ASSERT_TRUE(many([&] { return u32(browseEvents.Count(4)) >= com::CMatchMakingServer::kMaxListedMatches; }));
  const u64 until = sal::GetTickMs() + 200;
  Wait([&] { return sal::GetTickMs() > until; });
  EXPECT_EQ(u32(browseEvents.Count(4)), com::CMatchMakingServer::kMaxListedMatches);
  ASSERT_FALSE(browseEvents.tables.empty());
  bool renamed = false;
  for (const CPropTable& t : browseEvents.tables)
    renamed |= comTableInfo::GetMatchId(t) == comTableInfo::GetMatchId(first) &&
               std::string(comTableInfo::GetMatchName(t).c_str()) == "Renamed";
  EXPECT_TRUE(renamed);
}

// ---- the client objects alone ----

TEST_F(MatchMaking, ServerDescriptionIsNinetyTwoBytesWithoutTheSendersPointers) {
  comServerInfo info = Info(0x0102030405060708ull);
  info.SetGame(HashStringNS("quillbrawler"), HashStringNS("deathmatch"));
  u8 bytes[comServerInfo::kWireSize];
  info.Write(bytes);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "127.0.0.1");
  EXPECT_EQ(bytes[64] | bytes[65] << 8, 4567);
  for (int i = 76; i < 84; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[84], 0x08);
  EXPECT_EQ(bytes[91], 0x01);
  comServerInfo back;
  ASSERT_TRUE(back.Read(bytes, s32(sizeof bytes)));
  EXPECT_EQ(back.mServerId, info.mServerId);
  EXPECT_EQ(back.mPort, 4567);
  // A host text must end within its 64 bytes; a longer one is not copied.
  for (int i = 0; i < 64; ++i) bytes[i] = 'a';
  EXPECT_FALSE(back.Read(bytes, s32(sizeof bytes)));
  EXPECT_FALSE(back.Read(bytes, 91));
  const std::string longHost(64, 'h');
  back.SetAddress(longHost.c_str(), 1, qotNetInt64());
  EXPECT_STREQ(back.mHostName, "127.0.0.1");
  EXPECT_EQ(back.mPort, 1);
}

TEST_F(MatchMaking, MatchServerWithoutAConnectionStillNamesItsMatches) {
  com::CMatchServer* object = New<com::CMatchServer>();
  comMatchServer server(object);
  TServerLog log;
  // An empty connection: started, nothing announced, no events.
  ASSERT_TRUE(object->Start(comMatchMaking(), Info(5), log.Delegate()));
  CPropTable fresh = Match("g", "m", 2);
  const qotNetInt64 made = server.CreateMatch(fresh);
  EXPECT_TRUE(made.IsValid());
  EXPECT_EQ(comTableInfo::GetMatchId(fresh), made);
  EXPECT_EQ(comTableInfo::GetServerId(fresh), qotNetInt64((unsigned long long)5));
  CPropTable kept = Match("g", "m", 2);
  comTableInfo::SetMatchId(kept, qotNetInt64((unsigned long long)77));
  EXPECT_EQ(server.CreateMatch(kept), qotNetInt64((unsigned long long)77));
  // "MatchAccepted" for a created match notifies once; another server's acceptance nothing.
  comMatchMaking none;
  const qotNetInt64 other((unsigned long long)6);
  for (int i = 0; i < 2; ++i) object->OnMatchMaking(none, com::eMatchMaking_MatchAccepted, &made, HashStringNS());
  object->OnMatchMaking(none, com::eMatchMaking_ServerAccepted, &other, HashStringNS());
  object->OnMatchMaking(none, com::eMatchMaking_ServerAccepted, nullptr, HashStringNS());
  ASSERT_EQ(log.seen.size(), 1u);
  EXPECT_EQ(log.seen[0], std::make_pair(2, made.GetValue()));
  EXPECT_EQ(comMatchServer().CreateMatch(fresh), qotNetInt64());
}

TEST_F(MatchMaking, RemoteBrowserEdgeCases) {
  comMatchMaking unconnected;
  com::CMatchMakingRemote::Create(unconnected, "", 1, {});
  EXPECT_FALSE(unconnected.GetConnection().IsValid());
  // Without a connection a quick match request answers true and sends nothing.
  EXPECT_TRUE(unconnected.RequestQuickMatch(Match("g", "m", 2), CPropTable()));
  TBrowserLog log;
  comMatchBrowser browser;
  ASSERT_TRUE(unconnected.CreateBrowser(browser, Match("g", "m", 0), log.Delegate()));
  auto* remote = static_cast<com::CMatchBrowserRemote*>(browser.Get());
  EXPECT_TRUE(browser.Refresh());
  auto table = [](unsigned long long server, unsigned long long match, u16 players) {
    CPropTable t = Match("g", "m", 8);
    comTableInfo::SetServerId(t, qotNetInt64(server));
    comTableInfo::SetMatchId(t, qotNetInt64(match));
    comTableInfo::SetPlayersCount(t, players);
    return t;
  };
  auto lost = [&](const char* server, const char* match) {
    res::EditRes edit;
    if (server) edit.GetRoot().AddPair(HashStringNS("ServerId"), HashStringNS(server));
    if (match) edit.GetRoot().AddPair(HashStringNS("MatchId"), HashStringNS(match));
    res::CRes document;
    res::EditRes::ToRes(edit, document);
    const resLock root(&document);
    remote->OnMatchMaking(unconnected, com::eMatchMaking_MatchLost, &root, HashStringNS());
  };
  CPropTable a = table(1, 2, 0);
  remote->OnMatchMaking(unconnected, com::eMatchMaking_NewMatch, &a, HashStringNS());
  // The same match again merges silently.
  CPropTable again = table(1, 2, 3);
  remote->OnMatchMaking(unconnected, com::eMatchMaking_NewMatch, &again, HashStringNS());
  EXPECT_EQ(log.seen, (std::vector<int>{0}));
  EXPECT_EQ(comTableInfo::GetPlayersCount(browser.GetMatches()[0]), 3);
  CPropTable changed = table(1, 2, 4);
  remote->OnMatchMaking(unconnected, com::eMatchMaking_MatchUpdated, &changed, HashStringNS());
  CPropTable unknown = table(1, 9, 4);
  remote->OnMatchMaking(unconnected, com::eMatchMaking_MatchUpdated, &unknown, HashStringNS());
  // "MatchLost" with the same server but another match leaves the list as it is.
  lost("1", "3");
  lost("1", nullptr);
  EXPECT_EQ(log.seen, (std::vector<int>{0, 2}));
  lost("1", "2");
  EXPECT_EQ(log.seen, (std::vector<int>{0, 2, 1}));
  EXPECT_TRUE(browser.GetMatches().empty());
  // The list is bounded.
  for (unsigned long long i = 0; i < com::CMatchBrowserRemote::kMaxMatches + 5; ++i) {
    CPropTable t = table(3, 100 + i, 0);
    remote->OnMatchMaking(unconnected, com::eMatchMaking_NewMatch, &t, HashStringNS());
  }
  EXPECT_EQ(browser.GetMatches().size(), com::CMatchBrowserRemote::kMaxMatches);
  // Stopped: no matches, the invalid id, nothing more heard.
  remote->Stop();
  EXPECT_TRUE(browser.GetMatches().empty());
  EXPECT_FALSE(remote->GetBrowserId().IsValid());
  CPropTable late = table(4, 4, 0);
  remote->OnMatchMaking(unconnected, com::eMatchMaking_NewMatch, &late, HashStringNS());
  EXPECT_TRUE(browser.GetMatches().empty());
}

TEST_F(MatchMaking, LocalConnectionBrowsesTheLanAndMakesNoServer) {
  comMatchMaking local;
  ASSERT_TRUE(com::CMatchMakingLocal::Create(local, {}));
  EXPECT_FALSE(local.IsRemote());
  comMatchServer untouched(New<com::CMatchServer>());
  EXPECT_FALSE(local.CreateServer(untouched, Info(1), {}));
  EXPECT_TRUE(untouched.IsValid());
  TBrowserLog log;
  comMatchBrowser browser;
  ASSERT_TRUE(local.CreateBrowser(browser, Match("QuillBrawler", "deathmatch", 0), log.Delegate()));
  auto* lan = static_cast<com::CMatchBrowserLocal*>(browser.Get());
  qotNetServiceBrowser discovery;
  qotNetServiceDesc desc;
  std::snprintf(desc.mHostName, sizeof desc.mHostName, "%s", "192.0.2.7");
  desc.mPort = 4000;
  struct TCase {
    const char* game;
    const char* mode;
    unsigned long long service;
    bool listed;
  } cases[] = {
      {"quillbrawler", "deathmatch", 1, true},  // the game name in another case
      {"QuillBrawler", "teams", 2, false},      // another mode is never listed
      {"quillbrawler", "deathmatch", 1, true},  // the same service found twice stays one entry
  };
  for (const TCase& c : cases) {
    desc.mId = qotNetInt64(c.service);
    desc.mUserData = Match(c.game, c.mode, 4);
    comTableInfo::SetMatchId(desc.mUserData, qotNetInt64((unsigned long long)10));
    comTableInfo::SetServerId(desc.mUserData, qotNetInt64((unsigned long long)20));
    lan->OnService(discovery, &desc, NetServiceBrowser::eFound);
  }
  EXPECT_EQ(browser.GetMatches().size(), 1u);
  EXPECT_EQ(log.seen, (std::vector<int>{0, 2}));
  EXPECT_STREQ(comTableInfo::GetServerAddr(browser.GetMatches()[0]), "192.0.2.7");
  EXPECT_EQ(comTableInfo::GetServerPort(browser.GetMatches()[0]), 4000);
}

}  // namespace
