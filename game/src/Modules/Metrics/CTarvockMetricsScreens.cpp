// The collector's screen events: time on screens and taps on their areas, the pause menu, the sound
// and control options, the HUD layout editor, the avatar and the character's name.
#include "App/AppMessages.h"
#include "Modules/Sound/CSoundGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockMetricsData.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Actions/ActionMessages.h"
#include "Actions/CActionInfo.h"
#include "Data/CDeviceProfiles.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/HudMessages.h"
#include "Missions/CMissionGameModule.h"
#include "Profile/CPlayerProgression.h"
#include "gui/guiAPI.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "sal/crt.h"
#include "sal/net/interfaces.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

bool Is(const NS& name, const char* text) { return name == NS(text); }

}  // namespace

// ---- the GUI ------------------------------------------------------------------------------------

void CTarvockMetrics::ListenToGui(bool listen) {
  if (!mData) return;
  const guiAPI gui = guiAPI::Get();
  // Only the GUI listened to is told; one that stopped since took its listeners with it.
  if (mData->mGuiSystem && gui.IsValid() && gui.GetSystem() == mData->mGuiSystem)
    gui.RemoveListener(guiAPI::TListener(this, &CTarvockMetrics::OnGuiEvent));
  mData->mGuiSystem = nullptr;
  if (!listen || !gui.IsValid()) return;
  gui.AddListener(guiAPI::TListener(this, &CTarvockMetrics::OnGuiEvent));
  mData->mGuiSystem = gui.GetSystem();
}

void CTarvockMetrics::OnGuiEvent(u32 kind, const NS& name, const dtl::any& data) {
  (void)name;
  if (kind != 1) return;
  const guiEventInfo* info = data.get<guiEventInfo>();
  if (info) OnButtonPressed(info->mControl.GetName());
}

void CTarvockMetrics::OnButtonPressed(const NS& c) {
  if (!mData || c.IsEmpty()) return;
  Data& d = *mData;
  const NS state = d.mCurrentState;
  // 1.
  if (IsTracedButton(state, c)) {
    BeginEvent();
    AddParam("Button Name", c.c_str());
    AddParam("Game State Name", StateName().c_str());
    SendEvent("Button pressed", kText);
  }
  // 2.
  if (Is(c, "more_money_btn")) {
    BeginEvent();
    SendEvent("More grind pressed", kText);
  } else if (Is(c, "more_gold_top")) {
    BeginEvent();
    SendEvent("More gold pressed", kText);
  }
  // 3.
  if (d.mPaused) {
    if (Is(c, "MissionsFidelity") || Is(c, "MissionsSkill") || Is(c, "MissionsWildcard")) ++d.mPauseMissionTaps;
    else if (Is(c, "BUTTON_Sound")) d.mPauseSoundPressed = true;
    else if (Is(c, "ButtonControls")) d.mPauseControlsPressed = true;
    else if (Is(c, "pause shop btn")) d.mPauseShopPressed = true;
    else if (Is(c, "ButtonBackToMenu")) d.mPauseMenuPressed = true;
  }
  // 4.
  if (Is(state, "InGame_Pause_HUD_Editor")) {
    if (Is(c, "ButtonReset")) d.mLayoutReset = true;
    else if (Is(c, "ButtonSave")) d.mLayoutSaved = true;
  }
  // 5-8.
  if (Is(state, "SinglePlayer_Results")) {
    if (Is(c, "SPMatchFinishedStats")) IncrementCounter(NS("rewards_taps_over_earned"));
    else if (Is(c, "bgrect_level")) IncrementCounter(NS("rewards_taps_over_experience"));
    else if (Is(c, "Btn_cash_panel")) SetCounter(NS("rewards_tapped_cash_boost"), 1.0f);
    else if (Is(c, "Btn_xp_panel")) SetCounter(NS("rewards_tapped_xp_boost"), 1.0f);
  } else if (Is(state, "SinglePlayer_Results_Unlocks")) {
    if (Is(c, "flash1") || Is(c, "bgrect")) IncrementCounter(NS("unlocks_taps_over_icon"));
  } else if (Is(state, "SinglePlayer_Lobby")) {
    const s32 slot = Is(c, "MissionSlotFidelity")   ? 0
                     : Is(c, "MissionSlotSkill")    ? 1
                     : Is(c, "MissionSlotWildcard") ? 2
                                                    : -1;
    if (slot >= 0) {
      IncrementCounter(NS("singleplayer_lobby_mission_area_taps"));
      const CMissionGameModule* missions = script::FindPresent<CMissionGameModule>();
      const CMissionProvider* provider = missions ? missions->GetSlotProvider(slot) : nullptr;
      if (provider && provider->GetObjective() && provider->IsNew())
        IncrementCounter(NS("singleplayer_lobby_new_mission_area_taps"));
    }
  } else if (Is(state, "Character_Intro3")) {
    if (Is(c, "TextEntry")) IncrementCounter(NS("character_create_name_taps"));
    else if (Is(c, "bg_enter_name_button")) IncrementCounter(NS("character_create_whitebox_taps"));
    else if (Is(c, "background")) IncrementCounter(NS("character_create_other_taps"));
  }
}

// ---- entering and leaving states --------------------------------------------------------------------

void CTarvockMetrics::OnStateEntered(const NS& s) {
  Data& d = *mData;
  if (IsTracedState(s)) {
    char event[CTarvockMetrics::kMaxSettingsKey];
    sal::SPrintf(event, s32(sizeof event), "Entering State %s", s.c_str());
    BeginEvent();
    SendEvent(event, kText);
  }
  const u32 now = NowMs();
  if (Is(s, "MainMenu_Home")) {
    d.mMainMenuEnter = now;
  } else if (Is(s, "InGame_Pause_HUD_Editor")) {
    d.mControlPositions.clear();
    d.mControlMoved.clear();
    if (CChannel* controls = CChannelRegistry::Get()->FindChannel("Controls")) {
      controls->RegisterCallback<TMsgHUDControlAreaInfo>(this, &CTarvockMetrics::OnHUDControlAreaInfo);
      controls->SendMessage(TMsgEnumHUDControls{});
      controls->RemoveCallback<TMsgHUDControlAreaInfo>(this, &CTarvockMetrics::OnHUDControlAreaInfo);
    }
    d.mLayoutChanged = d.mLayoutSaved = d.mLayoutReset = false;
  } else if (Is(s, "SinglePlayer_EndGame_Results_DM") || Is(s, "Network_Match_Results")) {
    d.mResultsEnter = now;
  } else if (Is(s, "SinglePlayer_Results")) {
    d.mRewardsEnter = now;
    for (const char* counter : {"rewards_taps_over_experience", "rewards_taps_over_earned", "rewards_tapped_cash_boost",
                                "rewards_tapped_xp_boost"})
      SetCounter(NS(counter), 0.0f);
  } else if (Is(s, "SinglePlayer_Results_Unlocks")) {
    d.mUnlocksEnter = now;
    SetCounter(NS("unlocks_taps_over_icon"), 0.0f);
  } else if (Is(s, "FreeGoldMenu")) {
    const u32 total = d.mSettings ? u32(d.mSettings->GetInt(NS("game_run_total_time"))) : 0u;
    BeginEvent();
    AddFloatParam("Time in minutes", float((total / 300u) * 5u));
    SendEvent("Free stuff screen loaded", kText);
  } else if (Is(s, "SinglePlayer_Lobby")) {
    SetCounter(NS("singleplayer_lobby_mission_area_taps"), 0.0f);
    SetCounter(NS("singleplayer_lobby_new_mission_area_taps"), 0.0f);
  } else if (Is(s, "Character_Intro3")) {
    for (const char* counter : {"character_create_name_taps", "character_create_avatar_taps",
                                "character_create_whitebox_taps", "character_create_other_taps"})
      SetCounter(NS(counter), 0.0f);
  }
}

void CTarvockMetrics::OnStateLeft(const NS& s) {
  Data& d = *mData;
  const u32 now = NowMs();
  if (Is(s, "MainMenu_Home")) {
    BeginEvent();
    AddFloatParam("Time spent in main menu", float(RoundDuration(now, d.mMainMenuEnter)));
    SendEvent("Main menu unload", kText);
  } else if (Is(s, "SoundOptions") || Is(s, "InGame_Sound_Controls")) {
    const CSoundGameModule* sound = script::FindPresent<CSoundGameModule>();
    if (!sound) return;
    BeginEvent();
    AddBoolParam("Play with sound muted", sound->IsMuted() ? 1u : 0u);
    AddFloatParam("Master volume value", float(metrics::ToUnsigned(sound->GetMasterVolume() * 100.0f)));
    AddFloatParam("Music volume value", float(metrics::ToUnsigned(sound->GetMusicVolume() * 100.0f)));
    AddFloatParam("SFX volume value", float(metrics::ToUnsigned(sound->GetFxVolume() * 100.0f)));
    SendEvent("Sound unloaded", kText);
  } else if (Is(s, "ControlsOptions") || Is(s, "InGame_HUD_Controls")) {
    CGameApp* app = CGameApp::GetInstance();
    CSettings* settings = app ? app->GetService<CSettings>() : nullptr;
    const float method = settings ? settings->GetFloat(NS("control_method")) : -1.0f;
    const char* letter = method == 0.0f ? "A" : method == 1.0f ? "B" : method == 2.0f ? "C" : "";
    BeginEvent();
    AddParam("User uses control type", letter);
    AddBoolParam("Sensitivity with default value", settings && settings->GetFloat(NS("SENSITIVITY")) == 0.5f ? 1u : 0u);
    AddBoolParam("Y-Axis uses default value", settings && settings->GetFloat(NS("invert_y_axis")) == 0.0f ? 1u : 0u);
    AddBoolParam("User ever changed control type",
                 d.mSettings && d.mSettings->GetInt(NS("user_ever_changed_control_type")) != 0 ? 1u : 0u);
    SendEvent("Controls unloaded", kText);
  } else if (Is(s, "InGame_Pause_HUD_Editor")) {
    BeginEvent();
    AddBoolParam("Controls changed in customizer", d.mLayoutChanged ? 1u : 0u);
    AddBoolParam("Changes in customizer are accepted", d.mLayoutSaved ? 1u : 0u);
    SendEvent("Customizer unloaded", kText);
    if (!d.mLayoutChanged || !d.mLayoutSaved) return;
    CChannel* controls = CChannelRegistry::Get()->FindChannel("Controls");
    // The names are asked for before the event is begun: an answer may send an event of its own.
    dtl::vector<dtl::pair<dtl::string, dtl::string>> moved;
    for (const auto& entry : d.mControlPositions) {
      const bool* wasMoved = d.mControlMoved.get(entry.first);
      if (!wasMoved || !*wasMoved) continue;
      TMsgHUDGetElementName query;
      query.mElementId = entry.first;
      if (controls) controls->SendMessage(query);
      char name[CTarvockMetrics::kMaxSettingsKey];
      sal::SPrintf(name, s32(sizeof name), "New place of %s button", query.mName.c_str());
      const dtl::string place = "(" + HudRangeText(entry.second.first) + "," + HudRangeText(entry.second.second) + ")";
      moved.push_back(dtl::pair<dtl::string, dtl::string>(dtl::string(name), place));
    }
    BeginEvent();
    for (const auto& m : moved) AddParam(m.first.c_str(), m.second.c_str());
    AddBoolParam("Reset layout button pressed", d.mLayoutReset ? 1u : 0u);
    const CDeviceProfiles* devices = CDeviceProfiles::Get();
    const char* device = devices ? devices->GetProfileName() : nullptr;
    char event[CTarvockMetrics::kMaxSettingsKey];
    sal::SPrintf(event, s32(sizeof event), "Control layout customized on %s", device ? device : "");
    SendEvent(event, kText);
  } else if (Is(s, "SinglePlayer_EndGame_Results_DM") || Is(s, "Network_Match_Results")) {
    s32 visits = 0;
    if (d.mSettings) {
      const NS key("results_screen_times_visited");
      visits = d.mSettings->GetInt(key) + 1;
      d.mSettings->SetInt(key, visits);
    }
    const float spent = float(RoundDuration(now, d.mResultsEnter));
    BeginEvent();
    AddFloatParam("Time spent in the screen", spent);
    SendEvent("Match completed screen unloaded", kText);
    if (visits == 1) {
      BeginEvent();
      AddFloatParam("Time spent in the screen the 1st time", spent);
      SendEvent("Match completed screen unloaded 1st time", kText);
    }
  } else if (Is(s, "SinglePlayer_Results")) {
    BeginEvent();
    AddFloatParam("# of taps over experience", GetCounter(NS("rewards_taps_over_experience")));
    AddFloatParam("# of taps over earned elements", GetCounter(NS("rewards_taps_over_earned")));
    AddBoolParam("Tapped over cash boost buy", GetCounter(NS("rewards_tapped_cash_boost")) != 0.0f ? 1u : 0u);
    AddBoolParam("Tapped over xp boost buy", GetCounter(NS("rewards_tapped_xp_boost")) != 0.0f ? 1u : 0u);
    AddFloatParam("Time spent in rewards screen", float(RoundDuration(now, d.mRewardsEnter)));
    SendEvent("Game rewards screen unloaded", kText);
  } else if (Is(s, "SinglePlayer_Results_Unlocks")) {
    const CPlayerProgression* progression = CPlayerProgression::Get();
    const u32 level = progression ? progression->GetLevelForXP(metrics::ToUnsigned(metrics::ActiveXP())) : 0u;
    BeginEvent();
    AddFloatParam("Current player level", float(level));
    AddFloatParam("Time spent in unlock screen", float(RoundDuration(now, d.mUnlocksEnter)));
    AddFloatParam("# of taps over new item area", GetCounter(NS("unlocks_taps_over_icon")));
    SendEvent("Level up & equipment unlock screen unload", kText);
  } else if (Is(s, "SinglePlayer_Lobby")) {
    BeginEvent();
    AddFloatParam("# of times that a mission entry area is pressed", GetCounter(NS("singleplayer_lobby_mission_area_taps")));
    AddFloatParam("# of times that a mission entry area is pressed and new icon is visible",
                  GetCounter(NS("singleplayer_lobby_new_mission_area_taps")));
    SendEvent("Missions option unloaded", kText);
  } else if (Is(s, "Character_Intro3")) {
    BeginEvent();
    AddFloatParam("# of taps in whitebox", GetCounter(NS("character_create_whitebox_taps")));
    AddFloatParam("# of taps in avatar", GetCounter(NS("character_create_avatar_taps")));
    AddFloatParam("# of taps in name region", GetCounter(NS("character_create_name_taps")));
    AddFloatParam("# of taps in any other areas", GetCounter(NS("character_create_other_taps")));
    SendEvent("Character name's screen taps", kText);
  }
}

// ---- the pause menu, the HUD and the avatar ----------------------------------------------------------

void CTarvockMetrics::OnPauseGame(const TMsgPauseGame* msg) {
  if (!mData || msg->mPaused == mData->mPaused) return;
  Data& d = *mData;
  d.mPaused = msg->mPaused;
  if (d.mPaused) {
    d.mPauseSoundPressed = d.mPauseControlsPressed = d.mPauseShopPressed = d.mPauseMenuPressed = false;
    d.mPauseMissionTaps = 0;
    return;
  }
  BeginEvent();
  AddFloatParam("# of taps over a mission area", float(d.mPauseMissionTaps));
  AddBoolParam("user pressed sound button", d.mPauseSoundPressed ? 1u : 0u);
  AddBoolParam("user pressed controls button", d.mPauseControlsPressed ? 1u : 0u);
  AddBoolParam("user pressed shop button", d.mPauseShopPressed ? 1u : 0u);
  AddBoolParam("user pressed back to menu button", d.mPauseMenuPressed ? 1u : 0u);
  SendEvent("Pause menu unloaded", kText);
}

void CTarvockMetrics::OnSetControlsChannel(const TMsgSetControlsChannel* msg) {
  if (!mData) return;
  if (CChannel* previous = mData->mControlsChannel.Get()) {
    previous->RemoveCallback<TMsgHUDSetControlMethod>(this, &CTarvockMetrics::OnHUDSetControlMethod);
    previous->RemoveCallback<TMsgHUDControlAreaMoved>(this, &CTarvockMetrics::OnHUDControlAreaMoved);
  }
  mData->mControlsChannel = msg->mChannel;
  if (!msg->mChannel) return;
  msg->mChannel->RegisterCallback<TMsgHUDSetControlMethod>(this, &CTarvockMetrics::OnHUDSetControlMethod);
  msg->mChannel->RegisterCallback<TMsgHUDControlAreaMoved>(this, &CTarvockMetrics::OnHUDControlAreaMoved);
}

void CTarvockMetrics::OnHUDSetControlMethod(const TMsgHUDSetControlMethod*) {
  if (mData && mData->mSettings) mData->mSettings->SetInt(NS("user_ever_changed_control_type"), 1);
}

void CTarvockMetrics::OnHUDControlAreaMoved(const TMsgHUDControlAreaMoved* msg) {
  if (!mData) return;
  Data& d = *mData;
  const dtl::pair<float, float> at(msg->mX, msg->mY);
  dtl::pair<float, float>* known = d.mControlPositions.get(msg->mElementId);
  if (known && known->first == at.first && known->second == at.second) return;
  d.mControlPositions[msg->mElementId] = at;
  d.mControlMoved[msg->mElementId] = true;
  d.mLayoutChanged = true;
}

void CTarvockMetrics::OnHUDControlAreaInfo(const TMsgHUDControlAreaInfo* msg) {
  if (!mData) return;
  mData->mControlPositions[msg->mElementId] = dtl::pair<float, float>(msg->mCentreX, msg->mCentreY);
  mData->mControlMoved[msg->mElementId] = false;
}

void CTarvockMetrics::OnActionNotification(const TMsgActionNotification* msg) {
  if (!mData || !msg->mInfo) return;
  const char* action = msg->mInfo->GetName();
  const char* event = nullptr;
  bool interaction = false;
  if (sal::StrCmp(action, "player_dizzy_anim") == 0) {
    event = "Avatar played sick animation";
    interaction = true;
  } else if (sal::StrCmp(action, "enter_sleep_anim_launch_event") == 0) {
    event = "Avatar played idle animation";
  } else if (sal::StrCmp(action, "disturbed_anim") == 0) {
    event = "Avatar tapped";
    interaction = true;
  }
  if (!event) return;
  BeginEvent();
  SendEvent(event, kText);
  if (!interaction) return;
  SendFirstTimeEvent("1st avatar interact", "first_avatar_interact_metric_sent");
  if (Is(mData->mCurrentState, "Character_Intro3")) IncrementCounter(NS("character_create_avatar_taps"));
}

// ---- the character's name -------------------------------------------------------------------------

void CTarvockMetrics::OnPlayerNameSet(const char* name) {
  name = name ? name : "";
  char host[65] = {};
  if (!sal::GetHostName(host, s32(sizeof host))) host[0] = '\0';
  host[64] = '\0';
  bool alphanumeric = true;
  for (const char* c = name; *c; ++c) {
    const char ch = *c;
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) alphanumeric = false;
  }
  const bool isDefault = sal::StrCmp(name, host) == 0;
  BeginEvent();
  AddBoolParam("Is default name", isDefault ? 1u : 0u);
  AddBoolParam("Is edited name", isDefault ? 0u : 1u);
  AddBoolParam("Is edited from default name", name[0] != '\0' && name[0] == host[0] ? 1u : 0u);
  AddBoolParam("Is Alphanumeric", alphanumeric ? 1u : 0u);
  SendEvent("Character's Name Set Screen unloaded", kText);
}

}  // namespace qoz::game
