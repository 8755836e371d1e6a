#pragma once
// Changes of the network connection type, as the platform shell reports them. The shell calls
// NotifyConnectionChanged when it sees one; listeners hear every change in order of registration.
#include "sal/connection.h"

namespace qoz {

// The platform layer's listener: the same object can listen to the reachability manager itself.
using IConnectionListener = sal::IConnectionListener;

namespace gut {

// A listener is held once; null is ignored.
void AddConnectionListener(IConnectionListener* listener);
void RemoveConnectionListener(IConnectionListener* listener);
// Each listener registered when the call starts and still registered at its turn hears it once.
void NotifyConnectionChanged(EConnectionType type);
// Forgets what the platform layer remembers of the network (its connection type is read again).
void ResetNetworkCaches();

}  // namespace gut
}  // namespace qoz
