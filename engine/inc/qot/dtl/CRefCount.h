#pragma once
// qoz::dtl::CRefCount: base of reference-counted engine objects. Virtual slots: destructor, deleting
// destructor, Destroy. Releasing the last reference calls Destroy, which by default destroys the object
// and returns its block to the memory API; objects made otherwise override Destroy.
#include "qot/types.h"

namespace qoz::dtl {

class CRefCount {
 public:
  CRefCount() = default;
  // A copy is a new object: it starts without references.
  CRefCount(const CRefCount&) : mRefCount(0) {}
  CRefCount& operator=(const CRefCount&) { return *this; }
  virtual ~CRefCount() = default;
  virtual void Destroy();

  void AddRef() const { ++mRefCount; }
  // Destroy runs when the count drops from 1 to 0.
  void Release() const {
    if (--mRefCount == 0) const_cast<CRefCount*>(this)->Destroy();
  }
  s32 GetRefCount() const { return mRefCount; }

 protected:
  mutable s32 mRefCount = 0;
};

}  // namespace qoz::dtl
