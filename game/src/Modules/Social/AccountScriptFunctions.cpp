// The script functions behind the social buttons: Facebook log-in and log-out, the invitations by
// Facebook, Twitter and mail, the Facebook friends, and the one-time coin rewards for connecting an
// account. The community manager's requests run on their own and report their own results; only the
// log-in raises one here ("FacebookLoggedIn", when the player was logged in already, or
// "FacebookUnreachable", said in the log, when no log-in can be asked for now).
#include "Modules/Social/AccountScriptFunctions.h"

#include <cstdio>

#include "App/AppMessages.h"
#include "Modules/Social/CFriendsGameModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileTypes.h"
#include "Shop/CoinTypes.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CPriorityQueues.h"
#include "Social/IGameCenter.h"
#include "Social/mail/CMail.h"
#include "gut/CTranslate.h"
#include "qot/ptable/CPropTable.h"
#include "sal/clock.h"
#include "qot/network.h"
#include "sal/crt.h"

namespace qoz::game::script {

using social::CCommunityManagerModule;
using social::CPriorityQueues;

static_assert(COIN_SOURCE_FACEBOOK_LOGIN == 26 && COIN_SOURCE_SOCIAL_NETWORK_LOGIN_REWARD == 27,
              "the rewards' source codes are stored with the coins");

void AppendEscapedHtml(const char* text, dtl::string& out) {
  for (const char* c = text ? text : ""; *c; ++c) {
    switch (*c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += *c; break;
    }
  }
}

void AppendWithName(const char* format, const char* name, dtl::string& out) {
  if (!format || !name) return;
  const char* at = sal::StrStr(format, "%s");
  if (!at) return;
  out.append(format, u32(at - format));
  AppendEscapedHtml(name, out);
  out += at + 2;
}

dtl::string BuildInvitationMailBody(const char* body, const char* gameCenterFormat, const char* gameCenterAlias,
                                    const char* facebookFormat, const char* facebookName) {
  dtl::string joined = body ? body : "";
  if (gameCenterAlias && gameCenterAlias[0]) AppendWithName(gameCenterFormat, gameCenterAlias, joined);
  if (facebookName && facebookName[0]) AppendWithName(facebookFormat, facebookName, joined);
  dtl::string out;
  for (char c : joined) {
    if (c == '\n') out += "<br/>";
    else out += c;
  }
  return out;
}

namespace {

constexpr const char* kFacebookUnreachable = "FacebookUnreachable";

CCommunityManagerModule* Community() { return FindPresent<CCommunityManagerModule>(); }

const char* Translate(const char* key) {
  CGameApp* app = App();
  CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  const char* text = translate ? translate->Translate(key) : nullptr;
  return text ? text : key;
}

CUserProfile* UserProfile() {
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  return profiles ? profiles->GetUserProfile() : nullptr;
}

// Pays a one-time reward: only while the guard stat is still 0, and only once the coins could be sent.
void PayOnce(CUserProfile& profile, const char* guard, u32 amount, s32 coinType, s32 source) {
  const u32 guardStat = GetStatId(guard);
  if (profile.GetUserStat(guardStat) != 0.0f) return;
  CChannel* application = Channel("Application");
  if (!application) return;
  application->SendMessage(TMsgAddCoins{amount, coinType, source, 0});
  profile.AddUserStat(guardStat, 1.0f);
  std::fprintf(stderr, "account reward: %u %s coins paid once (%s)\n", amount, CoinTypeName(coinType), guard);
}

void StampSocialAction(CCommunityManagerModule& community) { community.SetLastSocialActionMs(sal::GetTimeMs()); }

// Why a log-in cannot even be asked for now (null when it can): the screen that would wait for it
// is told at once.
const char* WhyFacebookUnreachable(const CCommunityManagerModule* community) {
  if (!community) return "no community runs";
  const CPriorityQueues* queue = CPriorityQueues::Exists() ? CPriorityQueues::GetInstance() : nullptr;
  if (!queue || !queue->IsServiceSetUp(CPriorityQueues::kFacebook)) return "the community has no Facebook service";
  if (!IsNetworkAvailable()) return "there is no network";
  return nullptr;
}

void FacebookLogin() {
  CCommunityManagerModule* community = Community();
  if (community && community->GetServiceSwitch(CPriorityQueues::kFacebook) && community->IsFacebookSessionOpen()) {
    community->DisconnectFacebook();
    community->SetServiceSwitch(CPriorityQueues::kFacebook, false);
    if (auto* friends = FindPresent<CFriendsGameModule>()) friends->OnSocialLogout(TOKEN_TYPE_FACEBOOK);
  } else if (const char* why = WhyFacebookUnreachable(community)) {
    std::fprintf(stderr, "Facebook: %s: the log-in is not tried\n", why);
    Raise(kFacebookUnreachable);
    return;
  } else {
    community->SetServiceSwitch(CPriorityQueues::kFacebook, true);
    if (community->IsFacebookLoggedIn()) Raise("FacebookLoggedIn");
    else community->ConnectFacebook();
  }
  StampSocialAction(*community);
}

void NotifyFacebookLoggedIn() {
  CTarvockMetrics::Get()->OnSocialNetworkEvent("Connected to Facebook", "Facebook", 0, 1, 0);
  if (CCommunityManagerModule* community = Community()) community->AskFacebookUserID();
}

void CheckIfFacebookConnected() {
  CCommunityManagerModule* community = Community();
  if (community && community->IsFacebookLoggedIn()) community->AskFacebookUserFriends(true, false);
}

void InviteWithFacebook() {
  CCommunityManagerModule* community = Community();
  if (!community) return;
  community->SetServiceSwitch(CPriorityQueues::kFacebook, true);
  community->InviteFacebookFriends(Translate("ID_SPAM_FACEBOOK_TITLE"), Translate("ID_SPAM_FACEBOOK_MESSAGE"));
}

void InviteWithTwitter() {
  if (CCommunityManagerModule* community = Community()) community->Tweet(Translate("ID_SPAM_TWITTER_MESSAGE"));
}

void InviteWithMail() {
  CCommunityManagerModule* community = Community();
  if (!community) {
    std::fprintf(stderr, "mail: no community runs: the invitation is not handed to the mail program\n");
    Raise(social::mail::CMailPublisher::kNotHandedAction);
    return;
  }
  char alias[256];
  alias[0] = 0;
  social::GameCenter_GetPlayerName(alias, s32(sizeof alias));
  alias[sizeof alias - 1] = 0;
  // The translations come from one buffer of the translator: each is copied before the next is asked.
  const dtl::string subject = Translate("ID_SPAM_MAIL_SUBJECT");
  const dtl::string body = Translate("ID_SPAM_MAIL_BODY");
  const dtl::string gameCenter = Translate("ID_SPAM_MAIL_BODY_GameCenter");
  const dtl::string facebook = Translate("ID_SPAM_MAIL_BODY_Facebook");
  const dtl::string mail = BuildInvitationMailBody(body.c_str(), gameCenter.c_str(), alias, facebook.c_str(),
                                                   community->GetFacebookDisplayName());
  community->QueueMail(subject.c_str(), mail.c_str(), "", "", "", "");
}

void AddCoinsForFacebook() {
  CUserProfile* profile = UserProfile();
  if (profile) PayOnce(*profile, "Facebook_Added_Coins", 5, COIN_TYPE_PREMIUM, COIN_SOURCE_FACEBOOK_LOGIN);
}

// The amount as a whole unsigned number: a states file writes a small one as signed.
u32 ReadAmount(const CPropTable& arguments) {
  const NS key("amount");
  const int pos = arguments.FindByName(key);
  if (pos < 0) return 0;
  if (arguments.Find<u32>(key) == pos) return *arguments.FindValue<u32>(key);
  if (arguments.Find<s32>(key) == pos) {
    const s32 value = *arguments.FindValue<s32>(key);
    return value > 0 ? u32(value) : 0u;
  }
  return 0;
}

void AddCoinsForTokenLogin(const CPropTable& arguments) {
  const NS coinName = GetPropHashString(NS("coin_type"), arguments, NS());
  const s32 coinType = CoinTypeFromName(coinName.IsEmpty() ? "" : coinName.c_str());
  if (coinType == COIN_TYPE_NONE) return;
  const u32 amount = ReadAmount(arguments);
  if (amount == 0) return;
  const NS token = GetPropHashString(NS("token"), arguments, NS());
  const char* tokenText = token.IsEmpty() ? "" : token.c_str();
  if (TokenTypeFromName(tokenText) < 0) return;
  CUserProfile* profile = UserProfile();
  if (!profile) return;
  char guard[128];
  sal::SPrintf(guard, s32(sizeof guard), "%s_Added_Coins", tokenText);
  PayOnce(*profile, guard, amount, coinType, COIN_SOURCE_SOCIAL_NETWORK_LOGIN_REWARD);
}

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_FB_LOGIN", &FacebookLogin, nullptr},
    {"TARVOCK_NotifyFacebookLoggedIn", &NotifyFacebookLoggedIn, nullptr},
    {"TARVOCK_CHECK_IF_FB_CONNECTED", &CheckIfFacebookConnected, nullptr},
    {"TARVOCK_SPAM_WITH_FACEBOOK", &InviteWithFacebook, nullptr},
    {"TARVOCK_SPAM_WITH_TWITTER", &InviteWithTwitter, nullptr},
    {"TARVOCK_SPAM_WITH_MAIL", &InviteWithMail, nullptr},
    {"TARVOCK_ADD_COINS_FOR_FACEBOOK", &AddCoinsForFacebook, nullptr},
    {"TARVOCK_AddCoinsForTokenLogin", nullptr, &AddCoinsForTokenLogin},
};

}  // namespace

TScriptFunctionTable GetAccountScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
