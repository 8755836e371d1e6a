#include "Social/CLeaderboards.h"

#include "Social/CLinkClosure.h"
#include "Social/CPriorityQueues.h"
#include "com/comQueryResults.h"
#include "com/module/CCommunityModule.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "sal/crt.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;
using catalogue::IdOf;
using catalogue::IsArray;

CLeaderboards* gInstance = nullptr;

const qot::HashStringConst kWeek("TimeScope_Week");
const qot::HashStringConst kToday("TimeScope_Today");

s32 TimeScopeOf(const NS& id) { return id == kWeek.Get() ? 1 : id == kToday.Get() ? 2 : 0; }

// A row's display name as an id, cut to its room (at a character boundary: a UTF-8 sequence is never
// split).
CLeaderboards::TPlayerName RowName(const char* text) {
  using TPlayerName = CLeaderboards::TPlayerName;
  const u32 length = text ? sal::StrLen(text) : 0;
  if (length <= CLeaderboards::kMaxRowName) return TPlayerName(text ? text : "");
  u32 cut = CLeaderboards::kMaxRowName;
  while (cut > 0 && (u8(text[cut]) & 0xC0) == 0x80) --cut;
  return TPlayerName(text, cut);
}

}  // namespace

CLeaderboards* CLeaderboards::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CLeaderboards>(0);
  return gInstance;
}

void CLeaderboards::DestroyInstance() {
  CLeaderboards* catalogue = gInstance;
  gInstance = nullptr;
  cfg::DestroyObject(0, catalogue);
}

bool CLeaderboards::Exists() { return gInstance != nullptr; }

void CLeaderboards::Load(const char* fileName) {
  res::CRes document;
  if (catalogue::LoadDocument(fileName, document)) Load(resLock(&document));
}

void CLeaderboards::Load(const resLock& root) {
  if (root.GetType() != res::TYPE_DICT) return;
  const resLock common = root.DictFind("CommonSetup");
  if (common.DictFind("AutoCreateSprites").AsUInt(0) == 1) mAutoCreateSprites = true;
  if (common.DictFind("SyncronizeLeaderboards").AsUInt(0) == 1) mSynchronizeLinked = true;
  catalogue::ReadSection(root, "Leaderboards", "CommonLeaderboardsFiles", mIconConfigurations,
                         [this](const resLock& entry) { ReadEntry(entry); });
}

void CLeaderboards::ReadEntry(const resLock& entry) {
  TLeaderboard& record = *mLeaderboards.emplace_back();
  mIndex.MarkStale();
  record.mName = IdOf(entry.DictFind("Name"));
  record.mCategory = IdOf(entry.DictFind("Category"));
  record.mTitle = IdOf(entry.DictFind("TitleToTranslate"));
  record.mDescription = IdOf(entry.DictFind("DescriptionToTranslate"));
  record.mCommunity = catalogue::CommunityOf(entry);
  record.mUnit = IdOf(entry.DictFind("Unit"));
  record.mDecimals = entry.DictFind("Decimals").AsUInt(0);
  record.mIsVisible = entry.DictFind("IsVisible").AsUInt(0) == 1;
  catalogue::ReadLinks(entry.DictFind("LinkedLB"), record.mName, record.mLinked);
  const resLock defaults = entry.DictFind("DefaultValues");
  record.mTimeScope = TimeScopeOf(IdOf(defaults.DictFind("TimeScope")));
  record.mMinRange = defaults.DictFind("MinRange").AsUInt(0);
  record.mMaxRange = defaults.DictFind("MaxRange").AsUInt(0);
  record.mGlobal = defaults.DictFind("Global").AsUInt(0) == 1;
  catalogue::ReadIcons(entry, mAutoCreateSprites, record.mIcons);
}

s32 CLeaderboards::IndexOf(const TName& name) const { return mIndex.Find(mLeaderboards, name); }

const CLeaderboards::TLeaderboard* CLeaderboards::Find(const TName& name) const {
  const s32 index = IndexOf(name);
  return index < 0 ? nullptr : &mLeaderboards[u32(index)];
}

CLeaderboards::TLeaderboard* CLeaderboards::FindRecord(const TName& name) {
  const s32 index = IndexOf(name);
  return index < 0 ? nullptr : &mLeaderboards[u32(index)];
}

CLeaderboards::TName CLeaderboards::GetName(u32 index) const {
  return index < mLeaderboards.size() ? mLeaderboards[index].mName : TName();
}

#define QOZ_LEADERBOARD_FIELD(Type, Getter, field, fallback) \
  Type CLeaderboards::Getter(const TName& name) const {      \
    const TLeaderboard* record = Find(name);                 \
    return record ? record->field : fallback;                \
  }
QOZ_LEADERBOARD_FIELD(CLeaderboards::TName, GetCategory, mCategory, TName())
QOZ_LEADERBOARD_FIELD(s32, GetCommunity, mCommunity, CHelper::kGameCenter)
QOZ_LEADERBOARD_FIELD(s32, GetTimeScope, mTimeScope, 0)
QOZ_LEADERBOARD_FIELD(u32, GetMinRange, mMinRange, 0)
QOZ_LEADERBOARD_FIELD(u32, GetMaxRange, mMaxRange, 0)
QOZ_LEADERBOARD_FIELD(bool, IsGlobal, mGlobal, false)
QOZ_LEADERBOARD_FIELD(CLeaderboards::TPlayerName, GetPlayerName, mPlayerName, TPlayerName())
QOZ_LEADERBOARD_FIELD(s64, GetPlayerScore, mPlayerScore, 0)
QOZ_LEADERBOARD_FIELD(s32, GetPlayerRank, mPlayerRank, 0)
QOZ_LEADERBOARD_FIELD(u32, GetRowCount, mRows.size(), 0)
#undef QOZ_LEADERBOARD_FIELD

CLeaderboards::TPlayerName CLeaderboards::GetRowName(const TName& name, u32 row) const {
  const TLeaderboard* record = Find(name);
  return record && row < record->mRows.size() ? record->mRows[row].mName : TPlayerName();
}

s64 CLeaderboards::GetRowScore(const TName& name, u32 row) const {
  const TLeaderboard* record = Find(name);
  return record && row < record->mRows.size() ? record->mRows[row].mScore : 0;
}

s32 CLeaderboards::GetRowRank(const TName& name, u32 row) const {
  const TLeaderboard* record = Find(name);
  return record && row < record->mRows.size() ? record->mRows[row].mRank : 0;
}

bool CLeaderboards::IsLoaded(const TName& name, s32 timeScope, bool global) const {
  const TLeaderboard* record = Find(name);
  return record && record->mLoaded && record->mLoadedTimeScope == timeScope && record->mLoadedGlobal == global;
}

bool CLeaderboards::AreAllLoaded() const {
  for (const TLeaderboard& record : mLeaderboards)
    if (!record.mLoaded) return false;
  return true;
}

void CLeaderboards::Invalidate(const TName& name) {
  if (TLeaderboard* record = FindRecord(name)) record->mLoaded = false;
}

void CLeaderboards::MarkAllLoaded() {
  for (TLeaderboard& record : mLeaderboards) record.mLoaded = true;
}

bool CLeaderboards::OnLeaderboardReceived(const TName& name, s32 timeScope, bool global, u32 maxRows) {
  const TLeaderboard* record = Find(name);
  if (!record) return false;
  CHelper* helper = CHelper::GetInstance();
  gut::CCommunityModule* communities = helper->Communities();
  const comLeaderboardPage page =
      communities ? communities->GetLeaderboards(helper->GetCommunityIndex(record->mCommunity)) : comLeaderboardPage();
  return OnLeaderboardReceived(name, timeScope, global, page, maxRows);
}

bool CLeaderboards::OnLeaderboardReceived(const TName& name, s32 timeScope, bool global, const comLeaderboardPage& page,
                                          u32 maxRows) {
  TLeaderboard* record = FindRecord(name);
  if (!record) return false;
  record->mRows.clear();
  const u32 count = page.IsValid() ? u32(page.Get()->mRows.size()) : 0;
  const u32 kept = count < maxRows ? count : maxRows;
  record->mRows.reserve(kept < kMaxRows ? kept : kMaxRows);
  for (u32 i = 0; i < count && record->mRows.size() < maxRows && record->mRows.size() < kMaxRows; ++i) {
    const comScore score = page.GetRow(i);
    const dtl::vector<u64>* values = score.GetValues();
    TLeaderboard::TRow& row = *record->mRows.emplace_back();
    row.mName = RowName(score.GetUser().GetName().c_str());
    row.mScore = values && !values->empty() ? s64((*values)[0]) : 0;
    row.mRank = score.GetRank();
  }
  const comScore mine = page.GetMyScore();
  if (mine.IsValid()) {
    const dtl::vector<u64>* values = mine.GetValues();
    record->mPlayerRank = mine.GetRank();
    record->mPlayerName = RowName(mine.GetUser().GetName().c_str());
    record->mPlayerScore = values && !values->empty() ? s64((*values)[0]) : 0;
  }
  record->mLoaded = true;
  record->mLoadedTimeScope = timeScope;
  record->mLoadedGlobal = global;
  return true;
}

void CLeaderboards::PropagateLinked() {
  mLinkedDone = true;
  if (!mSynchronizeLinked) return;
  CLinkClosure closure;
  closure.Build(
      mLeaderboards.size(), [this](u32 i) -> const TName& { return mLeaderboards[i].mName; },
      [this](u32 i) -> const dtl::vector<TName>& { return mLeaderboards[i].mLinked; });
  CPriorityQueues* queue = CPriorityQueues::Exists() ? CPriorityQueues::GetInstance() : nullptr;
  for (u32 i = 0; i < mLeaderboards.size(); ++i) {
    const TLeaderboard& record = mLeaderboards[i];
    const dtl::vector<u32>& members = closure.Collect(i);
    u32 best = u32(u64(record.mPlayerScore));
    for (u32 member : members) {
      const u32 score = u32(u64(mLeaderboards[member].mPlayerScore));
      if (score > best) best = score;
    }
    if (!queue) continue;
    if (u64(record.mPlayerScore) < u64(best)) queue->ReportScore(record.mName, best);
    for (u32 member : members)
      if (u64(mLeaderboards[member].mPlayerScore) < u64(best)) queue->ReportScore(mLeaderboards[member].mName, best);
  }
}

void CLeaderboards::ReleaseSprites() { catalogue::ReleaseIcons(mLeaderboards); }

}  // namespace qoz::social
