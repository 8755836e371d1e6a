#include "Actions/ActionBuilders.h"

#include "Actions/CActionAIStateMachine.h"
#include "Actions/CActionAim.h"
#include "Actions/CActionAnimation.h"
#include "Actions/CActionAutotarget.h"
#include "Actions/CActionAutoMove.h"
#include "Actions/CActionDead.h"
#include "Actions/CActionDamageMod.h"
#include "Actions/CActionEntityRequests.h"
#include "Actions/CActionEquip.h"
#include "Actions/CActionExplode.h"
#include "Actions/CActionLaunchActionEvent.h"
#include "Actions/CActionLauncher.h"
#include "Actions/CActionLifeRegen.h"
#include "Actions/CActionLifeSupport.h"
#include "Actions/CActionLoadActions.h"
#include "Actions/CActionNetRelay.h"
#include "Actions/CActionPlayerLookAt.h"
#include "Actions/CActionPlayerMove.h"
#include "Actions/CActionPresentation.h"
#include "Actions/CActionReload.h"
#include "Actions/CActionSequence.h"
#include "Actions/CActionShoot.h"
#include "Actions/CActionStats.h"
#include "Actions/CActionTrigger.h"
#include "Actions/CActionWait.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

template <class T>
CActionInfo* MakeInfo() {
  return cfg::CreateObject<T>(0);
}

// Every type's own action class with its behaviour; a type without a builder is refused at launch.
struct TTypeTable {
  TActionBuilder mBuilders[ACTION_TYPE_COUNT] = {};
  TActionInfoMaker mMakers[ACTION_TYPE_COUNT] = {};
  TTypeTable() {
    mBuilders[ACTION_LIFE_SUPPORT] = BuildAction<CActionLifeSupport>;
    mMakers[ACTION_LIFE_SUPPORT] = MakeInfo<CActionInfoLifeSupport>;
    mBuilders[ACTION_DEAD] = BuildAction<CActionDead>;
    mMakers[ACTION_DEAD] = MakeInfo<CActionInfoDead>;
    // The network relays read the base keys only.
    mBuilders[ACTION_MOVE_SENDER] = BuildAction<CActionMoveSender>;
    mBuilders[ACTION_MOVE_RECEIVER] = BuildAction<CActionMoveReceiver>;
    mBuilders[ACTION_SHOOT_SENDER] = BuildAction<CActionNetEventSender>;
    mBuilders[ACTION_SHOOT_RECEIVER] = BuildAction<CActionShootReceiver>;
    mBuilders[ACTION_EXPLOSION_SENDER] = BuildAction<CActionNetEventSender>;
    mBuilders[ACTION_DAMAGE_SENDER] = BuildAction<CActionDamageSender>;
    mBuilders[ACTION_DAMAGE_RECEIVER] = BuildAction<CActionDamageReceiver>;
    mBuilders[ACTION_DAMAGE_MOD] = BuildAction<CActionDamageMod>;
    mMakers[ACTION_DAMAGE_MOD] = MakeInfo<CActionInfoDamageMod>;
    mBuilders[ACTION_LIFE_REGEN] = BuildAction<CActionLifeRegen>;
    mMakers[ACTION_LIFE_REGEN] = MakeInfo<CActionInfoLifeRegen>;
    mBuilders[ACTION_AIM] = BuildAction<CActionAim>;
    mBuilders[ACTION_ACCURACY] = BuildAction<CActionAccuracy>;
    mBuilders[ACTION_PLAYER_LOOKAT] = BuildAction<CActionPlayerLookAt>;
    mMakers[ACTION_PLAYER_LOOKAT] = MakeInfo<CActionInfoPlayerLookAt>;
    mBuilders[ACTION_AI_STATE_MACHINE] = BuildAction<CActionAIStateMachine>;
    mMakers[ACTION_AI_STATE_MACHINE] = MakeInfo<CActionAIStateMachineInfo>;
    mBuilders[ACTION_PLAYER_AUTOTARGET] = BuildAction<CActionAutotarget>;
    mMakers[ACTION_PLAYER_AUTOTARGET] = MakeInfo<CActionAutotargetInfo>;
    mBuilders[ACTION_PLAYER_MOVE] = BuildAction<CActionPlayerMove>;
    mMakers[ACTION_PLAYER_MOVE] = MakeInfo<CActionInfoPlayerMove>;
    mBuilders[ACTION_PLAYER_ROTATE] = BuildAction<CActionPlayerRotate>;
    mMakers[ACTION_PLAYER_ROTATE] = MakeInfo<CActionInfoPlayerRotate>;
    mBuilders[ACTION_PLAYER_DIZZY] = BuildAction<CActionPlayerDizzy>;
    mMakers[ACTION_PLAYER_DIZZY] = MakeInfo<CActionInfoPlayerDizzy>;
    mBuilders[ACTION_SHOOT] = BuildAction<CActionShoot>;
    mMakers[ACTION_SHOOT] = MakeInfo<CActionInfoShoot>;
    mBuilders[ACTION_RELOAD] = BuildAction<CActionReload>;
    mMakers[ACTION_RELOAD] = MakeInfo<CActionInfoReload>;
    mBuilders[ACTION_EQUIP] = BuildAction<CActionEquip>;
    mMakers[ACTION_EQUIP] = MakeInfo<CActionInfoEquip>;
    mBuilders[ACTION_SELECT_WEAPON] = BuildAction<CActionSelectWeapon>;
    mBuilders[ACTION_SEQUENCE] = BuildAction<CActionSequence>;
    mMakers[ACTION_SEQUENCE] = MakeInfo<CActionInfoSequence>;
    mBuilders[ACTION_WAIT] = BuildAction<CActionWait>;
    mMakers[ACTION_WAIT] = MakeInfo<CActionInfoWait>;
    mBuilders[ACTION_ACTION_LAUNCHER] = BuildAction<CActionLauncher>;
    mMakers[ACTION_ACTION_LAUNCHER] = MakeInfo<CActionInfoLauncher>;
    mBuilders[ACTION_LAUNCH_ACTION_EVENT] = BuildAction<CActionLaunchActionEvent>;
    mMakers[ACTION_LAUNCH_ACTION_EVENT] = MakeInfo<CActionInfoLaunchActionEvent>;
    mBuilders[ACTION_LOAD_ACTIONS] = BuildAction<CActionLoadActions>;
    mMakers[ACTION_LOAD_ACTIONS] = MakeInfo<CActionInfoLoadActions>;
    mBuilders[ACTION_AUTO_MOVE] = BuildAction<CActionAutoMove>;
    mMakers[ACTION_AUTO_MOVE] = MakeInfo<CActionInfoAutoMove>;
    mBuilders[ACTION_MOVEMENT_MOD] = BuildAction<CActionMovementMod>;
    mMakers[ACTION_MOVEMENT_MOD] = MakeInfo<CActionInfoMovementMod>;
    mBuilders[ACTION_TRIGGER] = BuildAction<CActionTrigger>;
    mMakers[ACTION_TRIGGER] = MakeInfo<CActionInfoTrigger>;
    mBuilders[ACTION_SET_ANIMATION] = BuildAction<CActionSetAnimation>;
    mMakers[ACTION_SET_ANIMATION] = MakeInfo<CActionInfoSetAnimation>;
    mBuilders[ACTION_SET_ANIMATION_MODE] = BuildAction<CActionSetAnimationMode>;
    mMakers[ACTION_SET_ANIMATION_MODE] = MakeInfo<CActionInfoSetAnimationMode>;
    mBuilders[ACTION_LAUNCH_ANIM_EVENT] = BuildAction<CActionLaunchAnimEvent>;
    mMakers[ACTION_LAUNCH_ANIM_EVENT] = MakeInfo<CActionInfoLaunchAnimEvent>;
    mBuilders[ACTION_SET_STATS] = BuildAction<CActionSetStats>;
    mMakers[ACTION_SET_STATS] = MakeInfo<CActionInfoSetStats>;
    mBuilders[ACTION_COMPARE_STATS] = BuildAction<CActionCompareStats>;
    mMakers[ACTION_COMPARE_STATS] = MakeInfo<CActionInfoCompareStats>;
    mBuilders[ACTION_LAUNCH_FX] = BuildAction<CActionLaunchFX>;
    mMakers[ACTION_LAUNCH_FX] = MakeInfo<CActionInfoLaunchFX>;
    mBuilders[ACTION_FADE_SCREEN] = BuildAction<CActionFadeScreen>;
    mMakers[ACTION_FADE_SCREEN] = MakeInfo<CActionInfoFadeScreen>;
    mBuilders[ACTION_ENABLE_PHYSICS] = BuildAction<CActionEnablePhysics>;
    mMakers[ACTION_ENABLE_PHYSICS] = MakeInfo<CActionInfoEnablePhysics>;
    mBuilders[ACTION_EXPLODE] = BuildAction<CActionExplode>;
    mMakers[ACTION_EXPLODE] = MakeInfo<CActionInfoExplode>;
    mBuilders[ACTION_PROJECTILE_DAMAGE] = BuildAction<CActionProjectileDamage>;
    mBuilders[ACTION_DESTROY_ENTITY] = BuildAction<CActionDestroyEntity>;
    mBuilders[ACTION_REQUEST_PICKUP] = BuildAction<CActionRequestPickup>;
  }
};
TTypeTable gTypes;
TActionBuilder (&gBuilders)[ACTION_TYPE_COUNT] = gTypes.mBuilders;
bool gReported[ACTION_TYPE_COUNT] = {};

bool InRange(s32 type) { return type >= 0 && type < ACTION_TYPE_COUNT; }

}  // namespace

TActionBuilder GetActionBuilder(s32 type) { return InRange(type) ? gBuilders[type] : nullptr; }

TActionInfoMaker GetActionInfoMaker(s32 type) { return InRange(type) ? gTypes.mMakers[type] : nullptr; }

TActionInfoMaker SetActionInfoMaker(s32 type, TActionInfoMaker maker) {
  if (!InRange(type)) return nullptr;
  const TActionInfoMaker old = gTypes.mMakers[type];
  gTypes.mMakers[type] = maker;
  return old;
}

TActionBuilder SetActionBuilder(s32 type, TActionBuilder builder) {
  if (!InRange(type)) return nullptr;
  const TActionBuilder old = gBuilders[type];
  gBuilders[type] = builder;
  return old;
}

void ReportActionTypeNotAvailable(s32 type) {
  if (!InRange(type) || gReported[type]) return;
  gReported[type] = true;
  QOZ_ASSERT_MSG(false, "action type \"%s\" has no builder: the action is refused", GetActionTypeName(type));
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
