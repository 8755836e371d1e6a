#pragma once
// The live resources of one kind, so they can be found by name and all be given back or rebuilt when
// the GPU context goes and returns.
#include "gal/CResource.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/vector.h"

namespace qoz::gal {

template <class T>
class TLiveResources {
 public:
  void Add(T* resource) { mLive.push_back(resource); }
  void Remove(T* resource) {
    for (u32 i = 0; i < mLive.size(); ++i)
      if (mLive[i] == resource) {
        mLive.erase(mLive.begin() + i);
        return;
      }
  }
  T* Find(const qot::HashStringNS& name) const {
    for (T* resource : mLive)
      if (resource->GetName() == name) return resource;
    return nullptr;
  }
  // Loads every resource through its loader; true when all succeeded. A loader may create or drop
  // resources, so the walk goes over a copy and holds each one while it loads.
  bool ReloadAll() const {
    bool ok = true;
    const dtl::vector<T*> live(mLive);
    for (T* resource : live) {
      dtl::CRefPtr<T> hold(resource);
      if (!resource->Load()) ok = false;
    }
    return ok;
  }
  bool InvalidateAll() const {
    bool ok = true;
    const dtl::vector<T*> live(mLive);
    for (T* resource : live) {
      dtl::CRefPtr<T> hold(resource);
      if (!resource->Invalidate()) ok = false;
    }
    return ok;
  }
  u32 Count() const { return mLive.size(); }

 private:
  dtl::vector<T*> mLive;
};

}  // namespace qoz::gal
