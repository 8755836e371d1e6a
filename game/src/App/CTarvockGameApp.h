#pragma once
// The game's application object and its entry: the engine modules the program registers, the factory
// the runtime's "app" module calls, and the first start-up stage, which creates the services, the
// "Application" channel, the script functions, the GUI control types and the game modules in a fixed
// order, then starts the flow "Start" of the bootstrap states.
#include "Game/BundleInfo.h"
#include "Game/WeakPtr.h"
#include "gut/CGameApp.h"
#include "gut/CStateGraph.h"
#include "qot/dtl/map.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/modules/CApplication.h"
#include "res/resLock.h"

namespace qoz {
class CEngine;
class CGameStates;
class CSettings;
}  // namespace qoz

namespace qoz::gut {
class CCommunityModule;
}

namespace qoz::game {

class CChannel;
class CSystemInfoProvider;
class CCommunityLists;
class CHUDLayoutProvider;
class CVariables;
struct TMsgLimitFPS;
struct TMsgSetSpeedFactor;
struct TMsgRaiseAction;
struct TMsgEndMatch;
struct TMsgPauseGame;
struct TMsgStartMatch;
struct TMsgReloadGameStates;

class CTarvockGameApp : public CGameApp {
 public:
  static constexpr u32 kUpdatePeriod = 33;
  static constexpr u32 kMaxSchedulerStep = 500;
  static constexpr u32 kGameStatesFileEntry = 2;
  static constexpr u32 kMaxStatesName = 255;
  static constexpr u32 kLoadingUpdatePeriod = 250;
  static constexpr u32 kDefaultFpsLimit = 30;
  // The saved data is written once it has been left unchanged this long.
  static constexpr s32 kSaveDelay = 1000;
  static constexpr u32 kMaxProfileName = 255;
  static constexpr const char* kProfileSaveFile = "save/profile.dat";

  // The online services whose settings the online settings document holds, by index.
  enum EOnlineService : u32 {
    kProfileOnlineSettings = 0,
    kRemoteTimeServerSettings = 1,
    kShopServerSettings = 3,
    kGameServicesSettings = 4,
    kTelemetrySettings = 5,
    kURLShortenerSettings = 6,
  };

  // The application's private data: what its handlers and script functions keep between frames.
  struct TData : public CWeakRefTarget {
    explicit TData(CTarvockGameApp* app) : mApp(app) {}
    ~TData();

    // Loads a states file into the game states and enters the flow's state. The command-line option
    // "GameStates" names another file of the states' folder. False, with a report naming the file,
    // when the flow could not be entered.
    bool StartFlow(const qot::HashStringNS& flow, const char* fileName);
    // The GUI's reference resolutions: 1024 x 768 for "iPad", and the active device profile's.
    void InitGUIConfiguration();

    void OnLimitFPS(const TMsgLimitFPS* message);
    void OnSetSpeedFactor(const TMsgSetSpeedFactor* message);
    void OnRaiseAction(const TMsgRaiseAction* message);
    void OnEndMatch(const TMsgEndMatch* message);
    void OnPauseGame(const TMsgPauseGame* message);
    void OnStartMatch(const TMsgStartMatch* message);
    void OnReloadGameStates(const TMsgReloadGameStates* message);
    void OnForeground();
    void OnFocusChanged();

    // The application's own script functions.
    void OnSetTimeout(const CPropTable& arguments);
    void OnCheckTimeout(const CPropTable& arguments);
    void OnResetTimeout(const CPropTable& arguments);
    void OnSwitchFPSMode();
    void OnSetRenderScale(const CPropTable& arguments);
    void OnInitAfterDownloadData();
    void OnTriggerReloadGameStates(const CPropTable& arguments);
    void OnRestartGame();
    void OnSetSPEntryPoint(const CPropTable& arguments);
    void OnCheckSPEntryPoint(const CPropTable& arguments);
    void OnSetDataTokenList(const CPropTable& arguments);

    // Steps the frame-rate meter to its next mode (0 off, 1 compact, 2 frame, 3 resource).
    void SetFpsMode(s32 mode);
    void ReleasePackages();

    struct TTimeout {
      s32 mStart = 0;  // game clock, ms
      float mDuration = 0.0f;  // ms
    };

    CTarvockGameApp* mApp;
    s32 mLastSaveTime = 0;
    bool mSecondStageDone = false;
    gut::CCommunityModule* mCommunity = nullptr;
    CCommunityLists* mCommunityLists = nullptr;  // owned
    CSystemInfoProvider* mSystemInfo = nullptr;  // owned
    // One per package the second stage mounted; each unmounts its package when released.
    dtl::vector<qot::io::CMountHandle*> mPackages;
    s32 mLastFrameTime = 0;
    u32 mFpsLimit = kDefaultFpsLimit;
    bool mPaused = false;
    bool mInMatch = false;
    resLock mOnlineSettings;
    s32 mFpsMode = 0;
    dtl::map<qot::HashStringNS, TTimeout> mTimeouts;
    float mRenderScale = 1.0f;
    qot::HashStringNS mEntryPoint;
    u32 mUpdatePeriod = kUpdatePeriod;
  };

  explicit CTarvockGameApp(const qot::io::CFileId& configFile);
  ~CTarvockGameApp() override;

  // The base's start-up result; on success the first stage has run.
  bool Init() override;
  // Tears the first stage down, then ends the base application.
  void Shutdown() override;
  // Once per engine tick: automatic saving, frame pacing and a requested restart. False only once a
  // quit was asked for, so that the program ends.
  bool Update() override;

  // The second start-up stage: everything that depends on downloaded data. Runs once per start.
  void OnInitAfterDownloadData();
  // The saved settings, in the file the game parameter "settings_file" names in "save". Skipped
  // when saving is not allowed now.
  void SaveSettings();
  // Writes an empty dictionary over "save/profile.dat" and the settings file (both specific to the
  // game instance) through the GUI's save store, and lets the second stage run again. Nothing is
  // written without the GUI's game-data manager.
  void ClearSaveFiles();
  // Not while the file system is read-only, not before the second stage, and not during an unpaused
  // match.
  bool CanSave() const;
  // Module updates and channel flushes every 250 ms while a level loads, every 33 ms in play.
  void SetLoadingUpdatePeriod();
  void SetPlayUpdatePeriod();
  // The settings of one online service for the current environment; an empty lock when the
  // document, the service or the environment is missing.
  static void GetOnlineSettings(resLock& out, CTarvockGameApp* app, u32 service);
  // The same for a section named in the document ("AdNetworkSettings", "OfferWallSettings").
  static void GetOnlineSettings(resLock& out, CTarvockGameApp* app, const char* section);
  gut::CCommunityModule* GetCommunityModule() const;
  CSystemInfoProvider* GetSystemInfoProvider() const;

  // The first stage. Runs again on a restart, skipping its once-only steps. False when the flow
  // "Start" could not be entered.
  bool InitGame();
  // Names what a failed framework start left missing: the configuration, the engine, or the rest.
  void ReportFailedStart() const;
  // Undoes the first stage: what it created is destroyed, so that InitGame can run again from a
  // clean state.
  void EndGame();
  // Orders the 2D layers: "HUD" above "SceneDraw" and just below "1", "0" first, "Popup" last. A layer
  // that does not exist is not moved.
  void ArrangeGuiLayers();

  // The game's application object, null when the application is not one.
  static CTarvockGameApp* GetInstance();

  CChannel* GetApplicationChannel() const { return mChannel; }
  TData* GetData() const { return mData; }
  CSettings* GetGlobalSettings() const { return mGlobalSettings; }
  CVariables* GetVariables() const { return mVariables; }
  bool IsInitialised() const { return mInitialised; }
  CGameStates* GetGameStates() const;
  // The file the saved settings live in: "save/<settings_file>", specific to the game instance.
  // False when the game parameter is not a plain file name.
  static bool GetSettingsFile(qot::io::CFileId& out);

  // How long Update sleeps to hold the frame rate: the rest of 1000 / fps ms since the last frame's
  // end, 0 when that is already spent or there is no limit.
  static s32 GetPacingSleep(s32 lastFrameTime, u32 fpsLimit, s32 now);
  // Tests replace the sleep; null restores the platform's.
  using TSleeper = void (*)(u32 ms);
  static void SetSleeper(TSleeper sleeper);
  // Who hears that the second stage is done (the program prints it). Null: nobody.
  using TStageObserver = void (*)();
  static void SetSecondStageObserver(TStageObserver observer);

  // Who hears the game states' entries (the program prints them); installed before the application
  // starts. Null: nobody.
  using TStateObserver = void (*)(const char* state);
  static void SetStateObserver(TStateObserver observer);
  // Where the WebSocket remote-control server's lines go (where it listens, why it did not start);
  // the tools module serves it in developer mode, when its configuration set or "-websocket <port>"
  // or the configuration's "WebSocket" / "Enabled" asks for it.
  using TWebSocketReport = void (*)(const char* text, bool error);
  static void SetWebSocketReport(TWebSocketReport sink);
  // Who hears the actions the flow acts on, each time one takes a transition (the program watches
  // for the multiplayer module's notifications); installed before the application starts. Null:
  // nobody.
  using TTransitionObserver = void (*)(const char* action);
  static void SetTransitionObserver(TTransitionObserver observer);
  // A run repeated from a seed (the program's "-seed"), given before the application starts: the
  // game's and the engine's random numbers start from it instead of the clock, and since the program
  // then steps the engine clock a frame at a time, the frame pacing does not sleep.
  static void SetSeed(u32 seed);
  static bool IsSeeded();
  // A headless run: nobody sits at the controls, so the bots' brain plays the local player of a
  // single-player match. Given before the application starts.
  static void SetHeadless(bool headless);
  static bool IsHeadless();

 private:
  void OnStatesEvent(GameStates::EEventType event, const qot::HashStringNS& name);
  void AddGameModule(IGameModule* module, bool enable);
  void CreateModules();
  void SetExitFlowLayouts();
  void RegisterAppTriggers(CGameStates& states);
  void UnregisterAppTriggers(CGameStates& states);
  void MountExtraPackages();
  void LoadSavedSettings();
  void WriteLaunchSettings();
  void WriteSessionSettings();
  void ApplyRenderSettings();
  void RemoveModule(TTypeKey type);
  template <class T>
  void RemoveModule() {
    RemoveModule(dtl::TypeId<T>::Id());
  }

  CChannel* mChannel = nullptr;
  TData* mData = nullptr;
  CSettings* mGlobalSettings = nullptr;
  CVariables* mVariables = nullptr;
  bool mInitialised = false;
  // States entered so far: starting a flow is seen to work when it grows.
  u32 mStatesEntered = 0;
  CHUDLayoutProvider* mHudProvider = nullptr;
  // The game modules the first stage added, in order of addition.
  dtl::vector<IGameModule*> mCreatedModules;
};

// The configuration sets' start functions; all but the debug drawer's and the tools module's have
// nothing to start.
void InitTarvockBindings();
void InitDebugDrawer();
// Draws the debug drawer module, when one exists, through the engine's debug drawers.
void DrawDebugDrawer(CEngine* engine);
void ReleaseDebugDrawer();
void InitEntityEditor();
void InitScreenshotDump();
// Makes the tools module once, only with the game parameters' "developer_mode".
void InitToolsModule();
// Makes the entities tool, and so its "Entities Editor" menu item, when the run's debug server serves
// "Bindings"; nothing otherwise, nor when the tool exists.
void OfferEntitiesEditor();
// InitToolsModule when "-websocket" or the configuration's "WebSocket" / "Enabled" asks for the server.
void StartAskedToolsModule();

// The runtime's "app" module calls it: "GameApp.cfg" unless "-cfg" names another file (the first one
// given), and the game-instance number of the last "-GameInstance". Null when allocation fails.
qot::CApplication* CreateApplication(int count, const char* const* arguments);

}  // namespace qoz::game
