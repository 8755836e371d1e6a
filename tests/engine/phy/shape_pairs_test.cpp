// The primitive rows of the shape-pair table on random placements: the overlap answer agrees with
// the contact answer wherever the pair is clearly apart or clearly overlapping (the two use
// different searches, so placements within a margin of touching are left out), the mirrored entry
// turns the contact round, and every contact keeps the manifold's conventions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/phy/ContactCheck.h"
#include "phy/GenPairTable.h"
#include "phy/TShapePrimitives.h"
#include "phy/col/BoxRegions.h"

namespace qoz::phy {
namespace {

using col::TContactManifold;
using test::ContactsConsistent;
using test::Near;
using test::V3;

struct TRandom {
  std::mt19937 mGen{12345};
  bool mFirstComponentFirst = false;
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(mGen); }
  // Three draws in a fixed order (by default last component first, the order the sample set was
  // made in): the order of a call's arguments is the compiler's choice, and the samples must not
  // depend on it. The other order is a second sample set, which found an edge-pair contact whose
  // two points lay apart sideways.
  V3 Uniform3(float lo, float hi) {
    float v[3];
    for (u32 i = 0; i < 3; ++i) v[mFirstComponentFirst ? i : 2 - i] = Uniform(lo, hi);
    return V3(v[0], v[1], v[2]);
  }
  GMat3x4<float> Frame(float reach) {
    // A unit quaternion from four normal samples.
    std::normal_distribution<float> n;
    float x = n(mGen), y = n(mGen), z = n(mGen), w = n(mGen);
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    x /= len, y /= len, z /= len, w /= len;
    GMat3x4<float> m;
    m.SetColumn(0, V3(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)));
    m.SetColumn(1, V3(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)));
    m.SetColumn(2, V3(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)));
    m.SetTranslation(Uniform3(-reach, reach));
    return m;
  }
};

// One shape of each primitive kind, sized by a random draw and grown or shrunk by a margin.
struct TShapes {
  TShapeSphere mSphere;
  TShapeCapsule mCapsule;
  TShapeBox mBox;
  TShapePlane mPlane;

  void Draw(TRandom& r) {
    mSphere.mRadius = r.Uniform(0.3f, 1.2f);
    mCapsule.mRadius = r.Uniform(0.2f, 0.8f);
    mCapsule.mLength = r.Uniform(0.0f, 2.0f);
    mBox.mHalfExtents = r.Uniform3(0.2f, 1.2f);
    mPlane.mOffset = r.Uniform(-1, 1);
    mPlane.mOneSided = r.Uniform(0, 1) < 0.5f;
    Finish();
  }
  void Grow(float d) {
    mSphere.mRadius += d;
    mCapsule.mRadius += d;
    mBox.mHalfExtents = mBox.mHalfExtents + V3(d, d, d);
    Finish();
  }
  void Finish() {
    mSphere.mRadiusSq = mSphere.mRadius * mSphere.mRadius;
    mCapsule.mRadiusSq = mCapsule.mRadius * mCapsule.mRadius;
    for (IShape* s : {static_cast<IShape*>(&mSphere), static_cast<IShape*>(&mCapsule), static_cast<IShape*>(&mBox),
                      static_cast<IShape*>(&mPlane)})
      s->UpdateDerived();
  }
  const IShape* Of(u32 kind) const {
    switch (kind) {
      case kShapeSphere:
        return &mSphere;
      case kShapeCapsule:
        return &mCapsule;
      case kShapeBox:
        return &mBox;
      default:
        return &mPlane;
    }
  }
};

TEST(ShapePairs, OverlapAgreesWithContactAwayFromTouching) {
  InitGenPairTable();
  col::InitBoxRegionTable();
  const u32 kinds[] = {kShapeSphere, kShapeCapsule, kShapeBox, kShapePlane};
  constexpr float kMargin = 0.02f;
  for (const bool firstComponentFirst : {false, true}) {
    TRandom random;
    random.mFirstComponentFirst = firstComponentFirst;
    for (u32 ia = 0; ia < 3; ++ia) {
      for (u32 ib = ia; ib < 4; ++ib) {
        const u32 ka = kinds[ia], kb = kinds[ib];
        u32 compared = 0, touching = 0, apart = 0;
        for (u32 sample = 0; sample < 1500; ++sample) {
          TShapes shapes;
          shapes.Draw(random);
          const GMat3x4<float> fa = random.Frame(0.5f), fb = random.Frame(1.8f);
          // B stays as drawn; A is grown and shrunk around it.
          TShapes grown = shapes, shrunk = shapes;
          grown.Grow(kMargin);
          shrunk.Grow(-kMargin);
          const IShape* a = shapes.Of(ka);
          const IShape* b = shapes.Of(kb);
          TContactManifold m, spare;
          const bool contact = GenContactShapes(a, fa, b, fb, &m, nullptr);
          const bool overlap = GenOverlapShapes(a, fa, b, fb, nullptr);
          const bool wide = GenContactShapes(grown.Of(ka), fa, b, fb, &spare, nullptr);
          const bool narrow = GenContactShapes(shrunk.Of(ka), fa, b, fb, &spare, nullptr);
          if (contact) {
            ASSERT_TRUE(ContactsConsistent(m, 2e-3f)) << ka << " " << kb << " sample " << sample;
            EXPECT_GT(m.mDepth, -kMargin) << ka << " " << kb << " sample " << sample;
          }
          if (wide == narrow) {
            ++compared;
            EXPECT_EQ(contact, wide) << ka << " " << kb << " sample " << sample;
            EXPECT_EQ(overlap, wide) << ka << " " << kb << " sample " << sample;
            touching += wide;
            apart += !wide;
          }

          // The mirrored entry gives the same contact read from the other side.
          TContactManifold mirrored;
          ASSERT_EQ(GenContactShapes(b, fb, a, fa, &mirrored, nullptr), contact) << ka << " " << kb;
          ASSERT_EQ(GenOverlapShapes(b, fb, a, fa, nullptr), overlap) << ka << " " << kb;
          if (!contact || ka == kb) continue;
          ASSERT_EQ(mirrored.mCount, m.mCount);
          EXPECT_TRUE(Near(mirrored.mNormal, -m.mNormal, 0));
          for (u32 i = 0; i < m.mCount; ++i) {
            EXPECT_TRUE(Near(mirrored.mPoints[i].mPointA, m.mPoints[i].mPointB, 0));
            EXPECT_TRUE(Near(mirrored.mPoints[i].mNormal, -m.mPoints[i].mNormal, 0));
          }
        }
        // Both answers really occur, and most placements are clear of touching.
        EXPECT_GT(touching, 100u) << ka << " " << kb;
        EXPECT_GT(apart, 100u) << ka << " " << kb;
        EXPECT_GT(compared, 1300u) << ka << " " << kb;
      }
    }
  }
}

}  // namespace
}  // namespace qoz::phy
