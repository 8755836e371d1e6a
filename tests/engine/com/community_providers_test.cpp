// The community list providers over lists made in the test: table shapes, title rows, cell texts
// and column widths.
#include <gtest/gtest.h>

#include <string>

#include "com/module/CCommunityProviders.h"
#include "engine/com/ComTest.h"
#include "gut/CGameDataQuery.h"
#include "qot/mem/CreateObjects.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "qot/streams/CMemInputStream.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;

template <class T, class... Args>
T* New(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

struct TAsk : gui::CGameDataQuery {
  TAsk(gui::IGameDataProvider* p, const char* key, uintptr_t index = 0) {
    mProvider = p;
    mKey = NS(key);
    mData = index;
  }
  ~TAsk() { mProvider = nullptr; }
};

float Number(gui::IGameDataProvider& p, const char* key, uintptr_t index = 0) { return TAsk(&p, key, index).GetFloat(); }
std::string Cell(gui::IGameDataProvider& p, uintptr_t index) { return TAsk(&p, "cell", index).GetString(); }

class User : public com::IUser {
 public:
  NS GetId() const override { return mId; }
  qot::HashStringCS GetName() const override { return mName; }
  const res::CRes* GetExtraInfo() const override { return resLock(const_cast<res::CRes*>(&mExtra)).IsValid() ? &mExtra : nullptr; }
  NS mId;
  qot::HashStringCS mName;
  res::CRes mExtra;
};

comUser MakeUser(const char* id, const char* name, const char* extraText = nullptr) {
  User* user = New<User>();
  user->Init();
  user->mId = NS(id);
  user->mName = qot::HashStringCS(name);
  if (extraText) {
    qot::CMemInputStream in(extraText, u32(std::strlen(extraText)));
    res::EditRes tree;
    if (res::ParseTextToEditRes(&in, tree)) res::EditRes::ToRes(tree, user->mExtra);
  }
  return comUser(user);
}

class CommunityProviders : public ComTest {};

TEST_F(CommunityProviders, Achievements) {
  // No list: no rows, three columns, no title row either.
  gut::CAchievementsProvider empty{comAchievementProgressList()};
  EXPECT_EQ(Number(empty, "rows"), 0.0f);
  EXPECT_EQ(Number(empty, "cols"), 3.0f);
  EXPECT_EQ(Number(empty, "titlerows"), 1.0f);
  EXPECT_EQ(Cell(empty, 0), "");

  com::CAchievementProgressList* list = New<com::CAchievementProgressList>();
  const float progress[] = {50.0f, 12.5f};
  for (float p : progress) {
    com::CAchievementProgress* item = New<com::CAchievementProgress>();
    item->Init();
    item->mId = NS("quill.first_blood");
    item->mProgress = p;
    item->mDate.Set(2026, 3, 7, 10, 0, 0);
    list->mItems.push_back(comAchievementProgress(item));
  }
  list->mItems.push_back(comAchievementProgress());
  gut::CAchievementsProvider provider{comAchievementProgressList(list)};
  EXPECT_EQ(Number(provider, "rows"), 4.0f);
  const char* expected[] = {"Achievement", "Completed", "Date", "quill.first_blood", "50%", "7/3",
                            "quill.first_blood", "12.5%", "7/3", "", "", ""};
  for (uintptr_t i = 0; i < 12; ++i) EXPECT_EQ(Cell(provider, i), expected[i]) << i;
  EXPECT_EQ(Cell(provider, 12), "");
  EXPECT_EQ(Number(provider, "columnwidth", 0), 140.0f);
  EXPECT_EQ(Number(provider, "columnwidth", 4), 70.0f);
  EXPECT_EQ(Number(provider, "unknown"), 0.0f);
}

TEST_F(CommunityProviders, Friends) {
  gut::CFriendsProvider none(comFriendsList(), false);
  EXPECT_EQ(Number(none, "cols"), 0.0f);
  EXPECT_EQ(Number(none, "rows"), 0.0f);
  EXPECT_EQ(Cell(none, 0), "");

  com::CFriendsList* list = New<com::CFriendsList>();
  list->mFriends.push_back(MakeUser("G:1003", "Ann", "{ .CSID \"G:1003\" }"));
  gut::CFriendsProvider plain(comFriendsList(list), false);
  EXPECT_EQ(Number(plain, "cols"), 1.0f);
  EXPECT_EQ(Number(plain, "rows"), 2.0f);
  EXPECT_EQ(Number(plain, "columnwidth", 0), 200.0f);
  EXPECT_EQ(Cell(plain, 0), "Friend");
  EXPECT_EQ(Cell(plain, 1), "Ann");

  gut::CFriendsProvider extra(comFriendsList(list), true);
  EXPECT_EQ(Number(extra, "cols"), 2.0f);
  EXPECT_EQ(Cell(extra, 1), "ExtraInfo");
  EXPECT_NE(Cell(extra, 3).find("G:1003"), std::string::npos) << Cell(extra, 3);
  EXPECT_EQ(Number(extra, "columnwidth", 3), 300.0f);
}

TEST_F(CommunityProviders, Leaderboard) {
  gut::CLeaderboardProvider none(comLeaderboardPage(), true);
  EXPECT_EQ(Number(none, "cols"), 0.0f);
  EXPECT_EQ(Cell(none, 0), "");

  com::CLeaderboardPage* page = New<com::CLeaderboardPage>();
  page->mNumColumns = 2;
  page->mColumnTexts.push_back(NS("Points"));
  page->mColumnTexts.push_back(NS("Kills"));
  for (int r = 1; r <= 2; ++r) {
    com::CScore* score = New<com::CScore>();
    score->Init(r == 1 ? 2 : 1);
    score->mRank = r;
    score->mUser = MakeUser(r == 1 ? "G:1001" : "G:1002", r == 1 ? "Inkwell" : "Quill");
    score->SetFormattedValue(0, NS(r == 1 ? "1250" : "900"));
    if (r == 1) score->SetFormattedValue(1, NS("7"));
    page->mRows.push_back(comScore(score));
  }
  gut::CLeaderboardProvider provider(comLeaderboardPage(page), true);
  EXPECT_EQ(Number(provider, "cols"), 5.0f);
  EXPECT_EQ(Number(provider, "rows"), 3.0f);
  const char* expected[] = {"Rank", "Nick", "ExtraInfo", "Points", "Kills", "1", "Inkwell", "", "1250", "7",
                            "2",    "Quill", "",         "900",    "-"};
  for (uintptr_t i = 0; i < 15; ++i) EXPECT_EQ(Cell(provider, i), expected[i]) << i;
  EXPECT_EQ(std::string(TAsk(&provider, "PlayerName", 2).GetString()), "Quill");
  EXPECT_EQ(std::string(TAsk(&provider, "PlayerName", 3).GetString()), "");
  const float widths[] = {50, 158, 100, 75, 50};
  for (uintptr_t c = 0; c < 5; ++c) EXPECT_EQ(Number(provider, "columnwidth", c), widths[c]) << c;
  gut::CLeaderboardProvider plain(comLeaderboardPage(page), false);
  EXPECT_EQ(Number(plain, "cols"), 4.0f);
  EXPECT_EQ(Cell(plain, 2), "Points");
  EXPECT_EQ(Number(plain, "columnwidth", 2), 75.0f);
}

// A table view rebuilds its cells only when the stamp moves: each new list must move it.
TEST_F(CommunityProviders, ANewListMovesTheChangeStamp) {
  gut::CAchievementsProvider achievements{comAchievementProgressList()};
  gut::CFriendsProvider friends(comFriendsList(), true);
  gut::CLeaderboardProvider board(comLeaderboardPage(), true);
  const u32 before[] = {achievements.GetChangeStamp(), friends.GetChangeStamp(), board.GetChangeStamp()};
  achievements.Refresh(comAchievementProgressList(New<com::CAchievementProgressList>()));
  friends.Refresh(comFriendsList(New<com::CFriendsList>()));
  board.Refresh(comLeaderboardPage(New<com::CLeaderboardPage>()));
  EXPECT_NE(achievements.GetChangeStamp(), before[0]);
  EXPECT_NE(friends.GetChangeStamp(), before[1]);
  EXPECT_NE(board.GetChangeStamp(), before[2]);
  EXPECT_EQ(Number(achievements, "rows"), 1.0f);
  EXPECT_EQ(Number(friends, "rows"), 1.0f);
  EXPECT_EQ(Number(board, "cols"), 3.0f);
}

TEST_F(CommunityProviders, ALongResourceTextIsCutAtACharacterBoundary) {
  std::string text = "{ .Note \"";
  for (int i = 0; i < 3000; ++i) text += "\xC3\xA9";  // two bytes each
  text += "\" }";
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::EditRes tree;
  ASSERT_TRUE(res::ParseTextToEditRes(&in, tree));
  res::CRes resource;
  ASSERT_TRUE(res::EditRes::ToRes(tree, resource));
  char out[gut::CCommunityListProvider::kTextBuffer];
  gut::CCommunityListProvider::WriteResourceText(&resource, out, sizeof out);
  const std::string shown(out);
  EXPECT_GT(shown.size(), 4000u);
  EXPECT_LT(shown.size(), sizeof out);
  // The last byte ends a character: no lead byte without its continuation.
  EXPECT_NE(static_cast<unsigned char>(shown.back()), 0xC3);
  gut::CCommunityListProvider::WriteResourceText(nullptr, out, sizeof out);
  EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace qoz::test
