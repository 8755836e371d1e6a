// The scoreboard module: the orders, the counting of kills and awards on the host, the local board
// for the HUD, players leaving, the best player of a faction, the broadcast of changes and their
// reading on another peer, a change of host; then the results (victory, defeat, draw, rank, rating
// change), the gold rewards, and the rows the score providers show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Match/CScoreBoardModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Data/CDeviceProfiles.h"
#include "Data/StatIds.h"
#include "Entities/CAwardManager.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Level/CBotManager.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "MatchConfig/CMatchConfigModule.h"
#include "game/Level/MatchFixture.h"
#include "game/Level/SampleArenaFixture.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "support/AssertCapture.h"
#include "support/LanguageFile.h"
#include "support/MessageRecorder.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using TName = qot::HashStringNS;
using Board = CScoreBoardModule;

// score/kills/deaths/dogtags of a player (0 = a team bucket) of a team.
struct TRow {
  u64 player;
  s16 team;
  s32 score, kills, deaths, dogtags;
  u8 local = 0;
};

TScore Make(const TRow& r) {
  TScore s;
  s.mPlayerId = r.player ? Peer(r.player) : qotNetInt64();
  s.mFaction = r.team;
  s.mScore = r.score;
  s.mKills = r.kills;
  s.mDeaths = r.deaths;
  s.mDogtags = r.dogtags;
  s.mLocal = r.local;
  return s;
}

std::string Text(const TScore& s) {
  return std::to_string(s.mPlayerId.IsValid() ? s.mPlayerId.GetValue() : 0) + ":" + std::to_string(s.mFaction) + " " +
         std::to_string(s.mScore) + "/" + std::to_string(s.mKills) + "/" + std::to_string(s.mDeaths) + "/" +
         std::to_string(s.mDogtags) + (s.mLocal ? " local" : "");
}

template <class List>
std::vector<std::string> Texts(const List& scores, u32 count) {
  std::vector<std::string> out;
  for (u32 i = 0; i < count; ++i) out.push_back(Text(scores[i]));
  return out;
}

std::vector<std::string> Texts(const TMsgUpdateScoreBoard& board) { return Texts(board.mScores, board.mCount); }

// The final board's lines, and how often it was said to stand.
std::vector<std::string> gLines;
void Collect(const char* text, bool) { gLines.push_back(text); }
int gStood = 0;
void Stands() { ++gStood; }

// Ratings of the players' profiles, by player id.
std::map<u64, Board::TRating> gRatings;
bool LookUpRating(const qotNetInt64& player, Board::TRating* out) {
  const auto found = gRatings.find(player.GetValue());
  if (found == gRatings.end()) return false;
  *out = found->second;
  return true;
}

// The next match's setup, as the menus give it to the match configuration module.
struct SetupAnswer {
  TMatchConfig config;
  void Apply(CChannel* application) const {
    application->SendMessage(TMsgSetGameMode{config.mGameMode});
    application->SendMessage(TMsgSetMatchPrivacy{config.mPrivacy});
    application->SendMessage(TMsgSetMatchConfig{config.mMatchMode, config.mLocation, config.mTimeLimit, config.mScoreLimit,
                                                config.mAutoAssist, config.mBotCount, false});
  }
};

class ScoreBoardTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    UseMatchParams(".elo_first_num_matches [ 10 ] .elo_value_k_for_first_num_matches [ 32 ] .elo_value_k_for_not_first_num_matches [ 16 ]");
    CDeviceProfiles::Get()->Load();
    mSetup.config.mGameMode = GAME_MODE_MULTIPLAYER;
    mSetup.config.mMatchMode = MATCH_MODE_DEATHMATCH;
    mSetup.config.mPrivacy = 0;
    mSetup.config.mTimeLimit = 0;
    mSetup.config.mScoreLimit = 0;
    // The real configuration module answers the setup, not the match fixture's deathmatch answer.
    mDeathmatch.reset();
    mConfig = std::make_unique<CMatchConfigModule>();
    mHeard.Listen<TMsgUpdateScoreBoard>(mApplication.get(), "board");
    mHeard.Listen<TMsgFinishedMatchResults>(mApplication.get(), "results");
    gRatings.clear();
  }
  void TearDown() override {
    if (mBoard) mBoard->End();
    mBoard.reset();
    mEntities.clear();
    mConfig.reset();
    MatchTest::TearDown();
  }
  // A module for a match of that mode, following a bare level.
  void Open(s32 matchMode = MATCH_MODE_DEATHMATCH, bool profiles = true) {
    mSetup.config.mMatchMode = matchMode;
    mSetup.Apply(mApplication.get());
    if (mBoard) mBoard->End();
    mBoard = std::make_unique<Board>();
    if (profiles) mBoard->SetRatingLookup(&LookUpRating);
    ASSERT_EQ(mBoard->Init(), 1);
    NewLevel();
    mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel.get()});
    mHeard.Clear();
  }
  // A player's entity (its id, its faction) enters the level.
  CEntity* Join(u64 player, s32 entityId, s32 faction, bool local = false) {
    auto entity = std::make_unique<CEntity>();
    entity->mId = entityId;
    if (faction >= 0) {
      auto* stats = cfg::CreateObject<CStatsTable>(0);
      stats->DefineStat(STAT_FACTION, float(faction), 1.0f, 0);
      entity->AddComponent(stats);
    }
    TMsgPlayerCreated created;
    created.mPlayerId = Peer(player);
    created.mEntity = entity.get();
    created.mLocal = local ? 1 : 0;
    LevelChannel()->SendMessage(created);
    mEntities.push_back(std::move(entity));
    return mEntities.back().get();
  }
  void Kill(u64 killer, u64 victim) {
    TMsgPlayerKilled kill;
    if (killer) kill.mKillerNetId = Peer(killer);
    kill.mVictimNetId = Peer(victim);
    LevelChannel()->SendMessage(kill);
  }
  void Award(CEntity* entity, float score, s32 dogtags) {
    TMsgAwardGiven award;
    award.mOwnerId = u32(entity->mId);
    award.mMatchScore = score;
    award.mDogtags = dogtags;
    entity->mChannel.SendMessage(award);
  }
  std::string Of(u64 player) {
    const TScore* s = mBoard->FindScore(Peer(player));
    return s ? Text(*s) : "none";
  }
  // Every score entry, as it stands, in the board's order.
  std::vector<std::string> All() { return Texts(mBoard->GetScores(), mBoard->GetScores().size()); }
  std::vector<std::string> LastBoard() {
    auto& boards = mHeard.Got<TMsgUpdateScoreBoard>();
    return boards.empty() ? std::vector<std::string>{} : Texts(boards.back());
  }
  // The scoreboards this peer sent to a peer, unpacked.
  std::vector<TMsgUpdateScoreBoard> SentTo(u64 peer) {
    std::vector<TMsgUpdateScoreBoard> out;
    for (const auto& s : mFake->SentOf("UpdateScoreBoard")) {
      if (s.player != peer) continue;
      TMsgUpdateScoreBoard board;
      EXPECT_TRUE(NetUnpack(board, s.bytes.data(), u32(s.bytes.size())));
      out.push_back(board);
    }
    return out;
  }
  void SetScores(const std::vector<TRow>& rows) {
    auto& scores = mBoard->GetData()->mScores;
    scores.clear();
    for (const TRow& r : rows) scores.push_back(Make(r));
  }
  TMsgFinishedMatchResults Results() {
    mHeard.Clear();
    mBoard->SendFinishedMatchResults();
    auto& got = mHeard.Got<TMsgFinishedMatchResults>();
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? TMsgFinishedMatchResults() : got.back();
  }

  SetupAnswer mSetup;
  std::unique_ptr<CMatchConfigModule> mConfig;
  Recorder mHeard;
  std::unique_ptr<Board> mBoard;
  std::vector<std::unique_ptr<CEntity>> mEntities;
};

// ---- orders ----

TEST_F(ScoreBoardTest, TheThreeOrdersRankTheBetterFirst) {
  struct TCase {
    const char* name;
    Board::EOrder order;
    std::vector<TRow> in;
    std::vector<u64> expected;  // players, best first
  } cases[] = {
      {"score, then kills, then fewer deaths", Board::kOrderScore,
       {{1, 0, 10, 3, 1, 0}, {2, 0, 10, 3, 0, 0}, {3, 0, 12, 1, 5, 0}}, {3, 2, 1}},
      {"team first, then score", Board::kOrderTeam,
       {{1, 1, 50, 0, 0, 0}, {2, 0, 10, 0, 0, 0}, {3, 1, 60, 0, 0, 0}, {4, 0, 20, 0, 0, 0}}, {4, 2, 3, 1}},
      {"no team (0xFFFF) comes last in team order", Board::kOrderTeam,
       {{1, -1, 99, 0, 0, 0}, {2, 3, 1, 0, 0, 0}}, {2, 1}},
      {"dogtags first, then score", Board::kOrderDogtags,
       {{1, 0, 90, 0, 0, 1}, {2, 1, 10, 0, 0, 4}, {3, 0, 20, 0, 0, 4}}, {3, 2, 1}},
      {"unsigned: a huge score is the best", Board::kOrderScore,
       {{1, 0, 5, 0, 0, 0}, {2, 0, -1, 0, 0, 0}}, {2, 1}},
      // Every device shows tied players alike, whatever order it holds them in.
      {"ties by player id", Board::kOrderScore,
       {{9, 0, 10, 2, 1, 0}, {4, 0, 10, 2, 1, 0}, {6, 0, 10, 2, 1, 0}, {2, 0, 10, 2, 1, 0}}, {2, 4, 6, 9}},
      {"ties by player id, held the other way", Board::kOrderScore,
       {{2, 0, 10, 2, 1, 0}, {6, 0, 10, 2, 1, 0}, {4, 0, 10, 2, 1, 0}, {9, 0, 10, 2, 1, 0}}, {2, 4, 6, 9}},
      {"ties in a team by player id", Board::kOrderTeam,
       {{7, 1, 5, 0, 0, 0}, {3, 1, 5, 0, 0, 0}, {5, 0, 5, 0, 0, 0}}, {5, 3, 7}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    dtl::vector<TScore> scores;
    for (const TRow& r : c.in) scores.push_back(Make(r));
    Board::Sort(scores, c.order);
    std::vector<u64> got;
    for (const TScore& s : scores) got.push_back(s.mPlayerId.GetValue());
    EXPECT_EQ(got, c.expected);
  }
}

// ---- counting ----

TEST_F(ScoreBoardTest, KillsAndDeathsAreCountedOnTheHost) {
  Open();
  Join(1, 0x10000000, 1, true);
  Join(2, 0x20000000, 2);
  Join(1, 0x10000001, 1);  // a respawn keeps the entry
  EXPECT_EQ(mBoard->GetScores().size(), 2u);
  // Told of the level again, the board still counts each kill once.
  mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel.get()});
  Kill(1, 2);
  EXPECT_EQ(Of(1), "1:1 0/1/0/0 local");
  EXPECT_EQ(Of(2), "2:2 0/0/1/0");
  Kill(1, 1);  // a suicide: a death, no kill
  EXPECT_EQ(Of(1), "1:1 0/1/1/0 local");
  Kill(0, 2);  // a level hazard
  Kill(9, 2);  // a killer the board does not know
  EXPECT_EQ(Of(2), "2:2 0/0/3/0");
  Kill(2, 9);  // an unknown victim: the killer still counts
  EXPECT_EQ(Of(2), "2:2 0/1/3/0");
  // Each change sent the sorted board on "Application".
  EXPECT_EQ(LastBoard(), (std::vector<std::string>{"1:1 0/1/1/0 local", "2:2 0/1/3/0"}));
  // The changed bits wait for the broadcast.
  EXPECT_EQ(mBoard->FindScore(Peer(1))->mChanged, u32(Board::kChangedKills | Board::kChangedDeaths));
}

TEST_F(ScoreBoardTest, AClientLeavesTheCountingToTheHost) {
  UseSession(false);
  Open();
  CEntity* own = Join(1, 0x10000000, 1, true);
  CEntity* other = Join(2, 0x20000000, 2);
  Kill(1, 2);
  EXPECT_EQ(Of(1), "1:1 0/0/0/0 local");
  EXPECT_EQ(Of(2), "2:2 0/0/0/0");
  // Its own fighter's awards count here; another player's (the host's bot's) are the host's to count.
  Award(own, 10.0f, 1);
  Award(other, 10.0f, 1);
  EXPECT_EQ(Of(1), "1:1 10/0/0/1 local");
  EXPECT_EQ(Of(2), "2:2 0/0/0/0");
}

TEST_F(ScoreBoardTest, AwardsAddScoreAndDogtagsToTheEntitysPlayer) {
  Open();
  CEntity* own = Join(1, 0x10000000, 1, true);
  CEntity* other = Join(2, 0x20000000, 2);
  TMsgPlayerCreated twice{Peer(1), own, 1};  // told twice of the same entity: its awards count once
  LevelChannel()->SendMessage(twice);
  Award(own, 100.7f, 1);
  Award(other, 50.0f, 0);
  EXPECT_EQ(Of(1), "1:1 100/0/0/1 local");
  EXPECT_EQ(Of(2), "2:2 50/0/0/0");
  // A respawned player's awards come from its new entity.
  CEntity* again = Join(2, 0x20000001, 2);
  Award(again, 25.0f, 2);
  EXPECT_EQ(Of(2), "2:2 75/0/0/2");
  // Nothing negative or not finite is taken; an entity without a player is ignored.
  Award(own, -40.0f, -3);
  Award(own, NAN, 0);
  EXPECT_EQ(Of(1), "1:1 100/0/0/1 local");
  auto stray = std::make_unique<CEntity>();
  stray->mId = 0x30000000;
  Award(stray.get(), 10.0f, 1);
  EXPECT_EQ(mBoard->GetScores().size(), 2u);
  EXPECT_EQ(mBoard->FindScore(Peer(2))->mChanged, u32(Board::kChangedScore | Board::kChangedDogtags));
}

TEST_F(ScoreBoardTest, TheLocalBoardOfADeathmatchListsAtMostTenPlayersBestFirst) {
  Open();
  for (u64 p = 1; p <= 12; ++p) Join(p, s32(p << 28), s32(p), p == 1);
  for (u64 p = 2; p <= 12; ++p) Kill(p, 1);
  const auto board = mHeard.Got<TMsgUpdateScoreBoard>().back();
  ASSERT_EQ(board.mCount, 10u);
  EXPECT_EQ(board.mScores[0].mKills, 1);  // the killers lead
  for (u32 i = 0; i < board.mCount; ++i) EXPECT_NE(board.mScores[i].mPlayerId, Peer(1));
}

TEST_F(ScoreBoardTest, TheLocalBoardOfATeamMatchHoldsOneEntryPerTeam) {
  Open(MATCH_MODE_TEAM_DEATHMATCH);
  CEntity* own = Join(1, 0x10000000, 0, true);
  Join(2, 0x20000000, 1);
  CEntity* mate = Join(3, 0x30000000, 0);
  Join(4, 0x40000000, 1);
  Kill(2, 1);
  Kill(4, 3);
  Award(own, 100.0f, 1);
  Award(mate, 30.0f, 2);
  EXPECT_EQ(LastBoard(), (std::vector<std::string>{"0:0 130/0/2/3 local", "0:1 0/2/0/0"}));
  // A player who leaves keeps counting for the team's totals through an entry without a player.
  Input()->SendMessage(TMsgPlayerLost{Peer(3), 1});
  EXPECT_EQ(Of(3), "none");
  EXPECT_EQ(LastBoard(), (std::vector<std::string>{"0:0 130/0/2/3 local", "0:1 0/2/0/0"}));
  // Once the whole team is gone it is no longer shown.
  Input()->SendMessage(TMsgPlayerLost{Peer(2), 1});
  Input()->SendMessage(TMsgPlayerLost{Peer(4), 1});
  EXPECT_EQ(LastBoard(), (std::vector<std::string>{"0:0 130/0/2/3 local"}));
}

TEST_F(ScoreBoardTest, TheBestPlayerOfAFactionHasTheMostDogtags) {
  Open(MATCH_MODE_TEAM_DEATHMATCH);
  CEntity* a = Join(1, 0x10000000, 0, true);
  CEntity* b = Join(2, 0x20000000, 0);
  CEntity* c = Join(3, 0x30000000, 1);
  Award(a, 0.0f, 2);
  Award(b, 0.0f, 3);
  Award(c, 0.0f, 1);
  struct TCase {
    s32 entity;
    u8 expected;
  } cases[] = {{0x10000000, 0}, {0x20000000, 1}, {0x30000000, 1}, {0x70000000, 0}};
  for (const TCase& t : cases) {
    TMsgCheckIsBestPlayerInFaction check;
    check.mEntityId = t.entity;
    check.mResult = 7;
    LevelChannel()->SendMessage(check);
    EXPECT_EQ(check.mResult, t.expected) << std::hex << t.entity;
  }
  // Players who left are no rivals: their team's entry sums them, whatever it holds.
  Join(4, 0x40000000, 0);
  Join(6, 0x60000000, 0);
  Award(mEntities[3].get(), 0.0f, 2);
  Award(mEntities[4].get(), 0.0f, 2);
  Input()->SendMessage(TMsgPlayerLost{Peer(4), 1});
  Input()->SendMessage(TMsgPlayerLost{Peer(6), 1});
  TMsgCheckIsBestPlayerInFaction still;
  still.mEntityId = 0x20000000;
  LevelChannel()->SendMessage(still);
  EXPECT_EQ(still.mResult, 1);
  // With no dogtags nobody is the best.
  Open(MATCH_MODE_TEAM_DEATHMATCH);
  Join(5, 0x50000000, 0, true);
  TMsgCheckIsBestPlayerInFaction check;
  check.mEntityId = 0x50000000;
  LevelChannel()->SendMessage(check);
  EXPECT_EQ(check.mResult, 0);
}

// ---- between peers ----

TEST_F(ScoreBoardTest, ChangesAreBroadcastHalfASecondAfterTheLastOne) {
  UseSession(true);
  Open();
  Join(1, 0x10000000, 1, true);
  Join(2, 0x20000000, 2);
  Join(3, 0x30000000, 3);
  mBoard->Update(1000);
  Kill(1, 2);
  mBoard->Update(300);
  Kill(3, 2);
  mBoard->Update(400);
  EXPECT_TRUE(SentTo(2).empty());
  mBoard->Update(101);  // 501 ms after the second kill
  const auto toPeer2 = SentTo(2);
  ASSERT_EQ(toPeer2.size(), 1u);
  EXPECT_EQ(SentTo(3).size(), 1u);
  std::vector<std::string> sent = Texts(toPeer2[0]);
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"1:1 0/1/0/0 local", "2:2 0/0/2/0", "3:3 0/1/0/0"}));
  for (u32 i = 0; i < toPeer2[0].mCount; ++i)
    EXPECT_EQ(toPeer2[0].mScores[i].mChanged, u32(toPeer2[0].mScores[i].mPlayerId == Peer(2) ? Board::kChangedDeaths : Board::kChangedKills));
  // Nothing new: nothing more is sent.
  mFake->sent.clear();
  mBoard->Update(2000);
  EXPECT_TRUE(mFake->SentOf("UpdateScoreBoard").empty());
  // A peer whose match has already ended, or who is still loading, takes the changes too.
  mFake->Add(4, ePlayer_EndGame);
  mFake->Add(5, ePlayer_Loading);
  Kill(1, 3);
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  for (u64 peer : {2, 3, 4, 5}) EXPECT_EQ(SentTo(peer).size(), 1u) << peer;
}

// The host counts and broadcasts; the client, run after it with the host's bytes, shows the same
// board. Both peers run in turn in this process, as the match's two-peer tests do.
TEST_F(ScoreBoardTest, TwoPeersShowTheSameScores) {
  // The host (1): peer 2 kills the host's player twice, the host kills peer 2 once and earns an award.
  UseSession(true);
  Open();
  Join(1, 0x10000000, 1, true);
  Join(2, 0x20000000, 2);
  Kill(2, 1);
  Kill(2, 1);
  Kill(1, 2);
  Award(mEntities[0].get(), 200.0f, 0);
  mBoard->Update(600);
  std::vector<std::vector<u8>> wire;
  for (const auto& s : mFake->SentOf("UpdateScoreBoard"))
    if (s.player == 2) wire.push_back(s.bytes);
  ASSERT_EQ(wire.size(), 1u);
  const std::vector<std::string> atHost = LastBoard();
  mBoard->End();
  mBoard.reset();
  CNetAdapter::Get()->DetachGameSession();
  mSession.Reset();
  mFake = nullptr;

  // The client (2): its own view of a kill is not counted; the host's word is.
  mFake = cfg::CreateObject<FakeGameSession>(0);
  mSession = comGameSession(mFake);
  ASSERT_TRUE(mFake->Init(comGameSession::TResultDelegate(), nullptr));
  mFake->host = false;
  mFake->local = Peer(2);
  mFake->hostId = Peer(1);
  for (u64 id : {1, 2}) mFake->Add(id, ePlayer_Playing, id == 1);
  CNetAdapter::Get()->AttachGameSession(mSession);
  Open();
  Join(1, 0x10000000, 1);
  Join(2, 0x20000000, 2, true);
  Kill(2, 1);
  EXPECT_EQ(Of(2), "2:2 0/0/0/0 local");
  mFake->Deliver("UpdateScoreBoard", wire[0], Peer(2));  // not the host's: refused
  Flush(2);
  EXPECT_EQ(Of(2), "2:2 0/0/0/0 local");
  mFake->Deliver("UpdateScoreBoard", wire[0], Peer(1));
  Flush(2);
  EXPECT_EQ(Of(1), "1:1 200/1/2/0");
  EXPECT_EQ(Of(2), "2:2 0/2/1/0 local");
  std::vector<std::string> atClient = LastBoard();
  ASSERT_EQ(atClient.size(), atHost.size());
  // The same rows; only the local mark differs.
  EXPECT_EQ(atClient[0], "1:1 200/1/2/0");
  EXPECT_EQ(atHost[0], "1:1 200/1/2/0 local");
  EXPECT_EQ(atHost[1], "2:2 0/2/1/0");
}

// Each device counts the awards of the player it plays and sends its score and dogtags; kills and
// deaths are the host's. The client's word reaches the host (and only for its own player's score
// and dogtags), the host's the client, and both boards end alike.
TEST_F(ScoreBoardTest, EachDeviceCountsItsOwnPlayersAwardsAndBothBoardsEndAlike) {
  auto asClient = [this] {
    mFake = cfg::CreateObject<FakeGameSession>(0);
    mSession = comGameSession(mFake);
    ASSERT_TRUE(mFake->Init(comGameSession::TResultDelegate(), nullptr));
    mFake->host = false;
    mFake->local = Peer(2);
    mFake->hostId = Peer(1);
    mFake->recordBroadcasts = true;
    for (u64 id : {1, 2}) mFake->Add(id, ePlayer_Playing, id == 1);
    CNetAdapter::Get()->AttachGameSession(mSession);
    Open();
    Join(1, 0x10000000, 1);
    Award(Join(2, 0x20000000, 2, true), 30.0f, 2);
    mBoard->Update(600);
  };
  auto leave = [this] {
    mBoard->End();
    mBoard.reset();
    mEntities.clear();
    CNetAdapter::Get()->DetachGameSession();
    mSession.Reset();
    mFake = nullptr;
  };
  auto sent = [this](u64 to) {
    std::vector<std::vector<u8>> wire;
    for (const auto& s : mFake->SentOf("UpdateScoreBoard"))
      if (s.player == to) wire.push_back(s.bytes);
    return wire;
  };
  auto unmarked = [](std::vector<std::string> rows) {
    for (std::string& r : rows)
      if (r.size() > 6 && r.compare(r.size() - 6, 6, " local") == 0) r.resize(r.size() - 6);
    return rows;
  };

  // The client (2) earns an award: its changes go out half a second later.
  asClient();
  if (HasFatalFailure()) return;
  const std::vector<std::vector<u8>> fromClient = sent(0);
  ASSERT_EQ(fromClient.size(), 1u);
  leave();

  // The host (1) kills the client's player and earns an award itself; the client's word comes in.
  UseSession(true);
  Open();
  Award(Join(1, 0x10000000, 1, true), 10.0f, 1);
  Join(2, 0x20000000, 2);
  Kill(1, 2);
  mFake->Deliver("UpdateScoreBoard", fromClient[0], Peer(2));
  Flush(2);
  EXPECT_EQ(Of(2), "2:2 30/0/1/2");
  // A peer speaking for another player, or for its own kills, is not believed.
  for (const TRow& forged : {TRow{1, 1, 999, 0, 0, 9}, TRow{2, 2, 30, 7, 0, 2}}) {
    TMsgUpdateScoreBoard lie;
    lie.mCount = 1;
    lie.mScores[0] = Make(forged);
    lie.mScores[0].mChanged = forged.player == 1 ? Board::kChangedScore : Board::kChangedKills | Board::kChangedScore;
    mFake->Deliver("UpdateScoreBoard", Wire(lie), Peer(2));
    Flush(2);
  }
  EXPECT_EQ(Of(1), "1:1 10/1/0/1 local");
  EXPECT_EQ(Of(2), "2:2 30/0/1/2");
  mBoard->Update(600);
  const std::vector<std::vector<u8>> fromHost = sent(2);
  ASSERT_EQ(fromHost.size(), 1u);
  const std::vector<std::string> atHost = unmarked(LastBoard());
  leave();

  // The client again, with its award: the host's changes come in.
  asClient();
  if (HasFatalFailure()) return;
  mFake->Deliver("UpdateScoreBoard", fromHost[0], Peer(1));
  Flush(2);
  EXPECT_EQ(Of(1), "1:1 10/1/0/1");
  EXPECT_EQ(Of(2), "2:2 30/0/1/2 local");
  EXPECT_EQ(unmarked(LastBoard()), atHost);
}

// Three devices: a client hears another client only through the host, and a board the host merely
// relays is not taken there as that player's word. So the host, once it has taken a client's own
// score and dogtags, sends them on itself to every other player.
TEST_F(ScoreBoardTest, AClientsOwnScoreReachesTheOtherClientsThroughTheHost) {
  UseSession(true);
  Open();
  Join(1, 0x10000000, 1, true);
  Join(2, 0x20000000, 2);
  Join(3, 0x30000000, 3);
  mBoard->Update(600);
  mFake->sent.clear();
  TMsgUpdateScoreBoard own;
  own.mCount = 1;
  own.mScores[0] = Make({2, 2, 30, 0, 0, 2});
  own.mScores[0].mChanged = Board::kChangedScore | Board::kChangedDogtags;
  mFake->Deliver("UpdateScoreBoard", Wire(own), Peer(2));
  Flush(2);
  ASSERT_EQ(Of(2), "2:2 30/0/0/2");
  mBoard->Update(600);
  auto told = [this](u64 peer) {
    std::vector<std::string> rows;
    for (const TMsgUpdateScoreBoard& b : SentTo(peer))
      for (u32 i = 0; i < b.mCount; ++i)
        if (b.mScores[i].mPlayerId == Peer(2) && (b.mScores[i].mChanged & (Board::kChangedScore | Board::kChangedDogtags)))
          rows.push_back(Text(b.mScores[i]));
    return rows;
  };
  EXPECT_EQ(told(3), std::vector<std::string>{"2:2 30/0/0/2"});
  // Not back to its sender, whose own figures may have moved on meanwhile.
  EXPECT_TRUE(told(2).empty());
  std::vector<u8> passedOn;
  for (const auto& sent : mFake->SentOf("UpdateScoreBoard"))
    if (sent.player == 3) passedOn = sent.bytes;

  // The third device: player 2's own broadcast, relayed by the host, is not taken; the host's word is.
  mBoard->End();
  mBoard.reset();
  mEntities.clear();
  CNetAdapter::Get()->DetachGameSession();
  mSession.Reset();
  mFake = cfg::CreateObject<FakeGameSession>(0);
  mSession = comGameSession(mFake);
  ASSERT_TRUE(mFake->Init(comGameSession::TResultDelegate(), nullptr));
  mFake->host = false;
  mFake->local = Peer(3);
  mFake->hostId = Peer(1);
  for (u64 id : {1, 2, 3}) mFake->Add(id, ePlayer_Playing, id == 1);
  CNetAdapter::Get()->AttachGameSession(mSession);
  Open();
  Join(1, 0x10000000, 1);
  Join(2, 0x20000000, 2);
  Join(3, 0x30000000, 3, true);
  mFake->Deliver("UpdateScoreBoard", Wire(own), Peer(2), FakeGameSession::kRelayedByHost);
  Flush(2);
  EXPECT_EQ(Of(2), "2:2 0/0/0/0");
  ASSERT_FALSE(passedOn.empty());
  mFake->Deliver("UpdateScoreBoard", passedOn, Peer(1));
  Flush(2);
  EXPECT_EQ(Of(2), "2:2 30/0/0/2");
}

TEST_F(ScoreBoardTest, AnUpdateFromTheNetworkCopiesOnlyWhatChanged) {
  Open(MATCH_MODE_TEAM_DEATHMATCH);
  Join(1, 0x10000000, 0, true);
  Join(2, 0x20000000, 1);
  TMsgUpdateScoreBoard update;
  update.mCount = 4;
  update.mScores[0] = Make({1, 0, 70, 5, 6, 7});
  update.mScores[0].mChanged = Board::kChangedKills | Board::kChangedScore;
  update.mScores[1] = Make({9, 0, 1, 1, 1, 1});  // unknown player: skipped
  update.mScores[1].mChanged = Board::kChangedAll;
  update.mScores[2] = Make({0, 1, 40, 4, 0, 2});  // the bucket of team 1, made
  update.mScores[2].mChanged = Board::kChangedAll;
  update.mScores[3] = Make({0, -1, 40, 4, 0, 2});  // no player and no team: skipped
  update.mScores[3].mChanged = Board::kChangedAll;
  update.mCount = 4;
  Input()->SendMessage(update);
  EXPECT_EQ(Of(1), "1:0 70/5/0/0 local");
  EXPECT_EQ(mBoard->GetScores().size(), 3u);
  EXPECT_EQ(LastBoard(), (std::vector<std::string>{"0:0 70/5/0/0 local", "0:1 40/4/0/2"}));
}

// Team buckets come only from the host's word, but a host naming ever new teams makes no more than
// the board can hold; a match's real teams (bots take factions from 50 on) all fit.
TEST_F(ScoreBoardTest, TeamBucketsFromTheNetworkAreBounded) {
  Open(MATCH_MODE_TEAM_DEATHMATCH);
  Join(1, 0x10000000, 0, true);
  TMsgUpdateScoreBoard update;
  update.mCount = TMsgUpdateScoreBoard::kMaxScores;
  for (u32 i = 0; i < update.mCount; ++i) {
    update.mScores[i] = Make({0, s16(50 + i), 1, 1, 0, 0});
    update.mScores[i].mChanged = Board::kChangedAll;
  }
  Input()->SendMessage(update);
  EXPECT_EQ(mBoard->GetScores().size(), 11u);  // ten teams of bots, all kept
  for (u32 round = 0; round < 20; ++round) {
    for (u32 i = 0; i < update.mCount; ++i) update.mScores[i].mFaction = s16(1000 + round * 10 + i);
    Input()->SendMessage(update);
  }
  EXPECT_EQ(mBoard->GetScores().size(), 1u + Board::kMaxTeamBuckets);
}

// The match controller's own kill report reaches the board: this peer (the host) kills peer 2's
// player through the damage the match sees, and the change goes out to the peers.
TEST_F(ScoreBoardTest, TheMatchsKillsReachTheBoardAndThePeers) {
  mSetup.Apply(mApplication.get());
  mBoard = std::make_unique<Board>();
  mBoard->SetRatingLookup(&LookUpRating);
  ASSERT_EQ(mBoard->Init(), 1);
  UseSession(true);
  ASSERT_NE(Start(), nullptr);
  mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel.get()});
  Ready();
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(2), nullptr}), Peer(2));
  Flush(2);
  ASSERT_NE(mBoard->FindScore(Peer(1)), nullptr);
  ASSERT_NE(mBoard->FindScore(Peer(2)), nullptr);
  EXPECT_EQ(mBoard->FindScore(Peer(1))->mLocal, 1);
  EXPECT_EQ(mBoard->FindScore(Peer(2))->mEntityId, 0x20000000u);
  TMsgDamageDone done;
  done.mAttackerId = 0x10000000;
  done.mVictimId = 0x20000000;
  done.mLife = 0.0f;
  LevelChannel()->SendMessage(done);
  Flush(2);
  EXPECT_EQ(mBoard->FindScore(Peer(1))->mKills, 1);
  EXPECT_EQ(mBoard->FindScore(Peer(2))->mDeaths, 1);
  mFake->sent.clear();
  mBoard->Update(600);
  ASSERT_EQ(SentTo(2).size(), 1u);
  EXPECT_EQ(SentTo(2)[0].mCount, 2u);
}

// A match with a bot: the bot's player is on the board, the provider knows it as a bot, and the
// final board names it.
TEST_F(ScoreBoardTest, TheMatchsBotsAreOnTheBoard) {
  UseMatchParams(".bot_respawn_time [ 0.1 ]");
  mSetup.Apply(mApplication.get());
  mBoard = std::make_unique<Board>();
  mBoard->SetRatingLookup(&LookUpRating);
  ASSERT_EQ(mBoard->Init(), 1);
  ASSERT_EQ(mBoard->GetProviders().size(), 1u);
  TMatchConfig config;
  config.mBotCount = 1;
  ASSERT_TRUE(NewLevel()->Init(CNetAdapter::Get()->GetLocalPlayerId(),
                               Desc("{ .scene \"scene.txt\" .modules [ match_controller ] .entities \"arena\" }"), &config));
  mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel.get()});
  Ready();
  const qotNetInt64 bot = CBotManager::GetBotId(0);
  ASSERT_NE(mBoard->FindScore(bot), nullptr);
  ASSERT_NE(mBoard->FindScore(CNetAdapter::Get()->GetLocalPlayerId()), nullptr);
  CScoreBoardProvider* rows = mBoard->GetProviders()[0];
  ASSERT_EQ(rows->GetCount(), 2);
  std::vector<s32> bots;
  for (s32 row = 0; row < 2; ++row) {
    rows->SetCurrentItem(row);
    bots.push_back(s32(rows->GetValue(TName("is_bot"))) + 10 * s32(rows->GetValue(TName("is_player"))));
  }
  std::sort(bots.begin(), bots.end());
  EXPECT_EQ(bots, (std::vector<s32>{1, 10}));  // the bot, and the local player who is no bot
  // The bot is named by its profile's alias.
  const CBotManager* manager = mLevel->GetComponent<CBotManager>();
  ASSERT_TRUE(manager && manager->GetProfile(0));
  const std::string botName = manager->GetProfile(0)->GetAlias();
  ASSERT_FALSE(botName.empty());
  gLines.clear();
  Board::SetReportSink(&Collect);
  mBoard->ReportFinalScoreBoard();
  ASSERT_EQ(gLines.size(), 3u);
  EXPECT_NE((gLines[1] + gLines[2]).find("bot 1 (" + botName + ") (team"), std::string::npos) << gLines[1] << gLines[2];
  // A level that goes before its match ended (a run cut short) leaves its board as it stood.
  gLines.clear();
  mApplication->SendMessage(TMsgLevelStatusChanged{kLevelGoingAway, qotNetInt64(), mLevel.get()});
  Board::SetReportSink(nullptr);
  ASSERT_EQ(gLines.size(), 3u);
  EXPECT_EQ(gLines[0].rfind("scoreboard of a match left before its end (2 players)", 0), 0u) << gLines[0];
  EXPECT_NE((gLines[1] + gLines[2]).find("bot 1 (" + botName + ") (team"), std::string::npos);
}

// A real award manager's grant for a kill reaches the board: the hero's kill award adds its match
// score and dogtags to the hero's player.
class ScoreBoardAwards : public ScoreBoardTest {
 protected:
  // The match's answer: the hero and the foe are on different sides.
  struct Sides : CWeakRefTarget {
    void On(const TMsgQueryEntityFaction* msg) {
      const_cast<TMsgQueryEntityFaction*>(msg)->mFaction = (u32(msg->mEntityId) & 0xF0000000u) == 0x10000000u ? 0 : 1;
    }
  } mSides;
  const char* Library() const override {
    return "{ .entities { .hero { .type player .awards \"awards.txt\" } .foe { .type enemy .tags [ target ] } } }";
  }
};

TEST_F(ScoreBoardAwards, TheAwardManagersGrantsCountOnTheBoard) {
  WriteFile("awards.txt", "{ .awards [ { .type kill .text \"KILL\" .score 5 .dogtag_score 2 } ] }");
  mSetup.Apply(mApplication.get());
  mBoard = std::make_unique<Board>();
  mBoard->SetRatingLookup(&LookUpRating);
  ASSERT_EQ(mBoard->Init(), 1);
  ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel.get()});
  LevelChannel()->RegisterCallback<TMsgQueryEntityFaction>(&mSides, &Sides::On);
  CEntity* hero = CreateEntity("hero", 0x10000000u);
  ASSERT_NE(CreateEntity("foe", 0x30000000u), nullptr);
  ASSERT_NE(hero, nullptr);
  LevelChannel()->SendMessage(TMsgPlayerCreated{Peer(1), hero, 1});
  TMsgDamageDone kill;
  kill.mAttackerId = 0x10000000u;
  kill.mVictimId = 0x30000000;
  kill.mLife = 0.0f;
  kill.mDamage = 10.0f;
  LevelChannel()->SendMessage(kill);
  Flush(2);
  EXPECT_EQ(Of(1), "1:-1 5/0/0/2 local");
}

// Of the sample content's players the fighter this device plays and the bots have awards here: another
// peer's fighter has none, so its awards are counted (and its coins kept) on its own device alone.
class ScoreBoardSampleFighters : public SampleArena {};

TEST_F(ScoreBoardSampleFighters, TheFighterThisDevicePlaysAndTheBotsEarnAwardsHere) {
  std::filesystem::create_directories(mTmp / "data/qzb");
  WriteFile("data/qzb/fighter_awards.bin", Sample("qzb/fighter_awards.txt"));
  WriteFile("data/qzb/bot_awards.bin", Sample("qzb/bot_awards.txt"));
  ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  struct Row {
    const char* tag;  // as the match creates a player: this device's, another's, a bot
    bool awards;
  };
  for (const Row& r : {Row{"local", true}, Row{"remote", false}, Row{"bot", true}}) {
    SCOPED_TRACE(r.tag);
    CTagList tags;
    tags.Add(CTagList::TTag(r.tag));
    TMsgCreateEntity create;
    create.mRequest = NextCreateRequest();
    std::strncpy(create.mDescName, "player", sizeof create.mDescName - 1);
    create.mTags = &tags;
    LevelChannel()->SendMessage(create);
    CEntity* player = mLevel->GetEntityMgr()->FindEntity(create.mEntityId);
    ASSERT_NE(player, nullptr);
    const CAwardManager* awards = player->GetComponent<CAwardManager>();
    EXPECT_EQ(awards != nullptr, r.awards);
    if (awards) EXPECT_GE(awards->GetDetectors().size(), 5u);
  }
}

// ---- a change of host ----

TEST_F(ScoreBoardTest, ScoresSurviveAChangeOfHost) {
  UseSession(true);  // this peer (1) becomes the new host; peers 2 and 3 are in the session
  Open(MATCH_MODE_TEAM_DEATHMATCH);
  Join(1, 0x10000000, 0, true);
  Join(2, 0x20000000, 1);
  Join(3, 0x30000000, 0);
  Join(4, 0x40000000, 1);  // gone during the change: not in the session
  SetScores({{1, 0, 10, 1, 0, 0, 1}, {2, 1, 20, 2, 0, 1}, {3, 0, 30, 3, 0, 0}, {4, 1, 40, 4, 0, 2}});
  // Leaving the old match: this peer's own record gets its score; the snapshot is taken.
  TMsgPlayerStatusOnMigration own;
  own.mPlayerId = Peer(1);
  LevelChannel()->SendMessage(TMsgFillPlayerStatusOnMigration{true, &own, nullptr});
  EXPECT_TRUE(own.mPresence & TMsgPlayerStatusOnMigration::kScore);
  EXPECT_EQ(Text(own.mScore), "1:0 10/1/0/0 local");
  // The continued match starts the board again (its state enables it anew): the players come back
  // with empty scores, then report.
  mBoard->End();
  ASSERT_EQ(mBoard->Init(), 1);
  mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel.get()});
  Join(1, 0x10000000, 0, true);
  Join(2, 0x20000000, 1);
  Join(3, 0x30000000, 0);
  mFake->sent.clear();
  TMsgLevelLoadedProcessed mine{Peer(1), &own};
  LevelChannel()->SendMessage(mine);
  EXPECT_EQ(Of(1), "1:0 10/1/0/0 local");  // its own record, and the snapshot
  EXPECT_EQ(Of(2), "2:1 0/0/0/0");         // pending until it reports
  ASSERT_EQ(mBoard->GetData()->mPending.size(), 2u);
  EXPECT_EQ(Of(4), "none");
  // Player 4 left during the change: its values went to its team's bucket.
  const std::vector<std::string> all = All();
  EXPECT_NE(std::find(all.begin(), all.end(), "0:1 40/4/0/2"), all.end());
  // Everything went to every peer with all bits set.
  ASSERT_FALSE(SentTo(2).empty());
  EXPECT_EQ(SentTo(2)[0].mScores[0].mChanged, u32(Board::kChangedAll));
  // Player 2 reports back with its record: it gets its values.
  TMsgPlayerStatusOnMigration second;
  second.mPlayerId = Peer(2);
  second.mScore = Make({2, 1, 20, 2, 0, 1});
  second.mPresence = TMsgPlayerStatusOnMigration::kScore;
  LevelChannel()->SendMessage(TMsgLevelLoadedProcessed{Peer(2), &second});
  EXPECT_EQ(Of(2), "2:1 20/2/0/1");
  EXPECT_EQ(mBoard->GetData()->mPending.size(), 1u);
  // Player 3 never reports: when it is lost, its snapshot values go to its team.
  Input()->SendMessage(TMsgPlayerLost{Peer(3), 1});
  EXPECT_EQ(Of(3), "none");
  EXPECT_TRUE(mBoard->GetData()->mPending.empty());
  EXPECT_EQ(LastBoard(), (std::vector<std::string>{"0:0 40/4/0/0 local", "0:1 60/6/0/3"}));
}

// Two players of one team leave: the host keeps one entry for the team's leavers, so a joining peer
// (which reads every entry without a player into its one bucket of that team) gets the whole total.
TEST_F(ScoreBoardTest, AJoiningPeerGetsTheTotalsOfEveryPlayerWhoLeftATeam) {
  UseSession(true);
  mFake->Add(5, ePlayer_Playing, false);
  Open(MATCH_MODE_TEAM_DEATHMATCH);
  Join(1, 0x10000000, 0, true);
  Join(2, 0x20000000, 1);
  Join(3, 0x30000000, 1);
  Join(4, 0x40000000, 1);
  Kill(2, 1);
  Kill(3, 1);
  Kill(3, 1);
  Input()->SendMessage(TMsgPlayerLost{Peer(2), 1});
  Input()->SendMessage(TMsgPlayerLost{Peer(3), 1});
  const std::vector<std::string> atHost = {"0:0 0/0/3/0 local", "0:1 0/3/0/0"};
  EXPECT_EQ(LastBoard(), atHost);
  EXPECT_EQ(mBoard->GetScores().size(), 3u);
  mFake->sent.clear();
  LevelChannel()->SendMessage(TMsgLevelLoadedProcessed{Peer(5), nullptr});
  const auto toJoiner = SentTo(5);
  ASSERT_FALSE(toJoiner.empty());
  // The joiner knows the players still there, then reads the host's board.
  Open(MATCH_MODE_TEAM_DEATHMATCH);
  Join(1, 0x10000000, 0);
  Join(4, 0x40000000, 1);
  Join(5, 0x50000000, 0, true);
  for (const TMsgUpdateScoreBoard& board : toJoiner) Input()->SendMessage(board);
  EXPECT_EQ(LastBoard(), atHost);
}

// Kept across the change (the board not started again), the board still holds what a player gone
// during the change counted: the merge does not add it to its team a second time, whether the player
// was already lost or is lost afterwards.
TEST_F(ScoreBoardTest, ABoardKeptAcrossTheChangeCountsAGonePlayerOnce) {
  for (const bool lostBefore : {true, false}) {
    SCOPED_TRACE(lostBefore ? "lost before the merge" : "lost after the merge");
    UseSession(true);  // players 1, 2 and 3 stay; 4 goes during the change
    Open(MATCH_MODE_TEAM_DEATHMATCH);
    Join(1, 0x10000000, 0, true);
    Join(2, 0x20000000, 1);
    Join(3, 0x30000000, 0);
    Join(4, 0x40000000, 1);
    SetScores({{1, 0, 10, 1, 0, 0, 1}, {3, 0, 30, 3, 0, 0}, {2, 1, 20, 2, 0, 1}, {4, 1, 40, 4, 0, 2}});
    TMsgPlayerStatusOnMigration own;
    own.mPlayerId = Peer(1);
    LevelChannel()->SendMessage(TMsgFillPlayerStatusOnMigration{true, &own, nullptr});
    if (lostBefore) Input()->SendMessage(TMsgPlayerLost{Peer(4), 1});
    LevelChannel()->SendMessage(TMsgLevelLoadedProcessed{Peer(1), &own});
    if (!lostBefore) Input()->SendMessage(TMsgPlayerLost{Peer(4), 1});
    EXPECT_EQ(LastBoard(), (std::vector<std::string>{"0:0 40/4/0/0 local", "0:1 60/6/0/3"}));
    mBoard->End();
    mBoard.reset();
    CNetAdapter::Get()->DetachGameSession();
    mSession.Reset();
    mFake = nullptr;
  }
}

TEST_F(ScoreBoardTest, AJoiningPlayerWithoutARecordGetsTheWholeBoardAlone) {
  UseSession(true);
  Open();
  Join(1, 0x10000000, 1, true);
  Join(2, 0x20000000, 2);
  Kill(1, 2);
  mFake->sent.clear();
  LevelChannel()->SendMessage(TMsgLevelLoadedProcessed{Peer(3), nullptr});
  EXPECT_TRUE(SentTo(2).empty());
  const auto toPeer3 = SentTo(3);
  ASSERT_EQ(toPeer3.size(), 1u);
  EXPECT_EQ(toPeer3[0].mCount, 2u);
  // The kill the other peers still wait for is not lost to them: it goes out half a second after it.
  mFake->sent.clear();
  mBoard->Update(600);
  const auto toPeer2 = SentTo(2);
  ASSERT_EQ(toPeer2.size(), 1u);
  std::vector<std::string> sent = Texts(toPeer2[0]);
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"1:1 0/1/0/0 local", "2:2 0/0/1/0"}));
}

// ---- results ----

TEST_F(ScoreBoardTest, TheResultOfADeathmatchIsDecidedOnScore) {
  struct TCase {
    const char* name;
    std::vector<TRow> rows;
    s32 result, position;
  } cases[] = {
      {"equal first scores: draw", {{1, 1, 15, 3, 1, 0, 1}, {2, 2, 15, 2, 0, 0}}, MATCH_RESULT_TIED, 1},
      {"alone: victory", {{1, 1, 15, 3, 1, 0, 1}}, MATCH_RESULT_WINNER, 1},
      {"first ahead: victory", {{1, 1, 15, 3, 1, 0, 1}, {2, 2, 12, 2, 0, 0}}, MATCH_RESULT_WINNER, 1},
      {"second behind: defeat", {{1, 1, 12, 3, 1, 0, 1}, {2, 2, 15, 2, 0, 0}}, MATCH_RESULT_LOSER, 2},
      {"second with the first's score (fewer kills): draw", {{1, 1, 15, 1, 1, 0, 1}, {2, 2, 15, 4, 0, 0}}, MATCH_RESULT_TIED, 2},
      {"ranks with ties: the fourth", {{1, 1, 10, 1, 3, 0, 1}, {2, 2, 20, 5, 1, 0}, {3, 3, 18, 4, 2, 0}, {4, 4, 18, 4, 2, 0}}, MATCH_RESULT_LOSER, 4},
      {"ranks with ties: a shared second", {{1, 1, 18, 4, 2, 0, 1}, {2, 2, 20, 5, 1, 0}, {3, 3, 18, 4, 2, 0}, {4, 4, 10, 1, 3, 0}}, MATCH_RESULT_LOSER, 2},
      {"the local player is not on the board", {{2, 2, 20, 5, 1, 0}, {3, 3, 18, 4, 2, 0}}, MATCH_RESULT_LOSER, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    SetScores(c.rows);
    const TMsgFinishedMatchResults r = Results();
    EXPECT_EQ(r.mResult, c.result);
    EXPECT_EQ(r.mPosition, c.position);
    EXPECT_EQ(r.mMatch.mMatchMode, MATCH_MODE_DEATHMATCH);
    if (c.position > 0) EXPECT_EQ(r.mScore, u32(c.rows[0].score));
    EXPECT_EQ(mBoard->GetResultProvider().mResult, c.result);
  }
}

TEST_F(ScoreBoardTest, ATeamMatchIsDecidedOnDogtags) {
  struct TCase {
    const char* name;
    std::vector<TRow> rows;  // sorted by team, as the board keeps them
    s32 result, position;
  } cases[] = {
      {"more dogtags, fewer points: victory", {{1, 0, 10, 1, 0, 3, 1}, {3, 0, 20, 1, 0, 2}, {2, 1, 90, 5, 0, 4}}, MATCH_RESULT_WINNER, 2},
      {"fewer dogtags: defeat", {{1, 0, 90, 1, 0, 1, 1}, {2, 1, 10, 5, 0, 2}}, MATCH_RESULT_LOSER, 1},
      {"equal dogtags: draw", {{1, 0, 90, 1, 0, 2, 1}, {2, 1, 10, 5, 0, 2}}, MATCH_RESULT_TIED, 1},
      {"a gone player's bucket counts for its team", {{1, 0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 3}, {2, 1, 0, 0, 0, 2}}, MATCH_RESULT_WINNER, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(MATCH_MODE_TEAM_DEATHMATCH);
    SetScores(c.rows);
    const TMsgFinishedMatchResults r = Results();
    EXPECT_EQ(r.mResult, c.result);
    EXPECT_EQ(r.mPosition, c.position);
    EXPECT_EQ(r.mScore, u32(c.rows[0].score));
  }
}

TEST_F(ScoreBoardTest, NoScoresOrNoPlayerSendNoResult) {
  Open();
  mBoard->SendFinishedMatchResults();
  SetScores({{0, 1, 10, 1, 0, 0}});  // only a bucket
  mBoard->SendFinishedMatchResults();
  EXPECT_TRUE(mHeard.Got<TMsgFinishedMatchResults>().empty());
  EXPECT_EQ(mBoard->GetResultProvider().mResult, kMatchResultNone);
}

TEST_F(ScoreBoardTest, TheRatingChangeIsAnEloUpdate) {
  struct TCase {
    const char* name;
    s32 mode;
    std::vector<TRow> rows;
    std::map<u64, Board::TRating> ratings;
    float expected;
  } cases[] = {
      {"equal ratings, K 32, a win against one: +16", MATCH_MODE_DEATHMATCH,
       {{1, 1, 20, 0, 0, 0, 1}, {2, 2, 10, 0, 0, 0}}, {{1, {1200, 3}}, {2, {1200, 50}}}, 16.0f},
      {"a loss after the first matches, K 16: -8", MATCH_MODE_DEATHMATCH,
       {{1, 1, 10, 0, 0, 0, 1}, {2, 2, 20, 0, 0, 0}}, {{1, {1200, 10}}, {2, {1200, 3}}}, -8.0f},
      {"a tie on score, kills and deaths: 0.5 each", MATCH_MODE_DEATHMATCH,
       {{1, 1, 10, 2, 1, 0, 1}, {2, 2, 10, 2, 1, 0}}, {{1, {1200, 3}}, {2, {1200, 3}}}, 0.0f},
      {"a stronger opponent beaten gains more", MATCH_MODE_DEATHMATCH,
       {{1, 1, 20, 0, 0, 0, 1}, {2, 2, 10, 0, 0, 0}}, {{1, {1000, 3}}, {2, {1400, 3}}}, 32.0f * (1.0f - 1.0f / 11.0f)},
      {"a weaker opponent lost to costs more", MATCH_MODE_DEATHMATCH,
       {{1, 1, 10, 0, 0, 0, 1}, {2, 2, 20, 0, 0, 0}}, {{1, {1400, 3}}, {2, {1000, 3}}}, 32.0f * (0.0f - 10.0f / 11.0f)},
      {"an opponent without a profile does not count", MATCH_MODE_DEATHMATCH,
       {{1, 1, 20, 0, 0, 0, 1}, {2, 2, 10, 0, 0, 0}, {3, 3, 5, 0, 0, 0}}, {{1, {1200, 3}}, {2, {1200, 3}}}, 16.0f},
      {"no own profile: no change", MATCH_MODE_DEATHMATCH,
       {{1, 1, 20, 0, 0, 0, 1}, {2, 2, 10, 0, 0, 0}}, {{2, {1200, 3}}}, 0.0f},
      {"team victory against the other team's first player", MATCH_MODE_TEAM_DEATHMATCH,
       {{1, 0, 0, 0, 0, 3, 1}, {2, 1, 0, 0, 0, 1}, {3, 1, 0, 0, 0, 0}}, {{1, {1200, 3}}, {2, {1200, 3}}, {3, {2000, 3}}}, 16.0f},
      {"a team match reads the local player's own rating, not the first team mate's", MATCH_MODE_TEAM_DEATHMATCH,
       {{3, 0, 0, 0, 0, 2}, {1, 0, 0, 0, 0, 1, 1}, {2, 1, 0, 0, 0, 1}}, {{1, {1200, 3}}, {2, {1200, 3}}, {3, {2000, 50}}}, 16.0f},
      {"team draw", MATCH_MODE_TEAM_DEATHMATCH,
       {{1, 0, 0, 0, 0, 3, 1}, {2, 1, 0, 0, 0, 3}}, {{1, {1200, 3}}, {2, {1200, 3}}}, 0.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.mode);
    SetScores(c.rows);
    gRatings = c.ratings;
    EXPECT_NEAR(Results().mRatingChange, c.expected, 1e-3f);
  }
  // A single-player match has no rating change.
  mSetup.config.mGameMode = GAME_MODE_SINGLEPLAYER;
  Open();
  SetScores(cases[0].rows);
  gRatings = cases[0].ratings;
  EXPECT_EQ(Results().mRatingChange, 0.0f);
}

// Without the profiles module no rating is known: the change is 0, and nothing is said of it.
TEST_F(ScoreBoardTest, WithoutProfilesNoRatingIsKnown) {
  AssertCapture reports;
  Open(MATCH_MODE_DEATHMATCH, false);
  SetScores({{1, 1, 20, 0, 0, 0, 1}, {2, 2, 10, 0, 0, 0}});
  EXPECT_EQ(Results().mRatingChange, 0.0f);
  EXPECT_TRUE(reports.Reports().empty());
}

// The profiles module's profiles give the rows their names and levels, the printed board its names
// and the rating change its ratings: the active profile for the local player, a registered one for
// another player; a player without a profile keeps the neutral answers.
TEST_F(ScoreBoardTest, TheProfilesNameTheRowsAndRateTheMatch) {
  UseSession();  // this device plays as player 1
  CPlayerProgression::Get()->Load(TSampleDoc("{ .levels [ { .xp 0 } { .xp 100 } { .xp 300 } ] .match_bonus { } }").Lock());
  auto profiles = std::make_unique<CProfilesGameModule>();
  TSampleDoc own("{ .name \"ada\" .Alias \"Ada\" .body_type female"
                 "  .stats { .matchmaking_elo [ add 1000 ] .experience_points [ add 150 ] } }");
  ASSERT_GE(profiles->GetUserProfile()->AddPlayerProfile(own.Lock()), 0);
  profiles->SetActivePlayerProfile(0);
  CPlayerProfile other("Blot");
  other.SetStat(GetStatId("matchmaking_elo"), 1000.0f);
  other.SetStat(GetStatId("experience_points"), 300.0f);
  profiles->SetPlayerProfile(Peer(2), &other);
  Open(MATCH_MODE_DEATHMATCH, false);
  SetScores({{1, 1, 20, 0, 0, 0, 1}, {2, 2, 10, 0, 0, 0}, {3, 3, 5, 0, 0, 0}});
  CScoreBoardProvider* rows = mBoard->GetProviders()[0];
  std::vector<std::string> seen;
  for (s32 row = 0; row < 3; ++row) {
    rows->SetCurrentItem(row);
    seen.push_back(std::string(rows->GetText(TName("name"))) + " " + std::to_string(s32(rows->GetValue(TName("level")))));
  }
  // The one without a profile by the word for a player (its key here: no language is loaded).
  EXPECT_EQ(seen, (std::vector<std::string>{"Ada 2", "Blot 3", "MPLOG_UNNAMED 0"}));
  gLines.clear();
  Board::SetReportSink(&Collect);
  mBoard->ReportFinalScoreBoard();
  Board::SetReportSink(nullptr);
  ASSERT_EQ(gLines.size(), 4u);
  EXPECT_NE(gLines[1].find("1. Ada (team 1)"), std::string::npos) << gLines[1];
  EXPECT_NE(gLines[2].find("2. Blot (team 2)"), std::string::npos) << gLines[2];
  EXPECT_NE(gLines[3].find("3. player 0000000000000003"), std::string::npos) << gLines[3];
  // Equal ratings and a win over the one rated opponent (the unknown one does not count).
  EXPECT_FLOAT_EQ(Results().mRatingChange, 16.0f);
  profiles->UnregisterPlayerProfile(Peer(2));
  mBoard->End();
  mBoard.reset();
}

// ---- the providers ----

TEST_F(ScoreBoardTest, TheScoreProviderListsTheRowsWithTheirRanks) {
  Open();
  SetScores({{1, 1, 20, 5, 1, 2, 1}, {2, 2, 18, 4, 2, 0}, {0, 9, 99, 9, 9, 9}, {3, 3, 18, 4, 2, 1}, {4, 4, 10, 1, 3, 0}});
  ASSERT_EQ(mBoard->GetProviders().size(), 1u);
  CScoreBoardProvider* p = mBoard->GetProviders()[0];
  EXPECT_EQ(p->GetCount(), 4);
  std::vector<std::string> rows;
  for (s32 row = 0; row < 5; ++row) {
    p->SetCurrentItem(row);
    rows.push_back(std::to_string(u64(p->GetValue(TName("position")))) + " " + std::to_string(s32(p->GetValue(TName("score")))) + " " +
                   std::to_string(s32(p->GetValue(TName("dogtags")))) + " " + std::to_string(s32(p->GetValue(TName("is_player")))));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1 20 2 1", "2 18 0 0", "2 18 1 0", "4 10 0 0", "4294967296 0 0 0"}));
  EXPECT_STREQ(p->GetText(TName("name")), "");
  // At the end of the match the deathmatch provider is registered as "ScoreBoard".
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  EXPECT_EQ(gui::IInformationProvider::Find(TName("ScoreBoard")), p);
}

TEST_F(ScoreBoardTest, TeamProvidersAreNamedForTheLocalTeam) {
  Open(MATCH_MODE_TEAM_DEATHMATCH);
  SetScores({{2, 0, 20, 5, 1, 2}, {1, 1, 18, 4, 2, 0, 1}, {3, 1, 10, 4, 2, 1}});
  ASSERT_EQ(mBoard->GetProviders().size(), 2u);
  EXPECT_EQ(mBoard->GetProviders()[0]->GetCount(), 1);
  EXPECT_EQ(mBoard->GetProviders()[1]->GetCount(), 2);
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  EXPECT_EQ(gui::IInformationProvider::Find(TName("ScoreProvider_LocalTeam")), mBoard->GetProviders()[1]);
  EXPECT_EQ(gui::IInformationProvider::Find(TName("ScoreProvider_EnemyTeam1")), mBoard->GetProviders()[0]);
}

TEST_F(ScoreBoardTest, NoProvidersUntilTheMatchIsDescribed) {
  mSetup.config.mTimeLimit = -1;
  Open();
  EXPECT_TRUE(mBoard->GetProviders().empty());
}

// ---- gold and the result screen ----

class ScoreBoardScreen : public ScoreBoardTest {
 protected:
  void SetUp() override {
    ScoreBoardTest::SetUp();
    mApp = new CGameApp(qot::io::CFileId("GameApp.cfg"), false);
    mTranslate = new CTranslate(GetGameDataManager());
    mApp->AddService(mTranslate);
    mStates = new CGameStates(nullptr);
    mApp->AddService(mStates);
    mStates->AddActionFilter(CGameStates::TFilter(this, &ScoreBoardScreen::OnAction));
  }
  void TearDown() override {
    if (mBoard) mBoard->End();
    mBoard.reset();
    mStates->RemoveActionFilter(CGameStates::TFilter(this, &ScoreBoardScreen::OnAction));
    mApp->RemoveService(mStates);
    mApp->RemoveService(mTranslate);
    delete mStates;
    delete mTranslate;
    delete mApp;
    ScoreBoardTest::TearDown();
  }
  bool OnAction(const TName& action) {
    actions.push_back(action.c_str());
    return true;
  }
  void Coins(s32 amount, s32 type, s32 source, const char* label) {
    mApplication->SendMessage(TMsgCoinsAdded{amount, type, source, label});
  }
  CPropTable Arguments() {
    CPropTable t;
    t.Add<TName>(TName("OnPending"), TName("GOLD_PENDING"));
    t.Add<TName>(TName("OnFinished"), TName("GOLD_DONE"));
    return t;
  }
  float Number(const char* key) {
    gui::CGameDataQuery q;
    q.mKey = TName(key);
    return mBoard->GetResultProvider().GetFloat(q);
  }
  std::string String(const char* key) {
    gui::CGameDataQuery q;
    q.mKey = TName(key);
    return mBoard->GetResultProvider().GetString(q);
  }

  CGameApp* mApp = nullptr;
  CTranslate* mTranslate = nullptr;
  CGameStates* mStates = nullptr;
  std::vector<std::string> actions;
};

TEST_F(ScoreBoardScreen, GoldRewardsOfOneLabelMergeAndAreWalkedOneByOne) {
  Open();
  actions.clear();
  Coins(5, COIN_TYPE_PREMIUM, COIN_SOURCE_GAME_PREMIUM, "GOLD_KILLS");
  Coins(6, COIN_TYPE_PREMIUM, COIN_SOURCE_ECTOPLASM_BODY_CONVERTER, "gold_kills");  // the same label, other case
  Coins(7, COIN_TYPE_PREMIUM, COIN_SOURCE_GAME_PREMIUM, "GOLD_WIN");
  Coins(100, COIN_TYPE_GRIND, COIN_SOURCE_GAME_PREMIUM, "GOLD_KILLS");   // not premium
  Coins(100, COIN_TYPE_PREMIUM, 4, "GOLD_KILLS");                     // another source
  Coins(100, COIN_TYPE_PREMIUM, COIN_SOURCE_GAME_PREMIUM, nullptr);       // no label
  ASSERT_EQ(mBoard->GetGoldRewards().size(), 2u);
  EXPECT_EQ(mBoard->GetGoldRewards()[0].mAmount, 11);
  mBoard->CheckGoldRewardNotifications(Arguments());
  EXPECT_EQ(Number("current_gold_reward"), 11.0f);
  EXPECT_EQ(Number("current_gold_reward_div2"), 5.0f);
  EXPECT_EQ(String("current_gold_reward_source"), "GOLD_KILLS");
  mBoard->NextGoldRewardNotifications(Arguments());
  EXPECT_EQ(Number("current_gold_reward_div2"), 3.0f);  // 7 / 2
  mBoard->NextGoldRewardNotifications(Arguments());
  EXPECT_EQ(actions, (std::vector<std::string>{"GOLD_PENDING", "GOLD_PENDING", "GOLD_DONE"}));
  mBoard->NextGoldRewardNotifications(Arguments());  // past the end it stays finished
  EXPECT_EQ(actions.back(), "GOLD_DONE");
  // The results show the match's gold.
  SetScores({{1, 1, 20, 0, 0, 0, 1}});
  actions.clear();
  mBoard->SendFinishedMatchResults();
  EXPECT_EQ(String("Match_Gold"), "+18");
  EXPECT_EQ(actions, (std::vector<std::string>{"ShowMatchResult"}));
  gui::CGameDataQuery victory;
  victory.mKey = TName("victory");
  EXPECT_TRUE(mBoard->GetResultProvider().GetBool(victory));
  // A walk moved on before it was started begins with the first reward.
  Open();
  Coins(4, COIN_TYPE_PREMIUM, COIN_SOURCE_GAME_PREMIUM, "GOLD_KILLS");
  actions.clear();
  mBoard->NextGoldRewardNotifications(Arguments());
  EXPECT_EQ(actions, (std::vector<std::string>{"GOLD_PENDING"}));
  EXPECT_EQ(Number("current_gold_reward"), 4.0f);
  // No rewards: straight to the end.
  Open();
  actions.clear();
  mBoard->CheckGoldRewardNotifications(Arguments());
  EXPECT_EQ(actions, (std::vector<std::string>{"GOLD_DONE"}));
}

// Labels are stored translated; the same label translated again finds its reward, so a translated
// label does not make a new entry for every grant.
TEST_F(ScoreBoardScreen, APlayerWithoutAProfileIsNamedInThePlayersLanguage) {
  WriteFile("lang.txt", LanguageFile({{"MPLOG_UNNAMED", "Jugador"}}));
  ASSERT_TRUE(mTranslate->GetProvider().AddLanguageFile(0, resFileId("lang.txt")));
  mTranslate->GetProvider().SetLanguage(0, true);
  Open();
  SetScores({{1, 1, 20, 5, 1, 2, 1}, {2, 2, 18, 4, 2, 0}});
  CScoreBoardProvider* rows = mBoard->GetProviders()[0];
  for (s32 row = 0; row < 2; ++row) {
    rows->SetCurrentItem(row);
    EXPECT_STREQ(rows->GetText(TName("name")), "Jugador") << row;
  }
  rows->SetCurrentItem(2);  // past the rows
  EXPECT_STREQ(rows->GetText(TName("name")), "");
}

TEST_F(ScoreBoardScreen, ATranslatedLabelStillMergesItsRewards) {
  WriteFile("lang.txt", LanguageFile({{"GOLD_KILLS", "Gold for kills"}}));
  ASSERT_TRUE(mTranslate->GetProvider().AddLanguageFile(0, resFileId("lang.txt")));
  mTranslate->GetProvider().SetLanguage(0, true);
  Open();
  Coins(5, COIN_TYPE_PREMIUM, COIN_SOURCE_GAME_PREMIUM, "GOLD_KILLS");
  Coins(6, COIN_TYPE_PREMIUM, COIN_SOURCE_GAME_PREMIUM, "GOLD_KILLS");
  ASSERT_EQ(mBoard->GetGoldRewards().size(), 1u);
  EXPECT_STREQ(mBoard->GetGoldRewards()[0].mSource, "Gold for kills");
  EXPECT_EQ(mBoard->GetGoldRewards()[0].mAmount, 11);
}

// ---- the program's final board ----

TEST_F(ScoreBoardTest, TheFinalBoardIsReportedWhenTheMatchEnds) {
  gLines.clear();
  gStood = 0;
  Board::SetReportSink(&Collect, &Stands);
  Open();
  Join(1, 0x10000000, 1, true);
  Join(2, 0x20000000, 2);
  Kill(1, 2);
  mApplication->SendMessage(TMsgEndMatch{kEndMatchLeaveGame, 0});
  mBoard->Update(Board::kFinalBoardQuietMs + 1);
  EXPECT_TRUE(gLines.empty());
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  mBoard->Update(Board::kFinalBoardQuietMs);
  // Without peers there is nobody else to wait for.
  EXPECT_EQ(gStood, 1);
  Board::SetReportSink(nullptr);
  ASSERT_EQ(gLines.size(), 3u);
  EXPECT_NE(gLines[0].find("score"), std::string::npos);
  EXPECT_NE(gLines[0].find("(2 players)"), std::string::npos);
  EXPECT_NE(gLines[1].find("local player"), std::string::npos);
  EXPECT_NE(gLines[1].find("kills 1, deaths 0"), std::string::npos);
  EXPECT_NE(gLines[2].find("kills 0, deaths 1"), std::string::npos);
}

// The host's board is printed once the peers' last changes are in: a client's award counted less than
// half a second before the end goes out at its end of the match and still reaches the printed board;
// then the host stays a while so that it is on the boards its peers print.
TEST_F(ScoreBoardTest, TheFinalBoardWaitsForThePeersLastChanges) {
  gLines.clear();
  gStood = 0;
  Board::SetReportSink(&Collect, &Stands);
  UseSession(true);
  Open();
  Join(1, 0x10000000, 1, true);
  Join(2, 0x20000000, 2);
  Kill(1, 2);
  mBoard->Update(100);
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  mBoard->Update(300);
  EXPECT_TRUE(gLines.empty());
  TMsgUpdateScoreBoard last;
  last.mCount = 1;
  last.mScores[0] = Make({2, 2, 15, 0, 0, 1});
  last.mScores[0].mChanged = Board::kChangedScore | Board::kChangedDogtags;
  mFake->Deliver("UpdateScoreBoard", Wire(last), Peer(2));
  Flush(2);
  mBoard->Update(Board::kFinalBoardQuietMs - 100);
  EXPECT_TRUE(gLines.empty());
  mBoard->Update(100);
  ASSERT_EQ(gLines.size(), 3u);
  EXPECT_NE(gLines[1].find("(team 2): score 15, kills 0, deaths 1, dogtags 1"), std::string::npos) << gLines[1];
  EXPECT_NE(gLines[2].find("local player (team 1): score 0, kills 1, deaths 0, dogtags 0"), std::string::npos) << gLines[2];
  mBoard->Update(Board::kFinalBoardStayMs - 1);
  EXPECT_EQ(gStood, 0);
  mBoard->Update(1);
  EXPECT_EQ(gStood, 1);
  mBoard->Update(Board::kFinalBoardStayMs);
  EXPECT_EQ(gLines.size(), 3u);
  EXPECT_EQ(gStood, 1);

  // A run that leaves the match before the board settled still prints it, once; one leaving while it
  // stays is told the board stands.
  for (bool printed : {false, true}) {
    SCOPED_TRACE(printed);
    gLines.clear();
    gStood = 0;
    Open();
    Join(1, 0x10000000, 1, true);
    mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
    if (printed) mBoard->Update(Board::kFinalBoardQuietMs);
    EXPECT_EQ(gLines.size(), printed ? 2u : 0u);
    mBoard->End();
    EXPECT_EQ(gLines.size(), 2u);
    EXPECT_EQ(gStood, 1);
    mBoard->Update(Board::kFinalBoardQuietMs + Board::kFinalBoardStayMs);
    EXPECT_EQ(gLines.size(), 2u);
    EXPECT_EQ(gStood, 1);
  }
  Board::SetReportSink(nullptr);
}

// A peer that keeps sending its own score after the end (valid boards, a second apart) never lets the
// board fall quiet: it is printed, with the last figures heard, once the longest wait after the end is
// past, and stands as usual; a peer's messages do not hold the program's end.
TEST_F(ScoreBoardTest, APeerThatKeepsSendingHoldsTheFinalBoardBackOnlySoLong) {
  gLines.clear();
  gStood = 0;
  Board::SetReportSink(&Collect, &Stands);
  UseSession(true);
  Open();
  Join(1, 0x10000000, 1, true);
  Join(2, 0x20000000, 2);
  mBoard->Update(100);
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  static_assert(Board::kFinalBoardLongestWaitMs > Board::kFinalBoardQuietMs);
  const s32 step = Board::kFinalBoardQuietMs - 500;
  s32 since = 0;
  s32 score = 0;
  auto send = [&] {
    TMsgUpdateScoreBoard own;
    own.mCount = 1;
    score += 5;
    own.mScores[0] = Make({2, 2, score, 0, 0, 0});
    own.mScores[0].mChanged = Board::kChangedScore;
    mFake->Deliver("UpdateScoreBoard", Wire(own), Peer(2));
    Flush(2);
  };
  while (since + step < Board::kFinalBoardLongestWaitMs) {
    send();
    mBoard->Update(u32(step));
    since += step;
    ASSERT_TRUE(gLines.empty()) << since;
  }
  send();
  mBoard->Update(u32(Board::kFinalBoardLongestWaitMs - since));
  ASSERT_EQ(gLines.size(), 3u);
  EXPECT_NE(gLines[1].find("(team 2): score " + std::to_string(score) + ","), std::string::npos) << gLines[1];
  for (s32 t = 0; t < Board::kFinalBoardStayMs; t += step) {
    send();
    mBoard->Update(u32(step));
  }
  EXPECT_EQ(gLines.size(), 3u);
  EXPECT_EQ(gStood, 1);
  Board::SetReportSink(nullptr);
}

}  // namespace
}  // namespace qoz::test
