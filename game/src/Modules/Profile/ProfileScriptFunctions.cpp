// The script functions of the device's profile: starting again with an empty profile, telling the
// states whether the profile is deprecated, telling the player that a changed loadout waits for
// the next respawn, and the rate-this-app pop-up's timing and the player's answer to it.
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockMetricsData.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Hud/NotificationMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::game::script {
namespace {

constexpr s32 kRespawnNotificationKind = 3;

void EraseLocalUserProfile() {
  if (CProfilesGameModule* module = CProfilesGameModule::GetInstance()) module->EraseLocalUserProfile();
}

// Raises the action the arguments name for the answer.
void CheckDeprecatedLocalProfile(const CPropTable& arguments) {
  CProfilesGameModule* module = CProfilesGameModule::GetInstance();
  const CUserProfile* profile = module ? module->GetUserProfile() : nullptr;
  const char* argument = !profile ? "OnError" : profile->IsDeprecated() ? "OnDeprecated" : "OnNoDeprecated";
  const NS action = GetPropHashString(NS(argument), arguments, NS());
  if (!action.IsEmpty()) Raise(action);
}

void CheckProfileChanged() {
  CProfilesGameModule* module = CProfilesGameModule::GetInstance();
  if (!module || !module->TakeProfileChanged()) return;
  CChannel* application = Channel("Application");
  if (!application) return;
  TMsgShowNotification notification;
  notification.mText = "%s";
  notification.mArgument = "RESPAWN_CHANGES";
  notification.mIcon = "";
  notification.mKind = kRespawnNotificationKind;
  application->SendMessage(notification);
}

// ---- rating the app ----

// Every number of the pop-up's rule is compared as a whole unsigned count.
u64 Count(float value) { return metrics::ToUnsigned(value); }

float GameParam(u32 statId) {
  const CGameParams* params = CGameParams::Get();
  return params ? params->GetParam(statId) : 0.0f;
}

// The games created on this install, as the metrics collector counts them (0 before it runs).
u64 GamesCreated() {
  const CTarvockMetrics* metrics = CSingleton<CTarvockMetrics>::Get();
  const CSettings* settings = metrics ? metrics->GetSettings() : nullptr;
  const s32 games = settings ? settings->GetInt(NS("games_created")) : 0;
  return games > 0 ? u64(games) : 0u;
}

u64 LaunchCount() {
  CGameApp* app = CGameApp::GetInstance();
  const CSettings* settings = app ? app->GetService<CSettings>() : nullptr;
  const s32 launches = settings ? settings->GetInt(NS("launch_count")) : 0;
  return launches > 0 ? u64(launches) : 0u;
}

bool IsRateThisAppDue() {
  CProfilesGameModule* module = CProfilesGameModule::GetInstance();
  const CUserProfile* user = module ? module->GetUserProfile() : nullptr;
  const CPlayerProfile* player = module ? module->GetActivePlayerProfile() : nullptr;
  if (!user || !player) return false;
  if (Count(user->GetUserStat(STAT_RATETHISAPP_ISRATED)) != 0 ||
      Count(user->GetUserStat(STAT_RATETHISAPP_DONTSHOW)) != 0)
    return false;
  const u64 games = GamesCreated();
  const u64 reminded = Count(user->GetUserStat(STAT_RATETHISAPP_LASTREMINDER));
  if (reminded != 0 && games < reminded + Count(GameParam(STAT_RATETHISAPP_REMINDERMATCHES))) return false;
  if (games < Count(GameParam(STAT_RATETHISAPP_MINMATCHES))) return false;
  if (LaunchCount() < Count(GameParam(STAT_RATETHISAPP_MINGAMESESSIONS))) return false;
  return Count(player->GetStat(STAT_LEVEL, 0.0f)) >= Count(GameParam(STAT_RATETHISAPP_MINLEVEL));
}

// Queues the action "show" names when the pop-up is due, the one "override" names otherwise.
void CheckRateThisAppPopup(const CPropTable& arguments) {
  const NS action = GetPropHashString(NS(IsRateThisAppDue() ? "show" : "override"), arguments, NS());
  CGameStates* states = States();
  if (states && !action.IsEmpty()) states->QueueAction(action, 0);
}

void RateThisApp(const CPropTable& arguments) {
  CProfilesGameModule* module = CProfilesGameModule::GetInstance();
  CUserProfile* user = module ? module->GetUserProfile() : nullptr;
  if (!user) return;
  const bool rated = GetPropBool(NS("isRated"), arguments, false);
  const bool remindLater = GetPropBool(NS("remindLater"), arguments, false);
  user->SetUserStat(STAT_RATETHISAPP_ISRATED, rated ? 1.0f : 0.0f);
  user->SetUserStat(STAT_RATETHISAPP_DONTSHOW, remindLater ? 0.0f : 1.0f);
  if (remindLater) user->SetUserStat(STAT_RATETHISAPP_LASTREMINDER, float(GamesCreated()));
}

// ---- the online copy ----

CProfilesGameModule* Profiles() { return CProfilesGameModule::GetInstance(); }

void InitOnlineProfile() {
  if (CProfilesGameModule* module = Profiles()) module->InitOnlineProfile();
}
void EndOnlineProfile() {
  if (CProfilesGameModule* module = Profiles()) module->EndOnlineProfile();
}
void CheckOnlineProfilePrimaryKeyToken() {
  if (CProfilesGameModule* module = Profiles()) module->CheckPrimaryKeyToken();
}
void CheckOnlineProfileToken(const CPropTable& arguments) {
  if (CProfilesGameModule* module = Profiles()) module->CheckOnlineToken(GetPropString(NS("type"), arguments, ""));
}
void SelectProfile(const CPropTable& arguments) {
  if (CProfilesGameModule* module = Profiles())
    module->SelectProfileSide(GetPropString(NS("selected_profile"), arguments, ""));
}
void ResolveProfileConflict() {
  if (CProfilesGameModule* module = Profiles()) module->ResolveProfileConflict();
}
void RetrieveOnlineProfileStats(const CPropTable& arguments) {
  if (CProfilesGameModule* module = Profiles())
    module->RetrieveOnlineStats(GetPropBool(NS("ignore_profile_status"), arguments, false));
}
// Raises the action the arguments name: "OnMerging" while the conflict is the merge with the
// player's profile that a login token found, "OnNotMerging" for a conflict of the two copies (the
// player chooses) or none.
void CheckMergingOnlineProfile(const CPropTable& arguments) {
  CProfilesGameModule* module = Profiles();
  if (!module) return;
  const bool merging = module->GetOnlineData().mConflict == PROFILE_CONFLICT_MERGE;
  const NS action = GetPropHashString(NS(merging ? "OnMerging" : "OnNotMerging"), arguments, NS());
  if (!action.IsEmpty()) Raise(action);
}
void QueryPrimaryTokenChanged(const CPropTable& arguments) {
  if (CProfilesGameModule* module = Profiles()) module->QueryPrimaryTokenChanged(GetPropString(NS("type"), arguments, ""));
}
void CheckPrimaryTokenIsAvailable() {
  if (CProfilesGameModule* module = Profiles()) module->CheckPrimaryTokenIsAvailable();
}

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_InitOnlineProfile", &InitOnlineProfile, nullptr},
    {"TARVOCK_EndOnlineProfile", &EndOnlineProfile, nullptr},
    {"TARVOCK_CheckOnlineProfilePrimaryKeyToken", &CheckOnlineProfilePrimaryKeyToken, nullptr},
    {"TARVOCK_CheckOnlineProfileToken", nullptr, &CheckOnlineProfileToken},
    {"TARVOCK_SelectProfile", nullptr, &SelectProfile},
    {"TARVOCK_ResolveProfileConflict", &ResolveProfileConflict, nullptr},
    {"TARVOCK_CheckMergingOnlineProfile", nullptr, &CheckMergingOnlineProfile},
    {"TARVOCK_RetrieveOnlineProfileStats", nullptr, &RetrieveOnlineProfileStats},
    {"TARVOCK_QueryPrimaryTokenChanged", nullptr, &QueryPrimaryTokenChanged},
    {"TARVOCK_CheckPrimaryTokenIsAvailable", &CheckPrimaryTokenIsAvailable, nullptr},
    {"TARVOCK_EraseLocalUserProfile", &EraseLocalUserProfile, nullptr},
    {"TARVOCK_CheckDeprecatedLocalProfile", nullptr, &CheckDeprecatedLocalProfile},
    {"TARVOCK_CheckProfileChanged", &CheckProfileChanged, nullptr},
    {"TARVOCK_CheckRateThisAppPopup", nullptr, &CheckRateThisAppPopup},
    {"TARVOCK_RateThisApp", nullptr, &RateThisApp},
};

}  // namespace

TScriptFunctionTable GetProfileScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
