// The script functions behind the ad placements and the free-gold screen. A placement shows the
// placement network's content and always ends in "Playhaven_Dismissed" for the states file; the
// free-gold screen opens pages of the game's URL table and the feedback form in the community's web
// view, and once the form has been sent (its page has no submit control any more) the player gets a
// one-time reward for this version of the game.
#include "Modules/Ads/AdScriptFunctions.h"

#include <cstdio>
#include <string_view>

#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/CLanguagesList.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Game/BundleInfo.h"
#include "Game/CChannel.h"
#include "Profile/CUserProfile.h"
#include "Shop/CoinTypes.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/playheaven/CPlayheaven.h"
#include "qot/network.h"
#include "qot/ptable/CPropTable.h"
#include "res/resLock.h"
#include "sal/crt.h"
#include "sal/ports.h"

namespace qoz::game::script {

using social::CCommunityManagerModule;

static_assert(COIN_SOURCE_GIVE_FEEDBACK == 21, "the feedback reward's source code is stored with the coins");

void FormatPageAddress(const char* entry, const char* argument, char (&out)[kPageAddressSize]) {
  // The entry is data, never a format: only its first "%s" takes the argument, any other '%' stays.
  const char* text = entry ? entry : "";
  const char* slot = sal::StrStr(text, "%s");
  u32 n = 0;
  auto put = [&](const char* from, const char* to) {
    for (const char* c = from; c != to && *c && n + 1 < kPageAddressSize; ++c) out[n++] = *c;
  };
  if (slot) {
    put(text, slot);
    put(argument ? argument : "", nullptr);
    put(slot + 2, nullptr);
  } else {
    put(text, nullptr);
  }
  out[n] = 0;
}

bool IsFeedbackSent(const char* page, u32 length) {
  if (!page || length == 0 || length > kMaxPageTextBytes) return false;
  // Searched over the whole length: a NUL byte in the page hides no submit control after it.
  const std::string_view text(page, length);
  constexpr auto kNone = std::string_view::npos;
  return text.find("type=\"submit\"") == kNone && text.find("name=\"submit\"") == kNone;
}

namespace {

CCommunityManagerModule* Community() { return FindPresent<CCommunityManagerModule>(); }

// ---- the ad placements ----

void ShowPlacement(const char* placement) {
  CCommunityManagerModule* community = Community();
  if (community && community->HasPlayheavenService()) {
    std::fprintf(stderr, "ad placement \"%s\": shown through the placement network\n", placement);
    social::playheaven::CPlayheaven::GetInstance()->ShowContent(placement);
    return;
  }
  std::fprintf(stderr, "ad placement \"%s\": no placement network: dismissed at once\n", placement);
  Raise(social::playheaven::CPlayheaven::kDismissedAction);
}

void PlacementNewGame() { ShowPlacement("new_game"); }
void PlacementUpdateNow() { ShowPlacement("update_now"); }
void PlacementSinglePlayer() { ShowPlacement("single_player"); }
void PlacementMultiPlayer() { ShowPlacement("multi_player"); }
void PlacementShop() { ShowPlacement("enter_shop"); }
void PlacementSingleLobby() { ShowPlacement("enter_single_lobby"); }

// ---- pages ----

void OpenURL(const CPropTable& arguments) {
  const NS name = GetPropHashString(NS("URL"), arguments, NS());
  if (name.IsEmpty()) return;
  const CGameParams* params = CGameParams::Get();
  const char* entry = params ? params->GetURL(name) : nullptr;
  if (!entry) return;
  const NS parameter = GetPropHashString(NS("param1"), arguments, NS());
  const char* argument = "";
  if (!parameter.IsEmpty()) {
    if (parameter != NS("language")) return;
    const CLanguagesList* languages = CLanguagesList::Get();
    const char* iso = languages ? languages->GetIsoCode(languages->GetCurrentLanguage()) : nullptr;
    argument = iso ? iso : "";
  }
  CCommunityManagerModule* community = Community();
  if (!community || !community->IsBrowseURLConfigured()) return;
  char address[kPageAddressSize];
  FormatPageAddress(entry, argument, address);
  char moved[kPageAddressSize];
  const bool local = sal::OverrideLocalAddressPort(sal::kServicesPortVariable, address, moved, sizeof moved);
  community->BrowseURL(local ? moved : address, nullptr, nullptr, false);
}

// A page on this machine follows the services to the port this run was told.
social::queue::TText LocalPage(const char* address) {
  char moved[kPageAddressSize];
  if (sal::OverrideLocalAddressPort(sal::kServicesPortVariable, address, moved, sizeof moved))
    return social::queue::TText(moved);
  return social::queue::TText(address ? address : "");
}

void ReadTexts(const resLock& array, social::queue::TTexts& out) {
  if (array.GetType() != res::TYPE_ARRAY) return;
  for (u32 i = 0; i < array.GetSize(); ++i)
    if (const char* text = array.Item(i).AsString(nullptr)) out.push_back(LocalPage(text));
}

void SendFeedbackFromFreeGold() {
  CCommunityManagerModule* community = Community();
  CGameApp* app = App();
  if (!community || !community->IsBrowseURLConfigured() || !app) return;
  const resLock feedback = app->GetConfigRoot().DictFind("FeedbackSettings");
  if (feedback.GetType() != res::TYPE_DICT) return;
  const resLock platform = feedback.DictFind(GetPlatformName());
  if (platform.GetType() != res::TYPE_DICT) return;
  const resLock blocked = platform.DictFind("Blocked_URL");
  social::queue::TTexts prefixes;
  social::queue::TTexts full;
  full.push_back(social::queue::TText("qoz:close"));
  if (blocked.GetType() == res::TYPE_DICT) {
    ReadTexts(blocked.DictFind("Prefix"), prefixes);
    ReadTexts(blocked.DictFind("FullURL"), full);
  }
  const social::queue::TText address = LocalPage(platform.DictFind("URL").AsString(""));
  community->BrowseURL(address.c_str(), &prefixes, &full, true);
}

void FreeGoldPageLoaded() {
  CCommunityManagerModule* community = Community();
  if (!community) return;
  social::queue::TText page;
  community->RetrieveFromJavascript("document.body.innerHTML", page);
  if (page.size() > kMaxPageTextBytes) {
    std::fprintf(stderr, "free gold: the page's text (%u bytes) is larger than %u bytes: not read\n", page.size(),
                 kMaxPageTextBytes);
    return;
  }
  if (!IsFeedbackSent(page.c_str(), page.size())) return;
  if (IsNetworkAvailable()) CTarvockMetrics::Get()->OnSocialNetworkEvent("Feedback sent", "Feedback", 0, 0, 1);
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  CUserProfile* profile = profiles ? profiles->GetUserProfile() : nullptr;
  if (!profile) return;
  const char* version = GetBundleVersion();
  char guard[128];
  sal::SPrintf(guard, s32(sizeof guard), "Free_Gold_Send_Feedback_%s", version ? version : "");
  const u32 stat = GetStatId(guard);
  if (profile->GetUserStat(stat) != 0.0f) return;
  CChannel* application = Channel("Application");
  if (!application) return;
  application->SendMessage(TMsgAddCoins{5, COIN_TYPE_PREMIUM, COIN_SOURCE_GIVE_FEEDBACK, 0});
  profile->SetUserStat(stat, 1.0f);
  std::fprintf(stderr, "free gold: the feedback was sent: 5 Premium coins paid once for version %s\n",
               version ? version : "");
}

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_PlayHavenNewGame", &PlacementNewGame, nullptr},
    {"TARVOCK_PlayHavenUpdateNow", &PlacementUpdateNow, nullptr},
    {"TARVOCK_PlayhavenSinglePlayer", &PlacementSinglePlayer, nullptr},
    {"TARVOCK_PlayhavenMultiPlayer", &PlacementMultiPlayer, nullptr},
    {"TARVOCK_Playhaven_Shop", &PlacementShop, nullptr},
    {"TARVOCK_Playhaven_SingleLobby", &PlacementSingleLobby, nullptr},
    {"TARVOCK_OpenURL", nullptr, &OpenURL},
    {"TARVOCK_Send_Feedback_From_Free_Gold", &SendFeedbackFromFreeGold, nullptr},
    {"TARVOCK_URL_Free_Gold_Loaded", &FreeGoldPageLoaded, nullptr},
};

}  // namespace

TScriptFunctionTable GetAdScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
