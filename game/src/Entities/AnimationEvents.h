#pragma once
// The vocabulary the animation system shares: the animation events that lead from one animation
// to the next, and the two animation layers of a character (0 legs, 1 torso). Name look-ups ignore
// case.
#include "qot/types.h"

namespace qoz::game {

enum EAnimationEvent : s32 {
  ANIM_EVENT_NONE = -1,
  ANIM_EVENT_IDLE = 0,
  ANIM_EVENT_FINISHED = 1,
  ANIM_EVENT_SHOOT = 2,
  ANIM_EVENT_SHOOT_FROM_COVER = 3,
  ANIM_EVENT_MOVING = 4,
  ANIM_EVENT_STOPPED = 5,
  ANIM_EVENT_DEAD = 6,
  ANIM_EVENT_RELOAD = 7,
  ANIM_EVENT_RELOAD_COMPLETE = 8,
  ANIM_EVENT_PUMP = 9,
  ANIM_EVENT_RECOIL_START = 10,
  ANIM_EVENT_RECOIL_END = 11,
  ANIM_EVENT_CROUCH = 12,
  ANIM_EVENT_STAND_UP = 13,
  ANIM_EVENT_WEAPON_DOWN = 14,
  ANIM_EVENT_WEAPON_UP = 15,
  ANIM_EVENT_ENTER_COVER = 16,
  ANIM_EVENT_COVER_TO_AIM = 17,
  ANIM_EVENT_AIM_TO_COVER = 18,
  ANIM_EVENT_LEAVE_COVER = 19,
  ANIM_EVENT_ENTER_AIM = 20,
  ANIM_EVENT_LEAVE_AIM = 21,
  ANIM_EVENT_RELAX = 22,
  ANIM_EVENT_FALLING = 23,
  ANIM_EVENT_SLEEP = 24,
  ANIM_EVENT_ENTER_SLEEP = 25,
  ANIM_EVENT_CHECK_WEAPON = 26,
  ANIM_EVENT_DISTURBED = 27,
  ANIM_EVENT_CHECK_HEAD = 28,
  ANIM_EVENT_CHECK_BODY = 29,
  ANIM_EVENT_CHECK_LEGS = 30,
  ANIM_EVENT_GET_READY = 31,
  ANIM_EVENT_CELEBRATION = 32,
  ANIM_EVENT_DIZZY = 33,
  ANIM_EVENT_INTRO = 34,
  ANIM_EVENT_SCREENSHOT = 35,
  ANIM_EVENT_SCREENSHOT_SMALL = 36,
  ANIM_EVENT_SPLASH = 37,
  ANIM_EVENT_EXIT_SPLASH = 38,
  ANIM_EVENT_COUNT = 39,
};

// -1 for an unknown or null name.
EAnimationEvent GetAnimationEventByName(const char* name);
// "" outside 0 to 38.
const char* GetAnimationEventName(s32 event);

enum EAnimLayer : s32 {
  ANIM_LAYER_NONE = -1,
  ANIM_LAYER_LEGS = 0,
  ANIM_LAYER_TORSO = 1,
  ANIM_LAYER_COUNT = 2,
};

// "legs", "torso", else "INVALID LAYER TYPE".
const char* GetAnimLayerName(s32 layer);
// 0 for "legs" or "base", 1 for "torso", else -1.
s32 GetAnimLayerByName(const char* name);

}  // namespace qoz::game
