#include "Social/CAchievements.h"

#include <cmath>

#include "Social/CLinkClosure.h"
#include "Social/CPriorityQueues.h"
#include "com/comCommunityObjects.h"
#include "com/module/CCommunityModule.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;

CAchievements* gInstance = nullptr;

const qot::HashStringConst kDefaultConfiguration("Default");
const qot::HashStringConst kAchievementsService("Achievements");

using catalogue::IdOf;
using catalogue::IsArray;

// Settled: logged in, or given up (neither still starting nor logging in).
bool Settled(s32 state) { return state != 0 && state != 1 && state != 4 && state != 5; }

CPriorityQueues* Queue() { return CPriorityQueues::Exists() ? CPriorityQueues::GetInstance() : nullptr; }

}  // namespace

CAchievements* CAchievements::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CAchievements>(0);
  return gInstance;
}

void CAchievements::DestroyInstance() {
  CAchievements* catalogue = gInstance;
  gInstance = nullptr;
  cfg::DestroyObject(0, catalogue);
}

bool CAchievements::Exists() { return gInstance != nullptr; }

u32 CAchievements::ValueFromPercent(u32 maxValue, float percent) {
  const float value = float(maxValue) * percent * 0.01f;
  // A conversion of a negative or non-finite float to unsigned is undefined.
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return 0xffffffffu;
  return u32(value);
}

void CAchievements::Load(const char* fileName) {
  res::CRes document;
  if (catalogue::LoadDocument(fileName, document)) Load(resLock(&document));
}

void CAchievements::Load(const resLock& root) {
  if (root.GetType() != res::TYPE_DICT) return;
  if (root.DictFind("CommonSetup").DictFind("AutoCreateSprites").AsUInt(0) == 1) mAutoCreateSprites = true;
  catalogue::ReadSection(root, "Achievements", "CommonAchievementsFiles", mIconConfigurations,
                         [this](const resLock& entry) { ReadEntry(entry); });
  const resLock queues = root.DictFind("PriorityQueue");
  for (u32 i = 0, n = IsArray(queues) ? queues.GetSize() : 0; i < n; ++i) {
    const resLock entry = queues.Item(i);
    if (IsArray(entry) && entry.GetSize() > 0 && IdOf(entry.Item(0u)) == kAchievementsService.Get()) mUseQueue = true;
  }
}

void CAchievements::ReadEntry(const resLock& entry) {
  TAchievement& record = *mAchievements.emplace_back();
  mIndex.MarkStale();
  record.mServerName = IdOf(entry.DictFind("ServerName"));
  record.mMaxValue = entry.DictFind("MaxValue").AsUInt(0);
  record.mName = IdOf(entry.DictFind("Name"));
  record.mTitle = IdOf(entry.DictFind("TitleToTranslate"));
  record.mCompletedDesc = IdOf(entry.DictFind("CompletedDescToTranslate"));
  record.mUnCompletedDesc = IdOf(entry.DictFind("UnCompletedDescToTranslate"));
  record.mCommunity = catalogue::CommunityOf(entry);
  catalogue::ReadLinks(entry.DictFind("LinkedAch"), record.mName, record.mLinked);
  record.mIsPercentageVisible = entry.DictFind("IsPercentageVisible").AsUInt(1) == 1;
  record.mScore = entry.DictFind("Score").AsUInt(0);
  catalogue::ReadIcons(entry, mAutoCreateSprites, record.mIcons);
}

s32 CAchievements::IndexOf(const TName& name) const { return mIndex.Find(mAchievements, name); }

const CAchievements::TAchievement* CAchievements::Find(const TName& name) const {
  const s32 index = IndexOf(name);
  return index < 0 ? nullptr : &mAchievements[u32(index)];
}

CAchievements::TAchievement* CAchievements::FindRecord(const TName& name) {
  const s32 index = IndexOf(name);
  return index < 0 ? nullptr : &mAchievements[u32(index)];
}

CAchievements::TName CAchievements::GetName(u32 index) const {
  return index < mAchievements.size() ? mAchievements[index].mName : TName();
}

CAchievements::TName CAchievements::GetServerName(const TName& name) const {
  const TAchievement* record = Find(name);
  return record ? record->mServerName : TName();
}

const char* CAchievements::GetTitle(const TName& name) const {
  const TAchievement* record = Find(name);
  return record ? CHelper::GetInstance()->TranslateFormat(record->mTitle, s32(record->mMaxValue)) : "";
}

const char* CAchievements::GetCompletedDescription(const TName& name) const {
  const TAchievement* record = Find(name);
  return record ? CHelper::GetInstance()->TranslateFormat(record->mCompletedDesc, s32(record->mMaxValue)) : "";
}

bool CAchievements::IsPercentageVisible(const TName& name) const {
  const TAchievement* record = Find(name);
  return record && record->mIsPercentageVisible;
}

u32 CAchievements::GetScore(const TName& name) const {
  const TAchievement* record = Find(name);
  return record ? record->mScore : 0;
}

bool CAchievements::IsCompleted(const TName& name) const {
  const TAchievement* record = Find(name);
  return record && record->mValue == record->mMaxValue;
}

float CAchievements::GetProgress(const TName& name) const {
  const TAchievement* record = Find(name);
  return record ? float(record->mValue) * 100.0f / float(record->mMaxValue) : 0.0f;
}

CAchievements::TName CAchievements::GetIcon(const TName& name, const TName& configuration) const {
  const TAchievement* record = Find(name);
  if (!record) return TName();
  for (u32 k = 0; k < mIconConfigurations.size(); ++k)
    if (mIconConfigurations[k] == configuration) return k < record->mIcons.size() ? record->mIcons[k].first : TName();
  return TName();
}

void CAchievements::ReportProgress(const TName& name, float percent) {
  TAchievement* record = mUseQueue ? FindRecord(name) : nullptr;
  // A percent that is no number would reach the community, or the value, as one.
  if (!record || !std::isfinite(percent) || record->mValue >= record->mMaxValue) return;
  CHelper* helper = CHelper::GetInstance();
  for (s32 community : {CHelper::kGlenwickLite, CHelper::kGameCenter}) {
    if (record->mCommunity != community || !helper->IsLoggedIn(community)) continue;
    if (CPriorityQueues* queue = Queue()) queue->ReportAchievement(name, percent, community);
    return;
  }
  record->mValue = ValueFromPercent(record->mMaxValue, percent);
  KeepUnreported(name);
}

void CAchievements::KeepUnreported(const TName& name) {
  for (const TName& kept : mUnreported)
    if (kept == name) return;
  mUnreported.push_back(name);
}

bool CAchievements::KeepUnsent(const TName& name, float percent) {
  TAchievement* record = mUseQueue && std::isfinite(percent) ? FindRecord(name) : nullptr;
  if (!record) return false;
  const u32 value = ValueFromPercent(record->mMaxValue, percent);
  if (value > record->mValue) record->mValue = value;
  KeepUnreported(name);
  return true;
}

void CAchievements::TakeUnreported(s32 community, dtl::vector<TName>& out) {
  out.clear();
  for (u32 i = 0; i < mUnreported.size(); ++i) {
    const TAchievement* record = FindRecord(mUnreported[i]);
    if (record && record->mCommunity != community) continue;
    if (record) out.push_back(mUnreported[i]);
    mUnreported.erase(mUnreported.begin() + i--);
  }
}

void CAchievements::Unlock(const TName& name) {
  TAchievement* record = mUseQueue ? FindRecord(name) : nullptr;
  if (!record || record->mValue >= record->mMaxValue) return;
  CHelper* helper = CHelper::GetInstance();
  for (s32 community : {CHelper::kGlenwickLite, CHelper::kGameCenter}) {
    if (record->mCommunity != community || !helper->IsLoggedIn(community)) continue;
    if (CPriorityQueues* queue = Queue()) queue->ReportAchievement(name, 100.0f, community);
    return;
  }
  record->mValue = record->mMaxValue;
  KeepUnreported(name);
}

void CAchievements::SetMaxValue(const TName& name, u32 value) {
  if (TAchievement* record = mUseQueue ? FindRecord(name) : nullptr) record->mMaxValue = value;
}

void CAchievements::OnProgressReported(const TName& name, float percent) {
  if (TAchievement* record = mUseQueue ? FindRecord(name) : nullptr)
    record->mValue = ValueFromPercent(record->mMaxValue, percent);
}

void CAchievements::SetOfflineProgress(const TName& name, float percent) {
  if (TAchievement* record = mUseQueue ? FindRecord(name) : nullptr) record->mOfflineProgress = percent;
}

void CAchievements::ResetProgress() {
  for (TAchievement& record : mAchievements) record.mValue = 0;
}

void CAchievements::SynchronizeCommunity(s32 community) {
  CHelper* helper = CHelper::GetInstance();
  if (!helper->IsLoggedIn(community)) return;
  gut::CCommunityModule* communities = helper->Communities();
  // The manager's entries carry the community's identifiers; having it read is what counts.
  if (!communities || !communities->GetAchievementMgr(helper->GetCommunityIndex(community)).IsValid()) return;
  for (TAchievement& record : mAchievements)
    if (record.mCommunity == community) record.mSynchronized = true;
}

void CAchievements::Synchronize() {
  const CHelper* helper = CHelper::GetInstance();
  const s32 glenwick = helper->GetLoginState(CHelper::kGlenwickLite);
  const s32 gameCenter = helper->GetLoginState(CHelper::kGameCenter);
  if (!Settled(glenwick) || !Settled(gameCenter)) return;
  if (glenwick == CHelper::kLoggedIn) SynchronizeCommunity(CHelper::kGlenwickLite);
  if (gameCenter == CHelper::kLoggedIn) SynchronizeCommunity(CHelper::kGameCenter);
}

bool CAchievements::IsSynchronized() const {
  const CHelper* helper = CHelper::GetInstance();
  const bool glenwick = helper->GetLoginState(CHelper::kGlenwickLite) == CHelper::kLoggedIn;
  const bool gameCenter = helper->GetLoginState(CHelper::kGameCenter) == CHelper::kLoggedIn;
  for (const TAchievement& record : mAchievements) {
    if (record.mSynchronized) continue;
    if (glenwick && (record.mCommunity == CHelper::kGlenwickLite || (record.mCommunity == CHelper::kGameCenter && gameCenter)))
      return false;
    if (!glenwick && gameCenter && record.mCommunity == CHelper::kGameCenter) return false;
  }
  return true;
}

void CAchievements::PropagateLinked() {
  CLinkClosure closure;
  closure.Build(
      mAchievements.size(), [this](u32 i) -> const TName& { return mAchievements[i].mName; },
      [this](u32 i) -> const dtl::vector<TName>& { return mAchievements[i].mLinked; });
  CPriorityQueues* queue = Queue();
  for (u32 i = 0; i < mAchievements.size(); ++i) {
    TAchievement& record = mAchievements[i];
    const float percent = mHasOfflineProgress ? record.mOfflineProgress : 0.0f;
    if (percent > 0.0f && queue) {
      queue->ReportAchievement(record.mName, percent, record.mCommunity);
      for (u32 member : closure.Collect(i))
        queue->ReportAchievement(mAchievements[member].mName, percent, mAchievements[member].mCommunity);
    }
    record.mValue = ValueFromPercent(record.mMaxValue, percent);
  }
  mLinkedDone = true;
}

void CAchievements::AddAchievement(const TRegistration& registration) {
  if (IndexOf(registration.mName) >= 0) return;
  if (mIconConfigurations.empty()) {
    mIconConfigurations.push_back(kDefaultConfiguration.Get());
  } else if (mIconConfigurations.front() != kDefaultConfiguration.Get()) {
    mIconConfigurations.insert(mIconConfigurations.begin(), kDefaultConfiguration.Get());
    // The configured records keep their icons under their configurations: an empty "Default" icon
    // goes in front of theirs.
    for (TAchievement& record : mAchievements)
      if (!record.mIcons.empty())
        record.mIcons.insert(record.mIcons.begin(), dtl::pair<TName, gfxGuiSpriteDesc>(TName(), gfxGuiSpriteDesc()));
  }
  mHasOfflineProgress = true;
  mUseQueue = true;

  TAchievement record;
  record.mServerName = registration.mServerName;
  record.mMaxValue = registration.mMaxValue;
  record.mName = registration.mName;
  record.mTitle = registration.mTitle;
  record.mCompletedDesc = registration.mCompletedDesc;
  record.mUnCompletedDesc = registration.mUnCompletedDesc;
  record.mCommunity = registration.mCommunity == CHelper::kGlenwickLite ? CHelper::kGlenwickLite : CHelper::kGameCenter;
  catalogue::AppendLinks(
      registration.mLinked.size(), [&registration](u32 i) { return registration.mLinked[i]; }, record.mName, record.mLinked);
  record.mIsPercentageVisible = registration.mIsPercentageVisible;
  record.mScore = registration.mScore;
  record.mIcons.push_back(dtl::pair<TName, gfxGuiSpriteDesc>(registration.mIconFile, gfxGuiSpriteDesc()));
  record.mOfflineProgress = registration.mCurrentValue >= 0
                                ? float(registration.mCurrentValue) * 100.0f / float(registration.mMaxValue)
                                : 0.0f;

  // In title order, without regard to case; the helper's translation texts live until the next one.
  CHelper* helper = CHelper::GetInstance();
  const queue::TText title(helper->Translate(record.mTitle));
  u32 position = mAchievements.size();
  for (u32 i = 0; i < mAchievements.size(); ++i) {
    if (sal::StrICmp(helper->Translate(mAchievements[i].mTitle), title.c_str()) >= 0) {
      position = i;
      break;
    }
  }
  mAchievements.insert(mAchievements.begin() + position, record);
  mIndex.MarkStale();
}

void CAchievements::ReleaseSprites() { catalogue::ReleaseIcons(mAchievements); }

}  // namespace qoz::social
