// The leaderboard provider (definitions, filters, the rows copied from the leaderboards cache with
// the local player's own row) and the leaderboard table control's geometry, swipes, scrolling and
// pinned row, and its texts (a 64-bit score printed whole).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SocialAppTest.h"
#include "Social/CLeaderboards.h"
#include "Social/controllers/CLBControl.h"
#include "Social/providers/CLBProvider.h"
#include "com/comQueryResults.h"
#include "com/module/CCommunityModule.h"
#include "qot/mem/CreateObjects.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using namespace qoz::social;
using providers::CLBProvider;
using controllers::CLBControl;
using NS = qot::HashStringNS;

class TUser : public com::IUser {
 public:
  explicit TUser(const char* name) : mName(name) {}
  qot::HashStringCS GetName() const override { return mName; }
  qot::HashStringCS mName;
};

comScore Entry(const std::string& name, u64 value, s32 rank) {
  auto* score = cfg::CreateObject<com::CScore>(0);
  score->Init(1);
  score->SetValue(0, value);
  score->mRank = rank;
  auto* user = cfg::CreateObject<TUser>(0, cfg::TMemoryMonitorInfo(), name.c_str());
  user->Init();
  score->mUser = comUser(user);
  return comScore(score);
}

class LeaderboardTable : public SocialAppTest {
 protected:
  void TearDown() override {
    CLeaderboards::DestroyInstance();
    SocialAppTest::TearDown();
  }
  // A cached "kills" board of n rows (scores falling from 10000) with the player at the rank.
  CLeaderboards* Cache(u32 n, s32 ownRank, u64 ownScore = 77) {
    TSampleDoc doc("{ .Leaderboards { .Leaderboards [ { .Name kills } ] } }");
    EXPECT_TRUE(doc.ok);
    CLeaderboards* cache = CLeaderboards::GetInstance();
    cache->Load(doc.Lock());
    auto* page = cfg::CreateObject<com::CLeaderboardPage>(0);
    for (u32 i = 0; i < n; ++i) page->mRows.push_back(Entry("p" + std::to_string(i + 1), 10000 - i, s32(i + 1)));
    page->mRowCount = s32(n);
    page->mMyScore = Entry("Inkwell", ownScore, ownRank);
    EXPECT_TRUE(cache->OnLeaderboardReceived(NS("kills"), 0, true, comLeaderboardPage(page)));
    return cache;
  }
  CLBProvider::TLeaderboard Table(u32 maxUsers) {
    CLBProvider::TLeaderboard table;
    table.mLeaderboard = NS("kills");
    table.mMaxUsers = maxUsers;
    return table;
  }
};

TEST_F(LeaderboardTable, DefinitionsAndTheirFilters) {
  TSampleDoc doc(R"({ .t [
      { .Filters [ Today Friends ] .Leaderboard kills .MaxUsers 10 .Title "Kills today" .DebugUserRank 3 }
      { .Filters [ ThisWeek AllTime Global Sideways ] .MaxUsers 5000 }
      7
      { } ] })");
  ASSERT_TRUE(doc.ok);
  CLBProvider provider;
  u32 count = 99;
  provider.Load(doc.Lock().DictFind("t"), count);
  ASSERT_EQ(count, 4u);
  const CLBProvider::TLeaderboard* today = provider.GetTable(0);
  EXPECT_EQ(today->mPeriod, s32(CLBProvider::kToday));
  EXPECT_EQ(today->mScope, s32(CLBProvider::kFriends));
  EXPECT_EQ(CLBProvider::PeriodCode(today->mPeriod), 2);
  EXPECT_EQ(today->mMaxUsers, 10u);
  EXPECT_EQ(today->mDebugUserRank, 3u);
  EXPECT_EQ(*provider.GetTitle(0), "Kills today");
  // Later filters of a kind win; unknown ones are ignored; rows are bounded.
  const CLBProvider::TLeaderboard* week = provider.GetTable(1);
  EXPECT_EQ(week->mPeriod, s32(CLBProvider::kAllTime));
  EXPECT_EQ(CLBProvider::PeriodCode(week->mPeriod), 0);
  EXPECT_EQ(week->mScope, s32(CLBProvider::kGlobal));
  EXPECT_EQ(week->mMaxUsers, CLBProvider::kMaxRows);
  EXPECT_EQ(CLBProvider::PeriodCode(CLBProvider::kThisWeek), 1);
  // A non-dictionary element gives a default table.
  EXPECT_EQ(provider.GetTable(2)->mPeriod, s32(CLBProvider::kAllTime));
  EXPECT_TRUE(provider.GetTable(2)->mLeaderboard.IsEmpty());
  EXPECT_TRUE(provider.IsLoading());
  EXPECT_EQ(provider.GetScores(4), nullptr);
  // Not an array: no tables.
  provider.Load(doc.Lock(), count);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(provider.IsLoading());
}

TEST_F(LeaderboardTable, RowsUpToMaxUsersAndThePlayersOwnRow) {
  struct TCase {
    s32 ownRank;
    u32 rows;
    u32 userRow;
  } cases[] = {{57, 11, 11}, {4, 10, 4}, {0, 10, 0}};
  for (const TCase& c : cases) {
    CLeaderboards* cache = Cache(250, c.ownRank);
    CLBProvider::TLeaderboard table = Table(10);
    CLBProvider::Fill(table, *cache);
    EXPECT_EQ(table.mState, s32(CLBProvider::kFilled));
    ASSERT_EQ(table.mScores.size(), c.rows) << c.ownRank;
    EXPECT_EQ(table.mNames.size(), c.rows);
    EXPECT_EQ(table.mUserRow, c.userRow) << c.ownRank;
    EXPECT_EQ(table.mNames[0], "p1");
    EXPECT_EQ(table.mScores[9], 9991u);
    if (c.rows == 11) {
      EXPECT_EQ(table.mNames[10], "Inkwell");
      EXPECT_EQ(table.mScores[10], 77u);
      EXPECT_EQ(table.mRanks[10], 11u);
    }
    CLeaderboards::DestroyInstance();
  }
  // Fewer rows than MaxUsers: all of them.
  CLBProvider::TLeaderboard small = Table(10);
  CLBProvider::Fill(small, *Cache(3, 2));
  EXPECT_EQ(small.mScores.size(), 3u);
  EXPECT_EQ(small.mUserRow, 2u);
}

TEST_F(LeaderboardTable, GeometryOfColumnsAndThePinnedRow) {
  EXPECT_FLOAT_EQ(CLBControl::ColumnWidth(300, 5, 2), 147.5f);
  EXPECT_FLOAT_EQ(CLBControl::ColumnWidth(300, 5, 1), 300.0f);
  EXPECT_FLOAT_EQ(CLBControl::ColumnWidth(300, 5, 0), 0.0f);
  // Rows of 25 in a 300-high control: row 3 in sight, row 20 below (pinned at the bottom), row 2
  // scrolled above (pinned under the header).
  float y = 0;
  EXPECT_EQ(CLBControl::PlaceUserRow(3, 25, 0, 300, y), 0);
  EXPECT_FLOAT_EQ(y, 75);
  EXPECT_EQ(CLBControl::PlaceUserRow(20, 25, 0, 300, y), 1);
  EXPECT_FLOAT_EQ(y, 275);
  EXPECT_EQ(CLBControl::PlaceUserRow(2, 25, -100, 300, y), -1);
  EXPECT_FLOAT_EQ(y, 25);
}

// A control of two built tables (heights for 40 rows of 25) without a host.
struct TControl {
  CLBControl control;
  explicit TControl(u32 tables = 2) {
    control.mTestSize[0] = 300, control.mTestSize[1] = 300;
    control.mTables.resize(tables);
    for (auto& t : control.mTables) t.mHeight = 41 * 25.0f;
  }
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) control.Step(300, 300);
  }
};

TEST_F(LeaderboardTable, SwipesSnapBackOrMoveToTheNeighbour) {
  TControl short_;
  short_.control.mOffset = -60;  // under a quarter of 300
  short_.Run(1);
  EXPECT_EQ(short_.control.mAnimation, s32(CLBControl::kSnapFromLeft));
  short_.Run(40);
  EXPECT_EQ(short_.control.mOffset, 0.0f);
  EXPECT_EQ(short_.control.mCurrentTable, 0u);

  TControl long_;
  long_.control.mOffset = -80;
  long_.Run(1);
  EXPECT_EQ(long_.control.mAnimation, s32(CLBControl::kSwipeNext));
  long_.Run(2);
  // 0.1 first, then 20 units a step.
  EXPECT_FLOAT_EQ(long_.control.mOffset, -80.1f - 20.0f);
  long_.Run(20);
  EXPECT_EQ(long_.control.mCurrentTable, 1u);
  EXPECT_EQ(long_.control.mOffset, 0.0f);
  // From the last table: wraps to the first while cyclic; snaps back when not.
  long_.control.mOffset = -200;
  long_.Run(30);
  EXPECT_EQ(long_.control.mCurrentTable, 0u);
  TControl flat;
  flat.control.mLook.mCyclic = false;
  flat.control.mCurrentTable = 1;
  flat.control.mOffset = -200;
  flat.Run(1);
  EXPECT_EQ(flat.control.mAnimation, s32(CLBControl::kSnapFromLeft));
  // To the right from the first table: the last one when cyclic.
  TControl back;
  back.control.mOffset = 200;
  back.Run(30);
  EXPECT_EQ(back.control.mCurrentTable, 1u);
}

TEST_F(LeaderboardTable, ScrollingStartsOnlyOnceTheFingerMovedAcross) {
  TControl t;
  CLBControl& c = t.control;
  c.OnTouchDown(100, 100, nullptr);
  c.OnTouchMove(110, 180, nullptr);  // 10 across: nothing moves yet
  EXPECT_EQ(c.mScroll, 0.0f);
  EXPECT_FALSE(c.mVerticalDrag);
  c.OnTouchMove(121, 160, nullptr);  // 21 across, 60 down: vertical
  EXPECT_TRUE(c.mVerticalDrag);
  EXPECT_EQ(c.mScroll, 60.0f);
  EXPECT_EQ(c.mOffset, 0.0f);
  c.OnTouchUp(121, 160, nullptr);
  // Scrolled past the top: bounces back to 0.
  t.Run(40);
  EXPECT_EQ(c.mScroll, 0.0f);
  // A horizontal drag moves the table across.
  c.OnTouchDown(100, 100, nullptr);
  c.OnTouchMove(70, 105, nullptr);
  EXPECT_TRUE(c.mHorizontalDrag);
  EXPECT_EQ(c.mOffset, -30.0f);
  // Scrolled beyond the bottom: back to the table's end.
  c.OnTouchUp(70, 105, nullptr);
  t.Run(60);
  c.mScroll = -2000;
  t.Run(60);
  EXPECT_FLOAT_EQ(c.mScroll, 300 - 41 * 25.0f);
}

TEST_F(LeaderboardTable, TablesAreBuiltWithWholeScoresAndShortenedNames) {
  CLBControl control;
  TSampleDoc doc("{ .t [ { .Leaderboard kills .MaxUsers 3 } ] }");
  u32 count = 0;
  control.mProvider.Load(doc.Lock().DictFind("t"), count);
  CLBProvider::TLeaderboard* table = control.mProvider.EditTable(0);
  table->mScores = {5000000000ull, 7, 1};
  table->mNames = {"a", "b", "c"};
  table->mRanks = {1, 2, 3};
  table->mUserRow = 2;
  control.mColumns = {CLBControl::kRanking, CLBControl::kNick, CLBControl::kScore};
  control.mColumnCount = 3;
  control.BuildTables();
  ASSERT_EQ(control.mBuiltScores.size(), 3u);
  EXPECT_EQ(control.mBuiltScores[0], "5000000000");
  EXPECT_FLOAT_EQ(control.mTables[0].mHeight, 4 * 25.0f);
  EXPECT_EQ(control.mTables[0].mUserRow, 2u);
  // Vectors of different lengths give no rows.
  table->mNames.pop_back();
  control.BuildTables();
  EXPECT_TRUE(control.mBuiltScores.empty());
  EXPECT_EQ(control.mTables[0].mUserRow, 0u);

  // Glyphs 10 wide ("." 5): "abcdefgh" is 80; in 50 "abc..." (30 + 15 < 50).
  const auto glyph = [](const void*, const char* c) -> s32 { return *c == '.' ? 5 : *c == 'z' ? 0 : 10; };
  int font = 0;
  EXPECT_EQ(std::string(CLBControl::ShortenName("abcdefgh", 80, glyph, &font, 10).c_str()), "abcdefgh");
  EXPECT_EQ(std::string(CLBControl::ShortenName("abcdefgh", 50, glyph, &font, 10).c_str()), "abc...");
  EXPECT_EQ(std::string(CLBControl::ShortenName("abcdefgh", 10, glyph, &font, 10).c_str()), "abcdefgh...");
  // A glyph of width 0 counts as the default width.
  EXPECT_EQ(std::string(CLBControl::ShortenName("zzzzzz", 50, glyph, &font, 10).c_str()), "zzz...");
  EXPECT_EQ(std::string(CLBControl::ShortenName("éééééé", 50, glyph, &font, 10).c_str()), "ééé...");
}

// A score whose digits do not fit its cell reads in a short form (digits 10 wide, "." 5, letters 10).
TEST_F(LeaderboardTable, AScoreTooWideForItsCellReadsShort) {
  const auto glyph = [](const void*, const char* c) -> s32 { return *c == '.' ? 5 : 10; };
  int font = 0;
  struct {
    u64 score;
    float width;
    const char* text;
  } const kCases[] = {
      {9000000000ull, 100, "9000000000"},  // fits whole
      {9000000000ull, 60, "9.0B"},
      {12345, 45, "12.3K"},                    // no room for "12345" (50)
      {999950, 50, "1.0M"},                    // 999.95K rounds up a letter
      {18446744073709551615ull, 60, "18.4E"},  // the largest score
      {9000000000ull, 15, "9B"},               // even "9.0B" does not fit: no decimal
      {7, 0, "7"},                             // below a thousand the digits are the shortest
  };
  for (const auto& c : kCases)
    EXPECT_EQ(std::string(CLBControl::ScoreText(c.score, c.width, glyph, &font, 10).c_str()), c.text)
        << c.score << " in " << c.width;
  EXPECT_EQ(std::string(CLBControl::ScoreText(123, 1, nullptr, nullptr, 0).c_str()), "123");  // no font: digits
}

}  // namespace
}  // namespace qoz::test
