#pragma once
// The action types, the action events and the small name tables action data uses. Look-ups compare the
// whole name ignoring case and answer -1 for an unknown or null name.
#include "qot/types.h"

namespace qoz::game {

// The value is the index in the type table; "type" keys of action descriptions name them.
enum EActionType : s32 {
  ACTION_TYPE_NONE = -1,
  ACTION_PLAYER_MOVE = 0,
  ACTION_PLAYER_LOOKAT,
  ACTION_SHOOT,
  ACTION_SEQUENCE,
  ACTION_RELOAD,
  ACTION_AIM,
  ACTION_LIFE_SUPPORT,
  ACTION_DEAD,
  ACTION_EQUIP,
  ACTION_PLAYER_AUTOTARGET,
  ACTION_ACTION_LAUNCHER,
  ACTION_EXPLODE,
  ACTION_ACCURACY,
  ACTION_SELECT_WEAPON,
  ACTION_TRIGGER,
  ACTION_SET_ANIMATION,
  ACTION_WAIT,
  ACTION_MOVEMENT_MOD,
  ACTION_LIFE_REGEN,
  ACTION_REQUEST_PICKUP,
  ACTION_AI_STATE_MACHINE,
  ACTION_LAUNCH_ANIM_EVENT,
  ACTION_PLAYER_ROTATE,
  ACTION_PLAYER_DIZZY,
  ACTION_LAUNCH_ACTION_EVENT,
  ACTION_LAUNCH_FX,
  ACTION_SET_STATS,
  ACTION_AUTO_MOVE,
  ACTION_FADE_SCREEN,
  ACTION_DESTROY_ENTITY,
  ACTION_PROJECTILE_DAMAGE,
  ACTION_COMPARE_STATS,
  ACTION_DAMAGE_MOD,
  ACTION_MOVE_SENDER,
  ACTION_MOVE_RECEIVER,
  ACTION_SHOOT_SENDER,
  ACTION_SHOOT_RECEIVER,
  ACTION_EXPLOSION_SENDER,
  ACTION_DAMAGE_SENDER,
  ACTION_DAMAGE_RECEIVER,
  ACTION_SET_ANIMATION_MODE,
  ACTION_LOAD_ACTIONS,
  ACTION_ENABLE_PHYSICS,
  ACTION_TYPE_COUNT,
};

s32 GetActionTypeFromName(const char* name);
// "Unknown ActionType" outside 0 to 42.
const char* GetActionTypeName(s32 type);

// The events that launch actions (74); the value is the index in the event table.
enum EActionEvent : s32 {
  ACTION_EVENT_NONE = -1,
  ACTION_EVENT_MOVEMENT = 0,
  ACTION_EVENT_LOOK_AT = 1,
  ACTION_EVENT_LOOK_AT_BEGIN = 2,
  ACTION_EVENT_LOOK_AT_END = 3,
  ACTION_EVENT_SHOOT = 4,
  ACTION_EVENT_SHOOT_FIRED = 5,
  ACTION_EVENT_SHOOT_TO_POS = 6,
  ACTION_EVENT_RELOAD_WEAPON = 8,
  ACTION_EVENT_AIM = 10,
  ACTION_EVENT_ENTITY_CREATED = 15,
  ACTION_EVENT_ENTITY_DEAD = 21,
  ACTION_EVENT_SWAP_WEAPON_DOWN = 22,
  ACTION_EVENT_SWAP_WEAPON_UP = 23,
  ACTION_EVENT_LAUNCH_GRENADE_TO_POS = 29,
  ACTION_EVENT_SWITCH_TO_PREV_WEAPON = 38,
  ACTION_EVENT_PLAYER_ROTATION_UPDATE = 45,
  ACTION_EVENT_PLAYER_ROTATION_START = 46,
  ACTION_EVENT_PLAYER_ROTATION_FINISH = 47,
  ACTION_EVENT_PLAYER_DIZZY = 54,
  ACTION_EVENT_MATCH_END = 57,
  ACTION_EVENT_WEAPON_EQUIPPED = 59,
  ACTION_EVENT_COUNT = 74,
};

s32 GetActionEventFromName(const char* name);
// The empty text outside 0 to 73.
const char* GetActionEventTableName(s32 event);

// "camera_eye", "camera_dir", "weapon_cannon", "torso", "head", "root", "aim_ref": the entity zones.
s32 GetLocatorFromName(const char* name);

// The kinds a resupply award names: "health" only.
s32 GetResupplyKindFromName(const char* name);

}  // namespace qoz::game
