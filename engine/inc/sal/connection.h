#pragma once
// The device's network connection and the reachability manager that follows its changes.
#include "sal/sal_enums.h"

namespace qoz::sal {

// What the machine's interfaces say now: 1 none when only loopback is up, 8 cellular for a mobile
// broadband interface, 2 Wi-Fi for any other usable one (wired included); 0 when it cannot be
// told. $QOZ_CONNECTION_TYPE (0, 1, 2 or 8) overrides. Refreshed at most once a second.
EConnectionType ProbeConnectionType();

// Told the new type whenever the connection changes while the manager runs.
class IConnectionListener {
 public:
  virtual ~IConnectionListener() = default;
  virtual void OnConnectionChanged(EConnectionType type) = 0;
};

// The reachability manager: started by the runtime's Init (InitSystem), stopped by its Shutdown.
// Start reads the type; Poll (the shell calls it with its 0.1 s update, on the main thread) reads
// it again and, when it changed, tells every listener once, in registration order. A listener
// removed during that pass is not called after its removal, one added waits for the next change.
// Before Start, and after Stop, no one is called; Stop drops the listeners and keeps the type.
// Create makes the manager afresh (type 0, no listeners) unless it is running.
void ReachabilityCreate();
void ReachabilityStart();
void ReachabilityStop();
void ReachabilityPoll();
bool IsReachabilityStarted();

// The manager's current type: 0 before Start. $QOZ_CONNECTION_TYPE always answers.
EConnectionType GetConnectionType();

// A listener is held at most once: adding it again moves it to the end. Removing an absent one
// does nothing. Null is ignored.
void AddConnectionListener(IConnectionListener* listener);
void RemoveConnectionListener(IConnectionListener* listener);

}  // namespace qoz::sal
