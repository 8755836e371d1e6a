#pragma once
// The online layer shows the game nothing but small value handles: one counted pointer to an
// internal object. Copies share the object and the last handle to go destroys it; an empty handle
// answers every accessor with a neutral value (0, -1, an invalid id, an empty text, null) instead
// of failing. Objects are active between their Init and their End; End never frees the object,
// only the last release does.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"

namespace qoz {

namespace com {

// Base of every object of the online layer. Its counts are plain: these objects live on the main
// thread (message descriptors, which do not, take CRefCountMutex instead).
class CComObject : public dtl::CRefCount {
 public:
  // Drops what the object holds for its current use. Every Init starts with it.
  virtual void End() { mActive = false; }
  bool IsActive() const { return mActive; }

 protected:
  bool mActive = false;
};

}  // namespace com

// The handle of one kind of object. Assignment takes the new reference before it lets the old one
// go, so a handle assigned to itself keeps its object.
template <class T>
class comHandle {
 public:
  comHandle() = default;
  explicit comHandle(T* object) : mObject(object) {}

  bool IsValid() const { return mObject.get() != nullptr; }
  T* Get() const { return mObject.get(); }
  void Reset() { mObject.reset(); }
  bool operator==(const comHandle& other) const { return mObject.get() == other.mObject.get(); }
  bool operator!=(const comHandle& other) const { return !(*this == other); }

 protected:
  dtl::CRefPtr<T> mObject;
};

}  // namespace qoz
