#pragma once
// The game's analytics collector: a process-wide singleton (created on first use, destroyed with the
// singleton repository) that turns what it sees of the game into analytics events. It never talks to
// a network: every event leaves as one TMsgSendMetric on "Application", where the telemetry module
// (record events) and the social bridge pick it up. It keeps per-session counters and a persistent
// settings store, "MetricsSettings", saved with the game's settings; it is itself the GUI data
// provider "MetricsDataProvider", whose save hook accounts the time the game has been running.
//
// Besides the event building blocks, sessions, retention days, playing days, created games,
// first-time events, the script functions and the data provider, it reports the store and economy
// (the shop, profile and daily-reward code call its store operations), matches, experience, levels,
// missions, tournament prizes, invitations, the lobby and social networks, and the screens, pause menu, HUD
// editor, avatar and GUI taps it learns of through messages, the state graph and the GUI.
#include "Modules/Metrics/MetricsMessages.h"
#include "Game/CSingleton.h"
#include "Game/WeakPtr.h"
#include "gut/CStateGraph.h"
#include "qot/dtl/any.h"
#include "qot/dtl/map.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace qoz {
class CSettings;
class CPropTable;
class qotNetInt64;
}  // namespace qoz

namespace qoz::game {

class CChannel;
class CPlayerProfile;
class CShopDesc;
struct TMsgActionNotification;
struct TMsgClaimableItemResult;
struct TMsgSkillTreeLoaded;
struct TMsgEventResult;
struct TMsgCoinsAdded;
struct TMsgEndMatch;
struct TMsgEntityCreated;
struct TMsgEquipResponse;
struct TMsgFinishedMatchResults;
struct TMsgHUDControlAreaInfo;
struct TMsgHUDControlAreaMoved;
struct TMsgHUDSetControlMethod;
struct TMsgLevelStatusChanged;
struct TMsgMissionEvent;
struct TMsgOnAppFocusChanged;
struct TMsgOnAppToForeground;
struct TMsgPauseGame;
struct TMsgPlayerKilled;
struct TMsgPlayerLevelUp;
struct TMsgPlayerProfileSet;
struct TMsgSendInvitation;
struct TMsgSetControlsChannel;
struct TMsgSetEquipmentSlotFilter;
struct TMsgStatChanged;
struct TMsgUpdateScoreBoard;

class CTarvockMetrics : public CWeakRefTarget {
 public:
  using NS = qot::HashStringNS;

  // The retention days reported, in the order they are checked.
  static constexpr u32 kRetentionDays[] = {1, 7, 30, 60, 90};
  // What the metrics configuration may list; more entries are not read (the file is downloaded
  // content).
  static constexpr u32 kMaxTraceEntries = 256;
  // The longest settings key made of an item's name ("%s times bought"); a longer name is cut.
  static constexpr u32 kMaxSettingsKey = 256;

  // The collector, created when missing.
  static CTarvockMetrics* Get() {
    CSingleton<CTarvockMetrics>::Create();
    return CSingleton<CTarvockMetrics>::Get();
  }

  // The clocks the collector reads: the game clock in ms and the wall clock in Unix seconds. Tests
  // drive them; null restores the platform's.
  using TMsClock = u64 (*)();
  using TUnixClock = s64 (*)();
  static void SetClocks(TMsClock ms, TUnixClock unix);
  static u32 NowMs();
  static s64 NowUnix();

  // The record behind the collector and the data provider "MetricsDataProvider".
  struct Data;

  CTarvockMetrics();
  ~CTarvockMetrics();
  CTarvockMetrics(const CTarvockMetrics&) = delete;
  CTarvockMetrics& operator=(const CTarvockMetrics&) = delete;

  // Builds the record and subscribes; nothing when it exists.
  void Init();
  // Unsubscribes and frees the record; nothing when it is already gone.
  void Shutdown();
  bool IsInitialised() const { return mData != nullptr; }

  // ---- sessions, retention and game creation ----
  void StartSession();
  void EndSession(bool fromFocusLoss);
  bool IsSessionActive() const;
  void OnDataLoaded();
  void NotifySPGameCreated();
  void NotifyMPGameCreated();
  void RegisterUserId(const char* text);

  // ---- once-only events and counters ----
  void SendFirstTimeEvent(const char* name, const char* marker);
  void SendFirstTimeEventWithParam(const char* name, const char* marker, const char* paramName, const char* text);
  void IncrementCounter(const NS& key);
  // 0 for a counter never set in this session.
  float GetCounter(const NS& key) const;
  void SetCounter(const NS& key, float value);

  // "Join game invitation accepted" with its "Result".
  void SendInvitationAccepted(const char* result);

  // ---- the store and economy ----
  // A {coin source, amount} taken from the wallets by a purchase.
  struct TWithdrawal {
    s32 mSource = -1;
    s32 mAmount = 0;
  };
  using TWithdrawals = dtl::vector<TWithdrawal>;
  void OnShopEntered(const char* stateName);
  void OnShopLeft();
  void OnItemPreviewed(const CShopDesc* item);
  void OnItemPreviewCancelled();
  void OnItemBuyLocked(const CShopDesc* item);
  void OnSkillTreeLoaded(u32 level);
  // After a successful purchase; the withdrawals may be null.
  void OnItemBought(const CShopDesc* item, bool gift, const TWithdrawals* withdrawals, u32 earlyUnlock);
  void OnInAppPurchase(const char* itemName, const char* priceText, const char* currencyCode, bool validCurrency,
                       const CShopDesc* item, const char* orderId);
  void OnCoinsAdded(s32 amount, s32 coinType, s32 coinSource);
  // The day counts from 1.
  void OnDailyReward(u32 day);

  // ---- matches, invitations, the lobby, social networks ----
  void OnMatchResults(u32 score, u32 ranking, u32 kills, u32 deaths, s32 gameMode, s32 matchMode);
  void OnInvitationReceived(bool fromOS, const char* action);
  void OnLobbyEntered();
  void SendLobbyAbandoned();
  void OnSocialNetworkEvent(const char* event, const char* network, u32 withFrom, u32 firstConnect, u32 withTime);

  // ---- screens ----
  void OnPlayerNameSet(const char* name);
  // A GUI event of kind 1 (a control was activated), by the control's name.
  void OnButtonPressed(const NS& control);

  // The "MetricsSettings" store; null without the record.
  CSettings* GetSettings() const;
  // The state-graph state the game is in and the one before (empty until a state is entered).
  NS GetCurrentState() const;
  NS GetPreviousState() const;
  NS GetBuyLocation() const;
  // Whether the metrics configuration lists the state in "trace_states", or the (state, button)
  // pair in "trace_gui_widgets".
  bool IsTracedState(const NS& state) const;
  bool IsTracedButton(const NS& state, const NS& button) const;
  Data* GetData() const { return mData; }

  // ---- the building blocks of every event ----
  void BeginEvent();
  void AddParam(const char* name, const char* text);
  void AddIntParam(const char* name, u32 value);
  void AddBoolParam(const char* name, u32 value);
  void AddFloatParam(const char* name, float value);
  enum EKind : u32 { kText = 0, kRecord = 1 };
  void SendEvent(const char* name, EKind kind);

  // The catalogue's rounding: seconds since `start` on the game clock, down to a multiple of 5.
  static u32 RoundDuration(u32 now, u32 start);
  // "a-(a+499)" with a = value rounded down to a multiple of 500.
  static dtl::string RangeText(float value);
  // "p-(p+99)" with p = value rounded down to a multiple of 100.
  static dtl::string HudRangeText(float value);

  // The metrics configuration's two lists, read leniently from a resource: unknown names, other
  // kinds and entries past kMaxTraceEntries are skipped.
  struct TTraceConfig {
    dtl::vector<NS> mStates;
    dtl::vector<dtl::pair<NS, NS>> mButtons;  // (state, button)
  };
  static void ReadTraceConfig(const resLock& root, TTraceConfig& out);

 private:
  friend struct TMetricsTriggers;
  void SendSessionStarted(u32 n);
  void SendSessionFinished(u32 n, bool fromFocusLoss);
  void CheckRetention(u32 days);
  void CountGameCreated(const char* mode);

  void OnAppFocusChanged(const TMsgOnAppFocusChanged* message);
  void OnAppToForeground(const TMsgOnAppToForeground* message);
  void OnStatesEvent(GameStates::EEventType event, const NS& name);

  // The match and progression events.
  struct TGameFinished {
    u32 mScore = 0, mRanking = 0, mKills = 0, mDeaths = 0;
    s32 mGameMode = -1, mMatchMode = -1;
  };
  void RegisterEventSubscriptions();
  void ListenOnLevel(CChannel* level);
  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnMatchStart();
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnUpdateScoreBoard(const TMsgUpdateScoreBoard* msg);
  void OnEndMatch(const TMsgEndMatch* msg);
  void OnFinishedMatchResults(const TMsgFinishedMatchResults* msg);
  void SendGameFinished(const char* name, const char* exitWay, const TGameFinished& finished);
  void SendMatchFinished(bool abandoned, const TGameFinished& finished);
  void OnPlayerKilled(const TMsgPlayerKilled* msg);
  const CPlayerProfile* FindNetProfile(const qotNetInt64& id) const;
  void OnEquipResponse(const TMsgEquipResponse* msg);
  void OnPlayerProfileSet(const TMsgPlayerProfileSet* msg);
  void OnStatChanged(const TMsgStatChanged* msg);
  void OnPlayerLevelUp(const TMsgPlayerLevelUp* msg);
  void OnSkillTreeLoadedMsg(const TMsgSkillTreeLoaded* msg);
  void OnMissionEvent(const TMsgMissionEvent* msg);
  void SendActiveMissions();
  void OnClaimableItemResult(const TMsgClaimableItemResult* msg);
  void OnEventResult(const TMsgEventResult* msg);
  void OnSendInvitation(const TMsgSendInvitation* msg);
  NS StateName() const;

  // The store.
  void StoreLoaded(const char* stateName);
  void StoreUnloaded();
  void SendVirtualPurchase(const CShopDesc* item, const TWithdrawals* withdrawals, u32 earlyUnlock);
  void OnSetEquipmentSlotFilter(const TMsgSetEquipmentSlotFilter* msg);
  void OnWalletCoinsAdded(const TMsgCoinsAdded* msg);

  // The screens, the pause menu, the HUD editor and the avatar.
  void OnStateEntered(const NS& state);
  void OnStateLeft(const NS& state);
  void OnPauseGame(const TMsgPauseGame* msg);
  void OnSetControlsChannel(const TMsgSetControlsChannel* msg);
  void OnHUDSetControlMethod(const TMsgHUDSetControlMethod* msg);
  void OnHUDControlAreaMoved(const TMsgHUDControlAreaMoved* msg);
  void OnHUDControlAreaInfo(const TMsgHUDControlAreaInfo* msg);
  void OnActionNotification(const TMsgActionNotification* msg);
  void OnGuiEvent(u32 kind, const NS& name, const dtl::any& data);
  void ListenToGui(bool listen);

  // The five script functions.
  void OnMetricsAction(const CPropTable& arguments);
  void OnSetCurrentBuyLocation(const CPropTable& arguments);
  void OnSendLoadEvent();
  void OnSendModeEntered(const CPropTable& arguments);
  void OnSendGeneralAction(const CPropTable& arguments);
  void RegisterTriggers();
  void UnregisterTriggers();

  Data* mData = nullptr;
};

}  // namespace qoz::game
