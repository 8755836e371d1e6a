#include "Social/CPackager.h"

#include <cmath>
#include <cstdio>

#include "Social/CAchievements.h"
#include "Social/CHelper.h"
#include "Social/CLinkClosure.h"
#include "Social/CPriorityQueues.h"
#include "Social/IGameCenter.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/resLock.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kFileVersion("FileVersion");
const qot::HashStringConst kCommunities("Communities");
const qot::HashStringConst kOfflineAchievements("OfflineAchievements");
const qot::HashStringConst kCommunityName("CommunityName");
const qot::HashStringConst kPlayers("Players");
const qot::HashStringConst kPlayerId("PlayerID");
const qot::HashStringConst kAchievementsQueue("AchievementsQueue");
const qot::HashStringConst kLeaderboardsQueue("LeaderboardsQueue");
const qot::HashStringConst kAchievementName("AchievementName");
const qot::HashStringConst kAchievementProgress("AchievementProgress");
const qot::HashStringConst kLeaderboardName("LeaderboardName");
const qot::HashStringConst kLeaderboardScore("LeaderboardScore");
const qot::HashStringConst kGameCenter("GameCenter");
const qot::HashStringConst kGlenwickLite("GlenwickLite");

constexpr float kFileVersionValue = 0.1f;

using catalogue::IdOf;
using catalogue::IsArray;
using catalogue::IsName;
bool IsPresent(const resLock& node) { return node.GetType() != res::TYPE_NONE && node.GetType() != res::TYPE_NULL; }

bool AddProgress(res::CEditResRef& list, const NS& nameKey, const NS& name, const NS& valueKey, float value) {
  res::EditResRef::CAddResult entry = list.Add(res::TYPE_DICT);
  return entry.ok && entry.element.AddPair(nameKey, name).ok && entry.element.AddPair(valueKey, value).ok;
}

}  // namespace

void CPackager::Merge(TAchievementReports& reports, const TName& name, float progress) {
  for (auto& report : reports) {
    if (report.first != name) continue;
    if (progress > report.second) report.second = progress;
    return;
  }
  if (reports.size() < kMaxReports) reports.push_back(dtl::pair<TName, float>(name, progress));
}

void CPackager::Merge(TLeaderboardReports& reports, const TName& name, u32 score) {
  for (auto& report : reports) {
    if (report.first != name) continue;
    if (score > report.second) report.second = score;
    return;
  }
  if (reports.size() < kMaxReports) reports.push_back(dtl::pair<TName, u32>(name, score));
}

CPackager::TCommunity::TPlayer* CPackager::FindOrAddPlayer(s32 community, const TName& player) {
  TCommunity* record = nullptr;
  for (TCommunity& candidate : mCommunities) {
    if (candidate.mCommunity == community) {
      record = &candidate;
      break;
    }
  }
  if (!record) {
    record = mCommunities.emplace_back();
    record->mCommunity = community;
  }
  for (TCommunity::TPlayer& candidate : record->mPlayers)
    if (candidate.mPlayerId == player) return &candidate;
  if (record->mPlayers.size() >= kMaxPlayers) return nullptr;
  TCommunity::TPlayer& added = *record->mPlayers.emplace_back();
  added.mPlayerId = player;
  return &added;
}

const CPackager::TCommunity::TPlayer* CPackager::FindPlayer(s32 community, const TName& player) const {
  for (const TCommunity& record : mCommunities) {
    if (record.mCommunity != community) continue;
    for (const TCommunity::TPlayer& candidate : record.mPlayers)
      if (candidate.mPlayerId == player) return &candidate;
    return nullptr;
  }
  return nullptr;
}

CPackager::TName CPackager::OwedPlayer(s32 community) {
  CHelper* helper = CHelper::GetInstance();
  if (helper->IsLoggedIn(community)) return helper->GetLocalUserId(helper->GetCommunityIndex(community));
  return community == CHelper::kGameCenter ? GameCenter_GetKnownPlayerID() : TName();
}

CPackager::TCommunity::TPlayer* CPackager::FindOwedPlayer(s32 community) {
  const TName player = OwedPlayer(community);
  return player.IsEmpty() ? nullptr : FindOrAddPlayer(community, player);
}

void CPackager::SayKept(s32 community) {
  bool& told = mToldKept[community == CHelper::kGlenwickLite ? 1 : 0];
  if (told) return;
  told = true;
  std::fprintf(stderr, "community manager: %s is not logged in: its scores and achievements are kept for its next login\n",
               community == CHelper::kGlenwickLite ? "GlenwickLite" : "Game Center");
}

bool CPackager::KeepUnsentAchievement(s32 community, const TName& name, float progress) {
  if (!CAchievements::Exists() || !CAchievements::GetInstance()->KeepUnsent(name, progress)) return false;
  SayKept(community);
  return true;
}

bool CPackager::KeepUnsentScore(s32 community, const TName& name, u32 score) {
  TCommunity::TPlayer* player = FindOwedPlayer(community);
  if (!player) return false;
  Merge(player->mLeaderboardReports, name, score);
  SayKept(community);
  return true;
}

template <typename TReports, typename TValue>
void CPackager::Forget(s32 community, TReports TCommunity::TPlayer::*reports, const TName& name, TValue value) {
  const TName id = OwedPlayer(community);
  for (TCommunity& record : mCommunities) {
    if (record.mCommunity != community) continue;
    for (TCommunity::TPlayer& player : record.mPlayers) {
      if (player.mPlayerId != id) continue;
      TReports& kept = player.*reports;
      for (u32 i = 0; i < kept.size(); ++i)
        if (kept[i].first == name && !(kept[i].second > value)) kept.erase(kept.begin() + i--);
    }
  }
}

void CPackager::OnAchievementDelivered(s32 community, const TName& name, float progress) {
  Forget(community, &TCommunity::TPlayer::mAchievementReports, name, progress);
}

void CPackager::OnScoreDelivered(s32 community, const TName& name, u32 score) {
  Forget(community, &TCommunity::TPlayer::mLeaderboardReports, name, score);
}

void CPackager::Pack(s32 community) {
  CPriorityQueues* queue = CPriorityQueues::GetInstance();
  CHelper* helper = CHelper::GetInstance();
  CAchievements* catalogue = CAchievements::GetInstance();
  TCommunity::TPlayer* player = nullptr;
  // The player's record is made only for a report to keep.
  for (const queue::TObject* record : queue->GetList(CPriorityQueues::kAchievements)) {
    if (record->GetType() != queue::TAchievementReport::TypeName()) continue;
    const auto* report = static_cast<const queue::TAchievementReport*>(record);
    if (report->mCommunity != community) continue;
    // Away from its community, progress waits in the catalogue like any progress made offline: one
    // way back, so that it is not reported twice.
    if (!helper->IsLoggedIn(community) && catalogue->KeepUnsent(report->mName, report->mProgress)) continue;
    if (!player && !(player = FindOwedPlayer(community))) continue;
    Merge(player->mAchievementReports, report->mName, report->mProgress);
  }
  for (const queue::TObject* record : queue->GetList(CPriorityQueues::kLeaderboards)) {
    if (record->GetType() != queue::TLeaderboardReport::TypeName()) continue;
    const auto* report = static_cast<const queue::TLeaderboardReport*>(record);
    if (report->mCommunity != community || (!player && !(player = FindOwedPlayer(community)))) continue;
    Merge(player->mLeaderboardReports, report->mName, report->mScore);
  }
}

bool CPackager::Save(res::CEditResRef& root) {
  CPriorityQueues* queue = CPriorityQueues::Exists() ? CPriorityQueues::GetInstance() : nullptr;
  const bool glenwick = queue && queue->IsGlenwickLiteConfigured();
  const bool gameCenter = queue && queue->IsGameCenterConfigured();
  // A community not logged in keeps its queued reports too: a run that ends before its login would
  // otherwise lose them.
  if (glenwick) Pack(CHelper::kGlenwickLite);
  if (gameCenter) Pack(CHelper::kGameCenter);
  // Progress kept in the catalogue goes with "OfflineAchievements" when that is written; otherwise
  // (another community logged in) the away community's player keeps it here.
  if (!WritesOfflineProgress()) {
    CHelper* helper = CHelper::GetInstance();
    CAchievements* catalogue = CAchievements::GetInstance();
    dtl::vector<TName> unreported;
    for (s32 community : {CHelper::kGlenwickLite, CHelper::kGameCenter}) {
      if (!(community == CHelper::kGlenwickLite ? glenwick : gameCenter) || helper->IsLoggedIn(community)) continue;
      TCommunity::TPlayer* player = FindOwedPlayer(community);
      if (!player) continue;
      catalogue->TakeUnreported(community, unreported);
      for (const TName& name : unreported) Merge(player->mAchievementReports, name, catalogue->GetProgress(name));
    }
  }

  bool ok = root.AddPair(kFileVersion.Get(), kFileVersionValue).ok;
  res::EditResRef::CAddPairResult communities = root.AddPair(kCommunities.Get(), res::TYPE_ARRAY);
  ok = ok && communities.ok;
  for (u32 c = 0; ok && c < mCommunities.size(); ++c) {
    const TCommunity& record = mCommunities[c];
    res::EditResRef::CAddResult entry = communities.value.Add(res::TYPE_DICT);
    ok = entry.ok;
    if (ok && (record.mCommunity == CHelper::kGameCenter || record.mCommunity == CHelper::kGlenwickLite))
      ok = entry.element
               .AddPair(kCommunityName.Get(), record.mCommunity == CHelper::kGameCenter ? kGameCenter.Get() : kGlenwickLite.Get())
               .ok;
    res::EditResRef::CAddPairResult players = ok ? entry.element.AddPair(kPlayers.Get(), res::TYPE_ARRAY)
                                                       : res::EditResRef::CAddPairResult();
    ok = ok && players.ok;
    for (u32 p = 0; ok && p < record.mPlayers.size(); ++p) {
      const TCommunity::TPlayer& player = record.mPlayers[p];
      res::EditResRef::CAddResult playerEntry = players.value.Add(res::TYPE_DICT);
      ok = playerEntry.ok && playerEntry.element.AddPair(kPlayerId.Get(), player.mPlayerId).ok;
      res::EditResRef::CAddPairResult achievements =
          ok ? playerEntry.element.AddPair(kAchievementsQueue.Get(), res::TYPE_ARRAY) : res::EditResRef::CAddPairResult();
      ok = ok && achievements.ok;
      for (u32 i = 0; ok && i < player.mAchievementReports.size(); ++i)
        ok = AddProgress(achievements.value, kAchievementName.Get(), player.mAchievementReports[i].first,
                         kAchievementProgress.Get(), player.mAchievementReports[i].second);
      res::EditResRef::CAddPairResult scores =
          ok ? playerEntry.element.AddPair(kLeaderboardsQueue.Get(), res::TYPE_ARRAY) : res::EditResRef::CAddPairResult();
      ok = ok && scores.ok;
      for (u32 i = 0; ok && i < player.mLeaderboardReports.size(); ++i) {
        res::EditResRef::CAddResult score = scores.value.Add(res::TYPE_DICT);
        ok = score.ok && score.element.AddPair(kLeaderboardName.Get(), player.mLeaderboardReports[i].first).ok &&
             score.element.AddPair(kLeaderboardScore.Get(), player.mLeaderboardReports[i].second).ok;
      }
    }
  }

  if (ok && WritesOfflineProgress()) {
    res::EditResRef::CAddPairResult offline = root.AddPair(kOfflineAchievements.Get(), res::TYPE_ARRAY);
    ok = offline.ok;
    const CAchievements* catalogue = CAchievements::GetInstance();
    for (u32 i = 0; ok && i < catalogue->GetCount(); ++i) {
      const NS name = catalogue->GetName(i);
      ok = AddProgress(offline.value, kAchievementName.Get(), name, kAchievementProgress.Get(), SavedProgress(name));
    }
  }
  return ok;
}

namespace {
bool Unapplied(const CAchievements& catalogue) { return catalogue.HasOfflineProgress() && !catalogue.IsLinkedDone(); }
}  // namespace

bool CPackager::WritesOfflineProgress() {
  const CPriorityQueues* queue = CPriorityQueues::Exists() ? CPriorityQueues::GetInstance() : nullptr;
  if (!queue || (!queue->IsGlenwickLiteConfigured() && !queue->IsGameCenterConfigured())) return false;
  const CHelper* helper = CHelper::GetInstance();
  if (!helper->IsLoggedIn(CHelper::kGlenwickLite) && !helper->IsLoggedIn(CHelper::kGameCenter)) return true;
  return CAchievements::Exists() && Unapplied(*CAchievements::GetInstance());
}

float CPackager::SavedProgress(const TName& achievement) {
  const CAchievements* catalogue = CAchievements::GetInstance();
  const float progress = catalogue->GetProgress(achievement);
  if (!Unapplied(*catalogue)) return progress;
  const CAchievements::TAchievement* record = catalogue->Find(achievement);
  const float restored = record ? record->mOfflineProgress : 0.0f;
  return std::isfinite(restored) && restored > progress ? restored : progress;
}

void CPackager::Load(const resLock& root, bool readOfflineProgress) {
  const resLock communities = root.DictFind(kCommunities.Get());
  for (u32 c = 0, n = IsArray(communities) ? communities.GetSize() : 0; c < n; ++c) {
    const resLock entry = communities.Item(c);
    const resLock name = entry.DictFind(kCommunityName.Get());
    const resLock players = entry.DictFind(kPlayers.Get());
    if (!IsPresent(name) || !IsPresent(players)) continue;
    const NS type = IdOf(name);
    s32 community;
    if (type == kGlenwickLite.Get()) community = CHelper::kGlenwickLite;
    else if (type == kGameCenter.Get()) community = CHelper::kGameCenter;
    else continue;
    for (u32 p = 0, count = IsArray(players) ? players.GetSize() : 0; p < count; ++p) {
      const resLock player = players.Item(p);
      const resLock id = player.DictFind(kPlayerId.Get());
      const resLock achievements = player.DictFind(kAchievementsQueue.Get());
      const resLock scores = player.DictFind(kLeaderboardsQueue.Get());
      if (!IsName(id) || !IsPresent(achievements) || !IsPresent(scores)) continue;
      TCommunity::TPlayer* record = FindOrAddPlayer(community, IdOf(id));
      if (!record) continue;
      for (u32 i = 0, reports = IsArray(achievements) ? achievements.GetSize() : 0; i < reports; ++i) {
        const resLock report = achievements.Item(i);
        const resLock reportName = report.DictFind(kAchievementName.Get());
        const resLock value = report.DictFind(kAchievementProgress.Get());
        if (!IsName(reportName) || !IsPresent(value)) continue;
        const float progress = value.AsFloat(0.0f);
        // A progress that is no number would be queued as one.
        if (std::isfinite(progress)) Merge(record->mAchievementReports, IdOf(reportName), progress);
      }
      for (u32 i = 0, reports = IsArray(scores) ? scores.GetSize() : 0; i < reports; ++i) {
        const resLock report = scores.Item(i);
        const resLock reportName = report.DictFind(kLeaderboardName.Get());
        const resLock value = report.DictFind(kLeaderboardScore.Get());
        if (!IsName(reportName) || !IsPresent(value)) continue;
        Merge(record->mLeaderboardReports, IdOf(reportName), value.AsUInt(0));
      }
    }
  }

  const resLock offline = root.DictFind(kOfflineAchievements.Get());
  if (!readOfflineProgress || !IsPresent(offline)) return;
  CAchievements* catalogue = CAchievements::GetInstance();
  for (u32 i = 0, n = IsArray(offline) ? offline.GetSize() : 0; i < n; ++i) {
    const resLock entry = offline.Item(i);
    const resLock name = entry.DictFind(kAchievementName.Get());
    const resLock value = entry.DictFind(kAchievementProgress.Get());
    if (!IsName(name) || !IsPresent(value)) continue;
    const float progress = value.AsFloat(0.0f);
    if (std::isfinite(progress)) catalogue->SetOfflineProgress(IdOf(name), progress);
  }
  catalogue->SetHasOfflineProgress();
}

bool CPackager::GetPlayerReports(s32 community, const TName& player, TAchievementReports& achievements,
                                 TLeaderboardReports& scores) const {
  const TCommunity::TPlayer* record = FindPlayer(community, player);
  if (!record) return false;
  achievements = record->mAchievementReports;
  scores = record->mLeaderboardReports;
  return true;
}

bool CPackager::RemovePlayer(s32 community, const TName& player) {
  for (TCommunity& record : mCommunities) {
    if (record.mCommunity != community) continue;
    for (u32 i = 0; i < record.mPlayers.size(); ++i) {
      if (record.mPlayers[i].mPlayerId != player) continue;
      record.mPlayers.erase(record.mPlayers.begin() + i);
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace qoz::social
