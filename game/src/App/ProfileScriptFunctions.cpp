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

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_EraseLocalUserProfile", &EraseLocalUserProfile, nullptr},
    {"TARVOCK_CheckDeprecatedLocalProfile", nullptr, &CheckDeprecatedLocalProfile},
    {"TARVOCK_CheckProfileChanged", &CheckProfileChanged, nullptr},
};

}  // namespace

TScriptFunctionTable GetProfileScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
