#pragma once
// The match from the game's side. Enabled by the game states, it asks the match configuration for
// the setup, creates the level of the chosen location and the player input, and turns the level's
// reports into the states' actions. While the match runs it counts the match time, announces the
// hurry-up, feeds the HUD clock and, on the host, ends the match at its time or score limit. Every
// end (limit reached, leaving, inactivity, host migration) becomes the matching end flow; it pauses
// and resumes, answers the level's questions, and keeps what a host migration needs to continue the
// match on a reloaded level.
#include "App/AppMessages.h"
#include "Data/CGameParams.h"
#include "Game/WeakPtr.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "gfx/api/Handles.h"
#include "gut/IGameModule.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

class CChannel;
class CLevel;
class CLevelDesc;
class CPlayerInput;
struct TMsgFreeSession;
struct TMsgQueryMatchTicks;
struct TMsgQueryLevelStatus;
struct TMsgQueryPlayerFaction;
struct TMsgEntityCreated;
struct TMsgActionEvent;
struct TMsgPlayerInactivity;
struct TMsgProjectileStatus;

class CTarvockGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "TarvockGameModule";
  static constexpr s32 kMsPerMatchTick = 33;
  static constexpr u32 kOfflinePlayerId = 0x8FFFFFF1u;  // low word of 0x8FFFFFFFFFFFFFF1
  static constexpr u32 kMigratedTimeBit = TMsgPlayerStatusOnMigration::kStartTime;
  // The most level ticks one update sends: a longer stall is caught up over the updates after it.
  static constexpr u32 kMaxTicksPerUpdate = 16;
  enum ELoadingError : s32 { kNoLoadingError = 0, kLoadingErrorGameEnded = 1 };

  // Where the states' actions go (queued, or raised at once): the game states unless a watcher is
  // set (tools and tests).
  using TActionSink = dtl::delegate<void(const qot::HashStringNS& action, bool queued)>;

  struct TData : CWeakRefTarget {
    s32 mMatchTimeMs = 0;
    TMatchConfig mMatchSetup;
    s32 mLevelStatus = -1;
    s32 mSinceTimeLimitSentMs = 0;
    float mBestScore = -1.0f;
    CTarvockGameModule* mOwner = nullptr;
    s32 mCameraLink = -1;
    bool mEndSent = false;
    // The host migration's records.
    qotNetInt64 mNewHostId;
    dtl::vector<qotNetInt64> mReadyPeers;
    TMsgPlayerStatusOnMigration* mPlayerStatus = nullptr;
    dtl::vector<TMsgProjectileStatus> mProjectiles;
    TLevelCacheData* mLevelCache = nullptr;
    // Time the playing level has still to step, in thirtieths of a millisecond (one tick is 1,000).
    u64 mTickCarry = 0;
    // Level ticks since the match began to run.
    u32 mLevelTicks = 0;

    ~TData();
    void DropSavedPlayerStatus();
    void DropSavedLevelCache();
  };

  CTarvockGameModule();
  ~CTarvockGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent& event) override;
  int OnTouch(const qot::input::TInputEvent& event) override;
  int OnAccelerometer(const qot::input::TInputEvent&) override { return 0; }
  int OnStick(const qot::input::TInputEvent& event) override;
  TTypeKey GetTypeId() override { return GetStaticTypeId(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  static TTypeKey GetStaticTypeId() { return dtl::TypeId<CTarvockGameModule>::Id(); }
  static const char* GetLoadingErrorName(s32 code);
  // The limits of the setup's options: -1 for "NO" or an option outside the tables.
  static s32 GetTimeLimitMs(s32 option);
  static s32 GetScoreLimit(s32 option);

  TMatchConfig* GetMatchSetup() { return &mData->mMatchSetup; }
  TData* GetData() const { return mData; }
  CLevel* GetLevel() const { return mLevel; }
  CPlayerInput* GetPlayerInput() const { return mPlayerInput; }
  s32 GetLoadingError() const { return mLoadingError; }
  s32 GetEndReason() const { return mEndReason; }
  bool IsPaused() const { return mPaused; }
  // Ticks sent to the level: one a frame while it loads, then one a level tick of match time.
  u32 GetFrameCount() const { return mFrameCount; }
  // The playing level's time: its ticks since the match began to run, 1/30 s each.
  u32 GetLevelTimeMs() const { return LevelTickTimeMs(mData->mLevelTicks); }
  void SetActionSink(const TActionSink& sink) { mActionSink = sink; }

  // ---- handlers ----
  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnEndMatch(const TMsgEndMatch* msg, CChannel* holder);
  void OnPauseGame(const TMsgPauseGame* msg);
  void OnAppFocusChanged(const TMsgOnAppFocusChanged* msg);
  void OnActionEvent(const TMsgActionEvent* msg);
  void OnPlayerInactivity(const TMsgPlayerInactivity* msg);
  void OnUpdateScoreBoard(const TMsgUpdateScoreBoard* msg);
  void OnSetTimeLimit(const TMsgSetTimeLimit* msg);
  void OnQueryMatchTicks(const TMsgQueryMatchTicks* msg);
  void OnQueryLevelStatus(const TMsgQueryLevelStatus* msg);
  void OnQueryPlayerFaction(const TMsgQueryPlayerFaction* msg);
  void OnPlayerDead(const TMsgPlayerDead* msg);
  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnLinkCameraToEntity(const TMsgLinkCameraToEntity* msg);
  // Host migration.
  void OnHostMigrationStatus(const TMsgHostMigrationStatus* msg);
  void OnLevelLoadedProcessed(const TMsgLevelLoadedProcessed* msg);
  void OnFreeSession(const TMsgFreeSession* msg);
  // The engine's render callback: the level's render step (0 while paused); none for an empty frame.
  void OnRender(unsigned elapsedMs);
  // The scene's post-update callback: the level's post-update step, none for an empty frame.
  void OnPostUpdate(gfxScene scene, int elapsedMs);
  // Script triggers.
  void RestartPlayer();
  void RespawnPlayer();
  void ResetHudToDefaults();
  void DevelopMatchEnd();
  void SetDefaultCamera();
  void HostMigrationServerReady();

 private:
  void QueueAction(const qot::HashStringNS& action);
  void RaiseAction(const qot::HashStringNS& action);
  void QueueLevelAction(const char* format);
  void SendLevelTicks(u32 elapsedMs);
  void HostEndCheck(u32 elapsedMs, s32 remainingSeconds);
  void DeclareEnd();
  void DestroyMatch();
  void DetachFrameCallbacks();
  bool SelectExitFlow(const char* category, const char* flow, const char* text, const char* title);
  CChannel* LevelChannel() const;
  CChannel* ControlsChannel() const;
  s32 GameMode() const { return mData->mMatchSetup.mGameMode; }

  TData* mData = nullptr;
  CLevel* mLevel = nullptr;
  CChannel* mAppChannel = nullptr;
  u32 mFrameCount = 0;
  bool mPaused = false;
  CPlayerInput* mPlayerInput = nullptr;
  const CLevelDesc* mLevelDesc = nullptr;
  s32 mLoadingError = kNoLoadingError;
  s32 mEndReason = -1;
  bool mHurryUpSent = false;
  bool mEndReceived = false;
  TActionSink mActionSink;
};

}  // namespace qoz::game
