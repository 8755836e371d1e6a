#pragma once
// A debugging record of what the actions of chosen entities did: for each action, state and
// handler, the tick intervals during which that handler ran, and the records still to be sent to
// the remote control tool. Only entities in the entity table are recorded; with an empty table every
// call is one look-up in an empty map.
#include "Game/CSingleton.h"
#include "qot/dtl/map.h"
#include "qot/dtl/rawPool.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/CEditResRef.h"

namespace qoz::game {

struct TActionIntervalLog {
  u32 mFirstTick = 0;
  u32 mLastTick = 0;
};
struct TActionEventLog {
  dtl::vector<TActionIntervalLog> mIntervals;
};
struct TActionStateLog {
  dtl::map<qot::HashStringNS, TActionEventLog> mHandlers;
};
struct TActionLog {
  qot::HashStringNS mName;
  dtl::map<qot::HashStringNS, TActionStateLog> mStates;
};

struct TWebSocketLog {
  u32 mEntityId = 0;
  u32 mActionId = 0;
  qot::HashStringNS mActionName;
  qot::HashStringNS mStateName;
  qot::HashStringNS mHandlerName;
  u32 mFirstTick = 0;
  u32 mLastTick = 0;
  // One dictionary: "Entity", "ActionId", "ActionName", "State", "Event" (the handler), "StartTick",
  // "EndTick". False when the tree cannot grow.
  bool Serialize(res::CEditResRef& out) const;
};

class CActionLogMgr {
 public:
  using TActionTable = dtl::map<u32, TActionLog*>;
  // Records waiting for the remote control tool are kept up to this count; later ones are dropped
  // until a flush makes room, so a log nobody flushes stays bounded.
  static constexpr u32 kMaxPending = 4096;

  static CActionLogMgr* Get() {
    CSingleton<CActionLogMgr>::Create();
    return CSingleton<CActionLogMgr>::Get();
  }

  CActionLogMgr();
  ~CActionLogMgr();
  CActionLogMgr(const CActionLogMgr&) = delete;
  CActionLogMgr& operator=(const CActionLogMgr&) = delete;

  // Starts recording an entity's actions (a debugging command's choice); nothing when already there.
  bool AddEntity(u32 entityId);
  void RemoveEntity(u32 entityId);

  // The selection becomes the entity's entry, or none when the entity is not recorded.
  void Select(u32 entityId);
  void Deselect();
  // What the report of a handler nested in another handler gives back when it returns.
  bool HasSelection() const { return mSelection != nullptr; }
  u32 GetSelectedId() const { return mSelectedId; }
  // One handled message of the selected entity; nothing without a selection. Null names count as
  // the empty name.
  void Log(u32 actionId, const char* actionName, const char* stateName, u32 tick, const char* handlerName);
  // out becomes an array of the pending records' dictionaries, in order; the pending list empties.
  bool Flush(res::CEditResRef& out);

  const TActionLog* FindActionLog(u32 entityId, u32 actionId) const;
  const dtl::vector<TWebSocketLog>& GetPending() const { return mPending; }

 private:
  void DestroyActions(TActionTable& actions);

  dtl::map<u32, TActionTable> mEntities;
  TActionTable* mSelection = nullptr;
  u32 mSelectedId = 0;
  dtl::rawPool mRecords;
  dtl::vector<TWebSocketLog> mPending;
};

}  // namespace qoz::game
