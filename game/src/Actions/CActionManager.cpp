#include "Actions/CActionManager.h"

#include "Actions/ActionBuilders.h"
#include "Actions/CAction.h"
#include "Actions/CActionInfo.h"
#include "Actions/CActionInfoLibrary.h"
#include "Data/CGameParams.h"
#include "Entities/CEntity.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using TName = CActionManager::TName;
using TNameList = CActionInfo::TNameList;

// The moment an entity's own action files are listed under when it is created ("on_create").
constexpr s64 kOnCreate = 0;

bool CarriesAny(const CActionInfo* info, const TNameList* tags) {
  if (!tags) return false;
  for (const TName& tag : *tags)
    if (info->HasTag(tag)) return true;
  return false;
}

bool Named(const CActionInfo* info, const TNameList* names) { return names && names->contains(TName(info->GetName())); }

// The name an action goes by: its description's, or "UNKNOWN ACTION" without one.
TName ActionName(const CAction* action) { return TName(action->GetName()); }

}  // namespace

struct CActionManager::TData {
  TData() { mHead.mNext = mHead.mPrev = &mHead; }
  TActionNode mHead{nullptr, nullptr, nullptr};  // the circular list's sentinel
  u32 mCount = 0;
  CActionInfoMap mInfos;
  TNameList mPendingRequiredTags;
  dtl::vector<CAction*> mCancelByTags;
  CActionInfoMap::TInfoList mFinishedInfos;
  dtl::vector<u32> mLaunchedIds;
  dtl::vector<CActionsDesc::ActionsView> mRemembered;
  CPropTable mProperties;
  // Launches, cancels, updates and events handed to actions under way: removing actions waits for
  // the outermost update, so no action is destroyed while one of its handlers runs.
  u32 mBusy = 0;
  // Cancels under way, innermost first: a cancel of the same action asked from inside its own
  // cancel (a receiver of its notification, its own handler) is already being carried out.
  struct TCancelling {
    const CAction* mAction;
    const TCancelling* mOuter;
  };
  const TCancelling* mCancelling = nullptr;
  // Launches counted in the tick they happened in (the tick of the latest update).
  u32 mLaunchTick = 0xFFFFFFFFu;
  u32 mLaunchesThisTick = 0;
  bool mCapReported = false;
};

CActionManager::CActionManager() : mData(cfg::CreateObject<TData>(0)) {}

CActionManager::~CActionManager() {
  if (mData) {
    while (mData->mHead.mNext != &mData->mHead) Destroy(mData->mHead.mNext);
    cfg::DestroyObject(0, mData);
    mData = nullptr;
  }
  mEntity = nullptr;
}

bool CActionManager::Init(const CActionsDesc* actions, CEntity* entity) {
  if (!entity || !mData) return false;
  mEntity = entity;
  CActionsDesc::ActionsView view;
  if (actions) actions->GetView(CActionsDesc::kBankSelf, kOnCreate, entity->GetType(), &view);
  const TMsgAddInfoActions created{view, false};
  OnAddInfoActions(&created);
  CChannel& channel = entity->mChannel;
  channel.RegisterCallback<TMsgUpdateActions>(this, &CActionManager::OnUpdateActions);
  channel.RegisterCallback<TMsgActionEvent>(this, &CActionManager::OnActionEvent);
  channel.RegisterCallback<TMsgAddInfoActions>(this, &CActionManager::OnAddInfoActions);
  channel.RegisterCallback<TMsgRemoveInfoActions>(this, &CActionManager::OnRemoveInfoActions);
  return true;
}

s32 CActionManager::GetEntityId() const {
  const CEntity* entity = mEntity.Get();
  return entity ? entity->mId : -1;
}

CChannel* CActionManager::GetEntityChannel() const {
  CEntity* entity = mEntity.Get();
  return entity ? &entity->mChannel : nullptr;
}

CChannel* CActionManager::GetLevelChannel() const {
  const CEntity* entity = mEntity.Get();
  return entity ? entity->mLevelChannel : nullptr;
}

const CActionInfoMap* CActionManager::GetInfos() const { return mData ? &mData->mInfos : nullptr; }

u32 CActionManager::GetActionCount() const { return mData ? mData->mCount : 0; }

CAction* CActionManager::GetAction(u32 index) const {
  if (!mData || index >= mData->mCount) return nullptr;
  const TActionNode* node = mData->mHead.mNext;
  while (index-- > 0) node = node->mNext;
  return node->mAction;
}

CAction* CActionManager::FindById(s32 id) const {
  if (!mData) return nullptr;
  for (const TActionNode* n = mData->mHead.mNext; n != &mData->mHead; n = n->mNext)
    if (n->mAction->GetId() == id) return n->mAction;
  return nullptr;
}

CAction* CActionManager::FindByName(const TName& name) const {
  if (!mData) return nullptr;
  for (const TActionNode* n = mData->mHead.mNext; n != &mData->mHead; n = n->mNext)
    if (ActionName(n->mAction) == name) return n->mAction;
  return nullptr;
}

bool CActionManager::IsRunning(s32 id) const {
  const CAction* action = FindById(id);
  return action && !action->IsFinished();
}

bool CActionManager::IsRunningByName(const TName& name) const {
  const CAction* action = FindByName(name);
  return action && !action->IsFinished();
}

void CActionManager::SendEventToAction(const TMsgActionEvent* event, s32 id) {
  CAction* action = event ? FindById(id) : nullptr;
  if (!action) return;
  ++mData->mBusy;
  WeakPtr<CActionManager> self(this);
  action->HandleMessage(dtl::TypeId<TMsgActionEvent>::Id(), event, nullptr);
  if (self.Get()) --mData->mBusy;
}

void CActionManager::Notify(s32 kind, CAction* action, const TMsgActionEvent* cause, CChannel* channel) {
  if (!channel) return;
  channel->SendMessage(TMsgActionNotification{kind, GetEntityId(), action->GetId(), action->GetInfo(), cause});
}

s32 CActionManager::LaunchByName(const char* name, const TMsgActionEvent* cause) {
  const CActionInfo* info = mData ? mData->mInfos.FindByName(name) : nullptr;
  return info ? Launch(info, cause) : -1;
}

bool CActionManager::TakeLaunch(const CActionInfo* info) {
  TData& d = *mData;
  if (d.mLaunchTick != mTick) {
    d.mLaunchTick = mTick;
    d.mLaunchesThisTick = 0;
    d.mCapReported = false;
  }
  if (d.mLaunchesThisTick < kMaxLaunchesPerTick) {
    ++d.mLaunchesThisTick;
    return true;
  }
  if (!d.mCapReported) {
    d.mCapReported = true;
    const CEntity* entity = mEntity.Get();
    QOZ_ASSERT_MSG(false, "entity \"%s\": more than %u action launches in tick %u, \"%s\" and later ones refused",
                   entity ? entity->mName : "", kMaxLaunchesPerTick, mTick, info->GetName());
  }
  return false;
}

s32 CActionManager::Launch(const CActionInfo* info, const TMsgActionEvent* cause) {
  if (!info || !mData) return -1;
  if (!TakeLaunch(info)) return -1;
  if (const TNameList* items = info->GetRequiredTags(CActionInfo::REQUIRED_EQUIPPED_ITEMS)) {
    const CEntity* entity = mEntity.Get();
    const CInventory* inventory = entity ? entity->GetComponent<CInventory>() : nullptr;
    if (!inventory) return -1;
    bool carried = false;
    for (const TName& tag : *items) carried = carried || inventory->HasActiveItemWithTag(tag);
    if (!carried) return -1;
  }

  TData& d = *mData;
  d.mCancelByTags.clear();
  d.mPendingRequiredTags.clear();
  const TNameList* required = info->GetRequiredTags(CActionInfo::REQUIRED_ACTIONS);
  if (required) d.mPendingRequiredTags = *required;
  const TNameList* cancelTags = info->GetCancelsByTags(CActionInfo::PHASE_ON_START);
  for (const TActionNode* n = d.mHead.mNext; n != &d.mHead; n = n->mNext) {
    CAction* running = n->mAction;
    const CActionInfo* other = running->GetInfo();
    if (running->IsFinished() || !other) continue;
    if (other == info && info->GetInstancePolicy() == CActionInfo::KEEP_OLDER_INSTANCE) return -1;
    if (info->HasFlag(CActionInfo::FLAG_TYPE_EXCLUSIVE) && other->GetType() == info->GetType()) return -1;
    if (CarriesAny(other, info->GetBlockedByTags()) || Named(other, info->GetBlockedBy())) return -1;
    if (required && !d.mPendingRequiredTags.empty()) {
      u32 kept = 0;
      for (u32 i = 0; i < d.mPendingRequiredTags.size(); ++i)
        if (!other->HasTag(d.mPendingRequiredTags[i])) d.mPendingRequiredTags[kept++] = d.mPendingRequiredTags[i];
      d.mPendingRequiredTags.resize(kept);
    }
    if (CarriesAny(other, cancelTags) && !d.mCancelByTags.contains(running)) d.mCancelByTags.push_back(running);
  }
  if (!d.mPendingRequiredTags.empty()) return -1;

  const TActionBuilder build = GetActionBuilder(info->GetType());
  if (!build) {
    ReportActionTypeNotAvailable(info->GetType());
    return -1;
  }
  if (!InitActionsPool()) return -1;
  void* item = ActionsPool().alloc();
  if (!item) return -1;
  // The scratch lists belong to this launch only until the new action's Init, which may launch too.
  dtl::vector<CAction*> victims;
  victims.swap(d.mCancelByTags);
  TActionNode* node = ::new (item) TActionNode{nullptr, nullptr, nullptr};
  CAction* action = build(static_cast<char*>(item) + sizeof(TActionNode));
  node->mAction = action;

  const TMsgActionEvent* previousCause = mLaunchCause;
  mLaunchCause = cause;
  ++d.mBusy;
  // The id is taken before Init so that a launch made from inside Init gets an id of its own.
  const s32 id = mNextId++;
  WeakPtr<CActionManager> self(this);
  const bool initialised = action->Init(id, info, this);
  if (!self.Get()) {
    // What Init said ended the entity, and this manager with it: the action, not yet listed, is
    // let go without a word to channels that are gone.
    action->~CAction();
    ActionsPool().free(item);
    return -1;
  }
  if (!initialised) {
    action->Shutdown();
    action->~CAction();
    ActionsPool().free(item);
    if (mNextId == id + 1) mNextId = id;
    --d.mBusy;
    mLaunchCause = previousCause;
    return -1;
  }

  CChannel* channel = GetEntityChannel();
  if (info->CancelsAnyAction(CActionInfo::PHASE_ON_START)) {
    for (TActionNode* n = d.mHead.mNext; n != &d.mHead; n = n->mNext)
      if (!d.mLaunchedIds.contains(u32(n->mAction->GetId()))) Cancel(n->mAction, channel);
  } else {
    if (const TNameList* names = info->GetCancels(CActionInfo::PHASE_ON_START))
      for (const TName& name : *names) Cancel(FindByName(name), channel);
    for (CAction* victim : victims) Cancel(victim, channel);
    if (info->GetInstancePolicy() != CActionInfo::KEEP_ALL_INSTANCES) Cancel(FindByName(TName(info->GetName())), channel);
  }

  node->mPrev = d.mHead.mPrev;
  node->mNext = &d.mHead;
  d.mHead.mPrev->mNext = node;
  d.mHead.mPrev = node;
  ++d.mCount;

  // A listener of the notifications may end the entity: the launched action went with it.
  if (info->HasFlag(CActionInfo::FLAG_NOTIFY_LAUNCH)) Notify(TMsgActionNotification::LAUNCHED, action, cause, channel);
  if (!self.Get()) return -1;
  if (info->HasFlag(CActionInfo::FLAG_BROADCAST_LAUNCH))
    Notify(TMsgActionNotification::LAUNCHED, action, cause, GetLevelChannel());
  if (!self.Get()) return -1;
  --d.mBusy;
  mLaunchCause = previousCause;
  return id;
}

void CActionManager::Cancel(CAction* action, CChannel* channel) {
  if (!action || action->IsFinished() || !mData) return;
  const CActionInfo* info = action->GetInfo();
  if (!info || !info->HasFlag(CActionInfo::FLAG_CANCELLABLE)) return;
  for (const TData::TCancelling* c = mData->mCancelling; c; c = c->mOuter)
    if (c->mAction == action) return;
  const TData::TCancelling cancelling{action, mData->mCancelling};
  mData->mCancelling = &cancelling;
  ++mData->mBusy;
  // The notification's listeners and the action's own cancel may end the entity, and this manager
  // with its actions.
  WeakPtr<CActionManager> self(this);
  if (info->HasFlag(CActionInfo::FLAG_NOTIFY_CANCEL)) Notify(TMsgActionNotification::CANCELLED, action, nullptr, channel);
  if (!self.Get()) return;
  const TMsgCancelAction cancel{action->GetId()};
  action->HandleMessage(dtl::TypeId<TMsgCancelAction>::Id(), &cancel, channel);
  if (!self.Get()) return;
  action->SetFinished(true);
  --mData->mBusy;
  mData->mCancelling = cancelling.mOuter;
}

void CActionManager::CancelById(s32 id) { Cancel(FindById(id), GetEntityChannel()); }

void CActionManager::Destroy(TActionNode* node) {
  node->mPrev->mNext = node->mNext;
  node->mNext->mPrev = node->mPrev;
  --mData->mCount;
  CAction* action = node->mAction;
  action->Shutdown();
  action->~CAction();
  ActionsPool().free(node);
}

void CActionManager::RemoveFinished() {
  TData& d = *mData;
  d.mFinishedInfos.clear();
  WeakPtr<CActionManager> self(this);
  CChannel* channel = GetEntityChannel();
  for (TActionNode* n = d.mHead.mNext; n != &d.mHead;) {
    TActionNode* next = n->mNext;
    CAction* action = n->mAction;
    if (action->IsFinished()) {
      const CActionInfo* info = action->GetInfo();
      d.mFinishedInfos.push_back(info);
      if (info && info->HasFlag(CActionInfo::FLAG_NOTIFY_FINISH)) {
        Notify(TMsgActionNotification::FINISHED, action, nullptr, channel);
        if (!self.Get()) return;
        next = n->mNext;
      }
      Destroy(n);
    }
    n = next;
  }
  // Cancelling may call back into launches, which reuse nothing of this list.
  const CActionInfoMap::TInfoList finished = d.mFinishedInfos;
  for (const CActionInfo* info : finished) {
    if (const TNameList* names = info ? info->GetCancels(CActionInfo::PHASE_ON_FINISH) : nullptr)
      for (const TName& name : *names) Cancel(FindByName(name), channel);
  }
}

void CActionManager::DropUnusedSets() {
  TData& d = *mData;
  for (u32 i = 0; i < d.mRemembered.size();) {
    const CActionsDesc::ActionsView& set = d.mRemembered[i];
    CActionInfoMap::TInfoList infos;
    for (u32 f = 0; f < set.GetCount(); ++f) d.mInfos.CollectByFile(set.GetFile(f), &infos);
    bool used = false;
    for (const TActionNode* n = d.mHead.mNext; n != &d.mHead && !used; n = n->mNext)
      used = infos.contains(n->mAction->GetInfo());
    if (used) {
      ++i;
      continue;
    }
    d.mInfos.RemoveByNames(infos);
    d.mRemembered[i] = d.mRemembered.back();
    d.mRemembered.pop_back();
  }
}

void CActionManager::OnUpdateActions(const TMsgUpdateActions* msg) {
  if (!mData) return;
  mTick = msg->mTick;
  // An update sent from inside a launch, a cancel or another update (its actions' handlers
  // included) leaves the list to the outermost one.
  const bool outermost = mData->mBusy == 0;
  ++mData->mBusy;
  WeakPtr<CActionManager> self(this);
  if (CChannel* channel = GetEntityChannel()) channel->SendMessage(TMsgActionUpdateState{mTick});
  if (!self.Get()) return;
  if (!outermost) {
    --mData->mBusy;
    return;
  }
  RemoveFinished();
  if (!self.Get()) return;
  DropUnusedSets();
  --mData->mBusy;
}

void CActionManager::OnActionEvent(const TMsgActionEvent* msg) {
  if (!mData) return;
  CActionInfoMap::TInfoList infos;
  if (!mData->mInfos.GetActivatedBy(msg->mEvent, &infos)) return;
  mData->mLaunchedIds.clear();
  WeakPtr<CActionManager> self(this);
  for (const CActionInfo* info : infos) {
    const s32 id = Launch(info, msg);
    if (!self.Get()) return;
    if (id != -1) mData->mLaunchedIds.push_back(u32(id));
  }
}

void CActionManager::OnAddInfoActions(const TMsgAddInfoActions* msg) {
  CEntity* entity = mEntity.Get();
  if (!mData || !entity) return;
  const CActionsDesc::ActionsView& set = msg->mView;
  if (msg->mRemember && mData->mRemembered.contains(set)) return;
  s32 type = entity->GetType();
  if (type == ENTITY_TYPE_PLAYER) {
    const CGameParams* params = CGameParams::Get();
    if (params && params->IsLocalPlayerAi()) type = ENTITY_TYPE_ENEMY;
  }
  CActionInfoLibrary* library = CActionInfoLibrary::Get();
  if (msg->mAdded) {
    CActionInfoMap incoming;
    for (u32 f = 0; f < set.GetCount(); ++f) library->GetInfos(type, set.GetFile(f), &incoming);
    mData->mInfos.AppendMissing(incoming, msg->mAdded);
    return;
  }
  bool gave = false;
  for (u32 f = 0; f < set.GetCount(); ++f) gave = library->GetInfos(type, set.GetFile(f), &mData->mInfos) || gave;
  if (msg->mRemember && gave) mData->mRemembered.push_back(set);
}

void CActionManager::OnRemoveInfoActions(const TMsgRemoveInfoActions* msg) {
  if (!mData) return;
  const CActionsDesc::ActionsView& set = msg->mView;
  CActionInfoMap::TInfoList removed;
  if (msg->mOnly) mData->mInfos.RemoveInfos(*msg->mOnly, &removed);
  else
    for (u32 f = 0; f < set.GetCount(); ++f) mData->mInfos.RemoveByFile(set.GetFile(f), &removed);
  CChannel* channel = GetEntityChannel();
  for (TActionNode* n = mData->mHead.mNext; n != &mData->mHead; n = n->mNext)
    if (removed.contains(n->mAction->GetInfo())) Cancel(n->mAction, channel);
}

void CActionManager::SetProperty(const TName& name, u32 value) {
  if (!mData) return;
  CPropTable& table = mData->mProperties;
  const int pos = table.Find<unsigned>(name);
  if (unsigned* slot = pos < 0 ? nullptr : table.GetValueW<unsigned>(u32(pos))) *slot = value;
  else table.Add<unsigned>(name, value);
}

u32 CActionManager::GetProperty(const TName& name, u32 def) const {
  const unsigned* value = mData ? mData->mProperties.FindValue<unsigned>(name) : nullptr;
  return value ? *value : def;
}

}  // namespace qoz::game
