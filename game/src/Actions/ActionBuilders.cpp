#include "Actions/ActionBuilders.h"

#include "qot/debug/assert.h"

namespace qoz::game {

namespace {

// Every type's own action class comes with its behaviour; until then launching it is refused.
TActionBuilder gBuilders[ACTION_TYPE_COUNT] = {};
bool gReported[ACTION_TYPE_COUNT] = {};

bool InRange(s32 type) { return type >= 0 && type < ACTION_TYPE_COUNT; }

}  // namespace

TActionBuilder GetActionBuilder(s32 type) { return InRange(type) ? gBuilders[type] : nullptr; }

TActionBuilder SetActionBuilder(s32 type, TActionBuilder builder) {
  if (!InRange(type)) return nullptr;
  const TActionBuilder old = gBuilders[type];
  gBuilders[type] = builder;
  return old;
}

void ReportActionTypeNotAvailable(s32 type) {
  if (!InRange(type) || gReported[type]) return;
  gReported[type] = true;
  QOZ_ASSERT_MSG(false, "action type \"%s\": not available yet", GetActionTypeName(type));
}

dtl::rawPool& ActionsPool() {
  alignas(dtl::rawPool) static unsigned char storage[sizeof(dtl::rawPool)];
  // Never destroyed as a static: its chunks go with ReleaseActionsPool at the end of the game.
  static dtl::rawPool& pool = *::new (storage) dtl::rawPool;
  return pool;
}

bool InitActionsPool() {
  dtl::rawPool& pool = ActionsPool();
  return pool.is_init() || pool.init(kActionItemBytes, kActionChunkBytes, "Actions Pool");
}

void ReleaseActionsPool() {
  if (ActionsPool().count() == 0) ActionsPool().destroy();
}

}  // namespace qoz::game
