// The one program: the game client, and by configuration the servers and tools.
#include <csignal>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Modules/Match/CLevelDriverModule.h"
#include "Modules/Profile/CProfileProviders.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Match/CScoreBoardModule.h"
#include "App/CScriptedRun.h"
#include "App/CServerApp.h"
#include "Multiplayer/CMatchMakingServer.h"
#include "App/CTarvockGameApp.h"
#include "Data/ILevelBarProvider.h"
#include "Game/CEngineDisplayModule.h"
#include "Game/CProgramOptions.h"
#include "Game/RegisterModules.h"
#include "Hud/CMPLog.h"
#include "Level/CBotManager.h"
#include "Level/CNetAdapter.h"
#include "Level/NetMessageCodec.h"
#include "Events/CEventInfo.h"
#include "Missions/CMissionGameModule.h"
#include "Missions/CMissionsLibrary.h"
#include "Multiplayer/CMultiplayerGameModule.h"
#include "Multiplayer/CServerStresserModule.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CSkill.h"
#include "Profile/CSkillMap.h"
#include "Profile/CUserProfile.h"
#include "Modules/Engagement/CAchievementsModule.h"
#include "Modules/Shop/CBuySuggestionsModule.h"
#include "Modules/Engagement/CDailyRewardsModule.h"
#include "Social/PlatformUtilities.h"
#include "Shop/CShopInventory.h"
#include "com/comDirectory.h"
#include "com/server/CMultiserverTestModule.h"
#include "com/debug/CDbgCommands.h"
#include "com/debug/CDebugClientModule.h"
#include "com/debug/CDebugMgr_NetServer.h"
#include "com/debug/DebugServerStartup.h"
#include "gut/CEngine.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameModuleManager.h"
#include "gut/CSettings.h"
#include "gut/ConnectionListeners.h"
#include "gut/DevTools.h"
#include "gut/app/CDownloadNewContentModule.h"
#include "qot/debug/CFileLogger.h"
#include "qot/debug/assert.h"
#include "qot/mem/memory.h"
#include "qot/modules/CAppModule.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/sched/CScheduler.h"
#include "sal/audio_out.h"
#include "sal/connection.h"
#include "sal/platform.h"
#include "shell/AppMain.h"
#include "shell/GLView.h"
#include "shell/ShellRun.h"
#include "snd/snd.h"

namespace {

namespace mem = qoz::qot::mem;
using qoz::game::CProgramOptions;
using qoz::game::TProgramOption;

void PrintUsage() {
  std::printf("usage: quillbrawler [options]\n\noptions:\n  -h, --help\n      prints this text\n");
  qoz::u32 count = 0;
  const TProgramOption* options = qoz::game::GetProgramOptions(count);
  for (qoz::u32 i = 0; i < count; ++i)
    std::printf("  -%s%s%s\n      %s\n", options[i].name, options[i].argument ? " " : "",
                options[i].argument ? options[i].argument : "", options[i].help);
}

void PrintMemoryReport() {
  const mem::TMemoryStats* s = mem::GetMemoryStats();
  mem::IAllocator* active = mem::GetActiveAllocator();
  const char* option = mem::GetAllocatorSpec();
  const bool given = option && option[0];
  std::printf("memory: %s%s%s\n", active ? active->GetName() : "(none)", given ? " from " : "", given ? option : "");
  if (!s) return;
  std::printf("  alloc %u (failed %u), free %u, array alloc %u (failed %u), array free %u\n", s->allocCalls,
              s->allocFailures, s->freeCalls, s->allocArrayCalls, s->allocArrayFailures, s->freeArrayCalls);
  std::printf("  realloc %u (failed %u, from null %u, to zero %u, in place %u, moved %u)\n", s->reallocCalls,
              s->reallocFailures, s->reallocFromNull, s->reallocToZero, s->reallocInPlace, s->reallocMoved);
  std::printf("  live: %u blocks, %d user bytes, %d system bytes\n", mem::GetLiveBlockCount(), s->userBytesLive,
              s->systemBytesLive);
  if (!active) return;
  mem::TAllocatorStats stats{};
  active->GetStatistics(stats);
  for (qoz::u32 i = 0; i < stats.count; ++i) std::printf("  %s: %u\n", stats.pairs[i].label, stats.pairs[i].value);
}

// A short round of traffic so the report shows the allocators at work.
void ExerciseMemory() {
  void* blocks[64] = {};
  for (int i = 0; i < 64; ++i) blocks[i] = mem::Alloc(static_cast<qoz::u32>(16 + i * 24), 0, nullptr);
  for (int i = 0; i < 64; i += 2) blocks[i] = mem::Realloc(blocks[i], static_cast<qoz::u32>(64 + i * 48), 0, nullptr);
  void* table = mem::AllocArray(256, 32, 0, nullptr);
  mem::FreeArray(table, nullptr);
  for (void* b : blocks) mem::Free(b, nullptr);
}

CProgramOptions gOptions;

// The game framework hears connection changes through its own listener list; the platform's
// reachability manager reports them here.
struct TConnectionBridge final : qoz::sal::IConnectionListener {
  void OnConnectionChanged(qoz::EConnectionType type) override { qoz::gut::NotifyConnectionChanged(type); }
};
TConnectionBridge gConnectionBridge;

// The shell pauses and resumes whatever audio output the sound module opened.
struct TAudioControl final : qoz::sal::IAudioOutputControl {
  void Start() override {
    if (qoz::sal::CAudioOut* out = qoz::sal::GetAudioOut()) out->Start();
  }
  void Stop() override {
    if (qoz::sal::CAudioOut* out = qoz::sal::GetAudioOut()) out->Stop();
  }
};
TAudioControl gAudioControl;

void ReportSound() {
  qoz::sndDevice device = qoz::snd::GetDevice();
  const qoz::sal::CAudioOut* out = device.GetOutput();
  if (!out) {
    std::printf("sound: no output\n");
    return;
  }
  const qoz::sal::CAudioOut::TFormat& f = out->GetOpenFormat();
  std::printf("sound: %s output, %s, %u-bit, %u Hz, %u voices\n", out->GetKindName(), f.stereo ? "stereo" : "mono",
              f.bits, f.rate, device.GetMaxVoices());
}

// The exit codes besides 0 (README lists them): 2 is a bad command line.
constexpr int kExitNoStart = 1;            // the runtime, or the window and the headless view, failed
constexpr int kExitBadOptions = 2;
constexpr int kExitApplicationFailed = 3;  // the application, or a server its flow enabled, did not start
constexpr int kExitMultiplayerFailed = 4;  // a headless run's flow took a multiplayer failure
constexpr int kExitNoFrame = 5;            // the frame -FrameDump asked for was not written

// What the run does by itself (-ScriptKey, -ScriptCommand, -FrameDump), once per engine tick after the
// tick's frame.
qoz::game::CScriptedRun gScript;
constexpr int kScriptPriority = 0x100;
void ScriptTick(qoz::u32) { gScript.Tick(); }

// With neither a display nor -frames the run still ends by itself.
constexpr qoz::u64 kHeadlessDefaultTicks = 300;

bool gHeadless = false;

// Nobody watches a headless run: it draws only the frames asked for, and the game plays its local
// player itself. A scripted key is somebody playing: that run is drawn (the HUD's controls take the
// key in its frames) and its player is left to the key.
void SetHeadless(bool headless) {
  gHeadless = headless;
  const bool unattended = headless && !gOptions.Get("ScriptKey");
  qoz::CEngine::SetDrawOnRequest(unattended);
  qoz::game::CTarvockGameApp::SetHeadless(unattended);
}

// Asked for any free port, the debug server's socket may still be binding when it is configured (on a
// busy machine it has been seen without its port then): the run says where it listens from the frame
// in which the port is known.
bool gDebugPortPending = false;

void SayDebugServerPort(qoz::u32) {
  if (!gDebugPortPending) return;
  qoz::qot::dbg::CDebugMgr_NetServer* server = qoz::qot::dbg::GetDebugServer();
  if (!server) {
    gDebugPortPending = false;
    return;
  }
  if (!server->GetPort()) return;
  gDebugPortPending = false;
  std::printf("debug server on %s:%u\n", server->GetBindAddress(), unsigned(server->GetPort()));
}

// The start-up loading screen as its providers show it: the bar "DownloadProgressBar" (its value and
// fraction) and the text of "LoadingProgress", printed whenever either changes. Bytes of the GUI's
// text escapes are printed as "\xNN".
qoz::u32 gLoadingBarStamp = 0, gLoadingTextStamp = 0;

void WatchLoadingScreen(qoz::u32) {
  qoz::game::ILevelBarProvider* bar = qoz::game::ILevelBarProvider::Find(qoz::qot::HashStringNS("DownloadProgressBar"));
  qoz::gui::CGameDataManager* data = qoz::GetGameDataManager();
  qoz::gui::IGameDataProvider* text = data ? data->FindProvider(qoz::qot::HashStringNS("LoadingProgress")) : nullptr;
  if (!bar || !text) return;
  if (bar->GetChangeStamp() == gLoadingBarStamp && text->GetChangeStamp() == gLoadingTextStamp) return;
  gLoadingBarStamp = bar->GetChangeStamp();
  gLoadingTextStamp = text->GetChangeStamp();
  qoz::gui::CGameDataQuery query;
  query.mProvider = text;
  query.mKey = qoz::qot::HashStringNS("loading_progress_text");
  std::string shown;
  for (const char* c = query.GetString(); *c; ++c) {
    const unsigned byte = static_cast<unsigned char>(*c);
    char escaped[8] = {*c, 0};
    if (byte >= 0x80) std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  query.mProvider = nullptr;
  std::printf("quillbrawler: loading bar %.3f, progress %.5f, \"%s\"\n", double(bar->GetStartXP()) / 1000.0,
              double(bar->GetStartLevel()), shown.c_str());
}

// The player's character as the profiles module holds it, printed when another becomes active.
std::string gActiveCharacter;
void ReportActiveCharacter() {
  const qoz::game::CProfilesGameModule* profiles = qoz::game::CProfilesGameModule::GetInstance();
  const qoz::game::CUserProfile* user = profiles ? profiles->GetUserProfile() : nullptr;
  const qoz::game::CPlayerProfile* active = profiles ? profiles->GetActivePlayerProfile() : nullptr;
  char line[400];
  if (active)
    std::snprintf(line, sizeof line, "active player profile \"%s\" (body type %d) of %u", active->GetName() ? active->GetName() : "",
                  int(active->GetBodyType()), user ? unsigned(user->GetPlayerProfileCount()) : 0u);
  else
    std::snprintf(line, sizeof line, "no active player profile");
  if (gActiveCharacter == line) return;
  gActiveCharacter = line;
  std::printf("quillbrawler: %s\n", line);
}

// What the title tells the player about the profile file (a backup loaded, a new profile started),
// read through the provider its label shows, once per change.
std::string gProfileNotice;
void ReportProfileNotice() {
  qoz::gui::CGameDataManager* data = qoz::GetGameDataManager();
  qoz::gui::IGameDataProvider* provider = data ? data->FindProvider(qoz::qot::HashStringNS("PlayerProfiles")) : nullptr;
  if (!provider) return;
  qoz::gui::CGameDataQuery query;
  query.mProvider = provider;
  query.mKey = qoz::qot::HashStringNS("profile_file_notice");
  const std::string notice = query.GetString();
  query.mProvider = nullptr;
  if (notice == gProfileNotice) return;
  gProfileNotice = notice;
  if (!notice.empty()) std::printf("quillbrawler: profile notice \"%s\"\n", notice.c_str());
}

// The states the game's flow entered, printed as they come; the sound output is reported with the
// first one, once the application has loaded the sound module.
qoz::u32 gStatesEntered = 0;
char gLastState[64] = "";
void OnStateEntered(const char* state) {
  if (gStatesEntered++ == 0) ReportSound();
  std::printf("quillbrawler: entered state \"%s\"\n", state ? state : "");
  ReportActiveCharacter();
  ReportProfileNotice();
  std::snprintf(gLastState, sizeof gLastState, "%s", state ? state : "");
  gScript.OnStateEntered(state);
}

// The debug client's connection state, once per change, so that a run can be followed.
void OnDebugClientState(qoz::gut::CDebugClientModule::EState, const char* name) {
  std::printf("quillbrawler: debug client %s\n", name ? name : "");
}

void OnLevelReport(const char* text, bool error) {
  std::fprintf(error ? stderr : stdout, "quillbrawler: %s\n", text);
}

// "-Today": the local calendar stands on that date and time for the whole run.
qoz::sal::TDateTime gToday;
qoz::sal::TDateTime TodayClock() { return gToday; }

// A headless run has nobody to press a key after its match: once its final scoreboard is printed and
// the peers have had the time to print theirs, the run ends.
void OnScoreBoardStands() {
  // What the player's layouts read of the profile after the match (its gains, level and boosters).
  qoz::game::ReportProfileProviders(&OnLevelReport);
  // A frame still to be written (of the results, say) ends the run itself.
  if (!gHeadless || gScript.FramePending()) return;
  std::printf("quillbrawler: the match is over; the headless run ends\n");
  if (qoz::CGameApp* app = qoz::CGameApp::GetInstance()) app->RequestQuit();
}

// The multiplayer module announces a failure (or a message of its back end) as a notification it
// keeps; a flow acting on one is told here what it says. A headless run has nobody to read the
// flow's error screen: a failure ends it, and the program's exit code says so.
bool gMultiplayerFailed = false;
const char* WithoutPrefix(const char* text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  return strncasecmp(text, prefix, length) == 0 ? text + length : text;
}
// The community module's answers, as the flow takes them: its notifications with their texts, its
// successes by name, and each list it fetched as the table its GUI provider shows.
void PrintProviderTable(const char* name) {
  qoz::gui::CGameDataManager* data = qoz::GetGameDataManager();
  qoz::gui::IGameDataProvider* provider = data ? data->FindProvider(qoz::qot::HashStringNS(name)) : nullptr;
  if (!provider) {
    std::printf("quillbrawler: %s: no table\n", name);
    return;
  }
  // Queries made for one question each, never bound through the manager.
  struct TAsk : qoz::gui::CGameDataQuery {
    TAsk(qoz::gui::IGameDataProvider* p, const char* key, uintptr_t index) {
      mProvider = p;
      mKey = qoz::qot::HashStringNS(key);
      mData = index;
    }
    ~TAsk() { mProvider = nullptr; }
  };
  const float rows = TAsk(provider, "rows", 0).GetFloat(), columns = TAsk(provider, "cols", 0).GetFloat();
  std::printf("quillbrawler: %s: %g rows, %g columns\n", name, double(rows), double(columns));
  const unsigned r = rows > 0 && rows < 1000 ? unsigned(rows) : 0, c = columns > 0 && columns < 100 ? unsigned(columns) : 0;
  for (unsigned row = 0; row < r; ++row) {
    std::string line;
    for (unsigned column = 0; column < c; ++column)
      line += std::string(column ? " | " : "") + TAsk(provider, "cell", row * c + column).GetString();
    // A cell may hold a resource's text over several lines: one line per row here.
    for (char& ch : line)
      if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
    std::printf("quillbrawler: %s: %s\n", name, line.c_str());
  }
}

void OnCommunityTransition(const char* action) {
  if (strcasecmp(action, "DoComNotification") == 0) {
    qoz::CGameApp* app = qoz::CGameApp::GetInstance();
    qoz::CSettings* settings = app ? app->GetService<qoz::CSettings>() : nullptr;
    if (!settings) return;
    const auto text = [&](const char* key) { return settings->GetString(qoz::qot::HashStringNS(key)); };
    std::printf("quillbrawler: community notification \"%s\" (%s, %s)%s%s\n", text("Community_NotificationText"),
                WithoutPrefix(text("Community_NotificationCategory"), "ComNotificationCategory_"),
                WithoutPrefix(text("Community_NotificationType"), "ComNotificationType_"),
                *text("Community_NotificationTextDeveloper") ? ": " : "", text("Community_NotificationTextDeveloper"));
    return;
  }
  const size_t length = std::strlen(action);
  if (strncasecmp(action, "DoCom", 5) != 0 || length < 8 || strcasecmp(action + length - 3, "_Ok") != 0) return;
  std::printf("quillbrawler: community %s\n", action);
  if (strcasecmp(action, "DoComRequestFriends_Ok") == 0) PrintProviderTable("FriendsProvider");
  if (strcasecmp(action, "DoComRequestLeaderboard_Ok") == 0) PrintProviderTable("LeaderboardProvider");
  if (strcasecmp(action, "DoComRequestAchievementProgress_Ok") == 0) PrintProviderTable("AchievementsProvider");
}

// The character screens' answers, as the flow takes them.
void ReportCharacterAction(const char* action) {
  for (const char* name : {"ALIAS_IS_OK", "ALIAS_IS_INVALID", "PROFILES_PRESENT", "NO_AVAILABLE_PROFILES", "CREATE_PROFILE"})
    if (strcasecmp(action, name) == 0) {
      std::printf("quillbrawler: character screens: %s\n", name);
      ReportActiveCharacter();
    }
}

// A change of host as the flow takes it: the notice (the match stops for the new host), the new host's
// word that it is ready, and the continued match's first playing moment, with the time from the
// notice to it.
std::chrono::steady_clock::time_point gMigrationNotice;
bool gMigrationPending = false;
void ReportHostMigration(const char* action) {
  if (strcasecmp(action, "TARVOCK_EndGame_HostMigration") == 0) {
    gMigrationNotice = std::chrono::steady_clock::now();
    gMigrationPending = true;
    const qoz::game::CNetAdapter* adapter = qoz::game::CNetAdapter::Get();
    const qoz::u64 host = adapter ? adapter->GetHostPlayerId().GetValue() : 0;
    char who[48];
    if (!adapter)
      std::snprintf(who, sizeof who, "nobody hosts");
    else if (adapter->IsHost())
      std::snprintf(who, sizeof who, "this run hosts");
    else
      std::snprintf(who, sizeof who, "player %08x%08x hosts", unsigned(host >> 32), unsigned(host & 0xFFFFFFFFu));
    std::printf("quillbrawler: host migration: the match stops; %s it now\n", who);
    qoz::CGameApp* app = qoz::CGameApp::GetInstance();
    qoz::CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
    if (const qoz::game::CScoreBoardModule* board = modules ? modules->FindModule<qoz::game::CScoreBoardModule>() : nullptr)
      board->ReportScoreBoard("scoreboard at the change of host");
  } else if (strcasecmp(action, "TARVOCK_LoadFinished") == 0) {
    // Which player this run is, as the boards name the others (a change of host elects by it).
    const qoz::game::CNetAdapter* adapter = qoz::game::CNetAdapter::Get();
    const qoz::u64 self = adapter ? adapter->GetLocalPlayerId().GetValue() : 0;
    if (self) std::printf("quillbrawler: this run plays as player %08x%08x\n", unsigned(self >> 32), unsigned(self & 0xFFFFFFFFu));
  } else if (strcasecmp(action, "TARVOCK_HostMigrationReady") == 0) {
    std::printf("quillbrawler: host migration: the new host is ready\n");
  } else if (gMigrationPending && strcasecmp(action, "TARVOCK_ReadyToPlay") == 0) {
    gMigrationPending = false;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               gMigrationNotice).count();
    std::printf("quillbrawler: host migration: play resumed %lld ms after the notice\n", ms);
  }
}

void OnTransitionTaken(const char* action) {
  if (action) OnCommunityTransition(action);
  if (action) ReportCharacterAction(action);
  if (action) ReportHostMigration(action);
  // The flow keeps its action names without regard to case.
  if (!action || strcasecmp(action, "MULTIPLAYER_DoMultiplayerNotification") != 0) return;
  qoz::CGameApp* app = qoz::CGameApp::GetInstance();
  qoz::CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  const qoz::gut::CMultiplayerGameModule* multiplayer =
      modules ? modules->FindModule<qoz::gut::CMultiplayerGameModule>() : nullptr;
  if (!multiplayer) return;
  const qoz::gut::TMultiplayerNotification& n = multiplayer->GetNotification();
  const char* category = WithoutPrefix(n.mCategory.c_str(), "MultiplayerNotificationCategory_");
  const bool failure = strncasecmp(category, "ErrorClass", 10) == 0;
  std::fprintf(failure ? stderr : stdout, "quillbrawler: multiplayer %s: \"%s\" (%s, %s)%s%s\n",
               failure ? "failure" : "notification", n.mCode.c_str(), category,
               WithoutPrefix(n.mType.c_str(), "MultiplayerNotificationType_"), n.mDetail.IsEmpty() ? "" : ": ",
               n.mDetail.c_str());
  if (!failure || !gHeadless) return;
  gMultiplayerFailed = true;
  std::printf("quillbrawler: the headless run ends on the multiplayer failure\n");
  app->RequestQuit();
}

// What the shop catalogue holds after start-up: a line per equipment slot with its items in the order
// they were read, a real-money item with the store product it is sold as.
void PrintShopCatalogue() {
  const qoz::game::CShopInventory* shop = qoz::game::CSingleton<qoz::game::CShopInventory>::Get();
  if (!shop) return;
  std::printf("quillbrawler: shop catalogue: %u items\n", shop->GetItemCount());
  for (qoz::s32 slot = 0; slot < qoz::s32(qoz::game::kEquipmentSlotCount); ++slot) {
    std::string line;
    for (qoz::u32 i = 0; i < shop->GetItemCount(); ++i) {
      const qoz::game::CShopDesc* item = shop->GetItem(i);
      if (item->GetSlot() != slot) continue;
      line += ' ';
      line += item->GetName();
      if (item->GetCoin() != qoz::game::COIN_TYPE_REAL_MONEY) continue;
      const qoz::game::IAPInfo* product = shop->GetIAPInfo(item->GetName());
      line += " (";
      line += product && product->mProductId ? product->mProductId : "";
      line += ')';
    }
    if (!line.empty()) std::printf("quillbrawler: shop %s:%s\n", qoz::game::GetEquipmentSlotTypeName(slot), line.c_str());
  }
}

// The level table read at start-up: its size and tiers, and what a new player's matches are made of.
void PrintPlayerProgression() {
  const qoz::game::CPlayerProgression* table = qoz::game::CSingleton<qoz::game::CPlayerProgression>::Get();
  if (!table || table->GetNumLevels() == 0) {
    std::printf("quillbrawler: player progression: no levels\n");
    return;
  }
  const qoz::u32 levels = table->GetNumLevels();
  std::printf("quillbrawler: player progression: %u levels, the last at %u XP, tiers %u to %u\n", levels,
              table->GetMaxXP(), table->GetTierForLevel(1), table->GetTierForLevel(levels));
  std::string places;
  if (!table->GetLocationsByLevel().empty())
    for (const auto& weighted : table->GetLocationsByLevel()[0].mWeights) {
      char entry[96];
      std::snprintf(entry, sizeof entry, " %s %g", weighted.first.c_str(), double(weighted.second));
      places += entry;
    }
  std::printf("quillbrawler: player progression: level 1: %u bots, locations%s\n", table->GetBotCount(1),
              places.empty() ? " none" : places.c_str());
}

// The skills and the skill grid read at start-up: each skill with its unlock level, and each grid
// node with the aliases it links to.
void PrintSkills() {
  const qoz::game::CSkillRegistry* registry = qoz::game::CSingleton<qoz::game::CSkillRegistry>::Get();
  const qoz::game::CSkillMap* map = qoz::game::CSingleton<qoz::game::CSkillMap>::Get();
  if (!registry || registry->GetNumSkills() == 0) {
    std::printf("quillbrawler: skills: none\n");
    return;
  }
  std::string line;
  for (qoz::u32 i = 0; i < registry->GetNumSkills(); ++i) {
    const qoz::game::CSkill* skill = registry->GetSkill(i);
    line += ' ';
    line += skill->GetName() ? skill->GetName() : "?";
    line += '@' + std::to_string(skill->GetLevel());
  }
  std::printf("quillbrawler: skills:%s\n", line.c_str());
  if (!map) return;
  const auto& nodes = map->GetData().mNodes;
  std::printf("quillbrawler: skill grid: %u nodes, %u links\n", map->GetNumNodes(), map->GetNumLinks());
  for (qoz::u32 i = 0; i < nodes.size(); ++i) {
    std::string links;
    for (qoz::u32 other : map->GetData().mNeighbours[i]) {
      if (!nodes[other].mAlias) continue;
      links += ' ';
      links += nodes[other].mAlias;
    }
    std::printf("quillbrawler: skill grid: %s %s at %g,%g%s, links%s\n", nodes[i].mAlias ? nodes[i].mAlias : "-",
                registry->GetSkillById(nodes[i].mSkill) ? registry->GetSkillById(nodes[i].mSkill)->GetName() : "?",
                double(nodes[i].mPos.x), double(nodes[i].mPos.y), nodes[i].mVisible ? "" : " hidden",
                links.empty() ? " none" : links.c_str());
  }
}

// The objectives read at start-up: the missions by tier with their slots and the reward thresholds,
// the achievements library by type, and how many conditions of each type the two hold.
void PrintObjectives() {
  using namespace qoz::game;
  const CMissionsLibrary* missions = CSingleton<CMissionsLibrary>::Get();
  const CAchievementsLibrary* achievements = CSingleton<CAchievementsLibrary>::Get();
  if (!missions || !achievements) {
    std::printf("quillbrawler: objectives: none\n");
    return;
  }
  std::string rewards;
  for (qoz::u32 i = 0; i < missions->GetRewardCount(); ++i)
    rewards += ' ' + std::to_string(missions->GetRewardThreshold(qoz::s32(i)));
  std::printf("quillbrawler: missions: %u in %u tiers, rewards at%s\n", missions->GetMissionCount(),
              missions->GetTierCount(), rewards.empty() ? " none" : rewards.c_str());
  for (qoz::u32 t = 0; t < missions->GetTierCount(); ++t) {
    const CMissionsLibrary::TMissionList* list = nullptr;
    if (!missions->GetMissionsOfTier(missions->GetTierAt(t), &list)) continue;
    std::string line;
    for (const CMissionInfo* mission : *list)
      line += std::string(" ") + mission->GetName() + " (" + MissionSlotName(mission->GetSlot()) + ")";
    std::printf("quillbrawler: missions tier %u:%s\n", missions->GetTierAt(t), line.c_str());
  }
  std::printf("quillbrawler: achievements: %u achievements, %u events, %u missions\n",
              achievements->GetCount(OBJECTIVE_TYPE_ACHIEVEMENT), achievements->GetCount(OBJECTIVE_TYPE_EVENT),
              achievements->GetCount(OBJECTIVE_TYPE_MISSION));
  qoz::u32 counts[kObjectiveConditionTypeCount] = {};
  for (const CObjectivesLibrary* library : {static_cast<const CObjectivesLibrary*>(missions),
                                            static_cast<const CObjectivesLibrary*>(achievements)})
    for (qoz::s32 type = 0; type < qoz::s32(kObjectiveTypeCount); ++type)
      for (qoz::u32 i = 0; i < library->GetCount(type); ++i) {
        const CObjectiveInfo* info = library->Get(type, i);
        for (qoz::u32 s = 0; s < info->GetSetCount(); ++s)
          for (qoz::u32 c = 0; c < info->GetSet(s)->mConditionCount; ++c)
            if (const CObjectiveConditionInfo* condition = info->GetSet(s)->mConditions[c])
              ++counts[condition->GetType()];
      }
  std::string line;
  for (qoz::u32 type = 0; type < kObjectiveConditionTypeCount; ++type)
    line += std::string(" ") + ObjectiveConditionTypeName(qoz::s32(type)) + ' ' + std::to_string(counts[type]);
  std::printf("quillbrawler: objective conditions:%s\n", line.c_str());
}

// The live events read at start-up: each event with its tiers (and their prizes), its modes and what
// it hands to the matches it follows.
void PrintEvents() {
  using namespace qoz::game;
  const CEventsLibrary* library = CSingleton<CEventsLibrary>::Get();
  if (!library || library->GetCount() == 0) {
    std::printf("quillbrawler: live events: none\n");
    return;
  }
  std::string names;
  for (qoz::u32 i = 0; i < library->GetCount(); ++i) names += std::string(" ") + library->GetEvent(i)->mName;
  std::printf("quillbrawler: live events:%s\n", names.c_str());
  static const char* const kConfigs[] = {"awards", "shop_changes", "tutorials", "tip_screens", "pickups_config", "hud"};
  for (qoz::u32 i = 0; i < library->GetCount(); ++i) {
    const CEventInfo* event = library->GetEvent(i);
    std::string tiers;
    for (qoz::u32 t = 1; t <= event->GetTierCount(); ++t) {
      const CObjectiveInfo* tier = event->GetTier(t);
      tiers += std::string(" ") + std::to_string(t) + ' ' + tier->GetName();
      for (qoz::u32 p = 0; p < tier->GetPrizeCount(); ++p)
        tiers += (p ? "," : " (") + std::string(tier->GetPrizeItem(p).c_str()) + (p + 1 == tier->GetPrizeCount() ? ")" : "");
    }
    std::string modes;
    for (qoz::s32 g = 0; g < 2; ++g)
      for (qoz::s32 m = 0; m < 2; ++m)
        if (event->IsForModes(g, m)) modes += std::string(" ") + GameModeName(g) + '/' + MatchModeName(m);
    std::string configs;
    for (qoz::u32 c = 0; c < kEventConfigCount; ++c)
      if (event->GetConfig(c, nullptr)) configs += std::string(" ") + kConfigs[c];
    std::printf("quillbrawler: live event %s: tiers%s; modes%s; configurations%s; level stats %s\n", event->mName,
                tiers.empty() ? " none" : tiers.c_str(), modes.c_str(), configs.empty() ? " none" : configs.c_str(),
                event->GetLevelStats() ? "yes" : "none");
  }
}

// The launch count comes from the saved settings: it says whether the previous runs' saves were read.
void OnSecondStage() {
  PrintShopCatalogue();
  PrintPlayerProgression();
  PrintSkills();
  PrintObjectives();
  PrintEvents();
  qoz::game::CTarvockGameApp* app = qoz::game::CTarvockGameApp::GetInstance();
  qoz::CSettings* settings = app ? app->GetGlobalSettings() : nullptr;
  if (settings)
    std::printf("quillbrawler: second start-up stage done (launch %d)\n",
                settings->GetInt(qoz::qot::HashStringNS("launch_count")));
  else
    std::printf("quillbrawler: second start-up stage done\n");
}

// Runs once the runtime is up, before the application module loads.
bool OnRuntimeUp() {
  if (!qoz::qot::GetRuntimeModule().IsUp()) {
    std::fprintf(stderr, "quillbrawler: the runtime did not start\n");
    return false;
  }
  // A factory that cannot make its allocator (a region too large, say) leaves the default in use.
  const char* spec = gOptions.Get("allocator");
  const char* wanted = nullptr;
  mem::CheckAllocatorSpec(spec, nullptr, 0, &wanted);
  mem::IAllocator* active = mem::GetActiveAllocator();
  if (wanted && active && std::strcmp(active->GetName(), wanted) != 0)
    std::fprintf(stderr, "quillbrawler: could not create the allocator \"%s\"; using %s\n", spec, active->GetName());

  qoz::qot::LoadModules(qoz::qot::GetModuleNames());
  if (!qoz::qot::AreModulesLoaded(qoz::qot::GetModuleNames())) {
    std::fprintf(stderr, "quillbrawler: modules not loaded: %s\n", qoz::qot::GetModuleNames());
    return false;
  }
  std::printf("quillbrawler: engine foundation up (modules: %s)\n", qoz::qot::GetModuleNames());
  // Until an application module owns the engine, the engine's display runs on its own.
  if (!qoz::qot::FindModule("app")) qoz::qot::LoadModules(qoz::game::GetEngineDisplayModule()->GetName());
  ExerciseMemory();
  PrintMemoryReport();
  qoz::sal::AddConnectionListener(&gConnectionBridge);
  qoz::sal::SetAudioOutputControl(&gAudioControl);
  // The controllers module turns them on once it exists.
  qoz::sal::EnableGameControllers(true, false);
  qoz::qot::time::AddProcess(qoz::qot::time::TProcessDelegate(&WatchLoadingScreen),
                             qoz::qot::time::EProcessKind_PerFrame, 0, kScriptPriority);
  qoz::qot::time::AddProcess(qoz::qot::time::TProcessDelegate(&SayDebugServerPort),
                             qoz::qot::time::EProcessKind_PerFrame, 0, kScriptPriority);
  if (gScript.HasWork())
    qoz::qot::time::AddProcess(qoz::qot::time::TProcessDelegate(&ScriptTick), qoz::qot::time::EProcessKind_PerFrame, 0,
                               kScriptPriority);
  return true;
}

// The values of -FrameDump, -ScriptCommand and -ScriptKey; false, with the reason printed, for a bad one.
bool ReadScriptOptions() {
  char reason[200] = {};
  if (const char* text = gOptions.Get("FrameDump")) {
    qoz::game::CScriptedRun::TFrameDump dump;
    if (!qoz::game::CScriptedRun::ParseFrameDump(text, dump, reason, sizeof reason)) {
      std::fprintf(stderr, "quillbrawler: bad value for -FrameDump: %s\n", reason);
      return false;
    }
    gScript.SetFrameDump(dump);
  }
  if (const char* text = gOptions.Get("ScriptCommand")) {
    qoz::game::CScriptedRun::TCommand command;
    if (!qoz::game::CScriptedRun::ParseCommand(text, command, reason, sizeof reason)) {
      std::fprintf(stderr, "quillbrawler: bad value for -ScriptCommand: %s\n", reason);
      return false;
    }
    gScript.SetCommand(command);
  }
  if (const char* text = gOptions.Get("ScriptKey")) {
    qoz::game::CScriptedRun::TKeyList keys;
    if (!qoz::game::CScriptedRun::ParseKeyPresses(text, keys, reason, sizeof reason)) {
      std::fprintf(stderr, "quillbrawler: bad value for -ScriptKey: %s\n", reason);
      return false;
    }
    gScript.SetKeyPresses(keys);
  }
  return true;
}

// The engine's reports: standard error, and the application's log file once it keeps one. Reports
// may come from the audio or lookup threads: one at a time.
std::mutex gReportLock;
void OnReport(qoz::u8*, int, int, qoz::u32, const char* file, int line, const char* expression,
              const char* message) {
  const char* slash = file ? std::strrchr(file, '/') : nullptr;
  char text[1400];
  std::snprintf(text, sizeof text, "quillbrawler: report: %s (%s, %s:%d)", message ? message : "",
                expression ? expression : "", slash ? slash + 1 : (file ? file : ""), line);
  std::lock_guard<std::mutex> hold(gReportLock);
  std::fprintf(stderr, "%s\n", text);
  if (qoz::CGameApp* app = qoz::CGameApp::GetInstance())
    if (qoz::qot::dbg::CFileLogger* log = app->GetLogger()) log->LogText(text);
}

// A networked run ends with what its match relayed, kind by kind (a run that sent and heard
// nothing prints nothing): whoever checks a LAN match sees which of the match's messages crossed.
void PrintNetworkTraffic() {
  const qoz::game::TNetTraffic& traffic = qoz::game::CNetAdapter::GetTraffic();
  bool heading = false;
  for (qoz::u32 i = 0; i < qoz::game::kNetKindCount; ++i) {
    const qoz::game::TNetTraffic::TKind& k = traffic.mKinds[i];
    if (!k.mSent && !k.mReceived && !k.mRefused && !k.mPassedOn) continue;
    if (!heading)
      std::printf("quillbrawler: network messages by kind (sent to peers, received from peers, refused, passed on "
                  "by the host; of the level's own entities):\n");
    heading = true;
    std::printf("quillbrawler:   %s: sent %u, received %u, refused %u, passed on %u; level entities sent %u, "
                "received %u\n",
                qoz::game::GetNetKindInfo(qoz::game::ENetKind(i)).mName, k.mSent, k.mReceived, k.mRefused,
                k.mPassedOn, k.mLevelSent, k.mLevelReceived);
  }
}

const char* EndReason(const qoz::sal::TShellResult& r) {
  if (r.stoppedByRuntime) return "the runtime did not start";
  if (r.stoppedByFailedStart) return "the application did not start";
  if (r.stoppedBySignal) return "stopped by a signal";
  if (r.stoppedByClose) return "window closed";
  if (r.stoppedByApplication) return "the application asked to quit";
  if (r.stoppedByBudget) return "frame budget spent";
  return "ended";
}

}  // namespace

// The debug server of the run says where it listens, so that a tool (or a test) can reach it.
void ConfigureDebugServer(const char* applicationName, const qoz::resLock& config) {
  qoz::qot::dbg::ConfigureDebugServer(applicationName, config);
  if (qoz::qot::dbg::GetDebugServer()) {
    gDebugPortPending = true;
    SayDebugServerPort(0);
  }
}

// A standard stream the parent closed is put on /dev/null before anything is opened: otherwise the
// next file or socket takes its number, and the server's console would read its own UDP socket (or
// its log file) as typed commands, and the prints would go into them.
void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

volatile qoz::s32 gStopMatchmaking = 0;
void OnStopMatchmaking(int) { gStopMatchmaking = 1; }

// The matchmaking server's own run: no game, no shell; it ends on SIGINT or SIGTERM.
int RunMatchmakingServerMode(const char* portText) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::signal(SIGINT, &OnStopMatchmaking);
  std::signal(SIGTERM, &OnStopMatchmaking);
  const unsigned long port = std::strtoul(portText, nullptr, 10);
  const int status = qoz::com::RunMatchmakingServer(static_cast<qoz::u16>(port), gOptions.Get("MatchmakingAddress"),
                                                    &gStopMatchmaking);
  return status == 0 ? 0 : kExitNoStart;
}

int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  switch (gOptions.Parse(argc, argv)) {
    case qoz::game::kOptionsHelp:
      PrintUsage();
      return 0;
    case qoz::game::kOptionsError:
      std::fprintf(stderr, "quillbrawler: %s\nTry 'quillbrawler --help' for the options.\n", gOptions.GetError());
      return kExitBadOptions;
    case qoz::game::kOptionsRun:
      break;
  }
  if (const char* port = gOptions.Get("MatchmakingServer")) return RunMatchmakingServerMode(port);
  if (!ReadScriptOptions()) {
    std::fprintf(stderr, "Try 'quillbrawler --help' for the options.\n");
    return kExitBadOptions;
  }
  // A line at a time even into a pipe or a file: whoever watches a run (a peer's test) sees each
  // state as it is entered, not when the run ends.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  qoz::sal::SetCommandLine(argc, argv);
  if (gOptions.Get("PlainHttpLoopback")) qoz::gut::app::CDownloadNewContentModule::SetPlainHttpLoopbackAllowed(true);
  qoz::qot::dbg::SetAssertHandler(&OnReport);

  qoz::sal::TShellHooks hooks;
  hooks.registerModules = &qoz::game::RegisterModules;
  hooks.runtimeUp = &OnRuntimeUp;
  // The application installs its OS-event processing once it starts.
  qoz::sal::SetShellHooks(hooks);
  qoz::TDebugServerHooks debugHooks;
  debugHooks.mCreate = &qoz::qot::dbg::CreateDebugServer;
  debugHooks.mConfigure = &ConfigureDebugServer;
  debugHooks.mCreateCommands = &qoz::qoztest::CDbgCommands::Create;
  debugHooks.mDestroy = &qoz::qot::dbg::DestroyDebugServices;
  debugHooks.mServices = &qoz::qot::dbg::GetServerServices;
  debugHooks.mCreateClientModule = &qoz::gut::CreateDebugClientModule;
  qoz::gut::CDebugClientModule::SetStateObserver(&OnDebugClientState);
  qoz::SetDebugServerHooks(debugHooks);
  // The directory connection service starts the community module's directory client.
  qoz::gut::SetDirectoryClientHooks(qoz::com::GetDirectoryClientHooks());
  qoz::qot::SetApplicationFactory(&qoz::game::CreateApplication);
  qoz::game::CTarvockGameApp::SetStateObserver(&OnStateEntered);
  qoz::game::CTarvockGameApp::SetSecondStageObserver(&OnSecondStage);
  qoz::game::CTarvockGameApp::SetTransitionObserver(&OnTransitionTaken);
  qoz::game::CTarvockGameApp::SetWebSocketReport(&OnLevelReport);
  qoz::game::CLevelDriverModule::SetReportSink(&OnLevelReport);
  qoz::game::CBotManager::SetReportSink(&OnLevelReport);
  qoz::game::CMPLog::SetReportSink(&OnLevelReport);
  qoz::game::CMissionGameModule::SetReportSink(&OnLevelReport);
  qoz::CDailyRewardsModule::SetReportSink(&OnLevelReport);
  qoz::game::CAchievementsModule::SetReportSink(&OnLevelReport);
  qoz::game::CBuySuggestionsModule::SetReportSink(&OnLevelReport);
  if (const char* text = gOptions.Get("Today")) {
    qoz::u32 year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (qoz::game::ParseToday(text, year, month, day, hour, minute)) {
      gToday.Set(year, month, day, hour, minute, 0);
      qoz::social::Platform_SetClock(&TodayClock);
    }
  }
  // The final scoreboard of a match is printed once the match has ended and the peers' last changes
  // are in.
  qoz::game::CScoreBoardModule::SetReportSink(&OnLevelReport, &OnScoreBoardStands);

  qoz::sal::TShellConfig config;
  config.endWithoutApplication = true;
  qoz::u64 frames = 0;
  if (const char* text = gOptions.Get("frames")) qoz::game::ParseFrameCount(text, frames);
  const bool display = qoz::sal::HasDisplay();
  // A server run has no window, no frame cap and no flow; it runs until "CLOSE" or a signal (or
  // -frames).
  const bool server = gOptions.Get("server") != nullptr;
  qoz::gut::RegisterServerModules();
  qoz::gut::RegisterServerStresserModule();
  qoz::game::CServerApp::SetServerMode(server);
  bool headless = gOptions.Get("headless") != nullptr || !display || server;
  config.maxTicks = frames ? frames : (headless && !server ? kHeadlessDefaultTicks : 0);
  config.unpaced = server;
  qoz::u32 seed = 0;
  if (const char* text = gOptions.Get("seed"); text && qoz::game::ParseSeed(text, seed)) {
    qoz::game::CTarvockGameApp::SetSeed(seed);
    config.steppedClock = true;
  }

  qoz::sal::IShellBackend* backend = nullptr;
  if (!headless) {
    backend = qoz::sal::CreateSdlBackend(config);
    if (!backend) std::fprintf(stderr, "quillbrawler: no window could be opened; running headless\n");
  }
  if (!backend) {
    headless = true;
    if (!config.maxTicks && !server) config.maxTicks = kHeadlessDefaultTicks;
    backend = qoz::sal::CreateHeadlessBackend(config);
  }
  SetHeadless(headless);
  std::printf("quillbrawler: %s%s%s, %s\n", backend->GetName(), server ? " server" : "",
              headless && !display ? " (no display)" : "",
              config.maxTicks ? "ending after a set number of engine ticks"
                              : (server ? "until \"CLOSE\", SIGINT or SIGTERM" : "until the window closes"));
  qoz::sal::TShellResult result = qoz::sal::RunShell(*backend, config);
  if (!result.opened && !headless) {
    qoz::sal::DestroyBackend(backend);
    std::fprintf(stderr, "quillbrawler: the window did not open; running headless\n");
    SetHeadless(true);
    if (!config.maxTicks) config.maxTicks = kHeadlessDefaultTicks;
    backend = qoz::sal::CreateHeadlessBackend(config);
    result = qoz::sal::RunShell(*backend, config);
  }
  qoz::sal::DestroyBackend(backend);

  if (server && result.applicationLoaded)
    std::printf("quillbrawler: the server run ended\n");
  else if (!result.applicationLoaded && result.engineStarted)
    std::printf("quillbrawler: the application did not start; the engine ran on its own\n");
  else if (result.applicationLoaded)
    std::printf("quillbrawler: %u states entered, the last \"%s\"\n", gStatesEntered, gLastState);
  PrintNetworkTraffic();
  std::printf("quillbrawler: %llu engine ticks in %llu frames, %.2f s (%s)\n",
              static_cast<unsigned long long>(result.ticks), static_cast<unsigned long long>(result.frames),
              double(result.milliseconds) / 1000.0, EndReason(result));
  if (result.stoppedByRuntime || !result.opened) return kExitNoStart;
  if (result.stoppedByFailedStart) {
    std::fprintf(stderr, "quillbrawler: the application (module \"app\") did not start; the reports above say what failed\n");
    return kExitApplicationFailed;
  }
  if (const char* failed = qoz::CGameApp::GetFailedStart()) {
    std::fprintf(stderr, "quillbrawler: %s did not start; the reports above say what failed\n", failed);
    return kExitApplicationFailed;
  }
  if (gMultiplayerFailed) return kExitMultiplayerFailed;
  if (!gScript.FrameDone()) {
    gScript.ReportMissingFrame();
    return kExitNoFrame;
  }
  return 0;
}

