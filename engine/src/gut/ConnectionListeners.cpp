#include "gut/ConnectionListeners.h"

#include "qot/dtl/vector.h"

namespace qoz::gut {
namespace {

dtl::vector<IConnectionListener*>& Listeners() {
  static dtl::vector<IConnectionListener*> listeners;
  return listeners;
}

}  // namespace

void AddConnectionListener(IConnectionListener* listener) {
  if (!listener) return;
  dtl::vector<IConnectionListener*>& list = Listeners();
  for (u32 i = 0; i < list.size(); ++i)
    if (list[i] == listener) return;
  list.push_back(listener);
}

void RemoveConnectionListener(IConnectionListener* listener) {
  dtl::vector<IConnectionListener*>& list = Listeners();
  for (u32 i = 0; i < list.size(); ++i) {
    if (list[i] != listener) continue;
    list.erase(list.begin() + i);
    // An empty list holds no memory, so nothing outlives the allocators at exit.
    if (list.empty()) list.free_mem();
    return;
  }
}

void NotifyConnectionChanged(EConnectionType type) {
  // Over the list as it stands now; each one is called only while it is still registered.
  const dtl::vector<IConnectionListener*> snapshot = Listeners();
  for (u32 i = 0; i < snapshot.size(); ++i) {
    const dtl::vector<IConnectionListener*>& list = Listeners();
    bool present = false;
    for (u32 j = 0; j < list.size() && !present; ++j) present = list[j] == snapshot[i];
    if (present) snapshot[i]->OnConnectionChanged(type);
  }
}

// The connection type is read from the interfaces at most once a second; nothing else is kept.
void ResetNetworkCaches() {}

}  // namespace qoz::gut
