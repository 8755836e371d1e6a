#pragma once
// The entity component that owns an entity's actions. It holds the descriptions the entity can
// launch, launches actions when action events arrive (refusing and cancelling by the descriptions'
// rules), updates them once a tick in the level's action step, removes the finished ones, sends the
// launch, finish and cancel notifications, and takes or drops sets of action files while the entity
// lives. Actions call back into it to launch, cancel, query and forward events.
#include "Actions/ActionMessages.h"
#include "Actions/CActionInfoMap.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Entities/CInventory.h"
#include "Game/WeakPtr.h"
#include "Level/LevelMessages.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CAction;
class CActionInfo;
class CChannel;
struct TActionNode;

class CActionManager : public CWeakRefTarget {
 public:
  using TName = qot::HashStringNS;

  // Launches run at once and a new action is updated in the pass that launched it, so an action
  // whose event launches it again would feed itself for ever within one tick; past this many
  // launches in one tick a manager refuses more until the next.
  static constexpr u32 kMaxLaunchesPerTick = 256;

  CActionManager();
  // Every action still listed is shut down and destroyed, in list order.
  ~CActionManager();
  CActionManager(const CActionManager&) = delete;
  CActionManager& operator=(const CActionManager&) = delete;

  // False without an entity. Takes the files the description lists for creation and subscribes to
  // the update, action events and description sets on the entity's channel.
  bool Init(const CActionsDesc* actions, CEntity* entity);

  // The new action's id, or -1 when the launch is refused (nothing of it is left behind).
  s32 Launch(const CActionInfo* info, const TMsgActionEvent* cause);
  // The last description of that name in the entity's map; -1 when there is none.
  s32 LaunchByName(const char* name, const TMsgActionEvent* cause);
  // Nothing for a null, finished or not cancellable action.
  void Cancel(CAction* action, CChannel* channel);
  void CancelById(s32 id);
  bool IsRunning(s32 id) const;
  bool IsRunningByName(const TName& name) const;
  // The first listed action of that name, finished or not.
  CAction* FindByName(const TName& name) const;
  // The event goes to the first listed action of that id with no channel.
  void SendEventToAction(const TMsgActionEvent* event, s32 id);

  CEntity* GetEntity() const { return mEntity.Get(); }
  // -1 without an entity.
  s32 GetEntityId() const;
  // Null once the entity is gone.
  CChannel* GetEntityChannel() const;
  CChannel* GetLevelChannel() const;
  // The tick of the latest update; -1 before the first.
  s32 GetTick() const { return s32(mTick); }
  // The event of the launch in progress, for the new action's Init; null outside a launch.
  const TMsgActionEvent* GetLaunchCause() const { return mLaunchCause; }

  void SetProperty(const TName& name, u32 value);
  u32 GetProperty(const TName& name, u32 def) const;

  const CActionInfoMap* GetInfos() const;
  // Live actions, finished ones included until the next update removes them.
  u32 GetActionCount() const;
  CAction* GetAction(u32 index) const;

  void OnUpdateActions(const TMsgUpdateActions* msg);
  void OnActionEvent(const TMsgActionEvent* msg);
  void OnAddInfoActions(const TMsgAddInfoActions* msg);
  void OnRemoveInfoActions(const TMsgRemoveInfoActions* msg);

 protected:
  u32 mTick = 0xFFFFFFFFu;

 private:
  struct TData;
  CAction* FindById(s32 id) const;
  // Counts a launch against this tick's allowance; false (said once a tick) when it is spent.
  bool TakeLaunch(const CActionInfo* info);
  void Notify(s32 kind, CAction* action, const TMsgActionEvent* cause, CChannel* channel);
  // Unlinks, shuts down, destroys and frees one listed action.
  void Destroy(TActionNode* node);
  void RemoveFinished();
  void DropUnusedSets();

  WeakPtr<CEntity> mEntity;
  s32 mNextId = 0;
  TData* mData;
  const TMsgActionEvent* mLaunchCause = nullptr;
};

}  // namespace qoz::game
