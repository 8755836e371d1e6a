#include "App/CTarvockGameApp.h"

#include <cstdio>

#include "Actions/ActionBuilders.h"
#include "App/AppInternal.h"
#include "App/AppMessages.h"
#include "App/AppStandIns.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Social/CLocalNotificationsModule.h"
#include "Modules/FrontEnd/CSystemInfoProvider.h"
#include "Modules/Match/CLevelDriverModule.h"
#include "Modules/Social/CSocialBridge.h"
#include "Modules/Tools/DebugDataCommands.h"
#include "Modules/Match/CRespawnModule.h"
#include "Modules/Match/CScoreBoardModule.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "Modules/Tools/CToolsGameModule.h"
#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Profile/COnlineStorageModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "App/GameModuleStandIns.h"
#include "Modules/Ads/CChartboostModule.h"
#include "Modules/Social/CCommunityLists.h"
#include "App/SecondStageStandIns.h"
#include "FrontEnd/CMainMenuGameModule.h"
#include "FrontEnd/CTutorialGameModule.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CDirtyWordsChecker.h"
#include "Data/CGameParams.h"
#include "Data/CLanguagesList.h"
#include "Data/CLocationsRegistry.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/GuiStandIns.h"
#include "Data/StatIds.h"
#include "Entities/CDebugDrawerModule.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/DataLibraries.h"
#include "FrontEnd/CDataDrivenProviderLibrary.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingletonRepository.h"
#include "GuiControls/CGUIAssetsCache.h"
#include "GuiControls/CPopUpModule.h"
#include "GuiControls/GameControlTypes.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Modules/Multiplayer/InvitationScriptFunctions.h"
#include "Social/notifications/PushNotifications.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "MatchConfig/CMatchConfigModule.h"
#include "Game/BundleInfo.h"
#include "Tools/CEntitiesTool.h"
#include "com/kit/RakNetEnvironment.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/GuiHandles.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/CCfgSetsMgr.h"
#include "gut/CEngine.h"
#include "gut/CGameStates.h"
#include "App/CServerApp.h"
#include "gut/CSettings.h"
#include "gut/CTelephonyService.h"
#include "gut/CTranslate.h"
#include "gut/DevTools.h"
#include "qot/debug/CDebugService_ServerBindings.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/random.h"
#include "qot/sched/CScheduler.h"
#include "qot/tick/Screen.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/device.h"
#include "shell/AppMain.h"
#include "WebSockets/CWebSocketHost.h"
#include "Social/url/CURLLinkServices.h"
#include "Social/ads/ChartboostGlue.h"
#include "Social/tapjoy/CTapjoy.h"
#include "Modules/Online/OnlineSupport.h"

namespace qoz::game {


namespace {

// The URL-shortening service of the online settings ("URLShortenerSettings"): "Url" is
// "http(s)://host[/base path]" (plain HTTP only to this machine), "Port", "Login" and "APIKey"
// the account. Read at each shortening or expansion, so a settings package mounted later counts.
void ReadLinkServiceSettings(social::url::TLinkServiceSettings& out) {
  resLock settings;
  CTarvockGameApp::GetOnlineSettings(settings, CTarvockGameApp::GetInstance(), CTarvockGameApp::kURLShortenerSettings);
  const char* url = settings.DictFind("Url").AsString("");
  if (!url || !*url || !online::CheckServerUrl(url, "URL shortener")) return;
  const char* rest = sal::StrStr(url, "://");
  if (!rest) return;
  rest += 3;
  const char* slash = sal::StrChr(rest, '/');
  out.mHost.assign(rest, slash ? u32(slash - rest) : sal::StrLen(rest));
  out.mBasePath = slash ? slash : "";
  while (!out.mBasePath.empty() && out.mBasePath.back() == '/') out.mBasePath.assign(out.mBasePath.c_str(), out.mBasePath.size() - 1);
  const u32 port = settings.DictFind("Port").AsUInt(0);
  out.mPort = port > 0 && port <= 65535 ? u16(port) : u16(sal::StrICmp(url, "https://", 8) == 0 ? 443 : 80);
  out.mLogin = settings.DictFind("Login").AsString("");
  out.mApiKey = settings.DictFind("APIKey").AsString("");
}

// The ad network and the offer wall of the online settings ("AdNetworkSettings",
// "OfferWallSettings"): "Url" and "Port" where the service is (plain HTTP only to this machine),
// "AppId" and "AppSignature" or "SecretKey" the game's account there; the offer wall's "User" names
// the player there, the device's id when empty. Read at each start or connection.
void ReadServiceEndpoint(social::TServiceEndpoint& out, const char* section, const char* what, const char* secret) {
  resLock settings;
  CTarvockGameApp::GetOnlineSettings(settings, CTarvockGameApp::GetInstance(), section);
  const char* url = settings.DictFind("Url").AsString("");
  if (!url || !*url || !online::CheckServerUrl(url, what)) return;
  out.mUrl = url;
  const u32 port = settings.DictFind("Port").AsUInt(0);
  out.mPort = port <= 65535 ? u16(port) : u16(0);
  out.mAppId = settings.DictFind("AppId").AsString("");
  out.mSecret = settings.DictFind(secret).AsString("");
  out.mUser = settings.DictFind("User").AsString("");
}

void ReadAdNetworkSettings(social::TServiceEndpoint& out) {
  ReadServiceEndpoint(out, "AdNetworkSettings", "ad network", "AppSignature");
}

void ReadOfferWallSettings(social::TServiceEndpoint& out) {
  ReadServiceEndpoint(out, "OfferWallSettings", "offer wall", "SecretKey");
  if (out.mUser.empty()) {
    qot::HashStringCS device;
    GetDeviceUniqueId(device);
    out.mUser = device.c_str();
  }
  // A device the online services have not given its unique id yet is known to the offer wall by this
  // install's id, so its points are kept from the first start on.
  if (out.mUser.empty()) {
    const char* install = sal::GetInstallId();
    out.mUser = install ? install : "";
  }
}

}  // namespace
namespace {

using NS = qot::HashStringNS;

CTarvockGameApp::TStateObserver gStateObserver = nullptr;
CTarvockGameApp::TWebSocketReport gWebSocketReport = nullptr;
// The tools module's server, as the configuration and the option ask: read by the first stage,
// used when the "ToolsModule" set makes the module.
struct TToolsServerSettings {
  TWebSocketSettings mSettings;
  bool mValid = true;
  bool mAsked = false;
  // Why no module serves it, said once though both the set and the option ask.
  bool mRefusalSaid = false;
  char mReason[200] = {};
};
TToolsServerSettings gToolsServer;

void ReportWebSocket(const char* text, bool error) {
  if (gWebSocketReport) gWebSocketReport(text, error);
  else if (error) QOZ_ASSERT_MSG(false, "%s", text);
}

void ReadToolsServerSettings(const CGameApp& app) {
  int port = -1;
  const qot::CCommandLine& line = app.GetCommandLine();
  if (line.HasOption("websocket")) line.GetOptionInt("websocket", &port, -1);
  gToolsServer = TToolsServerSettings();
  gToolsServer.mValid = CWebSocketHost::ReadSettings(app.GetConfigRoot(), port, gToolsServer.mSettings,
                                                     gToolsServer.mAsked, gToolsServer.mReason,
                                                     sizeof gToolsServer.mReason);
  // A value that cannot be used is said at once, whoever later asks for the server.
  if (!gToolsServer.mValid) {
    char text[300];
    sal::SPrintf(text, s32(sizeof text), "WebSocket server not started: the configuration's \"WebSocket\": %s",
                 gToolsServer.mReason);
    ReportWebSocket(text, true);
  }
}
CTarvockGameApp::TTransitionObserver gTransitionObserver = nullptr;
bool gSeeded = false;
u32 gSeed = 0;
bool gHeadless = false;

using app::Create;

// The application's own script functions, in the order the first stage registers them.
using TData = CTarvockGameApp::TData;
struct TAppTrigger {
  const char* mName;
  void (TData::*mPlain)();
  void (TData::*mWithTable)(const CPropTable&);
};
const TAppTrigger kAppTriggers[] = {
    {"TARVOCK_ResetTimeout", nullptr, &TData::OnResetTimeout},
    {"TARVOCK_SetTimeout", nullptr, &TData::OnSetTimeout},
    {"TARVOCK_CheckTimeout", nullptr, &TData::OnCheckTimeout},
    {"TARVOCK_SwitchFPSMode", &TData::OnSwitchFPSMode, nullptr},
    {"TARVOCK_SetRenderScale", nullptr, &TData::OnSetRenderScale},
    {"TARVOCK_InitAfterDownloadData", &TData::OnInitAfterDownloadData, nullptr},
    {"TARVOCK_ReloadGameStates", nullptr, &TData::OnTriggerReloadGameStates},
    {"TARVOCK_RestartGame", &TData::OnRestartGame, nullptr},
    {"TARVOCK_Set_SP_EntryPoint", nullptr, &TData::OnSetSPEntryPoint},
    {"TARVOCK_Check_SP_EntryPoint", nullptr, &TData::OnCheckSPEntryPoint},
    {"TARVOCK_SetDataTokenList", nullptr, &TData::OnSetDataTokenList},
};

struct TLocalNotificationListener final : sal::ILocalNotificationListener {
  void didReceiveLocalNotification(const CPropTable& notification) override {
    // The social core's own reach the game through its listener, which calls the same callback.
    if (social::notifications::CLocalNotificationsListener::IsOwn(notification)) return;
    script::CallbackForLocalNotifications(notification);
  }
};
TLocalNotificationListener gLocalListener;

// The decimal value at the start of the text, as the C library reads it, held to the int range.
int ParseDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  s64 value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > s64(0x80000000LL)) value = s64(0x80000000LL);
  }
  if (negative) return int(-value);
  return value > 0x7FFFFFFF ? 0x7FFFFFFF : int(value);
}


// The shell's OS-event hook. The shell reads the queue every 0.1 s whether or not the engine ticks,
// so a minimised window hears its background and foreground events while it is minimised.
int ProcessShellOsEvents() {
  CTelephonyService::ProcessEvents();
  return 0;
}

void SetShellOsEventHook(int (*hook)()) {
  sal::TShellHooks hooks = sal::GetShellHooks();
  hooks.processOsEvents = hook;
  sal::SetShellHooks(hooks);
}

}  // namespace

void CTarvockGameApp::RegisterAppTriggers(CGameStates& states) {
  if (!mData) return;
  for (const TAppTrigger& t : kAppTriggers) {
    const gut::TTriggerCallback body = t.mWithTable
                                           ? gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(mData, t.mWithTable))
                                           : gut::TTriggerCallback(gut::TTriggerCallback::TPlain(mData, t.mPlain));
    states.RegisterTrigger(NS(t.mName), body);
  }
}

void CTarvockGameApp::UnregisterAppTriggers(CGameStates& states) {
  for (const TAppTrigger& t : kAppTriggers) states.UnregisterTrigger(NS(t.mName));
}

void InitTarvockBindings() {}
namespace {
// The module the "DebugDrawer" set made, destroyed with the application; one installed by other code
// is left to it.
CDebugDrawerModule* gMadeDebugDrawer = nullptr;
}  // namespace

void InitDebugDrawer() {
  if (gDebugDrawerModule) return;
  gMadeDebugDrawer = cfg::CreateObject<CDebugDrawerModule>(0);
  gDebugDrawerModule = gMadeDebugDrawer;
}

void DrawDebugDrawer(CEngine* engine) {
  if (gDebugDrawerModule && engine) gDebugDrawerModule->Draw(engine->GetDebugDrawer(), engine->GetScreenDebugDrawer());
}

void ReleaseDebugDrawer() {
  // Its destructor lets the watched entities' channels and the GUI go, and clears the global pointer.
  if (gMadeDebugDrawer) cfg::DestroyObject(0, gMadeDebugDrawer);
  gMadeDebugDrawer = nullptr;
}
void InitEntityEditor() {}

namespace {
// Whether the run's debug server serves "Bindings" to a debug client.
bool ServesBindings() {
  const TDebugServerHooks& hooks = GetDebugServerHooks();
  dtl::vector<qot::dbg::CDebugService_Server*>* services = hooks.mServices ? hooks.mServices() : nullptr;
  if (!services) return false;
  for (qot::dbg::CDebugService_Server* service : *services) {
    auto* bindings = dynamic_cast<qot::dbg::CDebugService_ServerBindings*>(service);
    if (bindings && bindings->IsEnabled()) return true;
  }
  return false;
}
}  // namespace

// The entities tool is made on first use, and its first use is its own menu item: a debug client
// could never choose "Entities Editor" before something made the tool. A run that serves "Bindings"
// makes it as the game starts, so that the item stands in the menu the client is sent.
void OfferEntitiesEditor() {
  if (ServesBindings() && !CEntitiesTool::Exists()) CEntitiesTool::GetInstance();
}
void InitScreenshotDump() {}
void InitToolsModule() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (!modules || modules->FindModule<CToolsGameModule>()) return;
  const CGameParams* params = CGameParams::Get();
  if (!params || !params->IsDeveloperMode()) {
    // Asked for by the option or the configuration, the server's absence is said; otherwise the
    // set does nothing, as a shipped game's configuration expects.
    if (gToolsServer.mAsked && !gToolsServer.mRefusalSaid) {
      gToolsServer.mRefusalSaid = true;
      ReportWebSocket("WebSocket server not started: the tools module that serves it runs only with the game "
                      "parameters' \"developer_mode\"", true);
    }
    return;
  }
  CToolsGameModule* tools = cfg::CreateObject<CToolsGameModule>(0);
  if (!tools) return;
  if (gToolsServer.mValid) tools->Configure(gToolsServer.mSettings, &ReportWebSocket);
  else tools->ConfigureInvalid(gToolsServer.mReason, &ReportWebSocket);
  const u32 index = modules->AddModule(tools);
  if (index == CGameModuleManager::kNoModule) {
    cfg::DestroyObject(0, tools);
    return;
  }
  modules->EnableModule(index);
}

void StartAskedToolsModule() {
  if (gToolsServer.mAsked) InitToolsModule();
}

// --- Entry ---------------------------------------------------------------------------------------

qot::CApplication* CreateApplication(int count, const char* const* arguments) {
  const char* config = "GameApp.cfg";
  if (arguments && count >= 1) {
    for (int i = 0; i + 1 < count; ++i) {
      if (arguments[i] && arguments[i + 1] && sal::StrICmp(arguments[i], "-GameInstance") == 0)
        qot::io::SetGameInstance(ParseDecimal(arguments[i + 1]));
    }
    for (int i = 0; i + 1 < count; ++i) {
      if (arguments[i] && arguments[i + 1] && sal::StrICmp(arguments[i], "-cfg") == 0) {
        config = arguments[i + 1];
        break;
      }
    }
  }
  if (CServerApp::IsServerMode()) {
    // The servers read the environment while their modules load, inside the application's start.
    com::kit::RakNetEnvironment::SetBundleInfoSource(&GetBundleInfo);
    return Create<CServerApp>(qot::io::CFileId(config));
  }
  return Create<CTarvockGameApp>(qot::io::CFileId(config));
}

// --- The application -----------------------------------------------------------------------------

CTarvockGameApp::CTarvockGameApp(const qot::io::CFileId& configFile) : CGameApp(configFile, true) {}

CTarvockGameApp::~CTarvockGameApp() { EndGame(); }

CTarvockGameApp* CTarvockGameApp::GetInstance() { return dynamic_cast<CTarvockGameApp*>(CGameApp::GetInstance()); }

void CTarvockGameApp::SetStateObserver(TStateObserver observer) { gStateObserver = observer; }
void CTarvockGameApp::SetWebSocketReport(TWebSocketReport sink) { gWebSocketReport = sink; }
void CTarvockGameApp::SetTransitionObserver(TTransitionObserver observer) { gTransitionObserver = observer; }
void CTarvockGameApp::SetSeed(u32 seed) {
  gSeeded = true;
  gSeed = seed;
}
bool CTarvockGameApp::IsSeeded() { return gSeeded; }
void CTarvockGameApp::SetHeadless(bool headless) { gHeadless = headless; }
bool CTarvockGameApp::IsHeadless() { return gHeadless; }

CGameStates* CTarvockGameApp::GetGameStates() const { return GetService<CGameStates>(); }

bool CTarvockGameApp::Init() {
  // The framework goes on with its defaults when the configuration is missing; the game does not:
  // a mistyped "-cfg" would otherwise run some other setup without a word.
  const bool started = CGameApp::Init() && GetConfigRoot().IsValid();
  // The networking kit's environment: the bundle names it, the configuration's sub-environments
  // (read by the framework's start-up) follow it; both before any networking.
  com::kit::RakNetEnvironment::SetBundleInfoSource(&GetBundleInfo);
  com::kit::RakNetEnvironment::SetDevSuffix(gut::GetSubEnvironmentDev());
  com::kit::RakNetEnvironment::SetLocalSuffix(gut::GetSubEnvironmentLocal());
  LoadSoundModule();
  sal::SetAllowScreenSleep(0);
  if (gSeeded) {
    SeedRandom(gSeed);
    qot::SeedRandom(gSeed);
  } else {
    SeedRandom();
  }
  if (CCfgSetsMgr* sets = Create<CCfgSetsMgr>()) {
    AddService(sets);
    sets->AddSet(NS("TarvockBindings"), CCfgSetsMgr::TStartFn(&InitTarvockBindings));
    sets->AddSet(NS("DebugDrawer"), CCfgSetsMgr::TStartFn(&InitDebugDrawer));
    sets->AddSet(NS("EntityEditorApp"), CCfgSetsMgr::TStartFn(&InitEntityEditor));
    sets->AddSet(NS("ScreenshotDump"), CCfgSetsMgr::TStartFn(&InitScreenshotDump));
    sets->AddSet(NS("ToolsModule"), CCfgSetsMgr::TStartFn(&InitToolsModule));
  }
  if (!started) ReportFailedStart();
  else ReadToolsServerSettings(*this);
  // Without its flow the game would show an empty screen for ever: that is a failed start too.
  const bool flowing = started && InitGame();
  mInitialised = started;
  if (!sal::GetShellHooks().processOsEvents) SetShellOsEventHook(&ProcessShellOsEvents);
  sal::AddLocalNotificationListener(&gLocalListener);
  return flowing;
}

void CTarvockGameApp::Shutdown() {
  sal::RemoveLocalNotificationListener(&gLocalListener);
  if (sal::GetShellHooks().processOsEvents == &ProcessShellOsEvents) SetShellOsEventHook(nullptr);
  // The level editor goes before the game it edits; its layers go with it.
  CEntitiesTool::DestroyInstance();
  ReleaseDebugDrawer();
  EndGame();
  if (CCfgSetsMgr* sets = GetService<CCfgSetsMgr>()) {
    RemoveService(sets);
    cfg::DestroyObject(0, sets);
  }
  CGameApp::Shutdown();
  ReleaseGuiStandIns();
}

void CTarvockGameApp::AddGameModule(IGameModule* module, bool enable) {
  CGameModuleManager* modules = GetModuleManager();
  if (!module || !modules) {
    cfg::DestroyObject(0, module);
    return;
  }
  const u32 index = modules->AddModule(module);
  if (index == CGameModuleManager::kNoModule) return;
  mCreatedModules.push_back(module);
  if (enable) modules->EnableModule(index);
}

void CTarvockGameApp::ReportFailedStart() const {
  const char* config = GetConfigFile().GetFullPath();
  if (!GetConfigRoot().IsValid()) {
    QOZ_ASSERT_MSG(false, "application: the configuration \"%s\" is missing or unreadable", config ? config : "");
  } else if (!GetEngine()) {
    QOZ_ASSERT_MSG(false, "application: the engine could not start from the \"Engine\" settings of \"%s\"",
                   config ? config : "");
  } else {
    QOZ_ASSERT_MSG(false, "application: the game framework did not start (configuration \"%s\")", config ? config : "");
  }
}

bool CTarvockGameApp::InitGame() {
  CGameModuleManager* modules = GetModuleManager();
  // 1-3. The private data, the game states and the script functions.
  mData = Create<TData>(this);
  CGameStates* states = Create<CGameStates>(modules);
  AddService(states);
  if (states) {
    states->AddEventListener(gut::CStateGraph::TListener(this, &CTarvockGameApp::OnStatesEvent));
    RegisterTarvockScriptFunctions(*states);
    RegisterDebugDataCommands(*states);
    // 4.
    RegisterAppTriggers(*states);
  }
  // 5.
  if (!GetService<CTelephonyService>()) AddService(Create<CTelephonyService>());
  // The handlers belong to this stage's private data: a restart installs them again.
  if (CTelephonyService* telephony = GetService<CTelephonyService>(); telephony && mData) {
    telephony->AddEventHandler(sal::EEvent_EnterForeground, CTelephonyService::THandler(mData, &TData::OnForeground));
    telephony->AddEventHandler(sal::EEvent_FocusChanged, CTelephonyService::THandler(mData, &TData::OnFocusChanged));
  }
  // 6.
  if (modules) modules->SetUpdatePeriod(kUpdatePeriod);
  CChannelRegistry::Get()->SetUpdatePeriod(kUpdatePeriod);
  // 7.
  mChannel = Create<CChannel>("Application");
  if (mChannel && mData) {
    mChannel->RegisterCallback<TMsgLimitFPS>(mData, &TData::OnLimitFPS);
    mChannel->RegisterCallback<TMsgSetSpeedFactor>(mData, &TData::OnSetSpeedFactor);
    mChannel->RegisterCallback<TMsgRaiseAction>(mData, &TData::OnRaiseAction);
    mChannel->RegisterCallback<TMsgEndMatch>(mData, &TData::OnEndMatch);
    mChannel->RegisterCallback<TMsgPauseGame>(mData, &TData::OnPauseGame);
    mChannel->RegisterCallback<TMsgStartMatch>(mData, &TData::OnStartMatch);
    mChannel->RegisterCallback<TMsgReloadGameStates>(mData, &TData::OnReloadGameStates);
  }
  // Before the flow starts: the tool hears of the first level on the channel just made.
  OfferEntitiesEditor();
  // 8.
  // The platform layer is there before the community manager reads its configuration and asks for the
  // Game Center player: the ask then reaches the layer, whenever the second stage comes.
  if (mData && !mData->mCommunityLists) mData->mCommunityLists = Create<CCommunityLists>(states);
  if (mData && mData->mCommunityLists) mData->mCommunityLists->InstallGameKit(GetConfigRoot().DictFind("GameCenter"));
  gui::CGameDataManager* data = GetGameDataManager();
  social::url::SetLinkServiceSource(&ReadLinkServiceSettings);
  social::ads::ChartboostSetEndpointSource(&ReadAdNetworkSettings);
  social::tapjoy::CTapjoy::SetEndpointSource(&ReadOfferWallSettings);
  social::CCommunityManagerModule* community =
      Create<social::CCommunityManagerModule>(&script::CallbackForPushNotifications,
                                              &script::CallbackForLocalNotifications);
  AddGameModule(community, true);
  if (community && data && modules && modules->FindModule(community) != CGameModuleManager::kNoModule)
    data->RegisterProvider(community);
  // 9.
  qot::time::SetMaxStep(kMaxSchedulerStep);
  // 10.
  mGlobalSettings = Create<CSettings>(data, NS("GlobalSettings"), true);
  AddService(mGlobalSettings);
  mVariables = Create<CVariables>(data);
  AddService(mVariables);
  // 11.
  if (CTranslate* old = GetService<CTranslate>()) {
    if (data) data->UnregisterProvider(&old->GetProvider());
    RemoveService(old);
    cfg::DestroyObject(0, old);
  }
  AddService(Create<CTranslate>(data));
  // 12.
  mHudProvider = Create<CHUDLayoutProvider>();
  if (mHudProvider && data) data->RegisterProvider(mHudProvider);
  // 13.
  if (!mInitialised) {
    const TGameControlTypes types = GetGameControlTypes();
    for (u32 i = 0; i < types.mCount; ++i)
      guicontrols::RegisterControlType(types.mTypes[i].mName, types.mTypes[i].mCreate, types.mTypes[i].mReplace);
  }
  // 14-15.
  InitStatIds();
  CDeviceProfiles::Get()->Load();
  // 16. The keys are settings of the configuration: handed on as they are, never logged. A pair the
  // store refuses is reported by name (the saves are then written without a cipher).
  if (data) {
    const resLock& root = GetConfigRoot();
    if (!data->SetCryptKeys(root.DictFind("crypto_key_header").AsString(""),
                            root.DictFind("crypto_key_body").AsString(""))) {
      const char* config = GetConfigFile().GetFullPath();
      QOZ_ASSERT_MSG(false,
                     "application: the save keys of \"%s\" were refused: \"crypto_key_header\" must be 8 "
                     "characters and \"crypto_key_body\" at least 32; the profile is saved without a cipher",
                     config ? config : "");
    }
  }
  // 17-23.
  CreateModules();
  // 24.
  return mData && mData->StartFlow(NS("Start"), "bootstrap.states.bin");
}

void CTarvockGameApp::CreateModules() {
  AddGameModule(Create<gut::app::CDownloadNewContentModule>(), false);
  AddGameModule(Create<CUniqueIdModule>(), false);

  CLocationsRegistry::Get();
  CTarvockFileRegistry::Get();
  CDataDrivenProviderLibrary::Get();
  CDataDrivenProviderLibrary::SetQueryDataManager(GetGameDataManager());
  CLanguagesList::SetAssetsFlush(&CGUIAssetsCache::FlushIfExists);
  CLanguagesList::Get()->Init(GetService<CTranslate>(), mChannel);
  ArrangeGuiLayers();

  AddGameModule(Create<CExitFlowModule>(), false);
  AddGameModule(Create<CTarvockGameModule>(), false);
  AddGameModule(Create<CLevelDriverModule>(), false);
  AddGameModule(Create<gut::CMultiplayerGameModule>(), false);
  AddGameModule(Create<CTransitionModule>(), false);
  AddGameModule(Create<CSplashScreenModule>(), false);
  AddGameModule(Create<CUsageSharingModule>(), false);
  AddGameModule(Create<CScoreBoardModule>(), false);
  AddGameModule(Create<CCustomizerGameModule>(), false);
  AddGameModule(Create<CRespawnModule>(), false);
  AddGameModule(Create<CMatchConfigModule>(), false);
  AddGameModule(Create<CLobbyModule>(), false);
  AddGameModule(Create<CFactionBalancerModule>(), false);
  AddGameModule(Create<CMatchBrowserModule>(), false);
  AddGameModule(Create<CPlayerCreationGameModule>(), false);
  AddGameModule(Create<CShopModule>(), true);
  AddGameModule(Create<CShopGameModule>(), false);
  AddGameModule(Create<CChartboostModule>(), false);
  AddGameModule(Create<CMatchStatsModule>(), false);
  AddGameModule(Create<CSkillsGameModule>(), false);
  AddGameModule(Create<CHttpStatusMesgModule>(), false);
  AddGameModule(Create<CLoadingProgressModule>(), false);
  AddGameModule(Create<CNotificationsGameModule>(), false);
  AddGameModule(Create<COnlineGameServicesModule>(), true);
  AddGameModule(Create<CMultiplayerPartyGameModule>(), true);
  AddGameModule(Create<CPopUpModule>(), true);
  AddGameModule(Create<CBuySuggestionsModule>(), true);
  AddGameModule(Create<CProfilesGameModule>(), false);
  AddGameModule(Create<CEventsGameModule>(), true);

  // 18.
  CGameModuleManager* modules = GetModuleManager();
  if (modules) {
    const u32 exitFlow = modules->FindModuleByType(dtl::TypeId<CExitFlowModule>::Id());
    if (exitFlow != CGameModuleManager::kNoModule) {
      modules->EnableModule(exitFlow);
      if (modules->GetDesc(exitFlow).mState != CGameModuleManager::kRemoved) SetExitFlowLayouts();
    }
  }
  // 19-20.
  if (mData) mData->InitGUIConfiguration();
  AddGameModule(Create<CAchievementsModule>(), true);
  AddGameModule(Create<CDailyRewardsModule>(), false);
  AddGameModule(Create<CMissionGameModule>(), true);
  AddGameModule(Create<CPlayerProgressionModule>(), true);
  // 21.
  if (!CSingleton<CTarvockMetrics>::Exists()) CTarvockMetrics::Get();
  CMotor::CreateOrderPool();
  if (!InitActionsPool()) QOZ_ASSERT_MSG(false, "the actions' item pool could not be made");
  // 22.
  if (mData) {
    mData->mSystemInfo = Create<CSystemInfoProvider>("SystemInfoProvider");
    const s32 now = s32(sal::GetTimeMs());
    mData->mLastFrameTime = now;
    mData->mLastSaveTime = now;
  }
  // 23.
  AddGameModule(Create<COnlineStorageModule>(), true);
}

void CTarvockGameApp::SetExitFlowLayouts() {
  CGameModuleManager* modules = GetModuleManager();
  CExitFlowModule* exitFlow = modules->FindModule<CExitFlowModule>();
  gut::CMultiplayerGameModule* multiplayer = modules->FindModule<gut::CMultiplayerGameModule>();
  // The multiplayer module's name is the category of most flows; it is created before the exit flows.
  if (!exitFlow || !multiplayer) return;
  const NS category = multiplayer->GetName();
  const char* processing = "data/gui/ui/ExitFlow_Processing.ui";
  const char* init = "data/gui/ui/ExitFlow_Init.ui";
  exitFlow->SetAllExitFlowLayouts(category, nullptr, processing, init, processing);
  exitFlow->SetAllExitFlowLayouts(NS("Multiplayer_emulate"), nullptr, processing, init, processing);
  exitFlow->SetExitFlowLayouts(category, NS("EXIT_MULTIPLAYER"), nullptr, processing, nullptr, processing);
  exitFlow->SetExitFlowLayouts(category, NS("EXIT_MULTIPLAYER_RESTART_PROFILE"), nullptr, processing, nullptr,
                               processing);
  exitFlow->SetExitFlowLayouts(category, NS("EXIT_SESSION"), "data/gui/ui/ExitFlow_PreInit_ExitSession.ui",
                               processing, nullptr, processing);
  exitFlow->SetExitFlowLayouts(category, NS("MULTIPLAYER_INFORMATIVE"), nullptr, nullptr, init, nullptr);
}

void CTarvockGameApp::RemoveModule(TTypeKey type) {
  CGameModuleManager* modules = GetModuleManager();
  if (!modules) return;
  const u32 index = modules->FindModuleByType(type);
  if (index == CGameModuleManager::kNoModule) return;
  IGameModule* module = modules->GetModule(index);
  modules->RemoveModule(index);
  for (u32 i = 0; i < mCreatedModules.size(); ++i) {
    if (mCreatedModules[i] != module) continue;
    mCreatedModules.erase(mCreatedModules.begin() + i);
    break;
  }
  cfg::DestroyObject(0, module);
}

void CTarvockGameApp::EndGame() {
  if (!mData && !mChannel && mCreatedModules.empty() && !GetService<CGameStates>()) return;
  // The level editor goes before the game it edits (a restarted game offers it again).
  CEntitiesTool::DestroyInstance();
  CGameModuleManager* modules = GetModuleManager();
  gui::CGameDataManager* data = GetGameDataManager();
  auto disable = [modules](TTypeKey type) {
    if (!modules) return;
    const u32 index = modules->FindModuleByType(type);
    if (index != CGameModuleManager::kNoModule) modules->DisableModule(index);
  };
  // 1. The cached pictures' textures go before the graphics do; the metrics session ends, and the
  // telemetry queue, which holds its last record, is uploaded within a bounded wait and what is left
  // goes to disk: a program on this platform may end without ever losing focus. 2. The social bridge is found by name, as the game creates it.
  if (CGUIAssetsCache* cache = CSingleton<CGUIAssetsCache>::Get()) cache->Clear();
  if (CTarvockMetrics* metrics = CSingleton<CTarvockMetrics>::Get()) metrics->EndSession(false);
  if (modules)
    if (CTarvockTelemetryModule* telemetry = modules->FindModule<CTarvockTelemetryModule>()) {
      if (!telemetry->FlushBeforeExit())
        std::printf("quillbrawler: telemetry: the service did not take every event before the end; the rest is kept "
                    "for the next start\n");
      telemetry->SaveNow();
    }
  // What the last match paid goes up before the end too (the run may end on the results), within a
  // bounded wait; what the service did not take is uploaded at the next start.
  if (modules)
    if (CProfilesGameModule* profiles = CProfilesGameModule::GetInstance())
      if (COnlineStorageModule* storage = modules->FindModule<COnlineStorageModule>())
        if (!profiles->FlushUploadBeforeExit(*storage))
          std::printf("quillbrawler: online profile \"%s\": not uploaded before the end; it goes up at the next start\n",
                      profiles->GetOnlineUserId().c_str());
  if (modules) {
    const u32 bridge = modules->FindModuleByName(NS("CSocialBridge"));
    if (bridge != CGameModuleManager::kNoModule) modules->DisableModule(bridge);
    if (social::CCommunityManagerModule* community = modules->FindModule<social::CCommunityManagerModule>()) {
      if (data && community->GetRegisteredManager() == data) data->UnregisterProvider(community);
      disable(dtl::TypeId<social::CCommunityManagerModule>::Id());
    }
  }
  // 3-4.
  RemoveModule<CDirtyWordsChecker>();
  SaveSettings();
  // 5.
  disable(dtl::TypeId<CMultiplayerPartyGameModule>::Id());
  // 6-7.
  gut::IGuiSystem* gui = gut::GetGuiSystem();
  const dtl::vector<qot::io::CFileId> noLayouts;
  if (gui) gui->SetLayouts(noLayouts, 0);
  if (mData) {
    cfg::DestroyObject(0, mData->mSystemInfo);
    mData->mSystemInfo = nullptr;
  }
  CGameStates* states = GetService<CGameStates>();
  if (states) UnregisterAppTriggers(*states);
  // 9-10.
  if (states) states->SetState(NS("End"));
  if (gui) gui->SetLayouts(noLayouts, 0);
  // 11.
  if (CTelephonyService* telephony = GetService<CTelephonyService>(); telephony && mData) {
    telephony->RemoveEventHandler(sal::EEvent_EnterForeground, CTelephonyService::THandler(mData, &TData::OnForeground));
    telephony->RemoveEventHandler(sal::EEvent_FocusChanged, CTelephonyService::THandler(mData, &TData::OnFocusChanged));
  }
  if (mData) {
    mData->ReleasePackages();
    // The community lists' providers leave the GUI's manager, and the platform layer goes before the
    // community module: its systems then find no layer installed.
    cfg::DestroyObject(0, mData->mCommunityLists);
    mData->mCommunityLists = nullptr;
  }
  cfg::DestroyObject(0, mData);
  mData = nullptr;

  // 12.
  RemoveModule<CFriendsGameModule>();
  RemoveModule<CEventsGameModule>();
  RemoveModule<CUniqueIdModule>();
  RemoveModule<COnlineStorageModule>();
  RemoveModule<COnlineGameServicesModule>();
  RemoveModule<CShopModule>();
  RemoveModule<CTarvockRemoteTimeModule>();
  RemoveModule<CLocalPushNotificationsModule>();
  RemoveModule<CMultiplayerPartyGameModule>();
  // The social bridge is the start-up flow's ("TARVOCK_EnableCommunityBridge"), not the application's.
  RemoveModule<social::CSocialBridge>();
  RemoveModule<CNotificationsGameModule>();
  RemoveModule<CLoadingProgressModule>();
  RemoveModule<CSkillsGameModule>();
  RemoveModule<CChartboostModule>();
  RemoveModule<CTutorialGameModule>();
  RemoveModule<CShopGameModule>();
  RemoveModule<CMainMenuGameModule>();
  RemoveModule<CPlayerCreationGameModule>();
  RemoveModule<CMatchBrowserModule>();
  RemoveModule<CFactionBalancerModule>();
  RemoveModule<CLobbyModule>();
  RemoveModule<CMatchConfigModule>();
  RemoveModule<CRespawnModule>();
  RemoveModule<CCustomizerGameModule>();
  RemoveModule<CScoreBoardModule>();
  RemoveModule<CUsageSharingModule>();
  RemoveModule<CSplashScreenModule>();
  RemoveModule<CTransitionModule>();
  RemoveModule<gut::CMultiplayerGameModule>();
  RemoveModule<CTarvockGameModule>();
  RemoveModule<CExitFlowModule>();
  RemoveModule<social::CCommunityManagerModule>();
  RemoveModule<CProfilesGameModule>();
  RemoveModule<CMusicGameModule>();
  RemoveModule<CSoundGameModule>();
  // 13.
  if (CDeviceProfiles* profiles = CSingleton<CDeviceProfiles>::Get()) profiles->Unload();
  if (CGameParams* params = CSingleton<CGameParams>::Get()) params->Release();
  ClearDataLibraries();
  if (CLanguagesList* languages = CSingleton<CLanguagesList>::Get()) languages->Shutdown();
  if (CDataDrivenProviderLibrary* providers = CSingleton<CDataDrivenProviderLibrary>::Get()) providers->Clear();
  // 14.
  RemoveModule<CHttpStatusMesgModule>();
  RemoveModule<gut::app::CDownloadNewContentModule>();
  RemoveModule<CMissionGameModule>();
  RemoveModule<CAchievementsModule>();
  RemoveModule<CPopUpModule>();
  RemoveModule<CBuySuggestionsModule>();
  RemoveModule<CMatchStatsModule>();
  RemoveModule<gut::CCommunityModule>();
  RemoveModule<CDailyRewardsModule>();
  RemoveModule<CToolsGameModule>();
  RemoveModule<CPlayerProgressionModule>();
  RemoveModule<CTarvockTelemetryModule>();
  // Whatever else the stages added (the frame-rate meter), latest first.
  for (u32 i = mCreatedModules.size(); i-- > 0;) RemoveModule(mCreatedModules[i]->GetTypeId());
  mCreatedModules.clear();
  // 15.
  if (modules) modules->PurgeRemoved();
  // The collector leaves the channel, the states and the GUI's data before they go.
  if (CTarvockMetrics* metrics = CSingleton<CTarvockMetrics>::Get()) metrics->Shutdown();
  // 16.
  cfg::DestroyObject(0, mChannel);
  mChannel = nullptr;
  // 17.
  CMotor::DestroyOrderPool();
  // 18.
  CSingletonRepository::GetInstance().DestroyAll();
  // Every level and its actions are gone by now.
  ReleaseActionsPool();
  // 19.
  if (mHudProvider) {
    if (data) data->UnregisterProvider(mHudProvider);
    cfg::DestroyObject(0, mHudProvider);
    mHudProvider = nullptr;
  }
  // 20.
  if (states) {
    states->RemoveEventListener(gut::CStateGraph::TListener(this, &CTarvockGameApp::OnStatesEvent));
    RemoveService(states);
    cfg::DestroyObject(0, states);
  }
  RemoveService(mVariables);
  cfg::DestroyObject(0, mVariables);
  mVariables = nullptr;
  RemoveService(mGlobalSettings);
  cfg::DestroyObject(0, mGlobalSettings);
  mGlobalSettings = nullptr;
  // Every module's providers have left it by now.
  gui::IInformationProvider::ReleaseRegistryIfEmpty();
}

void CTarvockGameApp::ArrangeGuiLayers() {
  const gfxGui gui = gfx::CAPI::GetGui();
  if (gui.IsEmpty()) return;
  const NS hudName("HUD");
  const gfxGuiLayer scene = gui.FindLayer(NS("SceneDraw"));
  if (!scene.IsEmpty()) scene.MoveToBottom();
  const gfxGuiLayer hud = gui.FindLayer(hudName);
  if (!hud.IsEmpty()) {
    hud.MoveToBottom();
    const NS one("1");
    for (u32 i = 1; i < gui.GetLayerCount(); ++i) {
      if (gui.GetLayer(i).GetName() == one) break;
      hud.MoveUp();
    }
  }
  const gfxGuiLayer zero = gui.FindLayer(NS("0"));
  if (!zero.IsEmpty()) zero.MoveToBottom();
  gfxGuiLayer popup = gui.FindLayer(NS("Popup"));
  if (popup.IsEmpty()) popup = gui.CreateLayer(NS("Popup"), 1);
  if (!popup.IsEmpty()) popup.MoveToTop();
}

void CTarvockGameApp::OnStatesEvent(GameStates::EEventType event, const NS& name) {
  if (event == GameStates::kTransitionTaken && gTransitionObserver) gTransitionObserver(name.c_str());
  if (event != GameStates::kStateEntered) return;
  ++mStatesEntered;
  if (gStateObserver) gStateObserver(name.c_str());
}

// --- The private data ----------------------------------------------------------------------------

bool CTarvockGameApp::TData::StartFlow(const NS& flow, const char* fileName) {
  CGameStates* states = mApp ? mApp->GetService<CGameStates>() : nullptr;
  if (!states) return false;
  resFileId entry;
  if (!CTarvockFileRegistry::Get()->GetFile(kGameStatesFileEntry, &entry)) {
    QOZ_ASSERT_MSG(false, "game states: the file registry names no states folder; flow \"%s\" not started", flow.c_str());
    return false;
  }
  char name[kMaxStatesName + 1] = {};
  const qot::CCommandLine& line = mApp->GetCommandLine();
  if (line.HasOption("GameStates")) {
    line.GetOptionString("GameStates", name, s32(sizeof name), "");
    // The option names a file of the states' folder; a name that leads elsewhere is not followed.
    if (sal::StrChr(name, '/') || sal::StrChr(name, '\\') || sal::StrStr(name, "..")) {
      QOZ_ASSERT_MSG(false, "GameStates: \"%s\" is not a file name of the states' folder", name);
      return false;
    }
    const char* extension = entry.GetExtensionId().c_str();
    if (name[0] && extension[0]) {
      sal::StrCat(name, s32(sizeof name), ".", -1);
      sal::StrCat(name, s32(sizeof name), extension, -1);
    }
  } else {
    sal::StrCopy(name, s32(sizeof name), fileName ? fileName : "");
  }
  const resFileId file(entry.GetFolderId().c_str(), name);
  states->LoadStates(file.GetFileId());
  // The flow's state may move on at once; what counts is that a state was entered at all.
  const u32 entered = mApp->mStatesEntered;
  states->SetState(flow);
  if (mApp->mStatesEntered != entered) return true;
  const char* path = file.GetFileId().GetFullPath();
  QOZ_ASSERT_MSG(false, "game states: flow \"%s\" not started: \"%s\" is missing, unreadable or has no such state",
                 flow.c_str(), path ? path : "");
  return false;
}

void CTarvockGameApp::TData::InitGUIConfiguration() {
  CDeviceProfiles* profiles = CDeviceProfiles::Get();
  const GVec2<float> reference = profiles->GetReferenceResolution();
  qot::SetVirtualScreenSize(ClampFloatToInt(reference.x), ClampFloatToInt(reference.y));
  IDeviceProfilesHost* host = GetDeviceProfilesHost();
  TGuiTagList tags;
  tags.push_back(NS("iPad"));
  host->SetGuiReferenceResolution(1024, 768, tags);
  tags.clear();
  dtl::vector<const char*> guiTags;
  profiles->GetGuiTags(guiTags);
  for (u32 i = 0; i < guiTags.size(); ++i) tags.push_back(NS(guiTags[i] ? guiTags[i] : ""));
  host->SetGuiReferenceResolution(ClampFloatToUInt(reference.x), ClampFloatToUInt(reference.y), tags);
}

void CTarvockGameApp::TData::OnLimitFPS(const TMsgLimitFPS* message) { mFpsLimit = message->mFps; }

void CTarvockGameApp::TData::OnSetSpeedFactor(const TMsgSetSpeedFactor* message) {
  // No sender uses a factor of 0 or below; both periods stay as they are then.
  if (!(message->mFactor > 0.0f)) return;
  const double period = 33.0 / double(message->mFactor);
  // A factor above 33 would give 0 ms, a period no fixed-step process runs at: 1 ms is as fast as
  // the updates go.
  const u32 ms = period >= 4294967295.0 ? 0xFFFFFFFFu : period < 1.0 ? 1u : u32(period);
  if (CGameModuleManager* modules = mApp->GetModuleManager()) modules->SetUpdatePeriod(ms);
  CChannelRegistry::Get()->SetUpdatePeriod(ms);
  if (CEngine* engine = mApp->GetEngine()) engine->SetSpeedFactor(message->mFactor);
}

void CTarvockGameApp::TData::OnRaiseAction(const TMsgRaiseAction* message) {
  if (CGameStates* states = mApp->GetService<CGameStates>()) states->RaiseAction(message->mAction);
}

void CTarvockGameApp::TData::OnEndMatch(const TMsgEndMatch*) { mInMatch = false; }
void CTarvockGameApp::TData::OnPauseGame(const TMsgPauseGame* message) { mPaused = message->mPaused; }
void CTarvockGameApp::TData::OnStartMatch(const TMsgStartMatch*) { mInMatch = true; }

void CTarvockGameApp::TData::OnReloadGameStates(const TMsgReloadGameStates* message) {
  StartFlow(message->mState, message->mFileName.c_str());
}


}  // namespace qoz::game
