#pragma once
// Stat ids: a stat name stands for a 32-bit id handed out the first time the name is asked for, so
// data documents can bring stats the program never names. Names ignore case. Ids are valid within
// one run only: documents and saves name stats by their names.
//
// The program's own stats are the well-known names below, registered first, in this order, so that
// they take the ids 0 to 260. Each has a variable holding its id (the invalid id until InitStatIds).
#include "qot/dtl/map.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

constexpr u32 kInvalidStatId = 0xFFFFFFFFu;

// The id of the name; an unknown name gets the next id.
u32 GetStatId(const char* name);
// The id of a name already registered; kInvalidStatId for any other (nothing is registered).
u32 FindStatId(const char* name);
// The same for a name already interned (a document's key): the name is not looked up again.
u32 GetStatId(const qot::HashStringNS& name);
// Starts fetching the registry slot where the name would be found, for a look-up that follows soon.
void PrefetchStatId(const qot::HashStringNS& name);
// Makes room for up to `more` new names at once (a document about to bring them), so that taking
// them grows nothing. False, with nothing changed, when the room cannot be had; names still come.
bool ReserveStatIds(u32 more);
// "<INVALID_ID32>" for the invalid id, "<unknown stat>" for an id never handed out, else the name as
// first registered. The text belongs to the registry.
const char* GetStatName(u32 id);
// Registers the well-known names in order and fills their variables; once, at start-up, before any
// other name.
void InitStatIds();

// The registry, a singleton created on first use.
struct TStatsIdMap {
  // The interned name of each id, at its id; ids are handed out one after another.
  dtl::vector<qot::HashStringNS> mKeys;
  // The ids by their name's hash in open addressing (a power of two of slots, at most half full,
  // all ones where free; each slot the id below and its name's mixed hash above): a data document
  // may bring tens of thousands of new names, and a sorted container would shift its entries on
  // each of them.
  dtl::vector<u64> mSlots;
  // The name of each id as first registered, at its id.
  dtl::vector<dtl::basic_string<char>> mIdToName;
  u32 mNextId = 0;
};

// X(variable, name), in registration order.
#define QOZ_WELL_KNOWN_STATS(X) \
  X(STAT_GRAVITY, "gravity") /* 0 */ \
  X(STAT_LIFE, "life") /* 1 */ \
  X(STAT_LIFE_MAX, "life_max") /* 2 */ \
  X(STAT_SPEED, "speed") /* 3 */ \
  X(STAT_SAFE_FALL_DISTANCE, "safe_fall_distance") /* 4 */ \
  X(STAT_DEAD_FALL_DISTANCE, "dead_fall_distance") /* 5 */ \
  X(STAT_CARTRIDGE_CAPACITY, "cartridge_capacity") /* 6 */ \
  X(STAT_MAX_CARTRIDGES, "max_cartridges") /* 7 */ \
  X(STAT_RATE_OF_FIRE, "rate_of_fire") /* 8 */ \
  X(STAT_CURRENT_AMMO, "current_ammo") /* 9 */ \
  X(STAT_EXTRA_AMMO, "extra_ammo") /* 10 */ \
  X(STAT_ENTER_AIM_TIME, "enter_aim_time") /* 11 */ \
  X(STAT_EXIT_AIM_TIME, "exit_aim_time") /* 12 */ \
  X(STAT_FOV, "fov") /* 13 */ \
  X(STAT_FOV_IDLE, "fov_idle") /* 14 */ \
  X(STAT_FOV_AIM, "fov_aim") /* 15 */ \
  X(STAT_CAMERA_SHAKE, "camera_shake") /* 16 */ \
  X(STAT_SHAKE_CAMERA_ON_DAMAGED, "shake_camera_on_damaged") /* 17 */ \
  X(STAT_ROUTE, "route") /* 18 */ \
  X(STAT_STEP, "step") /* 19 */ \
  X(STAT_CROUCH_OFFSET, "crouch_offset") /* 20 */ \
  X(STAT_CROUCH_TIME, "crouch_time") /* 21 */ \
  X(STAT_CAMERA_ZOFFSET, "camera_zoffset") /* 22 */ \
  X(STAT_CROUCH_SPEED_MOD, "crouch_speed_mod") /* 23 */ \
  X(STAT_MOVE_TO_RUN_TIME, "move_to_run_time") /* 24 */ \
  X(STAT_RUN_ANGLE, "run_angle") /* 25 */ \
  X(STAT_RUN_SPEED_MOD, "run_speed_mod") /* 26 */ \
  X(STAT_STRAFE_ANGLE, "strafe_angle") /* 27 */ \
  X(STAT_STRAFE_SPEED_MOD, "strafe_speed_mod") /* 28 */ \
  X(STAT_BACKWARDS_ANGLE, "backwards_angle") /* 29 */ \
  X(STAT_FALL_SPEED_MOD, "fall_speed_mod") /* 30 */ \
  X(STAT_MAX_VIEW_RANGE, "max_view_range") /* 31 */ \
  X(STAT_DAMAGE, "damage") /* 32 */ \
  X(STAT_TORSO_MAX_ROTATION, "torso_max_rotation") /* 33 */ \
  X(STAT_VISUAL_SCALE, "visual_scale") /* 34 */ \
  X(STAT_INFO_OVERLAY_VOFFSET, "info_overlay_voffset") /* 35 */ \
  X(STAT_AUTO_RELOAD_TIME, "auto_reload_time") /* 36 */ \
  X(STAT_CURRENT_ACCURACY, "current_accuracy") /* 37 */ \
  X(STAT_ACCURACY_DISTANCE, "accuracy_distance") /* 38 */ \
  X(STAT_ACCURACY, "accuracy") /* 39 */ \
  X(STAT_CROUCH_ACCURACY, "crouch_accuracy") /* 40 */ \
  X(STAT_AIM_ACCURACY, "aim_accuracy") /* 41 */ \
  X(STAT_MOVE_ACCURACY, "move_accuracy") /* 42 */ \
  X(STAT_MOVE_CROUCH_ACCURACY, "move_crouch_accuracy") /* 43 */ \
  X(STAT_MOVE_AIM_ACCURACY, "move_aim_accuracy") /* 44 */ \
  X(STAT_HEADSHOT_ACCURACY, "headshot_accuracy") /* 45 */ \
  X(STAT_HEADSHOT_ACCURACY_RECOVERY_TIME, "headshot_accuracy_recovery_time") /* 46 */ \
  X(STAT_DISPERSION_RATIO, "dispersion_ratio") /* 47 */ \
  X(STAT_HEADSHOT_MULTIPLIER, "headshot_multiplier") /* 48 */ \
  X(STAT_RECOIL_PER_BULLET, "recoil_per_bullet") /* 49 */ \
  X(STAT_AIM_RECOIL_PER_BULLET, "aim_recoil_per_bullet") /* 50 */ \
  X(STAT_MAX_RECOIL, "max_recoil") /* 51 */ \
  X(STAT_AIM_PRECISION_FACTOR, "aim_precision_factor") /* 52 */ \
  X(STAT_MIN_DISTANCE, "min_distance") /* 53 */ \
  X(STAT_MAX_DISTANCE, "max_distance") /* 54 */ \
  X(STAT_SHOT_VOLUME, "shot_volume") /* 55 */ \
  X(STAT_SHOT_RAYS_COUNT, "shot_rays_count") /* 56 */ \
  X(STAT_RECOIL_DURATION, "recoil_duration") /* 57 */ \
  X(STAT_RECOIL_INITIAL_SPEED, "recoil_initial_speed") /* 58 */ \
  X(STAT_RECOIL_ACCELERATION, "recoil_acceleration") /* 59 */ \
  X(STAT_RECOIL_END_ANIM_LAUNCH_TIME, "recoil_end_anim_launch_time") /* 60 */ \
  X(STAT_RADIO_CHATTER_DISPLAY_TIME_MSECS, "radio_chatter_display_time_msecs") /* 61 */ \
  X(STAT_FACTION, "faction") /* 62 */ \
  X(STAT_HURRY_UP_TIMER, "hurry_up_timer") /* 63 */ \
  X(STAT_ENEMY_MARKERS_ENABLED, "enemy_markers_enabled") /* 64 */ \
  X(STAT_TARVOCK_IGNORES_EXPLOSION, "tarvock_ignores_explosion") /* 65 */ \
  X(STAT_CONFUSED, "confused") /* 66 */ \
  X(STAT_DAMAGE_REDUCTION, "damage_reduction") /* 67 */ \
  X(STAT_HIGHLIGHT_CELL, "highlight_cell") /* 68 */ \
  X(STAT_SHOW_VISUAL_CHECKS, "show_visual_checks") /* 69 */ \
  X(STAT_SHOW_PROJECTILES, "show_projectiles") /* 70 */ \
  X(STAT_FRICTION, "friction") /* 71 */ \
  X(STAT_BOUNCE, "bounce") /* 72 */ \
  X(STAT_TIME_TO_LIVE, "time_to_live") /* 73 */ \
  X(STAT_TIME_TO_ACTIVATE, "time_to_activate") /* 74 */ \
  X(STAT_TICKS_TO_EXPLODE, "ticks_to_explode") /* 75 */ \
  X(STAT_INNER_RADIUS, "inner_radius") /* 76 */ \
  X(STAT_OUTER_RADIUS, "outer_radius") /* 77 */ \
  X(STAT_SHOOT_ANGLE, "shoot_angle") /* 78 */ \
  X(STAT_ROTATION_SPEED, "rotation_speed") /* 79 */ \
  X(STAT_SHOOT_SPEED, "shoot_speed") /* 80 */ \
  X(STAT_TRAIL_RADIUS, "trail_radius") /* 81 */ \
  X(STAT_TRAIL_DAMAGE, "trail_damage") /* 82 */ \
  X(STAT_TRAIL_DMG_MIN_DISTANCE, "trail_dmg_min_distance") /* 83 */ \
  X(STAT_TRAIL_DMG_MAX_DISTANCE, "trail_dmg_max_distance") /* 84 */ \
  X(STAT_DAMAGE_ON_ATTACH, "damage_on_attach") /* 85 */ \
  X(STAT_Z_OFFSET, "z_offset") /* 86 */ \
  X(STAT_DISABLE_AWARENESS, "disable_awareness") /* 87 */ \
  X(STAT_BOUNDING_VOLUME_BORDER, "bounding_volume_border") /* 88 */ \
  X(STAT_EXPERIENCE_VALUE, "experience_value") /* 89 */ \
  X(STAT_SCORE_VALUE, "score_value") /* 90 */ \
  X(STAT_EXPERIENCE_POINTS, "experience_points") /* 91 */ \
  X(STAT_LEVEL, "level") /* 92 */ \
  X(STAT_SCORE, "score") /* 93 */ \
  X(STAT_MATCH_SCORE, "match_score") /* 94 */ \
  X(STAT_MATCH_TIME, "match_time") /* 95 */ \
  X(STAT_MATCH_GRIND_COINS, "match_grind_coins") /* 96 */ \
  X(STAT_GRIND_COINS, "grind_coins") /* 97 */ \
  X(STAT_PREMIUM_COINS, "premium_coins") /* 98 */ \
  X(STAT_MULTIKILL_MAX_TIME, "multikill_max_time") /* 99 */ \
  X(STAT_SPECIAL_AMMO_CLIPS, "special_ammo_clips") /* 100 */ \
  X(STAT_GADGET_AMOUNT, "gadget_amount") /* 101 */ \
  X(STAT_REMAINING_GRIND_BOOSTS, "remaining_grind_boosts") /* 102 */ \
  X(STAT_REMAINING_XP_BOOSTS, "remaining_XP_boosts") /* 103 */ \
  X(STAT_PREMIUM_BOOSTER, "premium_booster") /* 104 */ \
  X(STAT_RAGDOLLS_EXPLOSION_FACTOR, "ragdolls_explosion_factor") /* 105 */ \
  X(STAT_MAX_RAGDOLLS, "max_ragdolls") /* 106 */ \
  X(STAT_HEALTH_BAR_TIME_TO_DIE, "health_bar_time_to_die") /* 107 */ \
  X(STAT_HEALTH_BAR_TIME_TO_HIDE, "health_bar_time_to_hide") /* 108 */ \
  X(STAT_HEALTH_BAR_HEIGHT, "health_bar_height") /* 109 */ \
  X(STAT_HEALTH_BAR_PIXELS_WIDTH, "health_bar_pixels_width") /* 110 */ \
  X(STAT_HEALTH_BAR_PIXELS_HEIGHT, "health_bar_pixels_height") /* 111 */ \
  X(STAT_PLAYER_OVERLAY_FADE_TIME, "player_overlay_fade_time") /* 112 */ \
  X(STAT_PLAYER_OVERLAY_ALLY_MIN_DIST, "player_overlay_ally_min_dist") /* 113 */ \
  X(STAT_PLAYER_OVERLAY_MARKER_BLINK_TIME, "player_overlay_marker_blink_time") /* 114 */ \
  X(STAT_PLAYER_OVERLAY_MARKER_BLINK_PERIOD, "player_overlay_marker_blink_period") /* 115 */ \
  X(STAT_GADGET_BAR_PIXELS_WIDTH, "gadget_bar_pixels_width") /* 116 */ \
  X(STAT_GADGET_BAR_PIXELS_HEIGHT, "gadget_bar_pixels_height") /* 117 */ \
  X(STAT_HEIGHT, "height") /* 118 */ \
  X(STAT_WIDTH, "width") /* 119 */ \
  X(STAT_TRIGGER_DISTANCE, "trigger_distance") /* 120 */ \
  X(STAT_COOLDOWN_PERCENTAGE, "cooldown_percentage") /* 121 */ \
  X(STAT_NOTIFICATION_VISIBLE_TIME, "notification_visible_time") /* 122 */ \
  X(STAT_NOTIFICATION_IN_TIME, "notification_in_time") /* 123 */ \
  X(STAT_NOTIFICATION_OUT_TIME, "notification_out_time") /* 124 */ \
  X(STAT_RESPAWN_TIME_IN_SECS, "respawn_time_in_secs") /* 125 */ \
  X(STAT_DEATHS_TO_CHANGE_RESPAWN_GROUP, "deaths_to_change_respawn_group") /* 126 */ \
  X(STAT_RESPAWN_REUSE_TIME_IN_SECS, "respawn_reuse_time_in_secs") /* 127 */ \
  X(STAT_RESPAWN_INVASION_DIST, "respawn_invasion_dist") /* 128 */ \
  X(STAT_RESPAWN_INVASION_PLAYERS_COUNT, "respawn_invasion_players_count") /* 129 */ \
  X(STAT_TRIGGER_RADIUS, "trigger_radius") /* 130 */ \
  X(STAT_LEADERBOARDS, "Leaderboards") /* 131 */ \
  X(STAT_ACHIEVEMENTS, "Achievements") /* 132 */ \
  X(STAT_TIER, "tier") /* 133 */ \
  X(STAT_TRIGGER_ON_HUD, "trigger_on_hud") /* 134 */ \
  X(STAT_CHECKPOINT, "checkpoint") /* 135 */ \
  X(STAT_DEFAULT_BLENDING_TIME, "default_blending_time") /* 136 */ \
  X(STAT_CONTROLS_INACTIVITY_TIME, "controls_inactivity_time") /* 137 */ \
  X(STAT_TACTICAL_AWARENESS_TIME, "tactical_awareness_time") /* 138 */ \
  X(STAT_RELOAD_SPEED_MODIFIER, "reload_speed_modifier") /* 139 */ \
  X(STAT_SWAP_WEAPON_SPEED_MODIFIER, "swap_weapon_speed_modifier") /* 140 */ \
  X(STAT_LIFE_RESUPPLY_MULTIPLIER, "life_resupply_multiplier") /* 141 */ \
  X(STAT_AMMO_RESUPPLY_MULTIPLIER, "ammo_resupply_multiplier") /* 142 */ \
  X(STAT_MAX_CARTRIDGES_MULTIPLIER, "max_cartridges_multiplier") /* 143 */ \
  X(STAT_COMBAT_TRIAGE, "combat_triage") /* 144 */ \
  X(STAT_GRENADE_AWARENESS_EXTRA_RADIUS, "grenade_awareness_extra_radius") /* 145 */ \
  X(STAT_EXPLOSION_DAMAGE_MULTIPLIER, "explosion_damage_multiplier") /* 146 */ \
  X(STAT_REFLECTION_QUALITY, "reflection_quality") /* 147 */ \
  X(STAT_DOGTAG, "dogtag") /* 148 */ \
  X(STAT_LOOT, "loot") /* 149 */ \
  X(STAT_LOOT_AMOUNT, "loot_amount") /* 150 */ \
  X(STAT_LOOT_TAKEN_COUNT, "loot_taken_count") /* 151 */ \
  X(STAT_CAMERA_DISTANCE, "camera_distance") /* 152 */ \
  X(STAT_CAMERA_DISTANCE_IDLE, "camera_distance_idle") /* 153 */ \
  X(STAT_CAMERA_DISTANCE_AIM, "camera_distance_aim") /* 154 */ \
  X(STAT_CAMERA_INTERPOLATION_TIME, "camera_interpolation_time") /* 155 */ \
  X(STAT_CAMERA_RECOVER_TIME, "camera_recover_time") /* 156 */ \
  X(STAT_CAMERA_RAY_THICKNESS, "camera_ray_thickness") /* 157 */ \
  X(STAT_MOVE_STICK_MAX, "move_stick_max") /* 158 */ \
  X(STAT_BOT_FOV, "bot_fov") /* 159 */ \
  X(STAT_BOT_VIEW_DISTANCE, "bot_view_distance") /* 160 */ \
  X(STAT_BOT_ACCURACY, "bot_accuracy") /* 161 */ \
  X(STAT_BOT_STRAFE_INERTIA, "bot_strafe_inertia") /* 162 */ \
  X(STAT_BOT_STRAFE_FIXED_TIME, "bot_strafe_fixed_time") /* 163 */ \
  X(STAT_BOT_STRAFE_RANDOM_TIME, "bot_strafe_random_time") /* 164 */ \
  X(STAT_BOT_REACTION_TIME, "bot_reaction_time") /* 165 */ \
  X(STAT_BOT_HEAD_TURN_SPEED_AT_SEEK, "bot_head_turn_speed_at_seek") /* 166 */ \
  X(STAT_BOT_HEAD_TURN_SPEED_AT_FIGHT, "bot_head_turn_speed_at_fight") /* 167 */ \
  X(STAT_BOT_RETREAT_LIFE_THRESHOLD, "bot_retreat_life_threshold") /* 168 */ \
  X(STAT_BOT_ATTACK_STRATEGY_FIXED_TIME, "bot_attack_strategy_fixed_time") /* 169 */ \
  X(STAT_BOT_ATTACK_STRATEGY_RANDOM_TIME, "bot_attack_strategy_random_time") /* 170 */ \
  X(STAT_BOT_ATTACK_HOLD_POS_WEIGHT, "bot_attack_hold_pos_weight") /* 171 */ \
  X(STAT_BOT_ATTACK_STRAFE_WEIGHT, "bot_attack_strafe_weight") /* 172 */ \
  X(STAT_BOT_ATTACK_PUSH_ON_WEIGHT, "bot_attack_push_on_weight") /* 173 */ \
  X(STAT_BOT_ATTACK_DEF_RETREAT_WEIGHT, "bot_attack_def_retreat_weight") /* 174 */ \
  X(STAT_BOT_CAN_HEAR_SHOOT_DISTANCE, "bot_can_hear_shoot_distance") /* 175 */ \
  X(STAT_BOT_CAN_HEAR_WALK_DISTANCE, "bot_can_hear_walk_distance") /* 176 */ \
  X(STAT_BOT_WEAPON_DIST_FACTOR, "bot_weapon_dist_factor") /* 177 */ \
  X(STAT_BOT_GRENADE_LAPSE_FIXED_TIME, "bot_grenade_lapse_fixed_time") /* 178 */ \
  X(STAT_BOT_GRENADE_LAPSE_FIXED_RANDOM, "bot_grenade_lapse_fixed_random") /* 179 */ \
  X(STAT_BOT_GRENADE_REACTION_TIME, "bot_grenade_reaction_time") /* 180 */ \
  X(STAT_BOT_GRENADE_LAUNCH_MAX_DIST, "bot_grenade_launch_max_dist") /* 181 */ \
  X(STAT_BOT_GRENADE_ACCURACY, "bot_grenade_accuracy") /* 182 */ \
  X(STAT_BOT_EXPLOSIVE_OBSTACLE_USE_PROB, "bot_explosive_obstacle_use_prob") /* 183 */ \
  X(STAT_BOT_MATCH_INITIAL_IDLE_SECONDS, "bot_match_initial_idle_seconds") /* 184 */ \
  X(STAT_BOT_OMNI_AWARENESS_RADIUS, "bot_omni_awareness_radius") /* 185 */ \
  X(STAT_BOT_IS_BOSS, "bot_is_boss") /* 186 */ \
  X(STAT_BOT_MAX_ATTACK_DISTANCE, "bot_max_attack_distance") /* 187 */ \
  X(STAT_PLAYER_IS_BACKWARDS_FOV, "player_is_backwards_fov") /* 188 */ \
  X(STAT_PLAYER_IS_BACKWARDS_UNACCURACY_TIME, "player_is_backwards_unaccuracy_time") /* 189 */ \
  X(STAT_TIME_BEFORE_FORCE_PLAYER_FIND, "time_before_force_player_find") /* 190 */ \
  X(STAT_AGGRO_DPS_MULTIPLIER, "aggro_dps_multiplier") /* 191 */ \
  X(STAT_AGGRO_KILLS_MULTIPLIER, "aggro_kills_multiplier") /* 192 */ \
  X(STAT_AGGRO_DAMAGE_MULTIPLIER, "aggro_damage_multiplier") /* 193 */ \
  X(STAT_AGGRO_NO_DAMAGE_TIME_MUL, "aggro_no_damage_time_mul") /* 194 */ \
  X(STAT_AGGRO_MAX_DIST_WITH_ADD, "aggro_max_dist_with_add") /* 195 */ \
  X(STAT_AGGRO_ADD_WHEN_DIST_ZERO, "aggro_add_when_dist_zero") /* 196 */ \
  X(STAT_AGGRO_IN_RANGE_ADD, "aggro_in_range_add") /* 197 */ \
  X(STAT_AGGRO_PLAYER_ADD, "aggro_player_add") /* 198 */ \
  X(STAT_NEXT_MATCH_TIMER, "next_match_timer") /* 199 */ \
  X(STAT_SLIDER_MENU_TIMER, "slider_menu_timer") /* 200 */ \
  X(STAT_FRIEND_WAITING_FOR_RESPONSE_TIMER, "friend_waiting_for_response_timer") /* 201 */ \
  X(STAT_MATCHMAKING_ELO, "matchmaking_elo") /* 202 */ \
  X(STAT_MATCHMAKING_NUM_MATCHES, "matchmaking_num_matches") /* 203 */ \
  X(STAT_ELO_INITIAL_VALUE, "elo_initial_value") /* 204 */ \
  X(STAT_ELO_FIRST_NUM_MATCHES, "elo_first_num_matches") /* 205 */ \
  X(STAT_ELO_VALUE_K_FOR_FIRST_NUM_MATCHES, "elo_value_k_for_first_num_matches") /* 206 */ \
  X(STAT_ELO_VALUE_K_FOR_NOT_FIRST_NUM_MATCHES, "elo_value_k_for_not_first_num_matches") /* 207 */ \
  X(STAT_ELO_DECAY_TIME_WITHOUT_PLAYING, "elo_Decay_time_without_playing") /* 208 */ \
  X(STAT_ELO_DECAY_DECREASE_ELO, "elo_Decay_Decrease_Elo") /* 209 */ \
  X(STAT_ELO_DECAY_MINIMUM_ELO, "elo_Decay_Minimum_Elo") /* 210 */ \
  X(STAT_NEXT_BOSS_MIN_MATCHES, "next_boss_min_matches") /* 211 */ \
  X(STAT_NEXT_BOSS_MAX_MATCHES, "next_boss_max_matches") /* 212 */ \
  X(STAT_USE_AI_FOR_PLAYER, "use_ai_for_player") /* 213 */ \
  X(STAT_DISABLE_AUTOTARGET, "disable_autotarget") /* 214 */ \
  X(STAT_MAX_LOADED_SOUNDS_DURATION, "max_loaded_sounds_duration") /* 215 */ \
  X(STAT_MIN_SOUND_ATTENUATION_DISTANCE, "min_sound_attenuation_distance") /* 216 */ \
  X(STAT_MAX_SOUND_ATTENUATION_DISTANCE, "max_sound_attenuation_distance") /* 217 */ \
  X(STAT_SOUND_CULL_VOLUME, "sound_cull_volume") /* 218 */ \
  X(STAT_AWARD_MESSAGES_DURATION, "award_messages_duration") /* 219 */ \
  X(STAT_USER_PROFILE_VERSION, "user_profile_version") /* 220 */ \
  X(STAT_FRIEND_INVITE_COOLDOWN, "friend_invite_cooldown") /* 221 */ \
  X(STAT_ZINTAR, "zintar") /* 222 */ \
  X(STAT_EASTER_EGG_SPOTTER, "easter_egg_spotter") /* 223 */ \
  X(STAT_POWERUP_SPEED, "powerup_speed") /* 224 */ \
  X(STAT_POWERUP_ACCURACY, "powerup_accuracy") /* 225 */ \
  X(STAT_POWERUP_HEALTH, "powerup_health") /* 226 */ \
  X(STAT_PLAYER_JUMP_LINK_MAX_ANGLE, "player_jump_link_max_angle") /* 227 */ \
  X(STAT_DEFAULT_JUMP_LINK_MAX_ANGLE, "default_jump_link_max_angle") /* 228 */ \
  X(STAT_AVOIDANCE_RADIUS, "avoidance_radius") /* 229 */ \
  X(STAT_MATCH_STATS_KILLS_COUNT, "match_stats_kills_count") /* 230 */ \
  X(STAT_MATCH_STATS_DEATHS_COUNT, "match_stats_deaths_count") /* 231 */ \
  X(STAT_MATCH_STATS_HEADSHOTS_COUNT, "match_stats_headshots_count") /* 232 */ \
  X(STAT_MATCH_STATS_GRENADE_KILLS, "match_stats_grenade_kills") /* 233 */ \
  X(STAT_MATCH_STATS_BARREL_KILLS, "match_stats_barrel_kills") /* 234 */ \
  X(STAT_MATCH_STATS_GRENADES_USED, "match_stats_grenades_used") /* 235 */ \
  X(STAT_MATCH_STATS_MINES_USED, "match_stats_mines_used") /* 236 */ \
  X(STAT_MATCH_STATS_DYNAMITE_USED, "match_stats_dynamite_used") /* 237 */ \
  X(STAT_MATCH_STATS_PAUSE_COUNT, "match_stats_pause_count") /* 238 */ \
  X(STAT_RENDER_SCALE_FACTOR, "render_scale_factor") /* 239 */ \
  X(STAT_ANTIALIASING_ENABLED, "antialiasing_enabled") /* 240 */ \
  X(STAT_MENU_ANTIALIASING_ENABLED, "menu_antialiasing_enabled") /* 241 */ \
  X(STAT_LIGHTMAP_ENV_MODULATED, "LightMap_Env_Modulated") /* 242 */ \
  X(STAT_INVISIBILITY, "invisibility") /* 243 */ \
  X(STAT_FORCE_FIELD, "force_field") /* 244 */ \
  X(STAT_FACEBOOK_ADDED_COINS, "Facebook_Added_Coins") /* 245 */ \
  X(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS, "Reminder_To-Enable_Notifications") /* 246 */ \
  X(STAT_SLIDING_FACTOR, "sliding_factor") /* 247 */ \
  X(STAT_MISSIONS_REWARD_CLAIMED, "missions_reward_claimed") /* 248 */ \
  X(STAT_SKILLS_EARLY_UNLOCK_ENABLED, "skills_early_unlock_enabled") /* 249 */ \
  X(STAT_RATETHISAPP_ISRATED, "rateThisApp_isRated") /* 250 */ \
  X(STAT_RATETHISAPP_DONTSHOW, "rateThisApp_dontShow") /* 251 */ \
  X(STAT_RATETHISAPP_LASTREMINDER, "rateThisApp_lastReminder") /* 252 */ \
  X(STAT_RATETHISAPP_MINLEVEL, "rateThisApp_minLevel") /* 253 */ \
  X(STAT_RATETHISAPP_MINMATCHES, "rateThisApp_minMatches") /* 254 */ \
  X(STAT_RATETHISAPP_MINGAMESESSIONS, "rateThisApp_minGameSessions") /* 255 */ \
  X(STAT_RATETHISAPP_REMINDERMATCHES, "rateThisApp_reminderMatches") /* 256 */ \
  X(STAT_TIMELIMIT_PUSHFRAME, "timeLimit_pushFrame") /* 257 */ \
  X(STAT_PRICE_IN_GOLD, "price_in_gold") /* 258 */ \
  X(STAT_PRICE, "price") /* 259 */ \
  X(STAT_BOT_RESPAWN_TIME, "bot_respawn_time") /* 260 */ \

#define QOZ_DECLARE_STAT_ID(var, name) extern u32 var;
QOZ_WELL_KNOWN_STATS(QOZ_DECLARE_STAT_ID)
#undef QOZ_DECLARE_STAT_ID

constexpr u32 kWellKnownStatCount = 261;

}  // namespace qoz::game
