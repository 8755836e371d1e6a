// Mesh descriptors read from hand-written resource bytes: the records, the derived values, the
// stored tree answering rays, and malformed descriptors refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/phy/SquareMesh.h"
#include "engine/res/ResTestDoc.h"
#include "phy/CMaterialManager.h"
#include "phy/CTriMesh_Descriptor.h"
#include "phy/col/TConvexSAT.h"

namespace qoz {
namespace {

using namespace restest;
using namespace meshtest;
using V = GVec3<float>;
using Tree = phy::col::TriTree_base<unsigned short>;

TEST(TriMeshDescriptor, ReadsTheRecordsAndDerivedValues) {
  phy::CMaterialManager materials;
  TSquare square;
  TLoaded file(square.Build());
  ASSERT_NE(file.mRes, nullptr);
  phy::CTriMesh_Descriptor mesh;
  ASSERT_TRUE(mesh.Load(file.Root(), &materials));
  EXPECT_EQ(mesh.mValid, 1);
  EXPECT_EQ(mesh.mNumVertices, 4u);
  EXPECT_EQ(mesh.mNumFaces, 2u);
  EXPECT_EQ(mesh.mClosed, 0);
  EXPECT_EQ(mesh.mConvex, 0);
  EXPECT_EQ(mesh.mConnected, 1);

  const phy::TMeshVertex v2 = mesh.GetVertex(2);
  EXPECT_EQ(v2.mTriangle, 0);
  EXPECT_EQ(v2.mFlags, 3);
  EXPECT_EQ(v2.mPosition, V(1, 1, 0));
  const phy::TMeshTriangle t0 = mesh.GetTriangle(0);
  EXPECT_EQ(t0.mVertex[2], 2);
  EXPECT_EQ(t0.mNeighbour[0], phy::TMeshTriangle::kOpenBorder);
  EXPECT_EQ(t0.mNeighbour[2], 1);
  // 0x01C9: edge 0 flags 1, edge 1 flags 1, edge 2 flags 7.
  EXPECT_EQ(t0.EdgeFlags(0), 1u);
  EXPECT_EQ(t0.EdgeFlags(1), 1u);
  EXPECT_EQ(t0.EdgeFlags(2), 7u);
  EXPECT_EQ(t0.mUnused, 0xBEEF);
  EXPECT_EQ(t0.mNormal, V(0, 0, 1));
  EXPECT_EQ(t0.mPlaneOffset, 0.0f);

  // Bounds grown by 1 % about their centre.
  EXPECT_NEAR(mesh.mMin.x, -0.01f, 1e-6f);
  EXPECT_NEAR(mesh.mMax.z, 2.01f, 1e-6f);
  EXPECT_EQ(mesh.mLocalCom, V(0.5f, 0.5f, 0));
  EXPECT_EQ(mesh.mNormalizedInertia[4], 2.0f);
  EXPECT_EQ(mesh.mOuterRadius, 0.75f);
  EXPECT_EQ(mesh.mVolume, 0.0f);
  EXPECT_EQ(mesh.mInnerRadius, 0.0f);
  EXPECT_EQ(mesh.mSAT.mPolygonCount, 0u);

  // The palette resolves its names: a built-in one and a new one.
  ASSERT_EQ(mesh.mPaletteCount, 2u);
  EXPECT_EQ(mesh.mPalette[0], 1);
  EXPECT_EQ(mesh.mPalette[1], 2);
  EXPECT_EQ(materials.mCount, 3);
  ASSERT_NE(mesh.mFaceLocalMtl, nullptr);
  EXPECT_EQ(mesh.mFaceLocalMtl[0], 1);
}

TEST(TriMeshDescriptor, TheStoredTreeAnswersRays) {
  phy::CMaterialManager materials;
  TSquare square;
  TLoaded file(square.Build());
  phy::CTriMesh_Descriptor mesh;
  ASSERT_TRUE(mesh.Load(file.Root(), &materials));
  struct TCase {
    V origin, direction;
    s32 face;
    float t;
  };
  const TCase cases[] = {
      {{0.75f, 0.25f, 1}, {0, 0, -1}, 0, 1.0f},
      {{0.25f, 0.75f, 2}, {0, 0, -1}, 1, 2.0f},
      {{0.25f, 0.75f, -1}, {0, 0, 1}, -1, 0},  // from behind: back faces are not hit
      {{1.5f, 0.5f, 1}, {0, 0, -1}, -1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.face);
    phy::col::Ray3f ray{c.origin, c.direction, 0.0f, 5.0f};
    float tHit = -1;
    EXPECT_EQ(mesh.mTree.HitRay(ray, -1, tHit), c.face);
    if (c.face >= 0) {
      EXPECT_FLOAT_EQ(tHit, c.t);
    }
  }
  phy::col::ThickRay3f thick{{0.75f, 0.25f, 1}, {0, 0, -1}, {}, 0.0f, 5.0f, 0.25f};
  float tHit = -1;
  EXPECT_EQ(mesh.mTree.HitThickRay(thick, -1, tHit), 0);
  EXPECT_FLOAT_EQ(tHit, 0.75f);
  EXPECT_EQ(thick.mNormal, V(0, 0, 1));

  // The line test sees both sides within twice the outer radius.
  EXPECT_FLOAT_EQ(mesh.RayHitDistance({0.25f, 0.75f, -1}, {0, 0, 1}), 1.0f);
  EXPECT_EQ(mesh.RayHitDistance({0.25f, 0.75f, -2}, {0, 0, 1}), 0.0f);
}

TEST(TriMeshDescriptor, MeshPredicates) {
  phy::CMaterialManager materials;
  TSquare square;
  TLoaded file(square.Build());
  phy::CTriMesh_Descriptor mesh;
  ASSERT_TRUE(mesh.Load(file.Root(), &materials));
  EXPECT_TRUE(mesh.IsInsideTrianglePrism({0.75f, 0.25f, -3}, 0));
  EXPECT_FALSE(mesh.IsInsideTrianglePrism({0.25f, 0.75f, 0}, 0));
  EXPECT_TRUE(mesh.IsInsideTriangleVolume({0.75f, 0.25f, 0}, 0));
  EXPECT_FALSE(mesh.IsInsideTriangleVolume({0.75f, 0.25f, -0.1f}, 0));
  // Open borders hold every point.
  EXPECT_TRUE(mesh.IsInEdgeRegion({5, 5, 5}, 0, 0));
  // The shared diagonal of two coplanar faces has no region of its own.
  EXPECT_FALSE(mesh.IsInEdgeRegion({0.5f, 0.5f, 1}, 0, 2));
  EXPECT_EQ(mesh.SupportVertex({1, 1, 0}), 2u);
  EXPECT_EQ(mesh.SupportVertex({-1, 0, 0}), 0u);  // the earliest of the tie
  u32 lo = 9, hi = 9;
  mesh.ExtremeVertices({1, 0, 0}, lo, hi);
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 1u);
}

TEST(TriMeshDescriptor, ClosedAndConvexParts) {
  phy::CMaterialManager materials;
  phy::res_trimesh::TBoxSAT box;
  ASSERT_TRUE(box.IsValid());
  auto bytes = [](const void* p, size_t n) {
    const u8* b = static_cast<const u8*>(p);
    return std::vector<u8>(b, b + n);
  };
  TSquare square;
  square.top.Set("is_closed", I(1));
  square.top.Set("is_convex", I(5));
  square.top.Set("closed_specific", Dict({Id("volume"), F(8.0f)}));
  Node sat = Dict({Id("vec_p"), Bin(24, bytes(box.mPolygons, 24 * box.mPolygonCount)),   //
                   Id("vec_v"), Bin(16, bytes(box.mVertices, 16 * box.mVertexCount)),    //
                   Id("vec_he"), Bin(8, bytes(box.mHalfEdges, 8 * box.mHalfEdgeCount)),  //
                   Id("vec_ed"), Bin(12, bytes(box.mEdgeDirections, 12 * box.mEdgeDirectionCount))});
  square.top.Set("convex_specific", Dict({Id("inner_radius_ccd"), F(0.5f), Id("sat_specific"), sat}));
  {
    TLoaded file(square.Build());
    phy::CTriMesh_Descriptor mesh;
    ASSERT_TRUE(mesh.Load(file.Root(), &materials));
    EXPECT_EQ(mesh.mClosed, 1);
    EXPECT_EQ(mesh.mConvex, 1);
    EXPECT_EQ(mesh.mVolume, 8.0f);
    EXPECT_EQ(mesh.mInnerRadius, 0.5f);
    EXPECT_EQ(mesh.mSAT.mPolygonCount, box.mPolygonCount);
    EXPECT_EQ(mesh.mSAT.mOuterRadius, 0.75f);
    EXPECT_EQ(mesh.mSAT.mInnerRadius, 0.5f);
  }
  // Without "sat_specific" a convex mesh has no features.
  square.top.Set("convex_specific", Dict({Id("inner_radius_ccd"), F(0.5f)}));
  TLoaded file(square.Build());
  phy::CTriMesh_Descriptor mesh;
  ASSERT_TRUE(mesh.Load(file.Root(), &materials));
  EXPECT_EQ(mesh.mInnerRadius, 0.5f);
  EXPECT_EQ(mesh.mSAT.mPolygonCount, 0u);
}

TEST(TriMeshDescriptor, MalformedDescriptorsAreRefusedWhole) {
  struct TCase {
    const char* name;
    std::function<void(TSquare&)> spoil;
  };
  const std::vector<TCase> cases = {
      {"no face count", [](TSquare& s) { s.mDropped.push_back("num_faces"); }},
      {"face count of another type",
       [](TSquare& s) {
         s.mReplaced.push_back({"num_faces", S("2")});
       }},
      {"negative vertex count",
       [](TSquare& s) {
         s.mReplaced.push_back({"num_vertices", I(-1)});
       }},
      {"too many vertices",
       [](TSquare& s) {
         s.mReplaced.push_back({"num_vertices", U(70000)});
       }},
      {"face count beyond the records",
       [](TSquare& s) {
         s.mReplaced.push_back({"num_faces", U(3)});
       }},
      {"vertex records cut short", [](TSquare& s) { s.vertices.pop_back(); }},
      {"no vertex records", [](TSquare& s) { s.mDropped.push_back("vec_vertex_data"); }},
      {"corner past the vertices", [](TSquare& s) { s.triangles[1].v[2] = 4; }},
      {"neighbour past the faces", [](TSquare& s) { s.triangles[0].n[0] = 2; }},
      {"vertex naming a missing face", [](TSquare& s) { s.vertices[3].triangle = 2; }},
      {"face material past the palette", [](TSquare& s) { s.faceMtl[1] = 2; }},
      {"face materials cut short", [](TSquare& s) { s.faceMtl.pop_back(); }},
      {"palette entry not an id",
       [](TSquare& s) {
         s.mReplaced.push_back({"material_palette", Arr({S("x"), Id("y")})});
       }},
      {"bounds of two floats",
       [](TSquare& s) {
         s.mReplaced.push_back({"aabb_min", Bin(4, Floats({0, 0}))});
       }},
      {"no inertia", [](TSquare& s) { s.mDropped.push_back("normalized_local_inertia"); }},
      {"no outer radius", [](TSquare& s) { s.mDropped.push_back("outer_radius_ccd"); }},
      {"no tree", [](TSquare& s) { s.mDropTree = true; }},
      {"tree without levels", [](TSquare& s) { s.tree.Erase("num_levels"); }},
      {"tree with more faces than the mesh", [](TSquare& s) { s.tree.Set("num_faces", U(3)); }},
      {"tree node count beyond its nodes", [](TSquare& s) { s.tree.Set("num_nodes", U(2)); }},
      {"tree volume of 17 floats", [](TSquare& s) { s.tree.Set("vol", Bin(4, Floats(std::vector<float>(17, 0)))); }},
      {"tree leaf past its face slots",
       [](TSquare& s) {
         s.tree.Set("vec_nodes", Bin(16, TWriter().U16(0).U16(0).U16(0xFFFF).U16(0).U16(3).U16(0).U16(0).U16(0).b));
       }},
      {"tree slot naming a missing face",
       [](TSquare& s) { s.tree.Set("vec_face_data", Bin(2, TWriter().U16(0).U16(7).b)); }},
      {"closed part without volume",
       [](TSquare& s) {
         s.top.Set("is_closed", I(1));
         s.top.Set("closed_specific", Dict({Id("other"), F(1)}));
       }},
      {"convex part without inner radius",
       [](TSquare& s) {
         s.top.Set("is_convex", I(1));
         s.top.Set("convex_specific", Dict({Id("other"), F(1)}));
       }},
      {"convex features of broken length",
       [](TSquare& s) {
         s.top.Set("is_convex", I(1));
         s.top.Set("convex_specific", Dict({Id("inner_radius_ccd"), F(1), Id("sat_specific"),
                                            Dict({Id("vec_p"), Bin(1, {1, 2, 3, 4, 5})})}));
       }},
      {"convex features that do not close",
       [](TSquare& s) {
         s.top.Set("is_convex", I(1));
         s.top.Set("convex_specific", Dict({Id("inner_radius_ccd"), F(1), Id("sat_specific"),
                                            Dict({Id("vec_p"), Bin(24, std::vector<u8>(24, 0))})}));
       }},
  };
  phy::CMaterialManager materials;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSquare square;
    c.spoil(square);
    TLoaded file(square.Build());
    ASSERT_NE(file.mRes, nullptr);
    phy::CTriMesh_Descriptor mesh;
    EXPECT_FALSE(mesh.Load(file.Root(), &materials));
    EXPECT_EQ(mesh.mValid, 0);
    EXPECT_EQ(mesh.mNumFaces, 0u);
    EXPECT_EQ(mesh.mPalette, nullptr);
    EXPECT_EQ(mesh.mTree.mNodes, nullptr);
    EXPECT_FALSE(mesh.mLock.IsValid());
    // A refused descriptor adds no material.
    EXPECT_EQ(materials.mCount, 2);
  }
  phy::CTriMesh_Descriptor mesh;
  EXPECT_FALSE(mesh.Load(resLock(), &materials));
  // A palette needs a material manager.
  TSquare square;
  TLoaded file(square.Build());
  EXPECT_FALSE(mesh.Load(file.Root(), nullptr));
}

TEST(TriMeshDescriptor, AFullMaterialTableGivesTheDefault) {
  phy::CMaterialManager materials;
  for (int i = 0; i < 30; ++i) materials.FindOrAdd(qot::HashStringNS(("filler_" + std::to_string(i)).c_str()));
  ASSERT_EQ(materials.mCount, 32);
  TSquare square;
  TLoaded file(square.Build());
  phy::CTriMesh_Descriptor mesh;
  ASSERT_TRUE(mesh.Load(file.Root(), &materials));
  EXPECT_EQ(mesh.mPalette[0], 1);
  EXPECT_EQ(mesh.mPalette[1], 0);
}

TEST(TriMeshDescriptor, TheLargestMeshLoads) {
  // 65,535 faces and vertices, every index at its limit somewhere.
  TSquare square;
  const u32 n = 0xFFFF;
  square.vertices.clear();
  square.triangles.clear();
  for (u32 i = 0; i < n; ++i) {
    square.vertices.push_back({u16(i), 0, float(i % 256), float(i / 256), 0});
    square.triangles.push_back(
        {{u16(i), u16((i + 1) % n), u16((i + 256) % n)}, {u16((i + 1) % n), 0xFFFF, u16(n - 1)}, 0});
  }
  square.faceMtl.assign(n, 1);
  square.top.Set("num_vertices", U(n));
  square.top.Set("num_faces", U(n));
  square.tree.Set("num_faces", U(n));
  TWriter slots;
  for (u32 i = 0; i < n; ++i) slots.U16(i);
  square.tree.Set("vec_face_data", Bin(2, slots.b));
  square.tree.Set("vec_nodes", Bin(16, TWriter().U16(0).U16(0).U16(0xFFFF).U16(0).U16(n).U16(0).U16(0).U16(0).b));
  TLoaded file(square.Build());
  ASSERT_NE(file.mRes, nullptr);
  phy::CMaterialManager materials;
  phy::CTriMesh_Descriptor mesh;
  ASSERT_TRUE(mesh.Load(file.Root(), &materials));
  EXPECT_EQ(mesh.mNumFaces, n);
  EXPECT_EQ(mesh.GetTriangle(n - 1).mVertex[1], 0);
}

}  // namespace
}  // namespace qoz
