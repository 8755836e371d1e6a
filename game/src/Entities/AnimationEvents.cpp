#include "Entities/AnimationEvents.h"

#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr const char* kEventNames[ANIM_EVENT_COUNT] = {
    "idle",          "finished",     "shoot",       "shoot_from_cover", "moving",         "stopped",
    "dead",          "reload",       "reload_complete", "pump",         "recoil_start",   "recoil_end",
    "crouch",        "stand_up",     "weapon_down", "weapon_up",        "enter_cover",    "cover_to_aim",
    "aim_to_cover",  "leave_cover",  "enter_aim",   "leave_aim",        "relax",          "falling",
    "sleep",         "enter_sleep",  "check_weapon", "disturbed",       "check_head",     "check_body",
    "check_legs",    "get_ready",    "celebration", "dizzy",            "intro",          "screenshot",
    "screenshot_small", "splash",    "exit_splash",
};

}  // namespace

EAnimationEvent GetAnimationEventByName(const char* name) {
  if (!name) return ANIM_EVENT_NONE;
  for (s32 i = 0; i < ANIM_EVENT_COUNT; ++i)
    if (sal::StrICmp(kEventNames[i], name) == 0) return EAnimationEvent(i);
  return ANIM_EVENT_NONE;
}

const char* GetAnimationEventName(s32 event) {
  return (event >= 0 && event < ANIM_EVENT_COUNT) ? kEventNames[event] : "";
}

const char* GetAnimLayerName(s32 layer) {
  if (layer == ANIM_LAYER_LEGS) return "legs";
  if (layer == ANIM_LAYER_TORSO) return "torso";
  return "INVALID LAYER TYPE";
}

s32 GetAnimLayerByName(const char* name) {
  if (!name) return ANIM_LAYER_NONE;
  if (sal::StrICmp(name, "legs") == 0 || sal::StrICmp(name, "base") == 0) return ANIM_LAYER_LEGS;
  if (sal::StrICmp(name, "torso") == 0) return ANIM_LAYER_TORSO;
  return ANIM_LAYER_NONE;
}

}  // namespace qoz::game
