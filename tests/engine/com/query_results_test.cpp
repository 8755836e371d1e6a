// The lists the game browses, made from finished community queries over the Game Center system's
// users: achievement progress, friends and a leaderboard page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ComTest.h"
#include "com/comQueryResults.h"
#include "com/comSystem.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "qot/mem/CreateObjects.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "qot/streams/CMemInputStream.h"

namespace {
using namespace qoz;

struct QueryResults : test::ComTest {
  comSystem system;
  void SetUp() override {
    ComTest::SetUp();
    ASSERT_TRUE(comSystem::Create(system, qot::HashStringNS("GCenter"), 0, resLock(), comSystem::TResultDelegate()));
  }
  void TearDown() override {
    system.Reset();
    ComTest::TearDown();
  }
  // A finished query whose result (and parameters) is the document of the text.
  static comQuery Finished(const char* name, const char* text, bool fromCache = false) {
    qot::CMemInputStream in(reinterpret_cast<const u8*>(text), u32(std::strlen(text)));
    res::EditRes tree;
    res::CRes flat;
    EXPECT_TRUE(res::ParseTextToEditRes(&in, tree) && res::EditRes::ToRes(tree, flat)) << text;
    com::CComQuery* made = cfg::CreateObject<com::CComQuery>(0);
    const comQuery query(made);
    made->Start(0, qot::HashStringNS(name), &flat, comQueryMgr());
    made->SetResult(flat);
    made->SetFromCache(fromCache);
    made->SetFinished();
    return query;
  }
  comFriendsList Friends(const char* text) {
    com::CFriendsList* made = cfg::CreateObject<com::CFriendsList>(0);
    const comFriendsList list(made);
    made->InitFromQuery(Finished("RequestFriends", text), system.Get());
    return list;
  }
  comLeaderboardPage Page(const char* text, bool fromCache = false) {
    com::CLeaderboardPage* made = cfg::CreateObject<com::CLeaderboardPage>(0);
    const comLeaderboardPage page(made);
    made->InitFromQuery(Finished("RequestLeaderboard", text, fromCache), system.Get());
    return page;
  }
};

TEST_F(QueryResults, OnePlayerIsOneUserAcrossLists) {
  // The same id twice (in another case): one entry, the first.
  const comFriendsList friends = Friends(
      "{ .Response 1 .Friends [ { .PlayerId 'G:7' .Nick 'Ann' } { .PlayerId 'g:7' .Nick 'ann' } "
      "{ .PlayerId 'G:8' .Nick 'Bo' } ] }");
  ASSERT_EQ(friends.GetCount(), 2u);
  EXPECT_STREQ(friends.GetFriend(0)->GetName().c_str(), "Ann");
  EXPECT_TRUE(friends.GetFriend(0)->IsFriend());
  EXPECT_EQ(friends.GetFriend(2), nullptr);
  auto* gc = static_cast<com::CSystem_GCenter*>(system.Get());
  EXPECT_EQ(gc->GetUsers().size(), 2u);

  // On a page the friend is the same user, with the values of the last document read.
  const comLeaderboardPage page =
      Page("{ .Response 1 .MaxRows 9 .NumColumns 1 .ColumnTexts [ Value ] .Rows [ { .User { .PlayerId 'G:7' "
           ".Nick 'Annie' .Friend 1 } .Columns [ { .ColumnVal '42' .ColumnFormattedVal '42' } ] .Rank 3 "
           ".Date '1765000000' } ] }");
  ASSERT_EQ(page.GetRowCount(), 1);
  EXPECT_TRUE(page.GetRow(0).GetUser() == *friends.GetFriend(0));
  EXPECT_STREQ(friends.GetFriend(0)->GetName().c_str(), "Annie");
  EXPECT_EQ(gc->GetUsers().size(), 2u);
  EXPECT_EQ(page.GetRow(0).GetRank(), 3);
  EXPECT_EQ(page.GetMaxRows(), 9);
  EXPECT_EQ(page.GetRow(0).Get()->mDate.ToSeconds(), 1765000000u);
}

// Columns: three in a row give three values in order; "NumColumns" 0 gives no texts while scores
// keep their own columns; texts the document lacks are empty; a huge count is bounded.
TEST_F(QueryResults, ColumnsOfAPage) {
  const comLeaderboardPage three = Page(
      "{ .Response 1 .NumColumns 3 .ColumnTexts [ Value Kills ] .Rows [ { .User { .PlayerId 'G:1' } .Columns [ "
      "{ .ColumnVal '1' .ColumnFormattedVal 'one' } { .ColumnVal '2' .ColumnFormattedVal 'two' } "
      "{ .ColumnVal '3' .ColumnFormattedVal 'three' } ] .Rank 1 } { .User { } .Rank 2 } ] }");
  EXPECT_EQ(three.GetNumColumns(), 3);
  EXPECT_EQ(three.GetColumnText(1), qot::HashStringNS("Kills"));
  EXPECT_TRUE(three.GetColumnText(2).IsEmpty());
  EXPECT_TRUE(three.GetColumnText(3).IsEmpty());
  ASSERT_EQ(three.GetRowCount(), 2);
  const dtl::vector<u64>* values = three.GetRow(0).GetValues();
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(values->size(), 3u);
  EXPECT_EQ((*values)[2], 3u);
  EXPECT_EQ((*three.GetRow(0).GetFormattedValues())[1], qot::HashStringNS("two"));
  // A row without a player id stays an empty score, and is counted.
  EXPECT_FALSE(three.GetRow(1).IsValid());
  EXPECT_FALSE(three.GetRow(2).IsValid());

  const comLeaderboardPage none = Page(
      "{ .Response 1 .NumColumns 0 .ColumnTexts [ Value ] .Rows [ { .User { .PlayerId 'G:1' } .Columns [ "
      "{ .ColumnVal '5' .ColumnFormattedVal '5' } ] } ] }");
  EXPECT_EQ(none.GetNumColumns(), 0);
  EXPECT_TRUE(none.GetColumnText(0).IsEmpty());
  EXPECT_EQ(none.GetRow(0).GetValues()->size(), 1u);
  EXPECT_EQ(none.GetRow(0).GetRank(), -1);

  const comLeaderboardPage huge = Page("{ .Response 1 .NumColumns 2000000000 .Rows [ ] }");
  EXPECT_EQ(huge.GetNumColumns(), com::CLeaderboardPage::kMaxColumns);
  const comLeaderboardPage failed = Page("{ .Response 0 .NumColumns 3 .Rows [ { .User { .PlayerId 'G:1' } } ] }");
  EXPECT_EQ(failed.GetNumColumns(), 0);
  EXPECT_EQ(failed.GetRowCount(), 0);
}

TEST_F(QueryResults, MyPlayerAndTheCache) {
  const char* rows = ".Rows [ { .User { .PlayerId 'G:1' } .Rank 1 } { .User { .PlayerId 'G:2' } .Rank 2 } ]";
  EXPECT_FALSE(Page((std::string("{ .Response 1 ") + rows + " }").c_str()).IsMyPlayerInRows());
  EXPECT_TRUE(Page((std::string("{ .Response 1 ") + rows + " .MyPlayerScore { .User { .PlayerId 'g:2' } .Rank 2 } }")
                       .c_str())
                  .IsMyPlayerInRows());
  const comLeaderboardPage outside =
      Page((std::string("{ .Response 1 ") + rows + " .MyPlayerScore { .User { .PlayerId 'G:3' } .Rank 40 } }").c_str(),
           true);
  EXPECT_FALSE(outside.IsMyPlayerInRows());
  EXPECT_EQ(outside.GetMyScore().GetRank(), 40);
  EXPECT_TRUE(outside.IsOffLine());
  // Progress from the cache keeps the cached date-time.
  const comQuery cached = Finished(
      "RequestAchievementProgress",
      "{ .Response 1 .Achievements [ { .IdAchievement 'quill.ink' .Progress 50.5 .Date '1765000000' .Completed 0 } ] }",
      true);
  com::CAchievementProgressList* made = cfg::CreateObject<com::CAchievementProgressList>(0);
  const comAchievementProgressList progress(made);
  made->InitFromQuery(cached);
  ASSERT_EQ(progress.GetCount(), 1u);
  EXPECT_FLOAT_EQ(progress.GetItem(0).GetProgress(), 50.5f);
  EXPECT_EQ(progress.GetItem(0).GetDate().ToSeconds(), 1765000000u);
  EXPECT_FALSE(progress.GetItem(1).IsValid());
  EXPECT_TRUE(progress.IsOffLine());
  EXPECT_TRUE(progress.GetDateTime() == cached.GetDateTime());
  // Empty handles answer neutral values.
  EXPECT_EQ(comLeaderboardPage().GetRowCount(), 0);
  EXPECT_FALSE(comLeaderboardPage().IsMyPlayerInRows());
  EXPECT_EQ(comFriendsList().GetFriend(0), nullptr);
}

}  // namespace
