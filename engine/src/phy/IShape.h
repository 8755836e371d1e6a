#pragma once
// qoz::phy::IShape: a collision shape placed by a 3 x 4 transform (rotation in columns 0-2, translation
// in column 3). The narrow phase dispatches on the kind number; each kind's routine reads the fields of
// the class that kind stands for.
//
// Only what the pair table and its filled cells read is here so far: the kind, the sphere's radius and
// the box's half extents.
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::phy {

enum EShapeKind : u32 {
  kShapeSphere = 0,
  kShapeCapsule = 1,
  kShapeBox = 2,
  // A kind with no class: every pair with it answers false.
  kShapeCylinder = 3,
  kShapeConvexTriMesh = 4,
  kShapeFullTriMesh = 5,
  kShapePlane = 6,
  kShapeGroundTriMesh = 7,
  kShapeKindCount = 8,
};

class IShape {
 public:
  virtual ~IShape() = default;
  virtual u32 GetKind() const = 0;

  // A sphere about the shape's centre enclosing the shape.
  float mBoundingRadius = 0.0f;
  // A sphere about the shape's origin that the shape surely contains; 0 where none is known.
  float mInnerRadius = 0.0f;
};

class TShapeSphere : public IShape {
 public:
  u32 GetKind() const override { return kShapeSphere; }

  float mRadius = 0.0f;
  float mRadiusSq = 0.0f;
};

class TShapeBox : public IShape {
 public:
  u32 GetKind() const override { return kShapeBox; }

  GVec3<float> mHalfExtents;
};

}  // namespace qoz::phy
