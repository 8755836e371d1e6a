#pragma once
// What the application object's own files share: object creation from the engine allocator.
#include "qot/mem/CreateObjects.h"

namespace qoz::game::app {

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

}  // namespace qoz::game::app
