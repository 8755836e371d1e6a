#pragma once
// qoz::CTelephonyService: brings the platform's application events (resolution, focus, background,
// foreground) and connection changes to the engine, the engine modules and any registered handler.
#include "gut/ConnectionListeners.h"
#include "gut/IAppService.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/modules/OsEventQueue.h"

namespace qoz {

class CTelephonyService : public TAppService<CTelephonyService>, public IConnectionListener {
 public:
  using THandler = dtl::delegate<void()>;
  using TConnectionListener = dtl::delegate<void(EConnectionType)>;
  static constexpr u32 kPriority = 0x5000;

  // Runs its Update every frame and listens to connection changes.
  CTelephonyService();
  ~CTelephonyService() override;

  qot::HashStringNS GetName() override;
  // The same delegate may be added several times; it is then called as many times.
  void AddEventHandler(sal::EEvent event, const THandler& handler);
  // Removes every equal pair.
  void RemoveEventHandler(sal::EEvent event, const THandler& handler);
  // An empty delegate is ignored.
  void AddConnectionListener(const TConnectionListener& listener);
  // Every equal delegate.
  void RemoveConnectionListener(const TConnectionListener& listener);
  bool HasFocus() const { return mHasFocus; }

  void OnConnectionChanged(EConnectionType type) override;
  // Handles the events of the current half of the platform's event queue, then flushes it. Nothing
  // without an engine.
  void Update();
  void OnProcess(u32 ms) { (void)ms, Update(); }

  // The platform's timer and its entering the background call this: the application's telephony
  // service, when there is one, runs its Update.
  static void ProcessEvents();

 private:
  void CallHandlers(sal::EEvent event);

  s32 mProcess = -1;
  dtl::vector<dtl::pair<sal::EEvent, THandler>> mHandlers;
  dtl::vector<TConnectionListener> mConnectionListeners;
  bool mHasFocus = false;
};

}  // namespace qoz
