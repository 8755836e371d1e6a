#pragma once
// Where an entity stands: position, facing direction and orientation. Z is up; an unturned entity
// faces -Y. Network messages carry a placement in 20 bytes: the ten values as IEEE half floats,
// little-endian, in field order.
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::game {

class CPositionDesc {
 public:
  static constexpr u32 kPackedSize = 20;

  CPositionDesc() = default;
  explicit CPositionDesc(const GVec3<float>& position) : mPosition(position) {}

  // Bytes written: at most size, so a short buffer ends with a cut value.
  static u32 Pack(const CPositionDesc& placement, u8* buffer, u32 size);
  // Bytes read. Only whole values are taken; a placement needs all 20 bytes for its direction to
  // be normalised, and a direction of no length (or not finite) keeps the default instead of
  // being divided by it.
  static u32 Unpack(CPositionDesc& placement, const u8* buffer, u32 size);
  // Bits 0-2 position x, y, z moved by 0.05 or more; 3-5 direction by 0.1; 6-9 rotation by 0.01.
  static u32 GetChangeMask(const CPositionDesc& a, const CPositionDesc& b);

  GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
  GVec3<float> mDirection{0.0f, -1.0f, 0.0f};
  numeric::TQuaternion<float> mOrientation;
};

// A vertical prism over a convex polygon: an entity's bounding volume, a trigger's area.
struct TConvexVolume {
  struct TPoint {
    float x = 0.0f;
    float y = 0.0f;
  };

  dtl::vector<TPoint> mPoints;
  float mBottom = 0.0f;
  float mTop = 0.0f;

  // The height range stays.
  void Clear() { mPoints.clear(); }
  // The first point after a clear sets the height range; later ones widen it.
  void AddPoint(float x, float y, float z);
  // Drops the corners that make the outline turn the wrong way or lie within 0.1 of the next one.
  void KeepConvexCorners();
  // With no corners every point of the height range is inside.
  bool Contains(float x, float y, float z) const;
  // The outline at the bottom and the top of the height range and the corners' uprights, with the
  // engine's debug drawer (nothing without one).
  void DebugDraw(const GVec4<float>& colour) const;
};

}  // namespace qoz::game
