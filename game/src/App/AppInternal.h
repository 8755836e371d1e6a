#pragma once
// What the application object's own files share: object creation from the engine allocator and the
// one-time report of a step that waits for a system not built yet.
#include "qot/mem/CreateObjects.h"

namespace qoz::game::app {

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

// Reports once per place (an engine report) that a step waits for a system that is not built yet.
void NotAvailableYet(bool& reported, const char* what);

}  // namespace qoz::game::app
