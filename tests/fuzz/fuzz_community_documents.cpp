// The community documents' readers over any document a back end or a peer could send: the input is
// a binary resource or its text form, and every reader runs on it and on what it holds (rows,
// columns, records). Readers never fail; they must not read past what is there.
#include <cstddef>
#include <cstdint>

#include "FuzzResDocument.h"
#include "com/comDocuments.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;
using namespace qoz::com;
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

volatile u32 gSink;

void ReadRecords(const resLock& doc) {
  NS id, a, b, c, d;
  CS nick, other;
  s32 number = 0;
  bool flag = false;
  float progress = 0;
  sal::TDateTime date;
  resLock lock;
  u32 count = 0;
  ReadCategory(doc, &id, &a);
  ReadAchievementDescription(doc, &id, &a, &b, &c, &d, &number, &flag);
  ReadProgressRecord(doc, &id, &progress, &date, &flag, &flag);
  ReadFriendRecord(doc, &id, &nick, &lock);
  ReadUserInfo(doc, &nick, &flag, &lock);
  ReadScoreUser(doc, &id, &nick, &flag);
  ReadScoreRecord(doc, &number, &date, &lock, &count);
  for (u32 i = 0; i < count; ++i) {
    s64 value = 0;
    ReadScoreColumn(lock.Item(i), &value, &a);
    gSink = u32(value) + a.GetLength();
  }
  ReadPendingReport(doc, &id, &a, &lock);
  gSink = id.GetLength() + nick.GetLength() + other.GetLength() + u32(number) + flag + u32(date.ToSeconds());
}

void ReadAll(const resLock& doc) {
  const TResultRecord record = ReadResultRecord(doc);
  gSink = record.mOk + record.mError.GetLength() + record.mDeveloper.GetLength();
  CS login, password, nick;
  s32 develop = 0;
  ReadLoginParams(doc, &login, &password);
  ReadCreateAccountParams(doc, &login, &nick, &password, &develop);
  NS player, category, range, time, scope, achievement, version, text;
  ReadLeaderboardParams(doc, &player, &category, &range, &time, &scope);
  dtl::vector<s64> values;
  ReadReportScoreParams(doc, &player, &category, &values);
  ReadAchievementProgressParams(doc, &player);
  float progress = 0;
  ReadReportProgressParams(doc, &player, &achievement, &progress);
  ReadLoginResult(doc, &player, &nick);
  u32 type = 0;
  ReadVersionAnswer(doc, &version, &text, &type);
  gSink = u32(ReadTransaction(doc)) + type + values.size() + u32(develop);

  resLock list;
  u32 count = 0;
  void (*const lists[])(const resLock&, resLock*, u32*) = {&ReadConfigParamsResult, &ReadAchievementsResult,
                                                         &ReadProgressResult, &ReadFriendsResult};
  for (auto read : lists) {
    read(doc, &list, &count);
    for (u32 i = 0; i < count; ++i) ReadRecords(list.Item(i));
  }
  s32 rows = 0, columns = 0;
  dtl::vector<NS> texts;
  resLock mine;
  ReadLeaderboardResult(doc, &rows, &columns, &texts, &list, &count, &mine);
  for (u32 i = 0; i < count; ++i) ReadRecords(list.Item(i));
  ReadRecords(mine);
  ReadRecords(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (qot::CHStrMgr::Init(), true);
  (void)started;
  res::CRes doc;
  if (!fuzzres::ReadDocument(data, size, doc)) return 0;
  ReadAll(resLock(&doc));
  return 0;
}
