// The faction balancer: the distribution by rating and by party as a table of cases, then the
// module on a host's session: which players it writes, on which results, and what it refuses.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Multiplayer/CFactionBalancerModule.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Data/MatchNames.h"
#include "Game/CChannel.h"
#include "Game/CSingleton.h"
#include "Game/WeakPtr.h"
#include "Level/CNetAdapter.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "com/comPlayerInfo.h"
#include "qot/mem/CreateObjects.h"
#include "support/AssertCapture.h"
#include "support/FakeGameSession.h"
#include "support/GutRuntime.h"

namespace qoz::test {
namespace {

using namespace game;
using namespace game::faction_balance;

constexpr u16 X = kNoFaction;

struct TIn {
  s32 elo;
  u16 faction;
  u64 party;  // 0: none
};

struct TCase {
  const char* name;
  u32 factions, perFaction;
  std::vector<TIn> players;
  EMethod method;
  std::vector<u16> placed;  // each player's new faction, X for none
};

TEST(FactionBalance, DistributesByRatingOrByParty) {
  const TCase cases[] = {
      {"players who play keep their faction; the newcomer goes to the emptiest",
       2, 4, {{1000, 0, 0}, {1000, 1, 0}, {900, 0, 0}, {500, X, 0}}, kByElo, {X, X, X, 1}},
      {"on equal counts the lower faction number", 2, 4, {{1000, 0, 0}, {1000, 1, 0}, {700, X, 0}}, kByElo, {X, X, 0}},
      {"a faction number past the factions is no faction", 2, 4, {{100, 5, 0}, {100, 1, 0}}, kByElo, {0, X}},
      // target 350: the first and the third are both 50 away, the first is placed first.
      {"equal distances: the earlier player", 2, 4, {{300, X, 0}, {100, X, 0}, {300, X, 0}}, kByElo, {0, 0, 1}},
      {"more players than factions x players: the last ones stay out",
       2, 1, {{100, X, 0}, {200, X, 0}, {300, X, 0}}, kByElo, {X, 1, 0}},
      {"players without a rating count -1", 2, 1, {{-1, X, 0}, {-1, X, 0}}, kByElo, {0, 1}},
      {"players who came alone are no party", 3, 2, {{100, X, 0}, {100, X, 0}}, kByElo, {0, 1}},
      // Both parties 0 away from the target: the one met first from the sorted list's end.
      {"equal parties at equal distance", 2, 2,
       {{100, X, 10}, {100, X, 10}, {100, X, 20}, {100, X, 20}}, kByParties, {0, 0, 1, 1}},
      {"parties stay together, nearest the target first; who came alone fills the room", 2, 3,
       {{100, X, 10}, {100, X, 10}, {400, X, 20}, {400, X, 20}, {300, X, 0}}, kByParties, {1, 1, 0, 0, 0}},
      {"a party past the room ends the parties; who came alone is still placed", 2, 2,
       {{100, X, 10}, {100, X, 10}, {100, X, 10}, {100, X, 0}}, kByParties, {X, X, X, 0}},
      {"a party of one is placed by rating", 2, 2, {{100, X, 10}, {100, X, 20}}, kByElo, {0, 1}},
      // Two ratings at the top of the range share a faction: its total passes 32 bits.
      {"ratings at the top of the range add up without wrapping", 1, 3,
       {{2147483647, X, 0}, {2147483647, X, 0}, {2147483647, X, 0}}, kByElo, {0, 0, 0}},
      {"a party of top ratings adds up without wrapping", 1, 2,
       {{2147483647, X, 10}, {2147483647, X, 10}}, kByParties, {0, 0}},
      {"a faction kept by players of top ratings adds up without wrapping", 1, 3,
       {{2147483647, 0, 0}, {2147483647, 0, 0}, {5, X, 0}}, kByElo, {X, X, 0}},
      {"no factions: refused", 0, 2, {{100, X, 0}}, kRefused, {X}},
      {"no room in a faction: refused", 2, 0, {{100, X, 0}}, kRefused, {X}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    dtl::vector<TPlayerInfo> players;
    for (u32 i = 0; i < c.players.size(); ++i) {
      TPlayerInfo p;
      p.mElo = c.players[i].elo;
      p.mFaction = c.players[i].faction;
      p.mPlayerId = qotNetInt64((unsigned long long)(i + 1));
      if (c.players[i].party) p.mPartyId = qotNetInt64((unsigned long long)c.players[i].party);
      players.push_back(p);
    }
    EXPECT_EQ(Distribute(c.factions, c.perFaction, players), c.method);
    std::vector<u16> placed;
    for (const TPlayerInfo& p : players) placed.push_back(p.mNewFaction);
    EXPECT_EQ(placed, c.placed);
  }
}

// A session whose player updates are applied and written down.
class RecordingSession : public FakeGameSession {
 public:
  std::vector<std::pair<u64, u16>> written;
  comPlayerInfo* UpdatePlayerInfoById(const qotNetInt64& id, const CPropTable& table) override {
    written.push_back({id.GetValue(), comPlayerInfo::GetFaction(table)});
    comPlayerInfo* p = FindPlayer(id);
    if (p) CPropTable::Merge(p->mProperties, table);
    return p;
  }
  // A player joins with a rating (the session tells its listeners: result 3).
  void Rated(u64 id, s32 elo) {
    CPropTable t;
    t.CreateBody();
    comPlayerInfo::SetPlayerId(t, qotNetInt64((unsigned long long)id));
    comPlayerInfo::SetIsLeader(t, id == 1);
    comPlayerInfo::SetLoadState(t, ePlayer_Lobby);
    comTableInfo::SetQuickMatchFilter(t, elo, 0);
    AddPlayer(t, qotNetInt64(), qotNetInt64(), -1);
  }
};

struct MatchConfigAnswer : CWeakRefTarget {
  s32 matchMode = MATCH_MODE_TEAM_DEATHMATCH;
  void On(const TMsgQueryMatchConfig* msg) {
    if (msg->mConfig) msg->mConfig->mMatchMode = matchMode;
  }
};

class FactionBalancerTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    application = std::make_unique<CChannel>("Application");
    application->RegisterCallback<TMsgQueryMatchConfig>(&answer, &MatchConfigAnswer::On);
    fake = cfg::CreateObject<RecordingSession>(0);
    session = comGameSession(fake);
    ASSERT_TRUE(fake->Init(comGameSession::TResultDelegate(), nullptr));
    comTableInfo::SetMaxFactions(fake->GetMatchInfo(), 2);
    comTableInfo::SetMaxPlayersForFaction(fake->GetMatchInfo(), 4);
    fake->Rated(1, 300);
    fake->Rated(2, 100);
    fake->Rated(3, 300);
    CNetAdapter::Get()->AttachGameSession(session);
  }
  void TearDown() override {
    module.reset();
    CNetAdapter::Get()->DetachGameSession();
    session.Reset();
    application.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    RuntimeTest::TearDown();
  }
  comPlayerInfo* Player(u64 id) { return fake->FindPlayer(qotNetInt64((unsigned long long)id)); }
  std::map<u64, u16> Factions() {
    std::map<u64, u16> out;
    for (const comPlayerInfo& p : fake->GetPlayers()) out[p.GetPlayerId().GetValue()] = p.GetFaction();
    return out;
  }
  void Enable() {
    module = std::make_unique<CFactionBalancerModule>();
    ASSERT_EQ(module->Init(), 1);
  }

  std::unique_ptr<CChannel> application;
  MatchConfigAnswer answer;
  RecordingSession* fake = nullptr;
  comGameSession session;
  std::unique_ptr<CFactionBalancerModule> module;
};

TEST_F(FactionBalancerTest, TheHostPlacesEveryoneAtInitAndOnJoinsAndLeaves) {
  Enable();
  // 2 against 1, by rating: 300 + 100 against 300.
  EXPECT_EQ(Factions(), (std::map<u64, u16>{{1, 0}, {2, 0}, {3, 1}}));
  fake->written.clear();

  fake->Rated(4, 200);
  EXPECT_EQ(fake->written.size(), 4u);
  EXPECT_EQ(Factions(), (std::map<u64, u16>{{1, 0}, {2, 0}, {3, 1}, {4, 1}}));

  // The leaver is still listed while the result is delivered, and is left out.
  fake->written.clear();
  fake->Notify(comGameSession::eResult_PlayerRemoved, Player(4), HashStringCS());
  for (const auto& w : fake->written) EXPECT_NE(w.first, 4u);
  EXPECT_EQ(fake->written.size(), 3u);

  // Other results change nothing.
  fake->written.clear();
  for (auto result : {comGameSession::eResult_PlayerUpdated, comGameSession::eResult_MigrationFinished,
                      comGameSession::eResult_ReadyChanged})
    fake->Notify(result, Player(2), HashStringCS());
  EXPECT_TRUE(fake->written.empty());

  // Disabled, it no longer listens.
  module->End();
  fake->Notify(comGameSession::eResult_PlayerAdded, Player(2), HashStringCS());
  EXPECT_TRUE(fake->written.empty());
}

TEST_F(FactionBalancerTest, PlayersInAMatchKeepTheirFactionsAndOnlyTheNewcomerIsWritten) {
  for (u64 id : {1, 2, 3}) {
    Player(id)->mState = ePlayer_Playing;
    comPlayerInfo::SetFaction(Player(id)->mProperties, id == 2 ? 1 : 0);
  }
  Enable();
  EXPECT_TRUE(fake->written.empty());
  fake->Rated(4, 100);
  EXPECT_EQ(fake->written, (std::vector<std::pair<u64, u16>>{{4, 1}}));
}

TEST_F(FactionBalancerTest, NothingIsWrittenOffTheHostWithoutAModeOrWithoutFactions) {
  fake->host = false;
  Enable();
  fake->Notify(comGameSession::eResult_PlayerAdded, Player(3), HashStringCS());
  EXPECT_TRUE(fake->written.empty());
  module.reset();

  fake->host = true;
  answer.matchMode = -1;
  Enable();
  fake->Notify(comGameSession::eResult_PlayerAdded, Player(3), HashStringCS());
  EXPECT_TRUE(fake->written.empty());
  module.reset();

  // A match table of no factions would divide by zero: refused, reported once, factions kept.
  answer.matchMode = MATCH_MODE_TEAM_DEATHMATCH;
  comTableInfo::SetMaxFactions(fake->GetMatchInfo(), 0);
  AssertCapture reports;
  Enable();
  fake->Notify(comGameSession::eResult_PlayerAdded, Player(3), HashStringCS());
  EXPECT_TRUE(fake->written.empty());
  ASSERT_EQ(reports.Reports().size(), 1u);
  EXPECT_NE(reports.Reports()[0].message.find("0 factions"), std::string::npos);

  // The session released: no more results reach the module.
  comTableInfo::SetMaxFactions(fake->GetMatchInfo(), 2);
  application->SendMessage(TMsgFreeSession{});
  fake->Notify(comGameSession::eResult_PlayerAdded, Player(3), HashStringCS());
  EXPECT_TRUE(fake->written.empty());
}

}  // namespace
}  // namespace qoz::test
