// The friends module's merge: a Facebook list of 5,000 friends and a Game Center list of 500 (the
// same people as the first 500 of Facebook) loaded into the module, then every friend's online
// profile answered five at a time as the online storage answers them, each answer merging its
// friends (the Game Center entries into the Facebook ones by their profiles' tokens) and refilling
// the friend lists. The time per iteration is the loading and all 1,000 answers; making the module,
// the lists and the 5,000 answered profiles is set-up, not counted. Goal: under 50 ms.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Modules/Social/CFriendProfileProvider.h"
#include "Modules/Social/CFriendsGameModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileTypes.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/CStateGraph.h"
#include "gut/GutModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "res/ResModule.h"
#include "sal/platform.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using CS = qot::HashStringCS;
using NS = qot::HashStringNS;

constexpr u32 kFacebook = 5000;
constexpr u32 kGameCenter = 500;

struct TSource final : CFriendsGameModule::ISocialSource {
  social::queue::TTextPairs lists[4];
  bool IsLoggedIn(s32) override { return false; }
  void RequestFriends(s32) override {}
  bool IsRequestingFriends(s32) override { return false; }
  void GetFriends(s32 type, social::queue::TTextPairs& out) override { out = lists[type]; }
  void MarkChanged() override {}
};

// The module's requests, answered by the benchmark as the online storage answers them.
struct TRequests : CWeakRefTarget {
  std::vector<TMsgGetOnlineProfileRequest> asked;
  std::vector<s32> adds;
  s32 tokenRead = -1;
  void OnGet(const TMsgGetOnlineProfileRequest* msg) { asked.push_back(*msg); }
  void OnAdd(const TMsgAddFriendsOnlineProfileRequest* msg) { adds.push_back(msg->mRequestId); }
  void OnTokens(const TMsgGetFriendsOnlineProfileRequest* msg) { tokenRead = msg->mRequestId; }
};

CGameApp* gApp = nullptr;
CGameStates* gStates = nullptr;
CChannel* gApplication = nullptr;
CProfilesGameModule* gProfiles = nullptr;
std::string gFolder;

void SetUp() {
  gFolder = bench::MakeScratchFolder("friends");
  setenv("QOZ_SAVE_DIR", (gFolder + "save").c_str(), 1);
  qot::GetRuntimeModule();
  res::GetModule();
  gut::GetModule();
  // No graphics: the module's work is lists and profiles.
  if (qot::LoadModules("qot") != 0 || qot::LoadModules("res gut") != 0)
    return (void)std::fprintf(stderr, "modules did not load\n");
  if (qot::AreModulesLoaded("gfx")) qot::UnloadModules("gfx gal");
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(gFolder.c_str()));
  const std::string cfg = gFolder + "friends.cfg";
  std::ofstream(cfg) << "{ }";
  static const char* args[] = {"bench_friends", "-cfg", nullptr};
  args[2] = cfg.c_str();
  sal::SetCommandLine(3, args);
  gApp = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
  if (!gApp || !gApp->Init()) return (void)std::fprintf(stderr, "the application did not start\n");
  gStates = cfg::CreateObject<CGameStates>(0, cfg::TMemoryMonitorInfo(), gApp->GetModuleManager());
  gApp->AddService(gStates);
  InitStatIds();
  gApplication = cfg::CreateObject<CChannel>(0, cfg::TMemoryMonitorInfo(), "Application");
  gProfiles = cfg::CreateObject<CProfilesGameModule>(0);
  CGameModuleManager* modules = gApp->GetModuleManager();
  modules->EnableModule(modules->AddModule(gProfiles));
  gProfiles->SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_READY, PROFILE_ERROR_NONE);
}
const bench::TSetUp kSetUp(&SetUp);

std::string Id(const char* prefix, u32 i) { return prefix + std::to_string(i); }

void BM_FriendsMerge5000And500(benchmark::State& state) {
  if (!gApp || !gProfiles) {
    state.SkipWithError("no application");
    return;
  }
  TSource source;
  for (u32 i = 0; i < kFacebook; ++i)
    source.lists[TOKEN_TYPE_FACEBOOK].push_back({social::queue::TText("friend"), social::queue::TText(Id("1000", i).c_str())});
  for (u32 i = 0; i < kGameCenter; ++i)
    source.lists[TOKEN_TYPE_GAME_CENTER].push_back({social::queue::TText("gc"), social::queue::TText(Id("G:", i).c_str())});
  TRequests requests;
  gApplication->RegisterCallback<TMsgGetOnlineProfileRequest>(&requests, &TRequests::OnGet);
  gApplication->RegisterCallback<TMsgAddFriendsOnlineProfileRequest>(&requests, &TRequests::OnAdd);
  gApplication->RegisterCallback<TMsgGetFriendsOnlineProfileRequest>(&requests, &TRequests::OnTokens);
  // The friends' user ids as the player's online profile stores them.
  TFriendTokens tokens;
  for (u32 i = 0; i < kFacebook; ++i) tokens[TOKEN_TYPE_FACEBOOK].push_back(CS(Id("user-", i).c_str()));
  CGameModuleManager* modules = gApp->GetModuleManager();
  u32 listed = 0;
  const CPropTable none;
  for (auto _ : state) {
    state.PauseTiming();
    auto* module = cfg::CreateObject<CFriendsGameModule>(0);
    const u32 index = modules->AddModule(module);
    modules->EnableModule(index);
    module->SetSocialSource(&source);
    // The answers as the online storage makes them: each profile with the friend's tokens.
    std::vector<CUserProfile*> profiles(kFacebook);
    for (u32 i = 0; i < kFacebook; ++i) {
      profiles[i] = cfg::CreateObject<CUserProfile>(0);
      profiles[i]->SetToken(TOKEN_TYPE_FACEBOOK, CS(Id("1000", i).c_str()));
      if (i < kGameCenter) profiles[i]->SetToken(TOKEN_TYPE_GAME_CENTER, CS(Id("G:", i).c_str()));
    }
    state.ResumeTiming();

    gut::CStateGraph* graph = gStates->GetRootGraph();
    graph->ExecuteTrigger(NS("FacebookFriends"), none);
    graph->ExecuteTrigger(NS("GameCenterFriends"), none);
    requests.adds.clear();
    graph->ExecuteTrigger(NS("TARVOCK_AddOnlineFriends"), none);
    for (s32 id : requests.adds) gApplication->SendMessage(TMsgAddFriendsOnlineProfileResponse{0, id});
    module->Update(16);
    TMsgGetFriendsOnlineProfileResponse stored;
    stored.mResult = 0;
    stored.mRequestId = requests.tokenRead;
    stored.mTokens = &tokens;
    gApplication->SendMessage(stored);
    graph->ExecuteTrigger(NS("TARVOCK_RefreshFriendProfiles"), none);
    u32 next = 0;
    while (next < kFacebook) {
      requests.asked.clear();
      module->Update(16);
      if (requests.asked.empty()) break;
      const TMsgGetOnlineProfileRequest& asked = requests.asked.back();
      TMsgGetOnlineProfileResponse response;
      response.mResult = 0;
      response.mRequestId = asked.mRequestId;
      for (s32 i = 0; i < asked.mCount && next < kFacebook; ++i) {
        response.mIds[response.mCount] = asked.mIds[i];
        response.mProfiles[response.mCount++] = profiles[next++];
      }
      gApplication->SendMessage(response);
    }
    // Profiles no answer took (there are none when every request came).
    for (u32 i = next; i < kFacebook; ++i) cfg::DestroyObject(0, profiles[i]);

    state.PauseTiming();
    listed = u32(module->GetFriendsProvider().GetCount());
    modules->RemoveModule(index);
    modules->PurgeRemoved();
    cfg::DestroyObject(0, module);
    state.ResumeTiming();
  }
  gApplication->RemoveAllCallbacks(&requests);
  state.counters["friends_listed"] = double(listed);
}
BENCHMARK(BM_FriendsMerge5000And500)->Unit(benchmark::kMillisecond);

}  // namespace
