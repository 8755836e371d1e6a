#pragma once
// Changes of the network connection type, as the platform shell reports them. The shell calls
// NotifyConnectionChanged when it sees one; listeners hear every change in order of registration.
#include "sal/sal_enums.h"

namespace qoz {

class IConnectionListener {
 public:
  virtual ~IConnectionListener() = default;
  virtual void OnConnectionChanged(EConnectionType type) = 0;
};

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
