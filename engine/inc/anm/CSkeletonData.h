#pragma once
// qoz::anm::CSkeletonData: a counted copy of a header's bind pose (kind-0 and kind-1 positions and
// rotations), the base that "Pose" animations are composed onto.
#include "anm/CTransformUtil.h"

namespace qoz::anm {

class CSkeletonData {
 public:
  CSkeletonData() = default;
  virtual ~CSkeletonData() = default;
  CSkeletonData(const CSkeletonData&) = delete;
  CSkeletonData& operator=(const CSkeletonData&) = delete;

  // Each array becomes a copy of the source's (its count of elements); false when memory ran out.
  bool Assign(const CTransformUtil::TValueSet& source) { return mValues.Assign(source); }
  CTransformUtil::TValueSet View() { return mValues.View(); }

  void AddRef() { ++mRefCount; }
  void DropRef() {
    if (--mRefCount <= 0) OnRelease();
  }
  s32 GetRefCount() const { return mRefCount; }

 protected:
  virtual void OnRelease();

 private:
  s32 mRefCount = 0;
  CTransformUtil::TValueStore mValues;
};

}  // namespace qoz::anm
