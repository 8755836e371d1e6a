#pragma once
// A placement: a position and an orientation, 7 components with nothing between them.
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"

namespace qoz {

template <class T>
struct GPosQuat {
  GVec3<T> mPosition;
  numeric::TQuaternion<T> mOrientation;

  GPosQuat() = default;
  GPosQuat(const GVec3<T>& position, const numeric::TQuaternion<T>& orientation)
      : mPosition(position), mOrientation(orientation) {}
  bool operator==(const GPosQuat& o) const { return mPosition == o.mPosition && mOrientation == o.mOrientation; }
  bool operator!=(const GPosQuat& o) const { return !(*this == o); }
};

}  // namespace qoz
