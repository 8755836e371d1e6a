#pragma once
// The game's telemetry module: every record event the metrics collector sends (TMsgSendMetric with a
// dictionary) becomes one telemetry event, the metric's parameters with "event", "event_date" and,
// once known, "uid" (a key the parameters already hold keeps its first value), queued in the engine's
// telemetry uploader. The uploader is configured from the online settings' "TelemetrySettings";
// saving the queue to disk follows CTarvockGameApp::CanSave, and the queue is written at once on focus
// loss and at the program's end, which first uploads what it can within a bounded wait. "TARVOCK_ForceEventsUpload" and "TARVOCK_CancelForceEventsUpload"
// switch forced uploads on and off.
#include "Modules/Metrics/CTextKeySet.h"
#include "Game/WeakPtr.h"
#include "gut/online/CTelemetryRestModule.h"
#include "qot/dtl/string.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace qoz::game {

struct TMsgSendMetric;
struct TMsgTokenSet;
struct TMsgOnAppFocusChanged;

class CTarvockTelemetryModule final : public CTelemetryRestModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "TelemetryModule";
  static constexpr const char* kDefaultUrl = "http://127.0.0.1/";
  static constexpr u16 kDefaultPort = 3001;
  static constexpr u32 kDefaultTimeOut = 5000;
  static constexpr u32 kDefaultMaxItems = 10;
  static constexpr u32 kDefaultMinTime = 5000;
  static constexpr u32 kDefaultMaxQueued = 100;
  // Beyond these a setting is taken as absurd and gets its default: the service takes at most 1,000
  // events an upload, a time-out past five minutes or a wait past a day would leave events unsent for
  // good, and a queue limit past 100,000 would hold that many events in memory before parking them.
  static constexpr u32 kMaxTimeOut = 300000;
  static constexpr u32 kMaxItems = 1000;
  static constexpr u32 kMaxMinTime = 86400000;
  static constexpr u32 kMaxQueued = 100000;
  static constexpr u32 kMaxUrl = 1024;

  struct TSettings {
    dtl::string mUrl{kDefaultUrl};
    u16 mPort = kDefaultPort;
    u32 mTimeOut = kDefaultTimeOut;
    u32 mMaxItems = kDefaultMaxItems;
    u32 mMinTime = kDefaultMinTime;
    u32 mMaxQueued = kDefaultMaxQueued;
    bool mEnabled = false;
    resLock mErrorHandling;
  };
  // The section read leniently: a missing, mistyped or out-of-range value takes its default.
  static void ReadSettings(const resLock& section, TSettings& out);

  // Whether saving is allowed now; tests replace the application's answer (null restores it).
  using TSaveAllowed = bool (*)();
  static void SetSaveAllowedCheck(TSaveAllowed check);
  // The UTC clock of "event_date" in Unix seconds; null restores the system's.
  using TDateClock = u32 (*)();
  static void SetDateClock(TDateClock clock);

  // Reads the online settings of the running application (all defaults without one).
  CTarvockTelemetryModule();
  // Configured from the given section instead.
  explicit CTarvockTelemetryModule(const resLock& settings);
  ~CTarvockTelemetryModule() override;

  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CTarvockTelemetryModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The queue written to disk now, whatever its length (focus loss, the program's end).
  void SaveNow() { SaveAllToDisk(); }
  // At the program's end, before SaveNow: what waits (the queue and the files parked by earlier
  // runs) is uploaded while the service answers, for at most maxMs of real time; an upload still
  // unanswered then is dropped, its events unsent again, so that SaveNow keeps them for the next
  // start. Nothing is sent while "module_enabled" is off or the user id is unknown, whether or not the
  // states have the module on. False when an upload was tried and something was left.
  static constexpr u32 kExitFlushMs = 3000;
  bool FlushBeforeExit(u32 maxMs = kExitFlushMs);
  const TSettings& GetSettings() const { return mSettings; }

  void OnSendMetric(const TMsgSendMetric* message);
  void OnTokenSet(const TMsgTokenSet* message);
  void OnAppFocusChanged(const TMsgOnAppFocusChanged* message);

 private:
  void Start(const resLock& settings);
  // The may-save flag follows the application; a full queue is parked at once.
  void ApplySaveSwitch();
  void OnForceUpload();
  void OnCancelForceUpload();

  TSettings mSettings;
  // Where each event is put together; its storage is kept from one event to the next.
  res::EditRes mScratch;
  CTextKeySet mScratchKeys;
  bool mTriggersRegistered = false;
};

}  // namespace qoz::game
