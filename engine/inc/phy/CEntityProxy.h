#pragma once
// qoz::phy::CEntityProxy: what every public physics handle points at. The internal object makes
// its proxy with one reference (its own) and the target set to itself; when the object goes it
// clears the target and drops that reference, so the proxy lives on exactly as long as handles
// still refer to it, and those handles see an empty target.
//
// Universes, systems and geometries give their entity face (IEntity) as the target, so any entity
// handle reaches its entity without knowing the object's class; groups and report collectors give
// themselves.
#include "qot/dtl/CRefCount.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {

template <class T>
class CEntityProxy : public dtl::CRefCount {
 public:
  // A proxy holding the object's own reference; null when memory runs out.
  static CEntityProxy* Create(T* target) {
    CEntityProxy* proxy = cfg::CreateObject<CEntityProxy>(0, cfg::TMemoryMonitorInfo(), target);
    if (proxy) proxy->AddRef();
    return proxy;
  }
  explicit CEntityProxy(T* target) : mTarget(target) {}

  T* GetTarget() const { return mTarget; }
  // Called by the object as it goes: handles see an empty target from now on.
  void Detach() {
    mTarget = nullptr;
    Release();
  }

 private:
  T* mTarget;
};

}  // namespace qoz::phy
