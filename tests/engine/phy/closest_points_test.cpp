#include "phy/col/ClosestPoints.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/phy/PhyTestUtil.h"
#include "phy/col/NarrowPhaseRecords.h"

namespace qoz::phy::col {
namespace {

using test::Near;
using test::V3;

struct TSegSegCase {
  const char* name;
  V3 s1, d1, s2, d2;
  float s, t;
  s32 codeS, codeT;
};

TEST(ClosestPoints, SegmentVsSegment) {
  const TSegSegCase cases[] = {
      {"crossing", {0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {0, 2, 0}, 0.5f, 0.5f, kSegInterior, kSegInterior},
      // Parallel: s starts at 0 and only the clamping of t moves it.
      {"parallel, t clamped", {0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {1, 0, 0}, 0.5f, 0.0f, kSegInterior, kSegStart},
      {"parallel, start kept", {0, 0, 0}, {1, 0, 0}, {-0.5f, 1, 0}, {2, 0, 0}, 0.0f, 0.25f, kSegStart, kSegInterior},
      {"t past the end", {0, 0, 0}, {0, 0, 1}, {-3, 0, 0.5f}, {1, 0, 0}, 0.5f, 1.0f, kSegInterior, kSegEnd},
      {"s clamped to the end", {0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {0, 2, 0}, 1.0f, 0.5f, kSegEnd, kSegInterior},
      // t is exactly 0 without clamping: interior.
      {"t exactly 0", {0, -1, 1}, {0, 2, 0}, {0, 0, 0}, {1, 0, 0}, 0.5f, 0.0f, kSegInterior, kSegInterior},
      // Zero-length segments act as their start point.
      {"first is a point", {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0.0f, 0.5f, kSegStart, kSegInterior},
      {"second is a point", {0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {0, 0, 0}, 1.0f, 0.0f, kSegEnd, kSegStart},
      {"both are points", {0, 0, 0}, {0, 0, 0}, {3, 1, 0}, {0, 0, 0}, 0.0f, 0.0f, kSegStart, kSegStart},
  };
  for (const TSegSegCase& c : cases) {
    SCOPED_TRACE(c.name);
    float s = -7, t = -7;
    s32 fs = -7, ft = -7;
    ProjectionSegmentVsSegment(c.s1, c.d1, c.s2, c.d2, s, t, fs, ft);
    EXPECT_NEAR(s, c.s, 1e-6f);
    EXPECT_NEAR(t, c.t, 1e-6f);
    EXPECT_EQ(fs, c.codeS);
    EXPECT_EQ(ft, c.codeT);
  }
}

TEST(ClosestPoints, LineVsLineIsUnclamped) {
  float s, t;
  ProjectionLineVsLine({0, 0, 0}, {1, 0, 0}, {5, -3, 1}, {0, 1, 0}, s, t);
  EXPECT_FLOAT_EQ(s, 5.0f);
  EXPECT_FLOAT_EQ(t, 3.0f);
  // Parallel lines: s is 0 and t the matching point of the second line.
  ProjectionLineVsLine({0, 0, 0}, {1, 0, 0}, {-2, 1, 0}, {1, 0, 0}, s, t);
  EXPECT_FLOAT_EQ(s, 0.0f);
  EXPECT_FLOAT_EQ(t, 2.0f);
  ProjectionLineVsLine({0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {0, 0, 0}, s, t);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(t, 0.0f);
}

struct TPointTriCase {
  const char* name;
  V3 p;
  V3 closest;
  s32 code;
};

TEST(ClosestPoints, PointVsTriangleRegions) {
  const V3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
  const TPointTriCase cases[] = {
      {"on corner A", {0, 0, 0}, {0, 0, 0}, kTriCornerA},
      {"beyond A", {-1, -1, 2}, {0, 0, 0}, kTriCornerA},
      {"beyond B", {5, -1, 0}, {4, 0, 0}, kTriCornerB},
      {"beyond C", {-1, 5, 0}, {0, 4, 0}, kTriCornerC},
      {"outside AB", {2, -1, 3}, {2, 0, 0}, kTriEdgeAB},
      {"outside BC", {3, 3, 1}, {2, 2, 0}, kTriEdgeBC},
      {"outside CA", {-1, 2, 0}, {0, 2, 0}, kTriEdgeCA},
      {"above the face", {1, 1, 5}, {1, 1, 0}, kTriFace},
      {"below the face", {1, 2, -3}, {1, 2, 0}, kTriFace},
  };
  for (const TPointTriCase& k : cases) {
    SCOPED_TRACE(k.name);
    V3 q;
    s32 code = -1;
    ProjectionPointVsTriangle(k.p, a, b, c, q, code);
    EXPECT_TRUE(Near(q, k.closest));
    EXPECT_EQ(code, k.code);
  }
}

TEST(ClosestPoints, PointVsDegenerateTriangleAnswersItsNearestEdge) {
  struct TCase {
    V3 a, b, c, p, closest;
  };
  const TCase cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1.5f, 1, 0}, {1.5f, 0, 0}},
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1.5f, 0, 0}, {1.5f, 0, 0}},
      {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0.5f, -3, 2}, {0.5f, 0, 0}},
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
      {{0, 0, 0}, {3, 0, 0}, {3, 0, 0}, {2, 2, 0}, {2, 0, 0}},
  };
  for (const TCase& k : cases) {
    V3 q(-9, -9, -9);
    s32 code = -1;
    ProjectionPointVsTriangle(k.p, k.a, k.b, k.c, q, code);
    EXPECT_TRUE(Near(q, k.closest));
    EXPECT_GE(code, kTriFace);
    EXPECT_LE(code, kTriEdgeCA);
  }
}

struct TSegTriCase {
  const char* name;
  V3 s, d;
  V3 onSeg, onTri;
  s32 codeSeg, codeTri;
};

TEST(ClosestPoints, SegmentVsTriangle) {
  const V3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0), n(0, 0, 1);
  const TSegTriCase cases[] = {
      {"crosses front to back", {1, 1, 1}, {0, 0, -2}, {1, 1, 0}, {1, 1, 0}, kSegInterior, kTriFace},
      // From behind there is no crossing: edge AB, CA and the start are all at distance 1, and AB
      // comes first.
      {"pierces from behind", {1, 1, -1}, {0, 0, 2}, {1, 1, 0}, {1, 0, 0}, kSegInterior, kTriEdgeAB},
      // Touching at t = 1 is no crossing; the end point lies on the face.
      {"ends on the face", {1, 1, 1}, {0, 0, -1}, {1, 1, 0}, {1, 1, 0}, kSegEnd, kTriFace},
      // Start and end are equally far: the start is kept.
      {"parallel above", {1, 1, 2}, {1, 0, 0}, {1, 1, 2}, {1, 1, 0}, kSegStart, kTriFace},
      {"beside corner B", {5, -1, -1}, {0, 0, 2}, {5, -1, 0}, {4, 0, 0}, kSegInterior, kTriCornerB},
      {"beside corner C", {-1, 5, -1}, {0, 0, 2}, {-1, 5, 0}, {0, 4, 0}, kSegInterior, kTriCornerC},
      {"outside edge BC", {3, 3, -1}, {0, 0, 2}, {3, 3, 0}, {2, 2, 0}, kSegInterior, kTriEdgeBC},
      {"a point above the face", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {1, 1, 0}, kSegStart, kTriFace},
  };
  for (const TSegTriCase& k : cases) {
    SCOPED_TRACE(k.name);
    V3 p1, p2;
    s32 fs = -1, ft = -1;
    ProjectionSegmentVsTriangle(k.s, k.d, a, b, c, n, p1, p2, fs, ft);
    EXPECT_TRUE(Near(p1, k.onSeg));
    EXPECT_TRUE(Near(p2, k.onTri));
    EXPECT_EQ(fs, k.codeSeg);
    EXPECT_EQ(ft, k.codeTri);
  }
}

TEST(ClosestPoints, SegmentVsDegenerateTriangleStaysFinite) {
  const V3 corners[][3] = {
      {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}},
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
  };
  for (const auto& t : corners) {
    V3 p1, p2;
    s32 fs = -1, ft = -1;
    ProjectionSegmentVsTriangle({0.5f, 1, -1}, {0, 0, 2}, t[0], t[1], t[2], {0, 0, 0}, p1, p2, fs, ft);
    EXPECT_TRUE(test::Finite(p1));
    EXPECT_TRUE(test::Finite(p2));
    EXPECT_GE(ft, kTriFace);
    EXPECT_LE(ft, kTriEdgeCA);
  }
}

}  // namespace
}  // namespace qoz::phy::col
