#include "Modules/Engagement/CAchievementsModule.h"

#include "Modules/Engagement/AchievementMessages.h"
#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannelRegistry.h"
#include "Hud/NotificationMessages.h"
#include "Missions/CObjective.h"
#include "Missions/CObjectivesLibrary.h"
#include "Missions/ObjectiveMessages.h"
#include "gut/CGameApp.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

CAchievementsModule::TReportSink gSink = nullptr;

gui::CGameDataManager* DataManager() { return GetGameDataManager(); }

const CObjectivesLibrary* Library() { return CAchievementsLibrary::Get(); }

}  // namespace

// ---- the data object: the local save's provider ----

CAchievementsModule::TData::~TData() {
  for (CObjective* objective : mActive) cfg::DestroyObject(0, objective);
  mActive.clear();
}

bool CAchievementsModule::TData::Load(const resLock& dictionary) {
  mHeldData.Clear();
  if (dictionary.IsValid()) mHeldData = res::CRes(dictionary);
  return true;
}

void CAchievementsModule::TData::Save(res::CEditResRef& dictionary) {
  if (dictionary.IsEmpty()) return;
  if (mHeldData.GetRoot()) {
    const resLock held(&mHeldData);
    for (u32 i = 0; held.GetType() == res::TYPE_DICT && i < held.GetSize(); ++i)
      dictionary.AddPair(held.DictKey(i).AsId(NS()), held.DictVal(i));
    return;
  }
  if (!mActive.empty()) {
    const res::EditResRef::CAddPairResult added = dictionary.AddPair(NS("active"), res::TYPE_DICT);
    if (added.ok) {
      res::CEditResRef active = added.value;
      for (const CObjective* objective : mActive) {
        if (!objective->GetDescription()) continue;
        const res::EditResRef::CAddPairResult entry =
            active.AddPair(NS(objective->GetDescription()->GetName()), res::TYPE_DICT);
        if (!entry.ok) continue;
        res::CEditResRef node = entry.value;
        objective->SaveProgress(node);
      }
    }
  }
  if (!mCompleted.empty()) {
    const res::EditResRef::CAddPairResult added = dictionary.AddPair(NS("completed"), res::TYPE_ARRAY);
    if (added.ok) {
      res::CEditResRef list = added.value;
      for (const CObjectiveInfo* achievement : mCompleted) list.Add(NS(achievement->GetName()));
    }
  }
}

// ---- the module ----

void CAchievementsModule::SetReportSink(TReportSink sink) { gSink = sink; }

CAchievementsModule::CAchievementsModule() { mData = cfg::CreateObject<TData>(0, cfg::TMemoryMonitorInfo(), this); }

CAchievementsModule::~CAchievementsModule() {
  if (!mData) return;
  End();
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CAchievementsModule::Init() {
  if (!mData) return 1;
  if (gui::CGameDataManager* manager = DataManager()) manager->RegisterProvider(mData);
  if (CChannel* application = ApplicationChannel()) {
    application->RemoveAllCallbacks(this);
    application->RegisterCallback<TMsgAchievementRequest>(this, &CAchievementsModule::OnAchievementRequest);
    application->RegisterCallback<TMsgOnlineProfileStatusChanged>(this,
                                                                  &CAchievementsModule::OnOnlineProfileStatusChanged);
    application->RegisterCallback<TMsgGlobalDataLoaded>(this, &CAchievementsModule::OnGlobalDataLoaded);
  }
  mData->mChannel.RemoveAllCallbacks(this);
  mData->mChannel.RegisterCallback<TMsgObjectiveEvent>(this, &CAchievementsModule::OnObjectiveEvent);
  return 1;
}

void CAchievementsModule::End() {
  if (!mData) return;
  if (gui::CGameDataManager* manager = DataManager(); manager && manager->IsRegistered(mData))
    manager->UnregisterProvider(mData);
  mData->mChannel.RemoveAllCallbacks(this);
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
}

void CAchievementsModule::Update(u32) {
  if (!mData) return;
  // An update may complete an objective, whose report is delayed: the list does not change under
  // the walk, but index the list anyway so a later change cannot leave a dangling iterator.
  for (u32 i = 0; i < mData->mActive.size(); ++i) mData->mActive[i]->Update();
}

const char* CAchievementsModule::GetAchievementIcon(const CObjectiveInfo* achievement) {
  static char path[256];
  if (!achievement) return "";
  sal::SPrintf(path, s32(sizeof path), "data/gui/uncompressed/ACH_%s.tex", achievement->GetName());
  return path;
}

void CAchievementsModule::Report(const char* text) const {
  if (gSink) gSink(text, false);
}

bool CAchievementsModule::IsRunning(const CObjectiveInfo* achievement) const {
  for (const CObjective* objective : mData->mActive)
    if (objective->GetDescription() == achievement) return true;
  return false;
}

bool CAchievementsModule::IsInLibrary(const CObjectiveInfo* achievement) {
  const CObjectivesLibrary* library = Library();
  for (u32 i = 0; library && i < library->GetCount(OBJECTIVE_TYPE_ACHIEVEMENT); ++i)
    if (library->Get(OBJECTIVE_TYPE_ACHIEVEMENT, i) == achievement) return true;
  return false;
}

bool CAchievementsModule::IsCompleted(const CObjectiveInfo* achievement) const {
  for (const CObjectiveInfo* completed : mData->mCompleted)
    if (completed == achievement) return true;
  return false;
}

void CAchievementsModule::ClearState() {
  for (CObjective* objective : mData->mActive) cfg::DestroyObject(0, objective);
  mData->mActive.clear();
  mData->mCompleted.clear();
}

CObjective* CAchievementsModule::LaunchAchievement(const CObjectiveInfo* achievement) {
  CChannel* application = ApplicationChannel();
  if (!mData || !application || !achievement) return nullptr;
  CObjective* objective = cfg::CreateObject<CObjective>(0);
  if (!objective) return nullptr;
  if (!objective->Init(&mData->mChannel, application, achievement)) {
    cfg::DestroyObject(0, objective);
    return nullptr;
  }
  objective->SetActive(true);
  mData->mActive.push_back(objective);
  return objective;
}

s32 CAchievementsModule::UnSerialize(const resLock& state) {
  if (!mData || !state.IsValid()) return 0;
  const CObjectivesLibrary* library = Library();
  const resLock active = state.DictFind(NS("active"));
  const u32 activeCount = active.GetType() == res::TYPE_DICT ? active.GetSize() : 0;
  for (u32 i = 0; i < activeCount && i < kMaxSavedEntries; ++i) {
    const NS name = active.DictKey(i).AsId(NS());
    const CObjectiveInfo* achievement = name.IsEmpty() ? nullptr : library->Find(OBJECTIVE_TYPE_ACHIEVEMENT, name.c_str());
    if (!achievement) continue;
    if (CObjective* objective = LaunchAchievement(achievement)) objective->LoadProgress(active.DictVal(i));
  }
  const resLock completed = state.DictFind(NS("completed"));
  const u32 completedCount = completed.GetType() == res::TYPE_ARRAY ? completed.GetSize() : 0;
  for (u32 i = 0; i < completedCount && i < kMaxSavedEntries; ++i) {
    const NS name = completed.Item(i).AsId(NS());
    const CObjectiveInfo* achievement = name.IsEmpty() ? nullptr : library->Find(OBJECTIVE_TYPE_ACHIEVEMENT, name.c_str());
    if (achievement) mData->mCompleted.push_back(achievement);
  }
  return 1;
}

void CAchievementsModule::Save() {
  if (!mData) return;
  if (mData->mLocalOnly) {
    // The GUI save writes the providers whose stamp moved; 0 is "never changed".
    mData->mChangeStamp = u32(sal::GetTimeMs()) | 1u;
    return;
  }
  CChannel* application = ApplicationChannel();
  if (!application) return;
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (root.IsEmpty() || !root.SetType(res::TYPE_DICT)) return;
  mData->Save(root);
  TMsgSetUserProfileData msg;
  msg.mSlot = kProfileSlot;
  msg.mSavePriority = kProfileSaveUrgency;
  msg.mRoot = &root;
  application->SendMessage(msg);
}

void CAchievementsModule::DropAchievements() {
  if (!mData) return;
  ClearState();
  mData->mHeldData.Clear();
  mData->mLocalOnly = true;
  mStatusSeen = false;
}

void CAchievementsModule::OnGlobalDataLoaded(const TMsgGlobalDataLoaded*) {
  if (mStatusSeen) return;
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  const s32 status = profiles ? profiles->GetOnlineProfileStatus() : ONLINE_PROFILE_STATUS_NONE;
  TakeProfileStatus(status == ONLINE_PROFILE_STATUS_READY ? status : ONLINE_PROFILE_STATUS_ERROR, ApplicationChannel());
}

void CAchievementsModule::OnOnlineProfileStatusChanged(const TMsgOnlineProfileStatusChanged* msg, CChannel* channel) {
  if (msg) TakeProfileStatus(msg->mStatus, channel);
}

void CAchievementsModule::TakeProfileStatus(s32 status, CChannel* channel) {
  if (!mData || (status != ONLINE_PROFILE_STATUS_ERROR && status != ONLINE_PROFILE_STATUS_READY)) return;
  mStatusSeen = true;
  // The state run locally since an earlier status is what the rebuild starts from when the profile
  // holds nothing: dropping it would lose the player's progress and completions.
  if (mData->mLocalOnly && !mData->mHeldData.GetRoot() && (!mData->mActive.empty() || !mData->mCompleted.empty())) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    if (!root.IsEmpty() && root.SetType(res::TYPE_DICT)) {
      mData->Save(root);
      res::EditRes::ToRes(tree, mData->mHeldData);
    }
  }
  // 1-2.
  ClearState();
  res::CRes answer;
  if (channel) {
    TMsgQueryUserProfileData query;
    query.mSlot = kProfileSlot;
    query.mData = &answer;
    channel->SendMessage(query);
  }
  // 3-4.
  const bool answered = answer.GetRoot() != nullptr;
  const resLock source = answered ? resLock(&answer) : (mData->mHeldData.GetRoot() ? resLock(&mData->mHeldData) : resLock());
  if (source.IsValid()) {
    UnSerialize(source);
    if (status == ONLINE_PROFILE_STATUS_READY && !answered && channel) {
      res::EditRes tree;
      res::CEditResRef root = tree.GetRoot();
      if (!root.IsEmpty() && root.SetVal<resLock>(source)) {
        TMsgSetUserProfileData moved;
        moved.mSlot = kProfileSlot;
        moved.mSavePriority = kProfileSaveUrgency;
        moved.mRoot = &root;
        channel->SendMessage(moved);
      }
    }
  }
  // 5-6.
  if (status == ONLINE_PROFILE_STATUS_READY || answered) mData->mLocalOnly = false;
  mData->mHeldData.Clear();
  // 7.
  const CObjectivesLibrary* library = Library();
  bool launched = false;
  for (u32 i = 0; i < library->GetCount(OBJECTIVE_TYPE_ACHIEVEMENT); ++i) {
    const CObjectiveInfo* achievement = library->Get(OBJECTIVE_TYPE_ACHIEVEMENT, i);
    if (!achievement || IsRunning(achievement) || IsCompleted(achievement)) continue;
    launched = LaunchAchievement(achievement) != nullptr || launched;
  }
  if (launched) Save();
  // 8.
  if (channel) {
    for (const CObjective* objective : mData->mActive) {
      s32 current = 0, target = 100;
      objective->GetProgress(&current, &target);
      channel->SendMessage(TMsgAchievementEvent{objective->GetDescription()->GetName(),
                                                TMsgAchievementEvent::kLoadedProgress, target, current});
    }
    for (const CObjectiveInfo* achievement : mData->mCompleted)
      channel->SendMessage(TMsgAchievementEvent{achievement->GetName(), TMsgAchievementEvent::kAlreadyCompleted, 0, 0});
  }
  if (gSink) {
    char line[512];
    s32 used = sal::SPrintf(line, s32(sizeof line), "achievements (%s): %u running, completed:",
                            mData->mLocalOnly ? "local save" : "user profile", u32(mData->mActive.size()));
    for (const CObjectiveInfo* achievement : mData->mCompleted) {
      if (used < 0 || used >= s32(sizeof line) - 2) break;
      used += sal::SPrintf(line + used, s32(sizeof line) - used, " %s", achievement->GetName());
    }
    if (mData->mCompleted.empty()) sal::SPrintf(line + used, s32(sizeof line) - used, " none");
    Report(line);
  }
}

void CAchievementsModule::OnObjectiveEvent(const TMsgObjectiveEvent* msg) {
  if (!mData || !msg || !msg->mObjective) return;
  const CObjectiveInfo* achievement = msg->mObjective;
  // Events are delivered a flush after their objective posted them: one posted before the library
  // was read again names a description that is gone, and belongs to the run that was dropped.
  if (!IsInLibrary(achievement)) return;
  CChannel* application = ApplicationChannel();
  if (msg->mKind == TMsgObjectiveEvent::kProgressChanged) {
    if (!achievement->HasSavedProgress()) return;
    Save();
    if (!application) return;
    s32 current = 0, target = 0;
    for (const CObjective* objective : mData->mActive)
      if (objective->GetDescription() == achievement) {
        objective->GetProgress(&current, &target);
        break;
      }
    application->SendMessage(TMsgAchievementEvent{achievement->GetName(), TMsgAchievementEvent::kProgress, target, current});
    return;
  }
  if (msg->mKind != TMsgObjectiveEvent::kCompleted) return;
  for (u32 i = 0; i < mData->mActive.size(); ++i) {
    if (mData->mActive[i]->GetDescription() != achievement) continue;
    CObjective* objective = mData->mActive[i];
    mData->mActive.erase(mData->mActive.begin() + i);
    cfg::DestroyObject(0, objective);
    break;
  }
  if (application) {
    TMsgShowNotification notification;
    notification.mIcon = GetAchievementIcon(achievement);
    notification.mText = "XX_UNLOCKED";
    notification.mArgument = achievement->GetName();
    notification.mKind = 0;
    application->SendMessage(notification);
    application->SendMessage(TMsgAchievementEvent{achievement->GetName(), TMsgAchievementEvent::kUnlocked, 0, 0});
  }
  mData->mCompleted.push_back(achievement);
  Save();
  if (gSink) {
    char line[160];
    sal::SPrintf(line, s32(sizeof line), "achievement completed: %s", achievement->GetName());
    Report(line);
  }
}

void CAchievementsModule::OnAchievementRequest(const TMsgAchievementRequest* msg) {
  if (!msg) return;
  auto& rows = const_cast<TMsgAchievementRequest*>(msg)->mAchievements;
  const CObjectivesLibrary* library = Library();
  for (u32 i = 0; i < library->GetCount(OBJECTIVE_TYPE_ACHIEVEMENT); ++i) {
    const CObjectiveInfo* achievement = library->Get(OBJECTIVE_TYPE_ACHIEVEMENT, i);
    if (!achievement) continue;
    TMsgAchievementRequest::TAchievement row;
    row.mTarget = 1;
    row.mProgress = 0;
    row.mId = NS(achievement->GetName());
    row.mTitleKey = row.mId;
    char description[256];
    sal::SPrintf(description, s32(sizeof description), "%s_desc", achievement->GetName());
    row.mDescriptionKey = NS(description);
    row.mPoints = s32(achievement->GetScore());
    row.mIcon = qot::io::CFileId(GetAchievementIcon(achievement));
    // The menus mark the earned ones; the progress stays 0, as the community's registration takes it.
    row.mCompleted = IsCompleted(achievement);
    rows.push_back(row);
  }
}

}  // namespace qoz::game
