#include "Social/providers/CLBProvider.h"

#include "Social/CCommunityManagerModule.h"
#include "Social/CLeaderboards.h"
#include "Social/SocialConfig.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "res/EType.h"
#include "res/resLock.h"

namespace qoz::social::providers {

namespace {

using NS = qot::HashStringNS;

CCommunityManagerModule* FindManager() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  return modules ? modules->FindModule<CCommunityManagerModule>() : nullptr;
}

}  // namespace

CLBProvider::CLBProvider() = default;

void CLBProvider::Clear() {
  mTables.clear();
  mTables.shrink_to_fit();
}

void CLBProvider::Load(const resLock& definitions, u32& count) {
  Clear();
  count = 0;
  if (definitions.GetType() != res::TYPE_ARRAY || definitions.GetElemSize() != 0) return;
  const u32 n = definitions.GetSize() < kMaxTables ? definitions.GetSize() : kMaxTables;
  for (u32 i = 0; i < n; ++i) {
    mTables.push_back(TLeaderboard());
    TLeaderboard& table = mTables.back();
    const resLock element = definitions.Item(i);
    if (element.GetType() != res::TYPE_DICT) continue;
    const resLock filters = element.DictFind("Filters");
    if (filters.GetType() == res::TYPE_ARRAY && filters.GetElemSize() == 0) {
      const u32 fn = filters.GetSize();
      for (u32 f = 0; f < fn; ++f) {
        const NS id = config::ReadId(filters.Item(f));
        if (id == NS("AllTime")) table.mPeriod = kAllTime;
        else if (id == NS("ThisWeek")) table.mPeriod = kThisWeek;
        else if (id == NS("Today")) table.mPeriod = kToday;
        else if (id == NS("Global")) table.mScope = kGlobal;
        else if (id == NS("Friends")) table.mScope = kFriends;
      }
    }
    table.mLeaderboard = config::ReadId(element.DictFind("Leaderboard"));
    u32 value = 0;
    if (config::ReadUnsigned(element.DictFind("MaxUsers"), value)) table.mMaxUsers = value < kMaxRows ? value : kMaxRows;
    if (config::ReadUnsigned(element.DictFind("DebugUserRank"), value)) table.mDebugUserRank = value;
    TText title;
    if (config::ReadText(element.DictFind("Title"), title)) table.mTitle = config::CutText(title.c_str(), kMaxTitle);
  }
  count = mTables.size();
}

s32 CLBProvider::PeriodCode(s32 period) {
  switch (period) {
    case kThisWeek: return 1;
    case kToday: return 2;
    default: return 0;
  }
}

void CLBProvider::Update() {
  CCommunityManagerModule* manager = FindManager();
  if (!manager || !manager->IsSetupDone()) return;
  for (TLeaderboard& table : mTables) {
    if (table.mState == kRequested) {
      if (CLeaderboards::Exists() &&
          manager->IsLeaderboardLoaded(table.mLeaderboard, PeriodCode(table.mPeriod), table.mScope == kGlobal))
        Fill(table, *CLeaderboards::GetInstance());
    } else if (table.mState == kDefined) {
      manager->RequestLeaderboard(table.mLeaderboard, PeriodCode(table.mPeriod), 1, kRequestRows,
                                  table.mScope == kGlobal);
      table.mState = kRequested;
    }
  }
}

void CLBProvider::Fill(TLeaderboard& table, const CLeaderboards& cache) {
  const u32 n = cache.GetRowCount(table.mLeaderboard);
  const u32 m = n < table.mMaxUsers ? n : table.mMaxUsers;
  table.mScores.clear(), table.mNames.clear(), table.mRanks.clear();
  table.mScores.reserve(m + 1), table.mNames.reserve(m + 1), table.mRanks.reserve(m + 1);
  for (u32 row = 0; row < m; ++row) {
    // A score below zero is none: the table shows what the community counts, never a wrapped value.
    const s64 score = cache.GetRowScore(table.mLeaderboard, row);
    table.mScores.push_back(score > 0 ? u64(score) : 0);
    const CLeaderboards::TPlayerName name = cache.GetRowName(table.mLeaderboard, row);
    table.mNames.push_back(TText(name.c_str() ? name.c_str() : ""));
    const s32 rank = cache.GetRowRank(table.mLeaderboard, row);
    table.mRanks.push_back(rank > 0 ? u32(rank) : 0);
  }
  const s32 own = cache.GetPlayerRank(table.mLeaderboard);
  if (own > 0 && u32(own) > m) {
    const s64 score = cache.GetPlayerScore(table.mLeaderboard);
    table.mScores.push_back(score > 0 ? u64(score) : 0);
    const CLeaderboards::TPlayerName name = cache.GetPlayerName(table.mLeaderboard);
    table.mNames.push_back(TText(name.c_str() ? name.c_str() : ""));
    table.mRanks.push_back(table.mScores.size());
    table.mUserRow = m + 1;
  } else {
    table.mUserRow = own > 0 ? u32(own) : 0;
  }
  table.mState = kFilled;
}

bool CLBProvider::IsLoading() const {
  for (const TLeaderboard& table : mTables)
    if (table.mState != kFilled) return true;
  return false;
}

const dtl::vector<u64>* CLBProvider::GetScores(u32 table) const { return table < mTables.size() ? &mTables[table].mScores : nullptr; }
const dtl::vector<CLBProvider::TText>* CLBProvider::GetNames(u32 table) const {
  return table < mTables.size() ? &mTables[table].mNames : nullptr;
}
const dtl::vector<u32>* CLBProvider::GetRanks(u32 table) const { return table < mTables.size() ? &mTables[table].mRanks : nullptr; }
const u32* CLBProvider::GetUserRow(u32 table) const { return table < mTables.size() ? &mTables[table].mUserRow : nullptr; }
const CLBProvider::TText* CLBProvider::GetTitle(u32 table) const {
  return table < mTables.size() ? &mTables[table].mTitle : nullptr;
}

}  // namespace qoz::social::providers
