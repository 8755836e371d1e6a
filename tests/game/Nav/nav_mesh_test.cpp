// The level's navigation mesh over the sample arena's own files (data/levels/arena_nav.txt and
// arena_navlinks.txt, made by scripts/navmesh): a 24 x 24 floor with walls, two low covers and a
// 4 x 4 block in the centre whose top (z 1.2) is a platform with a drop link on each of its sides.
// Paths, jump-down moves, ray casts and random points; links files of every shape the loader meets.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Data/GameMath.h"
#include "Nav/CRcNavMesh.h"
#include "support/SampleDocument.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

namespace qoz::test {
namespace {

using namespace game;
using V = GVec3<float>;

using TDoc = TSampleDoc;
std::string ReadSample(const char* name) { return ReadSampleText(std::string("levels/") + name); }

float Dist(const V& a, const V& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

// Floor and platform heights as Recast's cells give them.
constexpr float kFloor = 0.05f;
constexpr float kTop = 1.25f;
constexpr float kTolerance = 0.06f;

class ArenaNav : public ::testing::Test {
 protected:
  void SetUp() override {
    mMeshDoc = std::make_unique<TDoc>(ReadSample("arena_nav.txt"));
    mLinksDoc = std::make_unique<TDoc>(ReadSample("arena_navlinks.txt"));
    ASSERT_TRUE(mMeshDoc->ok && mLinksDoc->ok);
    ASSERT_TRUE(mNav.Load(mMeshDoc->Lock(), mLinksDoc->Lock(), true));
  }
  bool LoadLinks(const std::string& text) {
    mLinksDoc = std::make_unique<TDoc>(text);
    return mLinksDoc->ok && mNav.Load(mMeshDoc->Lock(), mLinksDoc->Lock(), true);
  }
  u32 PolyAt(const V& p) {
    u32 ref = CRcNavMesh::kNoPolygon;
    V nearest;
    EXPECT_TRUE(mNav.FindNearestPoly(p, &ref, &nearest));
    return ref;
  }

  std::unique_ptr<TDoc> mMeshDoc, mLinksDoc;
  CRcNavMesh mNav;
};

TEST_F(ArenaNav, LinksBecomeDropConnectionsAndJumpDownEdges) {
  EXPECT_TRUE(mNav.IsLoaded());
  // Each side of the platform is 2.9 units of walkable edge: one drop connection and one edge.
  ASSERT_EQ(mNav.GetJumpDownLinkCount(), 4u);
  ASSERT_EQ(mNav.GetDropConnectionCount(), 4u);
  const u32 top = PolyAt(V(0.0f, 0.0f, 1.2f));
  const dtl::vector<u32>* links = mNav.GetLinksOfPoly(top);
  ASSERT_NE(links, nullptr);
  EXPECT_EQ(links->size(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CRcNavMesh::TJumpDownLink* link = mNav.GetJumpDownLink(i);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->mValid);
    EXPECT_EQ(link->mIndex, s32(i));
    EXPECT_NEAR(link->mEdgeLength, 2.9f, 1e-4f);
    V from, to;
    ASSERT_TRUE(mNav.GetDropConnection(i, &from, &to));
    // From the middle of a platform edge down to the floor 1.5 units beyond it.
    EXPECT_NEAR(from.z, kTop, kTolerance);
    EXPECT_NEAR(to.z, kFloor, kTolerance);
    EXPECT_NEAR(std::fmax(std::fabs(from.x), std::fabs(from.y)), 1.5f, 0.11f);
    EXPECT_NEAR(std::fmax(std::fabs(to.x), std::fabs(to.y)), 3.0f, 0.11f);
  }
  EXPECT_EQ(mNav.GetJumpDownLink(4), nullptr);
  V from, to;
  EXPECT_FALSE(mNav.GetDropConnection(4, &from, &to));
  // The floor is no link's entry.
  EXPECT_EQ(mNav.GetLinksOfPoly(PolyAt(V(-8.0f, 0.0f, 0.0f))), nullptr);
}

TEST_F(ArenaNav, Paths) {
  struct Case {
    const char* name;
    V start, end;
    bool found;
    V first;  // where the path starts once snapped
  } cases[] = {
      {"across the floor, round the block", V(-8, 0, 0), V(8, 0, 0), true, V(-8, 0, kFloor)},
      {"off the platform by its drop link", V(0, 0, 1.2f), V(8, 0, 0), true, V(0, 0, kTop)},
      {"up onto the platform: no way", V(8, 0, 0), V(0, 0, 1.2f), false, V()},
      {"start 0.9 above the floor, snapped down", V(-8, 2, 0.9f), V(8, 2, 0), true, V(-8, 2, kFloor)},
      {"start inside the wall, snapped sideways", V(11.9f, -8, 0), V(-8, -8, 0), true, V(11.5f, -8, kFloor)},
      {"start 1.5 above the floor: off the mesh", V(-8, 0, 1.6f), V(8, 0, 0), false, V()},
      {"end outside the arena", V(-8, 0, 0), V(20, 0, 0), false, V()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNavPath path;
    path.AddPoint(1, 2, 3);
    EXPECT_EQ(mNav.FindPath(c.start, c.end, &path), c.found);
    if (!c.found) {
      // The old path stays.
      ASSERT_EQ(path.GetCount(), 1u);
      EXPECT_EQ(path.GetPoint(0), V(1, 2, 3));
      continue;
    }
    ASSERT_GE(path.GetCount(), 2u);
    EXPECT_LT(Dist(path.GetPoint(0), c.first), kTolerance * 2);
    const V last = path.GetPoint(path.GetCount() - 1);
    EXPECT_NEAR(last.x, c.end.x, 0.01f);
    EXPECT_NEAR(last.y, c.end.y, 0.01f);
  }
  // Round the block, not through it: some corner of the path stands beside it.
  CNavPath path;
  ASSERT_TRUE(mNav.FindPath(V(-8, 0, 0), V(8, 0, 0), &path));
  EXPECT_GE(path.GetCount(), 3u);
  for (u32 i = 0; i < path.GetCount(); ++i) {
    const V p = path.GetPoint(i);
    EXPECT_FALSE(std::fabs(p.x) < 2.0f && std::fabs(p.y) < 2.0f) << i;
  }
}

TEST_F(ArenaNav, MovesDropOverJumpDownEdges) {
  const V start(1.3f, 0.2f, 1.2f);
  const u32 top = PolyAt(start);
  struct Case {
    const char* name;
    V target;
    CRcNavMesh::EMove move;
  } cases[] = {
      {"straight over the east edge", V(1.8f, 0.2f, 1.2f), CRcNavMesh::kMoveJumped},
      {"over it at 30 degrees", V(1.8f, 0.2f + 0.5f * std::tan(0.5236f), 1.2f), CRcNavMesh::kMoveJumped},
      {"past it but steeper than 45 degrees: walks", V(1.6f, 0.9f, 1.2f), CRcNavMesh::kMoveWalked},
      {"on the platform", V(0.5f, 0.0f, 1.2f), CRcNavMesh::kMoveWalked},
      {"standing still", start, CRcNavMesh::kMoveWalked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    u32 poly = 77;
    V pos(9, 9, 9), jump(9, 9, 9);
    ASSERT_EQ(mNav.MoveConstrained(start, top, c.target, 45.0f, &poly, &pos, &jump), c.move);
    if (c.move == CRcNavMesh::kMoveJumped) {
      // Lands on the floor below where the start stands along the edge, 1.5 beyond it.
      EXPECT_NEAR(pos.x, 3.0f, 0.11f);
      EXPECT_NEAR(pos.y, start.y, 0.11f);
      EXPECT_NEAR(pos.z, kFloor, kTolerance);
      EXPECT_EQ(poly, PolyAt(V(3.0f, 0.2f, 0.0f)));
      EXPECT_EQ(jump, start - pos);
    } else {
      // Stays on the platform, clamped to its edge.
      EXPECT_EQ(poly, top);
      EXPECT_LE(pos.x, 1.51f);
      EXPECT_NEAR(pos.z, kTop, kTolerance);
      EXPECT_EQ(jump, V(9, 9, 9));
    }
  }
  // On the floor there is nothing to drop over.
  const V floor(-8, 0, kFloor);
  u32 poly = 0;
  V pos, jump(9, 9, 9);
  ASSERT_EQ(mNav.MoveConstrained(floor, PolyAt(floor), V(-7, 0, kFloor), 45.0f, &poly, &pos, &jump),
            CRcNavMesh::kMoveWalked);
  EXPECT_NEAR(pos.x, -7.0f, 1e-3f);
  // A polygon that is not one leaves everything as it was.
  poly = 5;
  EXPECT_EQ(mNav.MoveConstrained(floor, 0, V(-7, 0, 0), 45.0f, &poly, &pos, &jump), CRcNavMesh::kMoveFailed);
  EXPECT_EQ(poly, 5u);
}

TEST_F(ArenaNav, RaysHitTheNearestWalkableSurface) {
  struct Case {
    V origin, segment;
    bool hit;
    float z;
  } cases[] = {
      {V(-8, 3, 5), V(0, 0, -10), true, kFloor},
      {V(0.5f, 0.5f, 5), V(0, 0, -10), true, kTop},   // the platform above the floor under it
      {V(-8, 3, 5), V(0, 0, -2), false, 0},           // too short
      {V(30, 0, 5), V(0, 0, -10), false, 0},          // outside the arena
      {V(-8, 3, -5), V(0, 0, 10), true, kFloor},      // from below
      {V(-9, 3, 1), V(2, 0, -2), true, kFloor},       // slanted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin.x);
    u32 ref = 1;
    V hit(7, 7, 7);
    EXPECT_EQ(mNav.Raycast(c.origin, c.segment, &ref, &hit), c.hit);
    if (!c.hit) {
      EXPECT_EQ(ref, CRcNavMesh::kNoPolygon);
      EXPECT_EQ(hit, V(7, 7, 7));
      continue;
    }
    EXPECT_NEAR(hit.z, c.z, kTolerance);
    EXPECT_EQ(ref, PolyAt(hit));
  }
  u32 ref = 0;
  V hit;
  ASSERT_TRUE(mNav.RaycastDown(V(0.5f, 0.5f, 3), 2.5f, &ref, &hit));
  EXPECT_NEAR(hit.z, kTop, kTolerance);
  EXPECT_FALSE(mNav.RaycastDown(V(0.5f, 0.5f, 3), 1.0f, &ref, &hit));
}

int gDraw = 0;
int Sequence() { return (gDraw++ * 7919) % 2147483647; }

TEST_F(ArenaNav, RandomReachablePoints) {
  const TRandomSource old = SetRandomSource(&Sequence);
  // From the floor the platform is out of reach: every answer is on the floor, with a path to it.
  for (int i = 0; i < 20; ++i) {
    const V p = mNav.GetRandomReachablePoint(V(-8, 0, 0));
    EXPECT_NEAR(p.z, kFloor, kTolerance);
    CNavPath path;
    EXPECT_TRUE(mNav.FindPath(V(-8, 0, 0), p, &path));
  }
  // Off the mesh nothing is reachable: the start comes back.
  EXPECT_EQ(mNav.GetRandomReachablePoint(V(50, 50, 0)), V(50, 50, 0));
  SetRandomSource(old);
}

TEST_F(ArenaNav, RegisteredPaths) {
  CNavPath a, b;
  mNav.RegisterPath(&a);
  mNav.RegisterPath(&b);
  mNav.RegisterPath(&a);
  EXPECT_EQ(mNav.GetRegisteredPathCount(), 3u);
  mNav.UnregisterPath(&a);
  EXPECT_EQ(mNav.GetRegisteredPathCount(), 1u);
  mNav.UnregisterPath(&a);
  EXPECT_EQ(mNav.GetRegisteredPathCount(), 1u);
  {
    CNavPath gone;
    mNav.RegisterPath(&gone);
  }
  // A path that died is no longer anything to unregister, and never dangles.
  mNav.UnregisterPath(&b);
  mNav.UnregisterPath(nullptr);
  EXPECT_EQ(mNav.GetRegisteredPathCount(), 0u);
}

TEST_F(ArenaNav, UnloadLeavesQueriesNeutral) {
  mNav.GetAvoidanceResolver()->SetItem(3, V(1, 1, 0), 1.0f);
  mNav.Unload();
  EXPECT_FALSE(mNav.IsLoaded());
  EXPECT_EQ(mNav.GetJumpDownLinkCount(), 0u);
  EXPECT_EQ(mNav.GetLinksOfPoly(1), nullptr);
  EXPECT_EQ(mNav.GetAvoidanceResolver()->GetItemCount(), 1u);
  CNavPath path;
  EXPECT_FALSE(mNav.FindPath(V(-8, 0, 0), V(8, 0, 0), &path));
  u32 ref = 0;
  V p(4, 4, 4), jump;
  EXPECT_FALSE(mNav.FindNearestPoly(V(-8, 0, 0), &ref, &p));
  EXPECT_EQ(ref, CRcNavMesh::kNoPolygon);
  EXPECT_FALSE(mNav.FindNearestPolyInExtent(V(-8, 0, 0), 4.0f, &ref, &p));
  EXPECT_FALSE(mNav.RaycastDown(V(-8, 0, 5), 10, &ref, &p));
  EXPECT_EQ(mNav.MoveConstrained(V(-8, 0, 0), 1, V(-7, 0, 0), 45, &ref, &p, &jump), CRcNavMesh::kMoveFailed);
  EXPECT_EQ(mNav.GetRandomReachablePoint(V(-8, 0, 0)), V(-8, 0, 0));
  EXPECT_EQ(p, V(4, 4, 4));
}

TEST_F(ArenaNav, LinksFiles) {
  // Without "links" the mesh still loads, with no drop connection and no jump-down edge.
  ASSERT_TRUE(LoadLinks("{ }"));
  EXPECT_EQ(mNav.GetJumpDownLinkCount(), 0u);
  EXPECT_EQ(mNav.GetDropConnectionCount(), 0u);
  CNavPath path;
  EXPECT_FALSE(mNav.FindPath(V(0, 0, 1.2f), V(8, 0, 0), &path));

  // An entry edge shorter than 2 units: no drop connection, but a jump-down edge.
  ASSERT_TRUE(LoadLinks("{ .links [ { .portalin [ 1.5 2.05 -0.9 1.5 2.05 0.9 ] .portalout [ 3 0.85 -0.9 3 0.85 0.9 ] } ] }"));
  EXPECT_EQ(mNav.GetDropConnectionCount(), 0u);
  ASSERT_EQ(mNav.GetJumpDownLinkCount(), 1u);
  EXPECT_TRUE(mNav.GetJumpDownLink(0)->mValid);
  const V start(1.3f, 0.0f, 1.2f);
  u32 poly = 0;
  V pos, jump;
  EXPECT_EQ(mNav.MoveConstrained(start, PolyAt(start), V(1.8f, 0, 1.2f), 45, &poly, &pos, &jump),
            CRcNavMesh::kMoveJumped);

  // An entry nowhere near the mesh is kept, invalid, and walks to no polygon; a landing off the
  // mesh leaves the drop connection's end where the file put it.
  ASSERT_TRUE(LoadLinks("{ .links [ { .portalin [ 50 2 50 54 2 50 ] .portalout [ 50 1 52 54 1 52 ] } ] }"));
  ASSERT_EQ(mNav.GetJumpDownLinkCount(), 1u);
  EXPECT_FALSE(mNav.GetJumpDownLink(0)->mValid);
  EXPECT_EQ(mNav.GetDropConnectionCount(), 0u);

  // No links file at all: refused.
  mLinksDoc = std::make_unique<TDoc>("{ }");
  EXPECT_FALSE(mNav.Load(mMeshDoc->Lock(), resLock(), true));
  EXPECT_FALSE(mNav.IsLoaded());
  // A mesh file without its meshes: refused.
  TDoc empty("{ }");
  EXPECT_FALSE(mNav.Load(empty.Lock(), mLinksDoc->Lock(), true));
  EXPECT_FALSE(mNav.IsLoaded());
}

// An entry edge that walks to nothing (A = B) has no direction: moves on its polygon walk instead of
// dividing by its zero length into a landing point of NaNs.
TEST_F(ArenaNav, DegenerateJumpDownEdgeIsNeverTaken) {
  ASSERT_TRUE(LoadLinks("{ .links [ { .portalin [ 1.2 2.05 0 1.2 2.05 0 ] .portalout [ 3 0.85 0 3 0.85 0 ] } ] }"));
  ASSERT_EQ(mNav.GetJumpDownLinkCount(), 1u);
  ASSERT_TRUE(mNav.GetJumpDownLink(0)->mValid);
  const V start(1.0f, 0.0f, 1.2f);
  const u32 top = PolyAt(start);
  ASSERT_NE(mNav.GetLinksOfPoly(top), nullptr);
  u32 poly = 0;
  V pos, jump(9, 9, 9);
  EXPECT_EQ(mNav.MoveConstrained(start, top, V(1.4f, 0, 1.2f), 45, &poly, &pos, &jump), CRcNavMesh::kMoveWalked);
  EXPECT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z));
  EXPECT_NEAR(pos.x, 1.4f, 1e-3f);
  EXPECT_EQ(jump, V(9, 9, 9));
}

// The drop-connection arrays hold 1000: a file asking for far more fills them and stops there.
TEST_F(ArenaNav, DropConnectionsStopAtTheirCapacity) {
  std::string links = "{ .links [";
  for (int i = 0; i < 600; ++i) links += " { .portalin [ -11 0.85 -11 11 0.85 -11 ] .portalout [ -11 0.85 -10 11 0.85 -10 ] }";
  links += " ] }";
  ASSERT_TRUE(LoadLinks(links));
  EXPECT_EQ(mNav.GetDropConnectionCount(), CRcNavMesh::kMaxDropConnections);
  EXPECT_EQ(mNav.GetJumpDownLinkCount(), 600u);
  // Every polygon the entry edge crosses lists every link, in the file's order.
  for (const float x : {-10.0f, 0.0f, 10.0f}) {
    const dtl::vector<u32>* listed = mNav.GetLinksOfPoly(PolyAt(V(x, 11, 0)));
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->size(), 600u);
    for (u32 i = 0; i < 600; ++i) ASSERT_EQ((*listed)[i], i);
  }
  CNavPath path;
  EXPECT_TRUE(mNav.FindPath(V(-8, 0, 0), V(8, 0, 0), &path));
}

}  // namespace
}  // namespace qoz::test
