#include "Actions/ActionNames.h"

#include "Entities/EntityTypes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr const char* kActionTypes[] = {
    "player_move",       "player_lookat",     "shoot",
    "sequence",          "reload",            "aim",
    "life_support",      "dead",              "equip",
    "player_autotarget", "action_launcher",   "explode",
    "accuracy",          "select_weapon",     "trigger",
    "set_animation",     "wait",              "movement_mod",
    "life_regen",        "request_pickup",    "ai_state_machine",
    "launch_anim_event", "player_rotate",     "player_dizzy",
    "launch_action_event", "launch_fx",       "set_stats",
    "auto_move",         "fade_screen",       "destroy_entity",
    "projectile_damage", "compare_stats",     "damage_mod",
    "move_sender",       "move_receiver",     "shoot_sender",
    "shoot_receiver",    "explosion_sender",  "damage_sender",
    "damage_receiver",   "set_animation_mode", "load_actions",
    "enable_physics",
};
static_assert(sizeof(kActionTypes) / sizeof(kActionTypes[0]) == ACTION_TYPE_COUNT);

constexpr const char* kActionEvents[] = {
    "movement", "look_at", "look_at_begin", "look_at_end", "shoot", "shoot_fired", "shoot_to_pos",
    "cancel_shoot", "reload_weapon", "select_weapon", "aim", "crouch_changed", "crouched", "stood_up",
    "contextual_action", "entity_created", "pause", "target_selected", "no_targets_available",
    "climb_started", "climb_finished", "entity_dead", "swap_weapon_down", "swap_weapon_up", "enter_cover",
    "leave_cover", "destination_reached", "permission_to_engage", "launch_grenade", "launch_grenade_to_pos",
    "enemy_in_close_range", "no_enemy_in_close_range", "use_rpg", "player_ready", "character_intro",
    "switch_weapon_mode", "use_bandage", "use_gadget", "switch_to_prev_weapon", "damage_received",
    "hit_received", "explosion_damage_received", "explosion_hit_received", "entity_created_server",
    "entity_created_client", "player_rotation_update", "player_rotation_start", "player_rotation_finish",
    "check_weapon", "player_disturbed", "check_head", "check_body", "check_legs", "item_bought",
    "player_dizzy", "trigger_raised", "initial_equip_completed", "match_end", "suicide", "weapon_equipped",
    "sleep_wake_up", "projectile_trail_end", "damage_done", "explosion_damage_done", "invisibility_end",
    "projectile_impacts", "enter_splash_screen", "exit_splash_screen", "cancel_stealth", "entity_exploded",
    "attract_pickup", "trap_attract", "attract_finish", "trap_kill",
};
static_assert(sizeof(kActionEvents) / sizeof(kActionEvents[0]) == ACTION_EVENT_COUNT);

constexpr const char* kLocators[] = {"camera_eye", "camera_dir", "weapon_cannon", "torso", "head", "root", "aim_ref"};
// A locator names the entity zone of the same value.
static_assert(sizeof(kLocators) / sizeof(kLocators[0]) == ZONE_AIM_REF + 1);
constexpr const char* kResupplyKinds[] = {"health"};

template <size_t N>
s32 IndexOf(const char* const (&table)[N], const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < N; ++i) {
    if (sal::StrICmp(table[i], name) == 0) return s32(i);
  }
  return -1;
}

}  // namespace

s32 GetActionTypeFromName(const char* name) { return IndexOf(kActionTypes, name); }

const char* GetActionTypeName(s32 type) {
  return type >= 0 && type < ACTION_TYPE_COUNT ? kActionTypes[type] : "Unknown ActionType";
}

s32 GetActionEventFromName(const char* name) { return IndexOf(kActionEvents, name); }

const char* GetActionEventTableName(s32 event) {
  return event >= 0 && event < ACTION_EVENT_COUNT ? kActionEvents[event] : "";
}

s32 GetLocatorFromName(const char* name) { return IndexOf(kLocators, name); }

s32 GetResupplyKindFromName(const char* name) { return IndexOf(kResupplyKinds, name); }

}  // namespace qoz::game
