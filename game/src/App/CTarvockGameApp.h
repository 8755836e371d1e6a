#pragma once
// The game's application object and its entry: the engine modules the program registers, the factory
// the runtime's "app" module calls, and the first start-up stage, which creates the services, the
// "Application" channel, the script functions, the GUI control types and the game modules in a fixed
// order, then starts the flow "Start" of the bootstrap states.
#include "Game/WeakPtr.h"
#include "gut/CGameApp.h"
#include "gut/CStateGraph.h"
#include "qot/modules/CApplication.h"

namespace qoz {
class CGameStates;
class CSettings;
}  // namespace qoz

namespace qoz::game {

class CChannel;
class CSystemInfoProvider;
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

  // The application's private data: what its handlers and script functions keep between frames.
  struct TData : public CWeakRefTarget {
    explicit TData(CTarvockGameApp* app) : mApp(app) {}
    ~TData();

    // Loads a states file into the game states and enters the flow's state. The command-line option
    // "GameStates" names another file of the states' folder.
    void StartFlow(const qot::HashStringNS& flow, const char* fileName);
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

    CTarvockGameApp* mApp;
    s32 mLastSaveTime = 0;
    bool mSecondStageDone = false;
    CSystemInfoProvider* mSystemInfo = nullptr;  // owned
    s32 mLastFrameTime = 0;
    u32 mFpsLimit = 30;
    bool mPaused = false;
    bool mInMatch = false;
    u32 mUpdatePeriod = kUpdatePeriod;
  };

  explicit CTarvockGameApp(const qot::io::CFileId& configFile);
  ~CTarvockGameApp() override;

  // The base's start-up result; on success the first stage has run.
  bool Init() override;
  // Tears the first stage down, then ends the base application.
  void Shutdown() override;

  // The first stage. Runs again on a restart, skipping its once-only steps.
  void InitGame();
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

  // Who hears the game states' entries (the program prints them); installed before the application
  // starts. Null: nobody.
  using TStateObserver = void (*)(const char* state);
  static void SetStateObserver(TStateObserver observer);

 private:
  void OnStatesEvent(GameStates::EEventType event, const qot::HashStringNS& name);
  void AddGameModule(IGameModule* module, bool enable);
  void CreateModules();
  void SetExitFlowLayouts();

  CChannel* mChannel = nullptr;
  TData* mData = nullptr;
  CSettings* mGlobalSettings = nullptr;
  CVariables* mVariables = nullptr;
  bool mInitialised = false;
  CHUDLayoutProvider* mHudProvider = nullptr;
  // The game modules the first stage added, in order of addition.
  dtl::vector<IGameModule*> mCreatedModules;
};

// The configuration sets' start functions; all but the tools module's have nothing to start.
void InitTarvockBindings();
void InitDebugDrawer();
void InitEntityEditor();
void InitScreenshotDump();
void InitToolsModule();

// The runtime's "app" module calls it: "GameApp.cfg" unless "-cfg" names another file (the first one
// given), and the game-instance number of the last "-GameInstance". Null when allocation fails.
qot::CApplication* CreateApplication(int count, const char* const* arguments);

}  // namespace qoz::game
