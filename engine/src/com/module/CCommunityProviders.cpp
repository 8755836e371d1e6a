#include "com/module/CCommunityProviders.h"

#include "gut/CGameDataQuery.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResTextWriter.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::gut {

namespace {
using NS = qot::HashStringNS;

void Copy(char* out, const char* text) { sal::SPrintf(out, s32(CCommunityListProvider::kTextBuffer), "%s", text ? text : ""); }
}  // namespace

// ---- common ----

CCommunityListProvider::CCommunityListProvider() { Touch(); }

CCommunityListProvider::~CCommunityListProvider() { FreeCache(); }

void CCommunityListProvider::Unregister() {
  if (mManager) mManager->UnregisterProvider(this);
  mManager = nullptr;
}

void CCommunityListProvider::Register() {
  mManager = GetGameDataManager();
  if (mManager) mManager->RegisterProvider(this);
}

s64 CCommunityListProvider::IndexOf(const gui::CGameDataQuery& query) {
  return query.mData > 0x7FFFFFFFu ? -1 : s64(query.mData);
}

void CCommunityListProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  query->mKey = description.Item(1u).AsId(NS());
  if (query->mKey != NS("cell")) return;
  const s64 index = s64(description.Item(3u).AsInt(0)) + s64(description.Item(2u).AsInt(0)) * s64(GetColumns());
  query->mData = uintptr_t(index < 0 || index > 0x7FFFFFFF ? uintptr_t(-1) : uintptr_t(index));
}

float CCommunityListProvider::GetFloat(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (key == NS("rows")) return float(GetRows());
  if (key == NS("cols") || key == NS("columns")) return float(GetColumns());
  if (key == NS("titlerows")) return 1.0f;
  if (key == NS("columnwidth")) {
    const s64 index = IndexOf(query);
    const s32 columns = GetColumns();
    // Without columns the index is the column itself: there is nothing to divide by.
    return GetColumnWidth(index < 0 ? -1 : columns > 0 ? s32(index % columns) : s32(index));
  }
  return 0.0f;
}

void CCommunityListProvider::WriteResourceText(const res::CRes* tree, char* out, u32 capacity) {
  if (capacity == 0) return;
  out[0] = 0;
  if (!tree) return;
  res::EditRes edit(*const_cast<res::CRes*>(tree));
  qot::CDynamicMemOutputStream stream(1024);
  if (!res::WriteEditResText(&stream, edit.GetRoot()) || !stream.mData) return;
  u32 length = stream.mSize;
  if (length > capacity - 1) {
    // Cut where a character begins, so the text stays whole characters.
    length = capacity - 1;
    while (length > 0 && (stream.mData[length] & 0xC0) == 0x80) --length;
  }
  for (u32 i = 0; i < length; ++i) out[i] = char(stream.mData[i]);
  out[length] = 0;
}

void CCommunityListProvider::FreeCache() {
  for (char* text : mCache) cfg::DestroyObjects(0, text);
  mCache.clear();
  mCacheRows = 0;
  mCacheColumns = 0;
}

void CCommunityListProvider::BuildCache() {
  FreeCache();
  const s32 rows = GetRows(), columns = GetColumns();
  if (rows <= 0 || columns <= 0) return;
  char* text = cfg::CreateObjects<char>(0, kTextBuffer);
  if (!text) return;
  for (s32 row = 0; row < rows; ++row) {
    for (s32 column = 0; column < columns; ++column) {
      text[0] = 0;
      CellText(row, column, text);
      const u32 length = u32(sal::StrLen(text));
      char* copy = cfg::CreateObjects<char>(0, length + 1);
      if (copy) {
        for (u32 i = 0; i <= length; ++i) copy[i] = text[i];
      }
      mCache.push_back(copy);
    }
  }
  cfg::DestroyObjects(0, text);
  mCacheRows = rows;
  mCacheColumns = columns;
}

const char* CCommunityListProvider::CachedCell(s64 index) const {
  if (index < 0 || mCacheColumns <= 0) return nullptr;
  const s64 row = index / mCacheColumns, column = index % mCacheColumns;
  if (row >= mCacheRows || column >= mCacheColumns) return nullptr;
  const char* text = mCache[u32(row * mCacheColumns + column)];
  return text ? text : "";
}

// ---- achievements ----

CAchievementsProvider::CAchievementsProvider(const comAchievementProgressList& list) : mList(list) {
  Register();
  BuildCache();
}

CAchievementsProvider::~CAchievementsProvider() { Unregister(); }

void CAchievementsProvider::Refresh(const comAchievementProgressList& list) {
  mList = list;
  BuildCache();  // A bound table rebuilds its cells when the stamp moves: a new list must move it.
  Touch();
}

s32 CAchievementsProvider::GetRows() const { return mList.IsValid() ? s32(mList.GetCount()) + 1 : 0; }

float CAchievementsProvider::GetColumnWidth(s32 column) const { return column == 0 ? 140.0f : 70.0f; }

void CAchievementsProvider::CellText(s32 row, s32 column, char* out) const {
  out[0] = 0;
  if (row == 0) {
    static constexpr const char* kTitles[] = {"Achievement", "Completed", "Date"};
    if (column >= 0 && column < 3) Copy(out, kTitles[column]);
    return;
  }
  const comAchievementProgress entry = mList.GetItem(u32(row - 1));
  if (!entry.IsValid()) return;
  if (column == 0) Copy(out, entry.GetId().c_str());
  else if (column == 1) sal::SPrintf(out, s32(kTextBuffer), "%g%%", double(entry.GetProgress()));
  else if (column == 2) {
    const sal::TDateTime date = entry.GetDate();
    sal::SPrintf(out, s32(kTextBuffer), "%d/%d", s32(date.Day()), s32(date.Month()));
  }
}

const char* CAchievementsProvider::GetString(const gui::CGameDataQuery& query) {
  if (query.mKey != NS("cell") || !mList.IsValid()) return "";
  const char* text = CachedCell(IndexOf(query));
  return text ? text : "";
}

// ---- friends ----

CFriendsProvider::CFriendsProvider(const comFriendsList& list, bool extraInfo) : mList(list), mExtraInfo(extraInfo) {
  Register();
}

CFriendsProvider::~CFriendsProvider() { Unregister(); }

s32 CFriendsProvider::GetRows() const { return mList.IsValid() ? s32(mList.GetCount()) + 1 : 0; }

s32 CFriendsProvider::GetColumns() const { return !mList.IsValid() ? 0 : mExtraInfo ? 2 : 1; }

float CFriendsProvider::GetColumnWidth(s32 column) const {
  return column == 0 ? 200.0f : column == 1 ? 300.0f : 40.0f;
}

void CFriendsProvider::CellText(s32 row, s32 column, char* out) const {
  out[0] = 0;
  if (row == 0) {
    if (column == 0) Copy(out, "Friend");
    else if (column == 1 && mExtraInfo) Copy(out, "ExtraInfo");
    return;
  }
  const comUser* user = mList.GetFriend(u32(row - 1));
  if (!user || !user->IsValid()) return;
  if (column == 0) Copy(out, user->GetName().c_str());
  else if (column == 1 && mExtraInfo) WriteResourceText(user->GetExtraInfo(), out, kTextBuffer);
}

const char* CFriendsProvider::GetString(const gui::CGameDataQuery& query) {
  if (query.mKey != NS("cell") || !mList.IsValid()) return "";
  static char sText[kTextBuffer];
  sText[0] = 0;
  const s64 index = IndexOf(query);
  const s32 columns = GetColumns();
  if (index < 0 || columns <= 0) return sText;
  const s64 row = index / columns;
  if (row >= GetRows()) return sText;
  CellText(s32(row), s32(index % columns), sText);
  return sText;
}

// ---- leaderboard ----

CLeaderboardProvider::CLeaderboardProvider(const comLeaderboardPage& page, bool extraInfo)
    : mPage(page), mExtraInfo(extraInfo) {
  Register();
  BuildCache();
}

CLeaderboardProvider::~CLeaderboardProvider() { Unregister(); }

void CLeaderboardProvider::Refresh(const comLeaderboardPage& page) {
  mPage = page;
  BuildCache();  // A bound table rebuilds its cells when the stamp moves: a new list must move it.
  Touch();
}

s32 CLeaderboardProvider::GetRows() const { return mPage.IsValid() ? mPage.Get()->mRows.size() + 1 : 0; }

s32 CLeaderboardProvider::GetColumns() const {
  if (!mPage.IsValid()) return 0;
  const s32 values = mPage.GetNumColumns() > 0 ? mPage.GetNumColumns() : 0;
  return 2 + (mExtraInfo ? 1 : 0) + values;
}

float CLeaderboardProvider::GetColumnWidth(s32 column) const {
  switch (column) {
    case 0: return 50.0f;
    case 1: return 158.0f;
    case 2: return mExtraInfo ? 100.0f : 75.0f;
    case 3: return 75.0f;
    default: return 50.0f;
  }
}

void CLeaderboardProvider::CellText(s32 row, s32 column, char* out) const {
  out[0] = 0;
  if (!mPage.IsValid() || column < 0) return;
  const s32 firstValue = mExtraInfo ? 3 : 2;
  if (row == 0) {
    if (column == 0) Copy(out, "Rank");
    else if (column == 1) Copy(out, "Nick");
    else if (column == 2 && mExtraInfo) Copy(out, "ExtraInfo");
    else Copy(out, mPage.GetColumnText(u32(column - firstValue)).c_str());
    return;
  }
  const comScore score = mPage.GetRow(u32(row - 1));
  if (!score.IsValid()) return;
  if (column == 0) {
    sal::SPrintf(out, s32(kTextBuffer), "%d", score.GetRank());
  } else if (column == 1) {
    Copy(out, score.GetUser().GetName().c_str());
  } else if (column == 2 && mExtraInfo) {
    WriteResourceText(score.GetUser().GetExtraInfo(), out, kTextBuffer);
  } else {
    const dtl::vector<qot::HashStringNS>* values = score.GetFormattedValues();
    const u32 at = u32(column - firstValue);
    Copy(out, values && at < values->size() ? (*values)[at].c_str() : "-");
  }
}

const char* CLeaderboardProvider::GetString(const gui::CGameDataQuery& query) {
  if (!mPage.IsValid()) return "";
  if (query.mKey == NS("cell")) {
    const char* text = CachedCell(IndexOf(query));
    return text ? text : "";
  }
  if (query.mKey == NS("PlayerName")) {
    const s64 row = IndexOf(query);
    if (row < 0 || row >= mCacheRows || mCacheColumns < 2) return "";
    const char* text = mCache[u32(row * mCacheColumns + 1)];
    return text ? text : "";
  }
  return "";
}

}  // namespace qoz::gut
