// The community documents: every writer read back by its reader, the keys in the order the peers
// expect, and the defaults of absent keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComTest.h"
#include "com/comDocuments.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace {
using namespace qoz;
using namespace qoz::com;
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

struct Documents : test::ComTest {};

resLock Root(res::CRes& r) { return resLock(&r); }

// The keys of a dictionary, in order.
std::vector<std::string> Keys(const resLock& dict) {
  std::vector<std::string> keys;
  for (u32 i = 0; i < dict.GetSize(); ++i) keys.push_back(dict.DictKey(i).AsString(""));
  return keys;
}

// Builds a result document in a fresh tree.
template <class TFill>
res::CRes Result(TFill fill) {
  res::EditRes edit;
  fill(edit, edit.GetRoot());
  res::CRes out;
  EXPECT_TRUE(res::EditRes::ToRes(edit, out));
  return out;
}

res::CRes Tree(const char* key, s32 value) {
  res::EditRes edit;
  edit.GetRoot().AddPair(NS(key), value);
  res::CRes out;
  res::EditRes::ToRes(edit, out);
  return out;
}

TEST_F(Documents, ResultRecords) {
  const struct {
    const char* what;
    TResultRecord record;
    std::vector<std::string> keys;
  } cases[] = {
      {"success", {true, NS(), NS()}, {"Response"}},
      {"failure with both texts", {false, NS("CANT"), NS("sin red")}, {"Response", "MsgError", "MsgDeveloperError"}},
      {"failure with a developer text", {false, NS(), NS("solo")}, {"Response", "MsgDeveloperError"}},
  };
  for (const auto& c : cases) {
    res::CRes doc;
    ASSERT_TRUE(MakeResultDocument(doc, c.record)) << c.what;
    EXPECT_EQ(Keys(Root(doc)), c.keys) << c.what;
    const TResultRecord read = ReadResultRecord(Root(doc));
    EXPECT_EQ(read.mOk, c.record.mOk) << c.what;
    EXPECT_EQ(read.mError, c.record.mError) << c.what;
    EXPECT_EQ(read.mDeveloper, c.record.mDeveloper) << c.what;
  }
  // Any non-zero "Response" is success; none, or one of another kind, is failure.
  res::CRes seven = Tree("Response", 7), none = Tree("Other", 1);
  EXPECT_TRUE(ReadResultRecord(Root(seven)).mOk);
  EXPECT_FALSE(ReadResultRecord(Root(none)).mOk);
  EXPECT_FALSE(ReadResultRecord(resLock()).mOk);
}

TEST_F(Documents, AccountParameters) {
  res::CRes login, create, change;
  ASSERT_TRUE(WriteLoginParams(login, "Ana.Perez", "Secreto"));
  EXPECT_EQ(Keys(Root(login)), (std::vector<std::string>{"LoginName", "Password"}));
  CS name, password, nick;
  ReadLoginParams(Root(login), &name, &password);
  EXPECT_STREQ(name.c_str(), "Ana.Perez");
  EXPECT_STREQ(password.c_str(), "Secreto");

  ASSERT_TRUE(WriteCreateAccountParams(create, "Ana", "AnaP", "x", 1));
  EXPECT_EQ(Keys(Root(create)), (std::vector<std::string>{"LoginName", "Nick", "Password", "IsDevelop"}));
  s32 develop = -1;
  ReadCreateAccountParams(Root(create), &name, &nick, nullptr, &develop);
  EXPECT_STREQ(nick.c_str(), "AnaP");
  EXPECT_EQ(develop, 1);
  ReadCreateAccountParams(Root(login), nullptr, &nick, nullptr, &develop);
  EXPECT_EQ(develop, 0);
  EXPECT_TRUE(nick.IsEmpty());

  ASSERT_TRUE(WriteChangeAccountInfoParams(change, "Ana", "Nueva", "y"));
  EXPECT_EQ(Keys(Root(change)), (std::vector<std::string>{"LoginName", "Nick", "Password"}));
}

TEST_F(Documents, DataTextIsKeptOnlyWhenItParses) {
  const struct {
    const char* text;
    bool kept;
  } cases[] = {{"{ .Gift 3 }", true}, {"{ .Gift ", false}, {nullptr, false}};
  for (const auto& c : cases) {
    res::CRes push, extra;
    ASSERT_TRUE(WritePushNotificationParams(push, NS("p2"), "Luis", NS("p1"), "Ana", c.text));
    ASSERT_TRUE(WriteChangeAccountExtraInfoParams(extra, NS(), c.text));
    std::vector<std::string> keys = {"PlayerId", "Nick", "PlayerIdRemitente", "NickRemitente"};
    if (c.kept) keys.push_back("Data");
    EXPECT_EQ(Keys(Root(push)), keys) << (c.text ? c.text : "null");
    EXPECT_EQ(Root(extra).DictFind("Data").IsValid(), c.kept);
    EXPECT_FALSE(Root(extra).DictFind("PlayerId").IsValid());
    if (c.kept) EXPECT_EQ(Root(push).DictFind("Data").DictFind("Gift").AsInt(0), 3);
  }
}

TEST_F(Documents, LeaderboardAndReportParameters) {
  res::CRes board, anonymous;
  ASSERT_TRUE(WriteLeaderboardParams(board, NS("p1"), NS("kills"), NS("top10"), NS("week"), NS("friends")));
  ASSERT_TRUE(WriteLeaderboardParams(anonymous, NS(), NS("kills"), NS("top10"), NS("week"), NS("all")));
  EXPECT_EQ(Keys(Root(board)), (std::vector<std::string>{"PlayerId", "Category", "Range", "TimeScope", "PlayerScope"}));
  EXPECT_EQ(Keys(Root(anonymous)), (std::vector<std::string>{"Category", "Range", "TimeScope", "PlayerScope"}));
  NS player("kept"), category, range, time, scope;
  ReadLeaderboardParams(Root(anonymous), &player, &category, &range, &time, &scope);
  EXPECT_EQ(player, NS("kept"));
  EXPECT_EQ(category, NS("kills"));
  EXPECT_EQ(scope, NS("all"));

  res::CRes score;
  dtl::vector<s64> values;
  values.push_back(-5);
  values.push_back(9007199254740993LL);
  ASSERT_TRUE(WriteReportScoreParams(score, NS("p1"), NS("kills"), values));
  dtl::vector<s64> read;
  read.push_back(1);
  ReadReportScoreParams(Root(score), &player, &category, &read);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1], -5);
  EXPECT_EQ(read[2], 9007199254740993LL);
  EXPECT_EQ(Root(score).DictFind("valores").Item(1u).GetType(), u32(res::TYPE_ID));

  res::CRes progress, empty, mine;
  ASSERT_TRUE(WriteReportProgressParams(progress, NS(), NS("ach_1"), 42.5f));
  ASSERT_TRUE(WriteEmptyParams(empty));
  ASSERT_TRUE(WriteAchievementProgressParams(mine, NS("p1")));
  NS achievement;
  float percent = -1;
  ReadReportProgressParams(Root(progress), &player, &achievement, &percent);
  EXPECT_EQ(achievement, NS("ach_1"));
  EXPECT_FLOAT_EQ(percent, 42.5f);
  EXPECT_TRUE(player.IsEmpty());
  ReadReportProgressParams(Root(empty), nullptr, nullptr, &percent);
  EXPECT_FLOAT_EQ(percent, 0.0f);
  EXPECT_EQ(Root(empty).GetType(), u32(res::TYPE_DICT));
  EXPECT_EQ(Root(empty).GetSize(), 0u);
  ReadAchievementProgressParams(Root(mine), &player);
  EXPECT_EQ(player, NS("p1"));
}

TEST_F(Documents, LeaderboardResult) {
  res::CRes extra = Tree("Level", 12);
  dtl::vector<NS> texts;
  texts.push_back(NS("Kills"));
  texts.push_back(NS("Time"));
  dtl::vector<s64> two;
  two.push_back(30);
  two.push_back(-7);
  dtl::vector<NS> twoTexts = texts, oneText;
  oneText.push_back(NS("30"));
  sal::TDateTime when;
  when.FromSeconds(1700000000);
  res::CRes doc = Result([&](res::EditRes& edit, res::CEditResRef root) {
    TLeaderboardResult out = WriteLeaderboardResult(root, {true, NS(), NS()}, 50, 2, texts);
    ASSERT_FALSE(out.mRows.IsEmpty());
    EXPECT_TRUE(WriteScoreRecord(edit.NewCell(res::TYPE_DICT), out.mRows, 1, NS("p1"), "AnaP", true,
                                 resLock(&extra), two, twoTexts, when));
    // Two values and one text: no columns.
    EXPECT_TRUE(WriteScoreRecord(edit.NewCell(res::TYPE_DICT), out.mRows, 2, NS("p2"), "Luis", false, resLock(),
                                 two, oneText, when));
    EXPECT_TRUE(WriteScoreRecord(out.mMyPlayerScore, res::CEditResRef(), 1, NS("p1"), "AnaP", true, resLock(), two,
                                 twoTexts, when));
  });
  EXPECT_EQ(Keys(Root(doc)),
            (std::vector<std::string>{"Response", "MaxRows", "NumColumns", "ColumnTexts", "Rows", "MyPlayerScore"}));
  s32 maxRows = 0, columns = 0;
  dtl::vector<NS> readTexts;
  resLock rows, mine;
  u32 rowCount = 0;
  ReadLeaderboardResult(Root(doc), &maxRows, &columns, &readTexts, &rows, &rowCount, &mine);
  EXPECT_EQ(maxRows, 50);
  EXPECT_EQ(columns, 2);
  ASSERT_EQ(readTexts.size(), 2u);
  EXPECT_EQ(readTexts[1], NS("Time"));
  ASSERT_EQ(rowCount, 2u);
  EXPECT_EQ(Keys(rows.Item(0u)), (std::vector<std::string>{"User", "Columns", "Rank", "Date"}));
  NS player;
  CS nick;
  bool isFriend = false;
  ReadScoreUser(rows.Item(0u), &player, &nick, &isFriend);
  EXPECT_EQ(player, NS("p1"));
  EXPECT_STREQ(nick.c_str(), "AnaP");
  EXPECT_TRUE(isFriend);
  EXPECT_EQ(rows.Item(0u).DictFind("User").DictFind("ExtraInfo").DictFind("Level").AsInt(0), 12);
  s32 rank = 0;
  sal::TDateTime date;
  resLock cols;
  u32 colCount = 0;
  ReadScoreRecord(rows.Item(0u), &rank, &date, &cols, &colCount);
  EXPECT_EQ(rank, 1);
  EXPECT_EQ(date.ToSeconds(), 1700000000u);
  ASSERT_EQ(colCount, 2u);
  s64 value = 0;
  NS formatted;
  ReadScoreColumn(cols.Item(1u), &value, &formatted);
  EXPECT_EQ(value, -7);
  EXPECT_EQ(formatted, NS("Time"));
  ReadScoreRecord(rows.Item(1u), nullptr, nullptr, nullptr, &colCount);
  EXPECT_EQ(colCount, 0u);
  ReadScoreUser(mine, &player, nullptr, nullptr);
  EXPECT_EQ(player, NS("p1"));

  // Absent keys: "Rank" -1, "Date" the date of 0 seconds, no columns, no friend.
  res::CRes bare = Tree("Other", 1);
  date.FromSeconds(99);
  ReadScoreRecord(Root(bare), &rank, &date, &cols, &colCount);
  EXPECT_EQ(rank, -1);
  EXPECT_EQ(date.ToSeconds(), 0u);
  EXPECT_EQ(colCount, 0u);
  ReadScoreUser(Root(bare), &player, &nick, &isFriend);
  EXPECT_FALSE(isFriend);
  EXPECT_TRUE(player.IsEmpty());
  ReadLeaderboardResult(Root(bare), &maxRows, &columns, nullptr, &rows, &rowCount, &mine);
  EXPECT_EQ(maxRows, 0);
  EXPECT_EQ(rowCount, 0u);
  EXPECT_FALSE(mine.IsValid());
}

TEST_F(Documents, AchievementsFriendsAndCategories) {
  sal::TDateTime when;
  when.FromSeconds(1600000000);
  res::CRes extra = Tree("Avatar", 4);
  res::CRes achievements = Result([&](res::EditRes&, res::CEditResRef root) {
    res::CEditResRef list = WriteAchievementsResult(root, {true, NS(), NS()});
    EXPECT_TRUE(AddAchievementDescription(list, NS("ach_1"), NS("Primera"), NS("img"), NS("hecho"), NS("falta"), 10,
                                          true));
  });
  res::CRes progress = Result([&](res::EditRes&, res::CEditResRef root) {
    res::CEditResRef list = WriteProgressResult(root, {true, NS(), NS()});
    EXPECT_TRUE(AddProgressRecord(list, NS("ach_1"), 55.5f, when, true, false));
  });
  res::CRes friends = Result([&](res::EditRes&, res::CEditResRef root) {
    res::CEditResRef list = WriteFriendsResult(root, {true, NS(), NS()});
    EXPECT_TRUE(AddFriendRecord(list, NS("p2"), "LuisG", resLock(&extra)));
    EXPECT_TRUE(AddFriendRecord(list, NS("p3"), "Eva", resLock()));
  });
  res::CRes config = Result([&](res::EditRes&, res::CEditResRef root) {
    res::CEditResRef list = WriteConfigParamsResult(root, {true, NS(), NS()});
    EXPECT_TRUE(AddCategory(list, NS("kills"), NS("Bajas")));
  });
  resLock list;
  u32 count = 0;
  ReadAchievementsResult(Root(achievements), &list, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(Keys(list.Item(0u)), (std::vector<std::string>{"IdAchievement", "TitleAch", "ImageAch", "Achieved_desc",
                                                          "Unachieved_desc", "MaxPointsAch", "HiddenAch"}));
  NS id, title, image, done, todo;
  s32 points = 0;
  bool hidden = false, completed = false;
  ReadAchievementDescription(list.Item(0u), &id, &title, &image, &done, &todo, &points, &hidden);
  EXPECT_EQ(title, NS("Primera"));
  EXPECT_EQ(points, 10);
  EXPECT_TRUE(hidden);

  ReadProgressResult(Root(progress), &list, &count);
  ASSERT_EQ(count, 1u);
  float percent = 0;
  sal::TDateTime date;
  ReadProgressRecord(list.Item(0u), &id, &percent, &date, &completed, &hidden);
  EXPECT_FLOAT_EQ(percent, 55.5f);
  EXPECT_EQ(date.ToSeconds(), 1600000000u);
  EXPECT_TRUE(completed);
  EXPECT_FALSE(hidden);

  ReadFriendsResult(Root(friends), &list, &count);
  ASSERT_EQ(count, 2u);
  CS nick;
  resLock extraRead;
  ReadFriendRecord(list.Item(0u), &id, &nick, &extraRead);
  EXPECT_STREQ(nick.c_str(), "LuisG");
  EXPECT_EQ(extraRead.DictFind("Avatar").AsInt(0), 4);
  ReadFriendRecord(list.Item(1u), &id, &nick, &extraRead);
  EXPECT_FALSE(extraRead.IsValid());
  bool isFriend = true;
  ReadUserInfo(list.Item(1u), &nick, &isFriend, nullptr);
  EXPECT_STREQ(nick.c_str(), "Eva");
  EXPECT_FALSE(isFriend);

  ReadConfigParamsResult(Root(config), &list, &count);
  ASSERT_EQ(count, 1u);
  ReadCategory(list.Item(0u), &id, &title);
  EXPECT_EQ(id, NS("kills"));
  EXPECT_EQ(title, NS("Bajas"));

  // Absent: empty ids, 0 points, not hidden, progress 0, not completed; an array of another kind
  // counts as none.
  res::CRes bare = Tree("Achievements", 3);
  ReadAchievementsResult(Root(bare), &list, &count);
  EXPECT_EQ(count, 0u);
  ReadAchievementDescription(Root(bare), &id, &title, nullptr, nullptr, nullptr, &points, &hidden);
  EXPECT_TRUE(id.IsEmpty());
  EXPECT_EQ(points, 0);
  EXPECT_FALSE(hidden);
  ReadProgressRecord(Root(bare), &id, &percent, nullptr, &completed, nullptr);
  EXPECT_FLOAT_EQ(percent, 0.0f);
  EXPECT_FALSE(completed);
}

TEST_F(Documents, LoginResultDirectoryAndPendingReport) {
  res::CRes extra = Tree("Coins", 7);
  res::CRes login = Result([&](res::EditRes&, res::CEditResRef root) {
    EXPECT_TRUE(WriteLoginResult(root, {true, NS(), NS()}, NS("p1"), "AnaP", resLock(&extra)));
  });
  EXPECT_EQ(Keys(Root(login)), (std::vector<std::string>{"Response", "PlayerId", "Nick", "ExtraInfo"}));
  NS player("before");
  CS nick("Antes");
  ReadLoginResult(Root(login), &player, &nick);
  EXPECT_EQ(player, NS("p1"));
  EXPECT_STREQ(nick.c_str(), "AnaP");
  res::CRes failed;
  ASSERT_TRUE(MakeResultDocument(failed, {false, NS("E"), NS()}));
  ReadLoginResult(Root(failed), &player, &nick);
  EXPECT_STREQ(nick.c_str(), "AnaP");

  res::CRes address = Result([&](res::EditRes&, res::CEditResRef root) {
    EXPECT_TRUE(WriteAddressRequest(root, NS("Quill"), NS("main")));
    EXPECT_TRUE(WriteTransaction(root, 12));
  });
  res::CRes version = Result([&](res::EditRes&, res::CEditResRef root) {
    EXPECT_TRUE(WriteVersionRequest(root, NS("Quill"), NS("main"), NS("es")));
    EXPECT_TRUE(WriteTransaction(root, 13));
  });
  EXPECT_EQ(Keys(Root(address)), (std::vector<std::string>{"Program", "SubKey", "Transaccion"}));
  EXPECT_EQ(Keys(Root(version)), (std::vector<std::string>{"Program", "SubKey", "Idioma", "Transaccion"}));
  EXPECT_EQ(ReadTransaction(Root(version)), 13);
  res::CRes bare = Tree("Other", 1);
  EXPECT_EQ(ReadTransaction(Root(bare)), -1);
  NS text;
  u32 type = 0;
  ReadVersionAnswer(Root(bare), &text, nullptr, &type);
  EXPECT_EQ(type, ~0u);

  res::CRes params = Tree("Score", 99);
  res::CRes pending = Result([&](res::EditRes&, res::CEditResRef root) {
    auto list = root.AddPair(NS("ReportPendings"), res::TYPE_ARRAY);
    EXPECT_TRUE(WritePendingReport(list.value, NS("p1"), NS("ReportScore"), resLock(&params)));
  });
  const resLock record = Root(pending).DictFind("ReportPendings").Item(0u);
  EXPECT_EQ(Keys(record), (std::vector<std::string>{"PlayerId", "Type", "Params"}));
  NS reportType;
  resLock readParams;
  ReadPendingReport(record, &player, &reportType, &readParams);
  EXPECT_EQ(reportType, NS("ReportScore"));
  EXPECT_EQ(readParams.DictFind("Score").AsInt(0), 99);
  ReadPendingReport(Root(bare), &player, &reportType, &readParams);
  EXPECT_TRUE(player.IsEmpty());
  EXPECT_FALSE(readParams.IsValid());
}

}  // namespace
