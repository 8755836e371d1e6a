#include "com/comQueryResults.h"

#include "com/comDocuments.h"
#include "com/comSystem.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "res/resLock.h"

namespace qoz {

namespace {

resLock ResultOf(const comQuery& query) { return resLock(const_cast<res::CRes*>(query.GetResult())); }

// A row's score from its "User" tree, made or refreshed as the system's user; empty without an id.
comScore ReadScore(const resLock& row, com::CSystem* system) {
  qot::HashStringNS id;
  com::ReadScoreUser(row, &id, nullptr, nullptr);
  if (id.IsEmpty() || !system) return comScore();
  const resLock user = row.DictFind("User");
  comUser* known = system->FindUser(id);
  if (known)
    system->UpdateUser(*known, user);
  else
    known = system->CreateUser(id, user);
  s32 rank = -1;
  sal::TDateTime date;
  resLock columns;
  u32 count = 0;
  com::ReadScoreRecord(row, &rank, &date, &columns, &count);
  com::CScore* made = cfg::CreateObject<com::CScore>(0);
  if (!made) return comScore();
  const comScore score(made);
  // The row's own columns: a page may name fewer, or none.
  made->Init(s32(count));
  if (known) made->mUser = *known;
  made->mRank = rank;
  made->mDate = date;
  for (u32 i = 0; i < count; ++i) {
    s64 value = 0;
    qot::HashStringNS formatted;
    com::ReadScoreColumn(columns.Item(i), &value, &formatted);
    made->SetValue(i, u64(value));
    made->SetFormattedValue(i, formatted);
  }
  return score;
}

struct TFriendKey {
  qot::HashStringNS mId;
  u32 mIndex;
};
struct TFriendOrder {
  bool operator()(const TFriendKey& a, const TFriendKey& b) const {
    return a.mId < b.mId || (!(b.mId < a.mId) && a.mIndex < b.mIndex);
  }
};

}  // namespace

bool comLeaderboardPage::IsMyPlayerInRows() const {
  if (!mObject || !mObject->mMyScore.IsValid()) return false;
  const qot::HashStringNS mine = mObject->mMyScore.GetUser().GetId();
  for (const comScore& row : mObject->mRows)
    if (row.IsValid() && row.GetUser().GetId() == mine) return true;
  return false;
}

namespace com {

resLock CQueryResultList::Begin(const comQuery& query) {
  End();
  mFromCache = query.IsOffLine();
  mDateTime = query.GetDateTime();
  mActive = true;
  return ResultOf(query);
}

bool CAchievementProgressList::InitFromQuery(const comQuery& query) {
  mItems.clear();
  const resLock result = Begin(query);
  resLock list;
  u32 count = 0;
  ReadProgressResult(result, &list, &count);
  if (!ReadResultRecord(result).mOk) return true;
  for (u32 i = 0; i < count; ++i) {
    CAchievementProgress* made = cfg::CreateObject<CAchievementProgress>(0);
    if (!made) break;
    const comAchievementProgress item(made);
    made->Init();
    ReadProgressRecord(list.Item(i), &made->mId, &made->mProgress, &made->mDate, &made->mCompleted, &made->mHidden);
    mItems.push_back(item);
  }
  return true;
}

bool CFriendsList::InitFromQuery(const comQuery& query, CSystem* system) {
  mFriends.clear();
  const resLock result = Begin(query);
  resLock list;
  u32 count = 0;
  ReadFriendsResult(result, &list, &count);
  if (!ReadResultRecord(result).mOk || count == 0 || !system) return true;
  // The first entry of each id, found by sorting once rather than searching the list per entry.
  dtl::vector<TFriendKey> keys;
  for (u32 i = 0; i < count; ++i) {
    TFriendKey key{qot::HashStringNS(), i};
    ReadFriendRecord(list.Item(i), &key.mId, nullptr, nullptr);
    keys.push_back(key);
  }
  dtl::heap_sort(keys.begin(), keys.end(), TFriendOrder());
  dtl::vector<u8> first;
  first.resize(count);
  for (u32 k = 0; k < keys.size(); ++k)
    first[keys[k].mIndex] = k == 0 || !(keys[k - 1].mId == keys[k].mId) ? 1 : 0;
  for (u32 i = 0; i < count; ++i) {
    if (!first[i]) continue;
    qot::HashStringNS id;
    qot::HashStringCS nick;
    resLock extra;
    ReadFriendRecord(list.Item(i), &id, &nick, &extra);
    comUser* user = system->FindUser(id);
    if (user)
      system->SetUserFields(*user, nick, true, extra);
    else
      user = system->AddUser(id, nick, true, extra);
    if (user) mFriends.push_back(*user);
  }
  return true;
}

bool CLeaderboardPage::InitFromQuery(const comQuery& query, CSystem* system) {
  mCategory = mRange = mTimeScope = mPlayerScope = qot::HashStringNS();
  mNumColumns = mRowCount = mMaxRows = 0;
  mColumnTexts.clear();
  mSecondTexts.clear();
  mRows.clear();
  mMyScore.Reset();
  const resLock result = Begin(query);
  s32 maxRows = 0, numColumns = 0;
  dtl::vector<qot::HashStringNS> texts;
  resLock rows, mine;
  u32 rowCount = 0;
  ReadLeaderboardResult(result, &maxRows, &numColumns, &texts, &rows, &rowCount, &mine);
  if (!ReadResultRecord(result).mOk) return true;
  ReadLeaderboardParams(resLock(const_cast<res::CRes*>(query.GetParams())), nullptr, &mCategory, &mRange, &mTimeScope,
                        &mPlayerScope);
  mNumColumns = numColumns < 0 ? 0 : numColumns > kMaxColumns ? kMaxColumns : numColumns;
  mRowCount = s32(rowCount);
  mMaxRows = maxRows;
  for (s32 i = 0; i < mNumColumns; ++i) {
    mColumnTexts.push_back(u32(i) < texts.size() ? texts[u32(i)] : qot::HashStringNS());
    mSecondTexts.push_back(qot::HashStringNS());
  }
  for (u32 g = 0; g < rowCount; ++g) mRows.push_back(ReadScore(rows.Item(g), system));
  mMyScore = ReadScore(mine, system);
  return true;
}

}  // namespace com
}  // namespace qoz
