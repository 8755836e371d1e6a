// The rooms browser: the search it hands the networking-kit back end, and the matches it makes of
// the rooms of an answer (rooms of a real rooms container, described as the rooms plugin sends them).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RoomsTest.h"
#include "com/CMatchBrowserRakNet.h"
#include "com/comPlayerInfo.h"

namespace qoz::test {
namespace {
using namespace com::kit;

struct TSearches : com::IRoomsSearch {
  std::vector<std::string> games;
  std::vector<std::vector<std::string>> conditions;
  bool ExecuteSearch(SearchByFilter_Func& call) override {
    games.push_back(call.gameIdentifier.C_String());
    std::vector<std::string> c;
    for (u32 i = 0; i < call.roomQuery.numQueries; ++i)
      c.push_back(std::string(call.roomQuery.queries[i].columnName) + "=" + call.roomQuery.queries[i].cellValue->GetText());
    conditions.push_back(c);
    return true;
  }
};

struct TSeen {
  std::vector<int> results;
  void On(comMatchBrowser&, com::IMatchBrowser::EResult r, const CPropTable&) { results.push_back(int(r)); }
};

struct MatchBrowserRooms : RoomsTest {
  CPropTable Filter(const char* version) {
    CPropTable f;
    f.CreateBody();
    comTableInfo::SetGameName(f, HashStringNS("Quillbrawler"));
    comTableInfo::SetGameMode(f, HashStringNS("DEATHMATCH"));
    if (version) comTableInfo::SetVersion(f, HashStringNS(version));
    return f;
  }
  // The answer to the browser's search (or to the search of the filter given): the given rooms as
  // the plugin describes them.
  void Answer(com::CMatchBrowserRakNet& browser, const std::vector<Room*>& list, const CPropTable* asked = nullptr) {
    SearchByFilter_Func result;
    if (asked) {
      com::CMatchBrowserRakNet other;
      other.Start(static_cast<com::IRoomsSearch*>(nullptr), *asked, {});
      other.FillSearch(result);
    } else {
      browser.FillSearch(result);
    }
    for (Room* room : list) {
      RoomDescriptor d;
      d.FromRoom(room, &*rooms);
      result.roomsOutput.push_back(d);
    }
    browser.SearchByFilter_Callback(SystemAddress(), &result);
  }
};

TEST_F(MatchBrowserRooms, SearchAsksForTheFiltersGameModeAndVersionOnlyWhenThereIsOne) {
  TSearches back;
  for (const char* version : {(const char*)nullptr, "1.2"}) {
    com::CMatchBrowserRakNet* browser = cfg::CreateObject<com::CMatchBrowserRakNet>(0);
    comMatchBrowser handle(browser);
    ASSERT_TRUE(browser->Start(&back, Filter(version), {}));
    EXPECT_TRUE(handle.Refresh());
  }
  ASSERT_EQ(back.games.size(), 2u);
  EXPECT_EQ(back.games[0], "QUILLBRAWLER");
  EXPECT_EQ(back.conditions[0], (std::vector<std::string>{"PROPERTY_GAMEMODE=DEATHMATCH"}));
  EXPECT_EQ(back.conditions[1],
            (std::vector<std::string>{"PROPERTY_GAMEMODE=DEATHMATCH", "PROPERTY_GAMEVERSION=1.2"}));
}

TEST_F(MatchBrowserRooms, RoomsBecomeMatchesChangeAndLeave) {
  TSearches back;
  TSeen seen;
  com::CMatchBrowserRakNet* browser = cfg::CreateObject<com::CMatchBrowserRakNet>(0);
  comMatchBrowser handle(browser);
  ASSERT_TRUE(browser->Start(&back, Filter(nullptr), {&seen, &TSeen::On}));
  Room* eight = MakeRoom("Ocho", Slots{8, 0, 0});
  Room* other = MakeRoom("Otra", Slots{4, 0, 0});
  ASSERT_TRUE(eight && other);
  Answer(*browser, {eight, other});
  ASSERT_EQ(handle.GetMatches().size(), 2u);
  const CPropTable& match = handle.GetMatches()[0];
  const qotNetInt64 id(static_cast<unsigned long long>(eight->lobbyRoomId));
  EXPECT_EQ(comTableInfo::GetMatchId(match), id);
  EXPECT_EQ(comTableInfo::GetServerId(match), id);
  EXPECT_STREQ(comTableInfo::GetMatchName(match).c_str(), "Ocho");
  EXPECT_EQ(comTableInfo::GetMaxPlayersForFaction(match), 9);
  EXPECT_EQ(comTableInfo::GetMinPlayersForFaction(match), 2);
  EXPECT_EQ(comTableInfo::GetMaxFactions(match), 1);
  EXPECT_EQ(comTableInfo::GetPlayersCount(match), 1);
  // The same rooms again: changes; a room no longer there leaves; no rooms, no matches.
  Answer(*browser, {eight});
  EXPECT_EQ(seen.results, (std::vector<int>{0, 0, 2, 1}));
  ASSERT_EQ(handle.GetMatches().size(), 1u);
  Answer(*browser, {});
  EXPECT_TRUE(handle.GetMatches().empty());
  // Stopped: no list, the invalid id, answers ignored.
  browser->Stop();
  Answer(*browser, {eight});
  EXPECT_TRUE(handle.GetMatches().empty());
  EXPECT_FALSE(browser->GetBrowserId().IsValid());
}

// The back end keeps only its newest browser: answers to an older browser's search reach it too.
TEST_F(MatchBrowserRooms, AnAnswerToAnotherSearchChangesNothing) {
  TSearches back;
  TSeen seen;
  com::CMatchBrowserRakNet* browser = cfg::CreateObject<com::CMatchBrowserRakNet>(0);
  comMatchBrowser handle(browser);
  ASSERT_TRUE(browser->Start(&back, Filter("1.2"), {&seen, &TSeen::On}));
  Room* room = MakeRoom("Ocho", Slots{8, 0, 0});
  ASSERT_TRUE(room);
  Answer(*browser, {room});
  ASSERT_EQ(seen.results, std::vector<int>{0});
  CPropTable otherMode = Filter("1.2");
  comTableInfo::SetGameMode(otherMode, HashStringNS("TEAMDEATHMATCH"));
  CPropTable otherGame = Filter("1.2");
  comTableInfo::SetGameName(otherGame, HashStringNS("Otro"));
  const CPropTable otherVersion = Filter("1.3"), noVersion = Filter(nullptr);
  for (const CPropTable* asked : {&std::as_const(otherMode), &std::as_const(otherGame), &otherVersion, &noVersion}) {
    Answer(*browser, {}, asked);
    EXPECT_EQ(handle.GetMatches().size(), 1u);
  }
  EXPECT_EQ(seen.results, std::vector<int>{0});
  // Its own search's answer still does: the room is gone.
  Answer(*browser, {});
  EXPECT_EQ(seen.results, (std::vector<int>{0, 1}));
  EXPECT_TRUE(handle.GetMatches().empty());
}

}  // namespace
}  // namespace qoz::test
