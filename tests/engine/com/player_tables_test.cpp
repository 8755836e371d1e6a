// The player and match tables: each key's type and default, writes that change nothing, the
// endpoint and quick-match pairs, touches and the state names.
#include <gtest/gtest.h>

#include <string>

#include "ComTest.h"
#include "com/comNames.h"
#include "com/comPlayerInfo.h"

namespace {
using namespace qoz;
using namespace qoz::com;

struct PlayerTables : test::ComTest {
  CPropTable table;
  void SetUp() override {
    test::ComTest::SetUp();
    table.CreateBody();
  }
  void TearDown() override {
    table = CPropTable();
    test::ComTest::TearDown();
  }
  bool Modified(const HashStringNS& key) const { return table.IsModified(u32(table.FindByName(key))); }
};

TEST_F(PlayerTables, AbsentKeysReadTheirDefaults) {
  const struct {
    const char* key;
    s64 value;
  } cases[] = {
      {"PlayersCount", comTableInfo::GetPlayersCount(table)},
      {"MaxFactions", comTableInfo::GetMaxFactions(table)},
      {"MinFactions", comTableInfo::GetMinFactions(table)},
      {"MaxPlayersForFaction", comTableInfo::GetMaxPlayersForFaction(table)},
      {"MinPlayersForFaction", comTableInfo::GetMinPlayersForFaction(table)},
      {"ServerPort", comTableInfo::GetServerPort(table)},
      {"Faction", comPlayerInfo::GetFaction(table)},
      {"LoadState", comPlayerInfo::GetLoadState(table)},
      {"IsLeader", comPlayerInfo::IsLeader(table)},
      {"IsReadyToLoad", comPlayerInfo::IsReadyToLoad(table)},
      {"IsBoot", comPlayerInfo::IsBoot(table)},
      {"IsQuickMatch", comTableInfo::IsQuickMatch(table)},
  };
  const s64 expected[] = {0, 1, 1, 1, 1, 0xFFFF, 0xFFFF, ePlayer_Connecting, 0, 0, 0, 0};
  for (u32 i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].value, expected[i]) << cases[i].key;
  for (const qotNetInt64& id : {comPlayerInfo::GetPlayerId(table), comTableInfo::GetMatchId(table),
                                comTableInfo::GetServerId(table), comTableInfo::GetPartyId(table),
                                comTableInfo::GetServerConnId(table)})
    EXPECT_FALSE(id.IsValid());
  EXPECT_STREQ(comTableInfo::GetVersion(table), "");
  EXPECT_STREQ(comTableInfo::GetServerAddr(table), "");
  EXPECT_TRUE(comTableInfo::GetGameMode(table).IsEmpty());
  EXPECT_TRUE(comPlayerInfo::GetPlayerName(table).IsEmpty());
  s32 mine = 0, only = 0;
  comTableInfo::GetQuickMatchFilter(table, &mine, &only);
  EXPECT_EQ(mine, -1);
  EXPECT_EQ(only, -1);
  EXPECT_FALSE(comTableInfo::HasQuickMatchFilter(table));
  // Absent ids are the same player.
  EXPECT_TRUE(comPlayerInfo::SamePlayer(table, CPropTable()));
  // Nothing was added by reading.
  EXPECT_TRUE(table.IsEmpty());
}

TEST_F(PlayerTables, KeysHoldExactlyTheirType) {
  table.Add<s32>(names::kFaction, 3);  // int, not unsigned short
  table.Add<HashStringCS>(names::kGameMode, HashStringCS("dm"));
  EXPECT_EQ(comPlayerInfo::GetFaction(table), 0xFFFF);
  EXPECT_TRUE(comTableInfo::GetGameMode(table).IsEmpty());
  comPlayerInfo::SetFaction(table, 2);
  comTableInfo::SetGameMode(table, HashStringNS("DM"));
  EXPECT_EQ(comPlayerInfo::GetFaction(table), 2);
  EXPECT_EQ(comTableInfo::GetGameMode(table), HashStringNS("dm"));
  EXPECT_EQ(table.Size(), 4u);
}

TEST_F(PlayerTables, EqualWritesLeaveTheModifiedMark) {
  comPlayerInfo::SetIsLeader(table, true);
  comPlayerInfo::SetPlayerId(table, qotNetInt64(7ll));
  comTableInfo::SetGameName(table, HashStringNS("Quill"));
  table.ClearModified();
  ASSERT_FALSE(Modified(names::kIsLeader));
  comPlayerInfo::SetIsLeader(table, true);
  comPlayerInfo::SetPlayerId(table, qotNetInt64(7ll));
  comTableInfo::SetGameName(table, HashStringNS("QUILL"));
  EXPECT_FALSE(Modified(names::kIsLeader));
  EXPECT_FALSE(Modified(names::kPlayerId));
  EXPECT_FALSE(Modified(names::kGameName));
  comPlayerInfo::SetIsLeader(table, false);
  EXPECT_TRUE(Modified(names::kIsLeader));
  // A touch marks without changing; on an absent key it adds nothing.
  comPlayerInfo::TouchPlayerId(table);
  EXPECT_TRUE(Modified(names::kPlayerId));
  EXPECT_EQ(comPlayerInfo::GetPlayerId(table), qotNetInt64(7ll));
  const u32 size = table.Size();
  comTableInfo::TouchMatchId(table);
  comTableInfo::TouchServerId(table);
  EXPECT_EQ(table.Size(), size);
}

TEST_F(PlayerTables, EndpointAndQuickMatchPairs) {
  comTableInfo::SetServerEndpoint(table, HashStringNS("127.0.0.1"), 4000, qotNetInt64(9ll));
  comTableInfo::SetServerEndpoint(table, HashStringNS("10.0.0.2"), 4001, qotNetInt64());
  EXPECT_STREQ(comTableInfo::GetServerAddr(table), "10.0.0.2");
  EXPECT_EQ(comTableInfo::GetServerPort(table), 4001);
  EXPECT_EQ(comTableInfo::GetServerConnId(table), qotNetInt64(9ll));  // an invalid id never replaces it
  CPropTable fresh;
  comTableInfo::SetServerEndpoint(fresh, HashStringNS("h"), 1, qotNetInt64());
  EXPECT_LT(fresh.Find<qotNetInt64>(names::kServerConnId), 0);

  table.Add<s32>(names::kQuickMatchFilter_MyRealValue, 1500);
  s32 mine = 0, only = 0;
  comTableInfo::GetQuickMatchFilter(table, &mine, &only);
  EXPECT_EQ(mine, 1500);
  EXPECT_EQ(only, -1);
  EXPECT_TRUE(comTableInfo::HasQuickMatchFilter(table));
  comTableInfo::SetQuickMatchFilter(table, 1200, 1);
  comTableInfo::GetQuickMatchFilter(table, nullptr, &only);
  comTableInfo::GetQuickMatchFilter(table, &mine, nullptr);
  EXPECT_EQ(mine, 1200);
  EXPECT_EQ(only, 1);
}

TEST_F(PlayerTables, RecordsStatesAndCopies) {
  const struct {
    s32 state;
    const char* name;
  } cases[] = {{1, "Connecting"}, {2, "Lobby"},   {4, "Loading"}, {8, "LoadFinished"}, {16, "Playing"},
               {32, "EndGame"},   {3, "Unknow"},  {64, "Unknow"}, {0, "Unknow"}};
  for (const auto& c : cases) EXPECT_STREQ(comPlayerInfo::GetStateName(c.state), c.name) << c.state;

  comPlayerInfo player;
  player.SetState(ePlayer_Loading);
  EXPECT_EQ(player.GetState(), ePlayer_Loading);
  EXPECT_EQ(comPlayerInfo::GetLoadState(player.mProperties), ePlayer_Loading);
  comPlayerInfo::SetIsLeader(player.mProperties, true);
  comPlayerInfo copy = player;
  EXPECT_FALSE(copy.mProperties.SharesBodyWith(player.mProperties));
  EXPECT_TRUE(copy.IsLeader());
  comPlayerInfo::SetIsLeader(copy.mProperties, false);
  EXPECT_TRUE(player.IsLeader());
}

}  // namespace
