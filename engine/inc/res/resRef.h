#pragma once
// qoz::resRef: a counted reference to one cell of a loaded resource. It keeps the resource alive
// (its reference count) without being a lock; make a resLock or a res::CResLock from it to read.
#include "qot/dtl/manipulator.h"
#include "qot/types.h"

namespace qoz {

namespace res {
class CRes;
}

class resRef {
 public:
  resRef() = default;
  resRef(res::CRes* resource, u32 cellIndex);
  resRef(const resRef& other);
  ~resRef();
  resRef& operator=(const resRef& other);

  bool IsEmpty() const { return res == nullptr; }
  res::CRes* GetRes() const { return res; }
  u32 GetIndex() const { return index; }
  // Drops the count; the reference becomes {null, 0}.
  void Reset();

  bool operator==(const resRef& o) const { return res == o.res && index == o.index; }
  bool operator!=(const resRef& o) const { return !(*this == o); }

  res::CRes* res = nullptr;
  u32 index = 0;
};

}  // namespace qoz
