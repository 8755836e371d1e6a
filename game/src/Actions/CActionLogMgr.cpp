#include "Actions/CActionLogMgr.h"

#include <new>

#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

constexpr u32 kRecordChunkBytes = 16384;

TName NameOf(const char* text) { return TName(text ? text : ""); }

}  // namespace

bool TWebSocketLog::Serialize(res::CEditResRef& out) const {
  return out.AddPair(TName("Entity"), mEntityId).ok && out.AddPair(TName("ActionId"), mActionId).ok &&
         out.AddPair(TName("ActionName"), mActionName).ok && out.AddPair(TName("State"), mStateName).ok &&
         out.AddPair(TName("Event"), mHandlerName).ok && out.AddPair(TName("StartTick"), mFirstTick).ok &&
         out.AddPair(TName("EndTick"), mLastTick).ok;
}

CActionLogMgr::CActionLogMgr() { mRecords.init(sizeof(TActionLog), kRecordChunkBytes, "Action log records"); }

CActionLogMgr::~CActionLogMgr() {
  for (auto& entity : mEntities) DestroyActions(entity.second);
  mEntities.clear();
  mSelection = nullptr;
  mRecords.destroy();
}

void CActionLogMgr::DestroyActions(TActionTable& actions) {
  for (auto& action : actions) {
    action.second->~TActionLog();
    mRecords.free(action.second);
  }
  actions.clear();
}

bool CActionLogMgr::AddEntity(u32 entityId) {
  if (mEntities.get(entityId)) return true;
  // Growing the table moves its entries, and the selection points into it.
  mSelection = nullptr;
  return mEntities.insert(entityId, TActionTable()).second;
}

void CActionLogMgr::RemoveEntity(u32 entityId) {
  TActionTable* actions = mEntities.get(entityId);
  if (!actions) return;
  mSelection = nullptr;
  DestroyActions(*actions);
  mEntities.erase(entityId);
}

void CActionLogMgr::Select(u32 entityId) {
  mSelection = mEntities.empty() ? nullptr : mEntities.get(entityId);
  mSelectedId = entityId;
}

void CActionLogMgr::Deselect() { mSelection = nullptr; }

void CActionLogMgr::Log(u32 actionId, const char* actionName, const char* stateName, u32 tick,
                        const char* handlerName) {
  if (!mSelection) return;
  TActionLog** slot = mSelection->get(actionId);
  TActionLog* record = slot ? *slot : nullptr;
  if (!record) {
    void* item = mRecords.alloc();
    if (!item) return;
    record = ::new (item) TActionLog();
    if (!mSelection->insert(actionId, record).second) {
      record->~TActionLog();
      mRecords.free(item);
      return;
    }
  }
  record->mName = NameOf(actionName);
  const TName state = NameOf(stateName), handler = NameOf(handlerName);
  dtl::vector<TActionIntervalLog>& intervals = record->mStates[state].mHandlers[handler].mIntervals;
  // Unsigned on purpose: a tick before the last one is a new interval, never a merge.
  if (!intervals.empty() && tick - intervals.back().mLastTick <= 1) intervals.back().mLastTick = tick;
  else intervals.push_back({tick, tick});

  for (TWebSocketLog& pending : mPending) {
    if (pending.mEntityId == mSelectedId && pending.mActionId == actionId && pending.mStateName == state &&
        pending.mHandlerName == handler && tick - pending.mLastTick < 2) {
      pending.mLastTick = tick;
      return;
    }
  }
  if (mPending.size() >= kMaxPending) return;
  mPending.push_back({mSelectedId, actionId, record->mName, state, handler, tick, tick});
}

bool CActionLogMgr::Flush(res::CEditResRef& out) {
  res::EditRes* tree = out.GetRes();
  if (!tree || !out.SetType(res::TYPE_ARRAY)) return false;
  bool ok = true;
  for (const TWebSocketLog& pending : mPending) {
    res::CEditResRef dict = tree->NewCell(res::TYPE_DICT);
    ok = ok && !dict.IsEmpty() && pending.Serialize(dict) && out.AddCell(dict);
  }
  mPending.clear();
  return ok;
}

const TActionLog* CActionLogMgr::FindActionLog(u32 entityId, u32 actionId) const {
  const TActionTable* actions = mEntities.get(entityId);
  TActionLog* const* record = actions ? actions->get(actionId) : nullptr;
  return record ? *record : nullptr;
}

}  // namespace qoz::game
