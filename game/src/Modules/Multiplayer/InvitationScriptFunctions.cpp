#include "Modules/Multiplayer/InvitationScriptFunctions.h"

#include <cstdio>

#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Multiplayer/InvitationMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/DataReaders.h"
#include "Data/GameTranslate.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileTypes.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/PlatformUtilities.h"
#include "Social/notifications/PushNotifications.h"
#include "com/AccountParams.h"
#include "res/CEditResRef.h"
#include "res/FormatConvert.h"
#include "res/IEditResVisitor.h"
#include "sal/net/interfaces.h"

namespace qoz::game::script {
namespace {

using CS = qot::HashStringCS;

// Walks the tree and gives up as soon as it is deeper or larger than allowed, so that a hostile
// document costs no more than the bounds.
class TBoundsVisitor final : public res::IEditResVisitor {
 public:
  bool BeginDict(const res::CEditResRef&) override { return Enter(); }
  bool EndDict(const res::CEditResRef&) override { return Leave(); }
  bool BeginArray(const res::CEditResRef&) override { return Enter(); }
  bool EndArray(const res::CEditResRef&) override { return Leave(); }
  bool Key(const res::CEditResRef&) override { return Count(); }
  bool Value(const res::CEditResRef&) override { return Count(); }
  bool BeginRef(const res::CEditResRef&) override { return Count(); }
  bool BeginFunction(const res::CEditResRef&) override { return Count(); }

  bool mExceeded = false;

 private:
  bool Enter() {
    if (++mDepth > kMaxPushPayloadDepth) mExceeded = true;
    return Count();
  }
  bool Leave() {
    if (mDepth) --mDepth;
    return !mExceeded;
  }
  bool Count() {
    if (++mCells > kMaxPushPayloadCells) mExceeded = true;
    return !mExceeded;
  }
  u32 mDepth = 0;
  u32 mCells = 0;
};

bool PushPathVouchesForSender() {
  const social::notifications::IPushNotifications* push = social::notifications::GetPushNotifications();
  return push && push->VouchesForSender();
}

// ---- the script functions ----

void QueryPrimaryTokenAvailable(const CPropTable& arguments) {
  const NS available = GetPropHashString(NS("OnTokenAvailable"), arguments, NS());
  const NS notAvailable = GetPropHashString(NS("OnTokenNotAvailable"), arguments, NS());
  CChannel* application = Channel("Application");
  if (!application) return;
  TMsgQueryToken query;
  query.mType = GetPrimaryTokenType();
  query.mToken = CS("");
  application->SendMessage(query);
  Raise(query.mToken.IsEmpty() ? notAvailable : available);
}

void FbIdAvailable() {
  const char* id = "";
  if (auto* community = FindPresent<social::CCommunityManagerModule>()) {
    id = community->GetFacebookUserId();
    if (!id) id = "";
    community->RequestFacebookPicture(id);
  }
  CChannel* application = Channel("Application");
  if (!application) return;
  TMsgTokenSet token;
  token.mType = TOKEN_TYPE_FACEBOOK;
  token.mToken = CS(id);
  application->SendMessage(token);
}

// The reminder pop-up comes on the 1st, 21st and 41st check while notifications stay off.
void CheckIfNotificationsEnabled() {
  CProfilesGameModule* profiles = FindPresent<CProfilesGameModule>();
  CUserProfile* user = profiles ? profiles->GetUserProfile() : nullptr;
  if (!user) return;
  const float before = user->GetUserStat(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS);
  user->SetUserStat(STAT_REMINDER_TO_ENABLE_NOTIFICATIONS, before + 1.0f);
  if (social::Platform_AreRemoteNotificationsEnabled()) return;
  // Stored counts are data: anything negative or not a number counts as no check yet.
  const u32 checks = before >= 1.0f && before < 4294967040.0f ? u32(before) : 0u;
  if (checks == 0 || checks == 20 || checks == 40) Raise("LaunchActivatePopUp");
}

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_QueryPrimaryTokenAvailable", nullptr, &QueryPrimaryTokenAvailable},
    {"TARVOCK_FbIdAvailable", &FbIdAvailable, nullptr},
    {"TARVOCK_CheckIfNotificationsEnabled", &CheckIfNotificationsEnabled, nullptr},
};

}  // namespace

TScriptFunctionTable GetInvitationScriptFunctions() {
  return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])};
}

bool IsPushPayloadBounded(const res::EditRes& payload, char (&text)[kMaxPushPayloadText]) {
  text[0] = 0;
  res::EditRes& tree = const_cast<res::EditRes&>(payload);
  const res::CEditResRef root = tree.FindRoot();
  if (root.IsEmpty()) return false;
  TBoundsVisitor bounds;
  root.Enumerate(&bounds, true);
  if (bounds.mExceeded) return false;
  return qot::EditResToJSONText(text, sizeof text, root, false);
}

bool WriteMatchInvitation(const TMultiplayerView& multiplayer, res::EditRes& out) {
  if (!multiplayer.mSession.IsValid()) return false;
  res::CEditResRef root = out.GetRoot();
  if (!com::WriteInviteToMatchPush(root, multiplayer.mSession)) return false;
  if (!multiplayer.mParty.IsValid()) return true;
  const comParty::TMember* member = multiplayer.mParty.FindMember(multiplayer.mParty.GetLocalMemberId());
  if (!member) return true;
  const CS* userId = member->mProperties.FindValue<CS>(NS("UserId"));
  const NS* userName = userId ? nullptr : member->mProperties.FindValue<NS>(NS("UserId"));
  const auto remite = root.AddPair(NS("Remite"), res::TYPE_DICT);
  if (!remite.ok) return false;
  res::CEditResRef sender = remite.value;
  return sender.AddPair(NS("UserId"), res::StrData(userId ? userId->c_str() : userName ? userName->c_str() : "")).ok;
}

bool MatchInviteAddress(s32 n, char (&out)[256]) {
  // The device's own address, as the party's invitations and the push client name it: the host
  // name's IPv4 address, where the local-network push client listens.
  char host[256];
  if (!sal::GetLocalIpAddress(host, s32(sizeof host))) {
    out[0] = '\0';
    return false;
  }
  std::snprintf(out, sizeof out, "%s:4000%d", host, int(n));
  return true;
}

bool SendMatchInvitePush(s32 n) {
  const TMultiplayerView multiplayer = ReadMultiplayer();
  if (!multiplayer.mPresent || !multiplayer.mConnected || !multiplayer.mSession.IsValid()) return false;
  auto* community = FindPresent<social::CCommunityManagerModule>();
  if (!community) return false;
  res::EditRes document;
  if (!WriteMatchInvitation(multiplayer, document)) return false;
  char address[256];
  if (!MatchInviteAddress(n, address)) return false;
  // The translations share a buffer: the first is copied before the second is asked.
  char text[512];
  std::snprintf(text, sizeof text, "%s", TranslateGameText("ID_PUSH_NOTIFICATION_INVITE_TEXT"));
  const char* button = TranslateGameText("ID_PUSH_NOTIFICATION_INVITE_BUTTON");
  return community->SendPushNotification(address, text, button, "", "", document, 1);
}

void CallbackForPushNotifications(const res::EditRes& payload, bool fromSystem) {
  char text[kMaxPushPayloadText];
  if (!IsPushPayloadBounded(payload, text)) {
    std::printf("quillbrawler: a push notification's data is empty, deeper than %u levels, over %u cells or %u bytes: dropped\n",
                kMaxPushPayloadDepth, kMaxPushPayloadCells, kMaxPushPayloadText - 1);
    std::fflush(stdout);
    return;
  }
  // Said, for whoever follows the run (the token never is), and posted with whether the push path
  // vouches for its sender.
  std::printf("quillbrawler: TMsgInvitationReceived %s (from the system: %d)\n", text, fromSystem ? 1 : 0);
  std::fflush(stdout);
  if (CChannel* application = Channel("Application"))
    application->SendMessage(TMsgInvitationReceived{&payload, fromSystem, PushPathVouchesForSender()});
}

// The game's own local notifications need no answer: the program says what it was told.
void CallbackForLocalNotifications(const CPropTable& notification) {
  const auto text = [&](const char* key) {
    const CS* value = notification.FindValue<CS>(NS(key));
    return value ? value->c_str() : "";
  };
  const s32* badge = notification.FindValue<s32>(NS("applicationIconBadgeNumber"));
  std::printf("quillbrawler: local notification \"%s\" (action \"%s\", badge %d)\n", text("alertBody"),
              text("alertAction"), badge ? *badge : 0);
  std::fflush(stdout);
}

}  // namespace qoz::game::script
