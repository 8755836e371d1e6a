#pragma once
// The game's analytics collector: a process-wide singleton (created on first use, destroyed with the
// singleton repository) that turns what it sees of the game into analytics events. It never talks to
// a network: every event leaves as one TMsgSendMetric on "Application", where the telemetry module
// (record events) and the social bridge pick it up. It keeps per-session counters and a persistent
// settings store, "MetricsSettings", saved with the game's settings; it is itself the GUI data
// provider "MetricsDataProvider", whose save hook accounts the time the game has been running.
//
// Built here: the event building blocks, sessions (foreground, focus loss, the application's end),
// retention days, playing days, created games, first-time events, the user id event, the five script
// functions and the data provider. The store, match, screen and HUD events come with their own
// systems; their hooks are not registered yet.
#include "App/MetricsMessages.h"
#include "Game/CSingleton.h"
#include "Game/WeakPtr.h"
#include "gut/CStateGraph.h"
#include "qot/dtl/map.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace qoz {
class CSettings;
class CPropTable;
}  // namespace qoz

namespace qoz::game {

class CChannel;
struct TMsgOnAppFocusChanged;
struct TMsgOnAppToForeground;

class CTarvockMetrics : public CWeakRefTarget {
 public:
  using NS = qot::HashStringNS;

  // The retention days reported, in the order they are checked.
  static constexpr u32 kRetentionDays[] = {1, 7, 30, 60, 90};
  // What the metrics configuration may list; more entries are not read (the file is downloaded
  // content).
  static constexpr u32 kMaxTraceEntries = 256;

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
