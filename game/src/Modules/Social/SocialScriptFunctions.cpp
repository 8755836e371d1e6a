// The social core's script functions of the application: the community's start from the states, the
// connection checker's arming, a page in the in-game browser and the Facebook requests.
#include <cstdio>

#include "Modules/Social/CFriendsGameModule.h"
#include "Modules/Social/CSocialBridge.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/DataReaders.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CConnectionCheckerModule.h"
#include "Social/playheaven/CPlayheaven.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game::script {
namespace {

using social::modules::CConnectionCheckerModule;

CGameModuleManager* Modules() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetModuleManager() : nullptr;
}

// Made once: the connection checker, then the friends module.
void EnableCommunity() {
  CGameModuleManager* modules = Modules();
  if (!modules || modules->FindModule<CConnectionCheckerModule>()) return;
  u32 index = modules->AddModule(cfg::CreateObject<CConnectionCheckerModule>(0));
  if (index != CGameModuleManager::kNoModule) modules->EnableModule(index);
  if (modules->FindModule<CFriendsGameModule>()) return;
  index = modules->AddModule(cfg::CreateObject<CFriendsGameModule>(0));
  if (index != CGameModuleManager::kNoModule) modules->EnableModule(index);
}

// Made once: the social bridge; with the community's placement service the ad placements are
// preloaded.
void EnableCommunityBridge() {
  CGameModuleManager* modules = Modules();
  if (!modules) return;
  if (!modules->FindModule<social::CSocialBridge>()) {
    const u32 index = modules->AddModule(cfg::CreateObject<social::CSocialBridge>(0));
    if (index != CGameModuleManager::kNoModule) modules->EnableModule(index);
  }
  auto* community = modules->FindModule<social::CCommunityManagerModule>();
  if (!community || !community->HasPlayheavenService()) return;
  static const char* const kPlacements[] = {"level_up", "results_screen", "single_player", "multi_player",
                                            "new_game", "update_now",     "enter_shop",    "enter_single_lobby"};
  for (const char* placement : kPlacements) social::playheaven::CPlayheaven::GetInstance()->RequestContent(placement);
}

void CheckConnection(const CPropTable& arguments) {
  CGameModuleManager* modules = Modules();
  CConnectionCheckerModule* checker = modules ? modules->FindModule<CConnectionCheckerModule>() : nullptr;
  if (!checker) {
    std::fprintf(stderr, "connection checker: not made yet (TARVOCK_EnableCommunity makes it)\n");
    return;
  }
  checker->Arm(GetPropString(NS("popup"), arguments, ""), GetPropHashString(NS("action"), arguments, NS()));
}

// A page in the in-game browser (".url"), through the community manager's BrowseURL service.
void BrowseURL(const CPropTable& arguments) {
  CGameModuleManager* modules = Modules();
  auto* manager = modules ? modules->FindModule<social::CCommunityManagerModule>() : nullptr;
  if (!manager || !manager->IsBrowseURLConfigured()) {
    std::fprintf(stderr, "in-game browser: the BrowseURL service is not set up\n");
    return;
  }
  manager->BrowseURL(GetPropString(NS("url"), arguments, ""), nullptr, nullptr, false);
}

social::CCommunityManagerModule* Manager() {
  CGameModuleManager* modules = Modules();
  return modules ? modules->FindModule<social::CCommunityManagerModule>() : nullptr;
}

// The Facebook requests, queued through the community manager (nothing without it).
void FacebookConnect() {
  if (auto* manager = Manager()) manager->ConnectFacebook();
}
void FacebookUserId() {
  if (auto* manager = Manager()) manager->AskFacebookUserID();
}
void FacebookFriends() {
  if (auto* manager = Manager()) manager->AskFacebookUserFriends(true, false);
}

#ifndef NDEBUG
// Developer commands (a player's build has none): a tweet {.text [.image]} and a mail {.subject .body}
// through the queue.
void DebugTweet(const CPropTable& arguments) {
  auto* manager = Manager();
  if (!manager) return;
  const char* image = GetPropString(NS("image"), arguments, "");
  if (image && image[0]) manager->TweetWithImageURL(GetPropString(NS("text"), arguments, ""), image);
  else manager->Tweet(GetPropString(NS("text"), arguments, ""));
}
void DebugSendMail(const CPropTable& arguments) {
  if (auto* manager = Manager())
    manager->SendMail(GetPropString(NS("subject"), arguments, ""), GetPropString(NS("body"), arguments, ""));
}
#endif

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_EnableCommunity", &EnableCommunity, nullptr},
    {"TARVOCK_EnableCommunityBridge", &EnableCommunityBridge, nullptr},
    {"TARVOCK_CheckConnection", nullptr, &CheckConnection},
    {"TARVOCK_BrowseURL", nullptr, &BrowseURL},
    {"TARVOCK_Fb_Connect", &FacebookConnect, nullptr},
    {"TARVOCK_Fb_UserID", &FacebookUserId, nullptr},
    {"TARVOCK_AskForFbID", &FacebookUserId, nullptr},
    {"TARVOCK_Fb_Friends", &FacebookFriends, nullptr},
#ifndef NDEBUG
    {"TARVOCK_DebugTweet", nullptr, &DebugTweet},
    {"TARVOCK_DebugSendMail", nullptr, &DebugSendMail},
#endif
};

}  // namespace

TScriptFunctionTable GetSocialScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
