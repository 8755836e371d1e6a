// The script functions of the device's profile: starting again with an empty profile, telling the
// states whether the profile is deprecated, and telling the player that a changed loadout waits for
// the next respawn.
#include "App/CProfilesGameModule.h"
#include "App/ScriptFunctionSupport.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Hud/NotificationMessages.h"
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
    {"TARVOCK_RetrieveOnlineProfileStats", nullptr, &RetrieveOnlineProfileStats},
    {"TARVOCK_QueryPrimaryTokenChanged", nullptr, &QueryPrimaryTokenChanged},
    {"TARVOCK_CheckPrimaryTokenIsAvailable", &CheckPrimaryTokenIsAvailable, nullptr},
    {"TARVOCK_EraseLocalUserProfile", &EraseLocalUserProfile, nullptr},
    {"TARVOCK_CheckDeprecatedLocalProfile", nullptr, &CheckDeprecatedLocalProfile},
    {"TARVOCK_CheckProfileChanged", &CheckProfileChanged, nullptr},
};

}  // namespace

TScriptFunctionTable GetProfileScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
