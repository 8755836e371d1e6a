#pragma once
// Where an entity stands: position, facing direction and orientation. Z is up; an unturned entity
// faces -Y.
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"

namespace qoz::game {

class CPositionDesc {
 public:
  CPositionDesc() = default;
  explicit CPositionDesc(const GVec3<float>& position) : mPosition(position) {}

  GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
  GVec3<float> mDirection{0.0f, -1.0f, 0.0f};
  numeric::TQuaternion<float> mOrientation;
};

}  // namespace qoz::game
