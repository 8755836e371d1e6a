// Geometry resources: mesh descriptions in both layouts, their refusals, built geometry (subsets,
// locks, bounding volumes), weld maps, skin-pose bounds and clones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GalFixture.h"
#include "gal/CGeometry.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

namespace qoz::test {
namespace {

using gal::CGeometry;
namespace VF = gal::VertexFormat;

// Little-endian bytes of values.
struct TBytes {
  std::vector<u8> b;
  TBytes& F(std::initializer_list<float> values) {
    for (float v : values) Put(&v, 4);
    return *this;
  }
  TBytes& U16(std::initializer_list<u32> values) {
    for (u32 v : values) {
      const u16 h = u16(v);
      Put(&h, 2);
    }
    return *this;
  }
  TBytes& U8(std::initializer_list<u32> values) {
    for (u32 v : values) b.push_back(u8(v));
    return *this;
  }
  // Half floats of values exact in 16 bits.
  TBytes& H(std::initializer_list<float> values) {
    for (float v : values) {
      u32 bits;
      std::memcpy(&bits, &v, 4);
      const u32 sign = (bits >> 16) & 0x8000u;
      const s32 exponent = s32((bits >> 23) & 0xFF) - 127 + 15;
      const u16 h = v == 0.0f ? u16(sign) : u16(sign | (u32(exponent) << 10) | ((bits >> 13) & 0x3FFu));
      Put(&h, 2);
    }
    return *this;
  }
  void Put(const void* p, size_t n) { b.insert(b.end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + n); }
  std::string Bin(u32 width) const { return BinText(b, width); }
};

std::string Subset(const char* material, u32 i0, u32 i1, u32 v0, u32 v1, const std::string& extra = "") {
  return std::string("{ .MtlID ") + material + " .RangeIdx [ " + std::to_string(i0) + " " + std::to_string(i1) +
         " ] .RangeVtx [ " + std::to_string(v0) + " " + std::to_string(v1) + " ] " + extra + " }";
}

class Geometries : public GalDeviceTest {
 protected:
  CGeometry::TRef Load(const std::string& text, u32 mask = 0xFFFFFFFFu, bool* ok = nullptr) {
    res::CRes* doc = new res::CRes();
    mDocs.emplace_back(doc);
    qot::CMemInputStream in(text.data(), u32(text.size()));
    EXPECT_TRUE(res::ParseTextToRes(&in, *doc)) << text;
    CGeometry::TDescription description;
    description.mRoot = resLock(doc);
    description.mFormatMask = mask;
    CGeometry::TRef geometry =
        CGeometry::Create("mesh", gal::TResourceLoader(&CGeometry::DescriptionLoader), dtl::any(description), false);
    const bool loaded = geometry->Load();
    if (ok) *ok = loaded;
    else EXPECT_TRUE(loaded) << text;
    return geometry;
  }
  static std::vector<float> Stream(CGeometry& g, u32 stream, u32 floats) {
    std::vector<float> out;
    EXPECT_EQ(g.LockRead(-1), 1);
    const gal::CGeometryData::TStream& s = g.GetVertexFormat()->GetStream(stream);
    for (u32 v = 0; v < g.GetVertexCount(); ++v) {
      float f[4];
      std::memcpy(f, s.mBegin + v * s.mStride, floats * 4);
      out.insert(out.end(), f, f + floats);
    }
    g.GetBuffer()->UnlockIndicesRead();
    g.GetBuffer()->UnlockVerticesRead();
    return out;
  }
  std::vector<std::unique_ptr<res::CRes>> mDocs;
};

TEST_F(Geometries, AnInterleavedDescriptionLoadsItsSubsetsVerticesAndBounds) {
  // Position, colour, TexUV0, TexUV1: 32 bytes a vertex. The caller leaves TexUV1 out.
  TBytes v;
  for (int i = 0; i < 4; ++i) v.F({float(i), float(i * 2), 0}).U8({10u + i, 20, 30, 255}).F({0.5f, float(i)}).F({9, 9});
  const std::string text =
      "{ .VertexFormat " + std::to_string(VF::kPosition | VF::kColor0 | VF::kTexUV0 | VF::kTexUV1) +
      " .Subsets [ " + Subset("Stone", 0, 3, 0, 3) + " " + Subset("Moss", 3, 6, 1, 4) + " ] .Indices " +
      TBytes().U16({0, 1, 2, 1, 2, 3}).Bin(2) + " .Vertices " + v.Bin(32) +
      " .BV { .Min [ 0 0 0 ] .Max [ 3 6 0 ] .Sphere [ 1.5 3 0 4 ] } .PhysicsInfo { .MapF2O [!4 0100000002000000 ] } }";
  CGeometry::TRef g = Load(text, ~u32(VF::kTexUV1));
  ASSERT_TRUE(g->GetBuffer());
  EXPECT_EQ(g->GetFormat(), VF::kPosition | VF::kColor0 | VF::kTexUV0);
  ASSERT_EQ(g->GetSubSetCount(), 2u);
  EXPECT_EQ(g->GetSubSet(1).mMaterial, qot::HashStringNS("Moss"));
  EXPECT_EQ(g->GetSubSet(1).mFirstVertex, 1u);
  EXPECT_EQ(g->GetSubSet(1).mIndexCapacity, 3u);
  EXPECT_EQ(g->GetVertexCount(), 4u);
  EXPECT_EQ(g->GetIndexCount(), 6u);
  const u32 first = g->GetFirstVertex();
  std::vector<u32> expected = {0, 1, 2, 1, 2, 3};
  for (u32& e : expected) e += first;
  EXPECT_EQ(GeometryIndices(*g, false), expected);
  EXPECT_EQ(Stream(*g, 1, 3), (std::vector<float>{0, 0, 0, 1, 2, 0, 2, 4, 0, 3, 6, 0}));
  EXPECT_EQ(Stream(*g, 6, 2), (std::vector<float>{0.5f, 0, 0.5f, 1, 0.5f, 2, 0.5f, 3}));
  EXPECT_EQ(g->GetBoxMax()[1], 6.0f);
  EXPECT_EQ(g->GetSphere()[3], 4.0f);
  ASSERT_EQ(g->GetMapF2OCount(), 2u);
  EXPECT_EQ(g->GetMapF2O()[1], 2u);
  EXPECT_GT(g->GetMemorySize(), 32u * 4);

  // A computed volume: the box over the positions, the sphere around its centre.
  g->SetBoundingVolume(CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(g->GetBoxMin()[0], 0.0f);
  EXPECT_EQ(g->GetBoxMax()[0], 3.0f);
  EXPECT_FLOAT_EQ(g->GetSphere()[3], std::sqrt(1.5f * 1.5f + 3.0f * 3.0f));
  g->SetBoundingVolume(CGeometry::kBVGiven, -1, -1, -1, 1, 1, 1, 7);
  EXPECT_EQ(g->GetSphere()[0], 0.0f);
  EXPECT_EQ(g->GetSphere()[3], 7.0f);
  EXPECT_EQ(g->GetBoxMin()[2], -1.0f);
}

TEST_F(Geometries, ACompressedDescriptionDecodesIndicesHalvesAndBitangents) {
  // Two subsets of 4 and 3 vertices; indices delta-coded over the whole array, then the second
  // subset shifted by the first one's vertex count.
  const u32 format = VF::kPosition | VF::kNormal | VF::kTangent | VF::kBiTangent | VF::kTexUV0;
  TBytes v;
  for (int i = 0; i < 7; ++i) v.F({float(i), 0, 0});
  for (int i = 0; i < 7; ++i) v.H({0, 0, 1});    // normals
  for (int i = 0; i < 7; ++i) v.H({1, 0, 0});    // tangents
  for (int i = 0; i < 7; ++i) v.U8({i == 0 ? 0u : 1u});  // bitangent signs
  for (int i = 0; i < 7; ++i) v.H({0.5f, float(i)});
  // Stored widths: 12 + 6 + 6 + 1 + 4 = 29 bytes a vertex, 7 vertices.
  const std::string text = "{ .Format Compressed .VertexFormat " + std::to_string(format) + " .Subsets [ " +
                           Subset("A", 0, 3, 0, 4) + " " + Subset("B", 3, 6, 4, 7) + " ] .Indices " +
                           TBytes().U16({0, 1, 1, 0xFFFE, 1, 1}).Bin(2) + " .Vertices " + v.Bin(29) + " }";
  CGeometry::TRef g = Load(text);
  ASSERT_TRUE(g->GetBuffer());
  const u32 first = g->GetFirstVertex();
  // Running sums 0 1 2 0 1 2; the second subset's indices + 4.
  std::vector<u32> expected = {0, 1, 2, 4, 5, 6};
  for (u32& e : expected) e += first;
  EXPECT_EQ(GeometryIndices(*g, false), expected);
  const std::vector<float> normals = Stream(*g, 2, 3);
  EXPECT_EQ(std::vector<float>(normals.begin(), normals.begin() + 3), (std::vector<float>{0, 0, 1}));
  // N x T = (0, 1, 0); sign byte 0 flips it.
  const std::vector<float> bitangents = Stream(*g, 4, 3);
  EXPECT_EQ(std::vector<float>(bitangents.begin(), bitangents.begin() + 6), (std::vector<float>{0, -1, 0, 0, 1, 0}));
  const std::vector<float> uv = Stream(*g, 6, 2);
  EXPECT_EQ(uv[12], 0.5f);
  EXPECT_EQ(uv[13], 6.0f);
  EXPECT_EQ(Stream(*g, 1, 3)[18], 6.0f);
}

TEST_F(Geometries, AnEmptyDescriptionLoadsWithNothingInIt) {
  CGeometry::TRef g = Load("{ .Indices [ ] }");
  EXPECT_TRUE(g->IsLoaded());
  EXPECT_EQ(g->GetVertexCount(), 0u);
  EXPECT_EQ(g->GetIndexCount(), 0u);
}

TEST_F(Geometries, MalformedDescriptionsAreRefused) {
  const std::string positions3 = TBytes().F({0, 0, 0, 1, 0, 0, 0, 1, 0}).Bin(12);
  const std::string skinned = std::to_string(VF::kPosition | VF::kBone | VF::kWeight);
  // Position, bones, weights: 32 bytes a vertex.
  auto skinVertices = [](u32 bone) {
    TBytes v;
    for (int i = 0; i < 3; ++i) v.F({float(i), 0, 0}).U8({bone, 0, 0, 0}).F({1, 0, 0, 0});
    return v.Bin(32);
  };
  const std::string tri = " .Indices " + TBytes().U16({0, 1, 2}).Bin(2);
  struct TCase {
    const char* what;
    std::string text;
  };
  const TCase cases[] = {
      {"an index past the vertices", "{ .VertexFormat 2 .Subsets [ " + Subset("m", 0, 3, 0, 3) + " ] .Indices " +
                                         TBytes().U16({0, 1, 3}).Bin(2) + " .Vertices " + positions3 + " }"},
      {"a bone past the palette", "{ .VertexFormat " + skinned + " .Subsets [ " +
                                      Subset("m", 0, 3, 0, 3, ".Skl [!1 0001 ]") + " ]" + tri + " .Vertices " +
                                      skinVertices(2) + " }"},
      {"index range ending before it begins", "{ .VertexFormat 2 .Subsets [ " + Subset("m", 3, 0, 0, 3) +
                                                  " ] .Indices [ ] .Vertices " + positions3 + " }"},
      {"vertex range ending before it begins",
       "{ .VertexFormat 2 .Subsets [ " + Subset("m", 0, 3, 3, 0) + " ]" + tri + " .Vertices " + positions3 + " }"},
      {"vertex width below the layout", "{ .VertexFormat 6 .Subsets [ " + Subset("m", 0, 3, 0, 3) + " ]" + tri +
                                            " .Vertices " + TBytes().F({0, 0, 0, 1, 0, 0}).Bin(8) + " }"},
      {"vertices short of the subsets", "{ .VertexFormat 2 .Subsets [ " + Subset("m", 0, 3, 0, 4) + " ]" + tri +
                                            " .Vertices " + positions3 + " }"},
      {"indices short of the subsets",
       "{ .VertexFormat 2 .Subsets [ " + Subset("m", 0, 4, 0, 3) + " ]" + tri + " .Vertices " + positions3 + " }"},
      {"vertices without a format's data", "{ .VertexFormat 2 .Subsets [ " + Subset("m", 0, 3, 0, 3) + " ]" + tri +
                                               " }"},
      {"a range without its two numbers", "{ .VertexFormat 2 .Subsets [ { .MtlID m .RangeIdx [ 0 ] .RangeVtx [ 0 3 ] } ]" +
                                              tri + " .Vertices " + positions3 + " }"},
  };
  for (const TCase& c : cases) {
    bool ok = true;
    CGeometry::TRef g = Load(c.text, 0xFFFFFFFFu, &ok);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_FALSE(g->GetBuffer()) << c.what;
  }
  // The same skinned mesh with its bones inside the palette loads, and so does a big legitimate mesh.
  bool ok = false;
  Load("{ .VertexFormat " + skinned + " .Subsets [ " + Subset("m", 0, 3, 0, 3, ".Skl [!1 0001 ]") + " ]" + tri +
           " .Vertices " + skinVertices(1) + " }",
       0xFFFFFFFFu, &ok);
  EXPECT_TRUE(ok);
  TBytes big, bigIndices;
  std::vector<u32> idx;
  for (u32 i = 0; i < 60000; ++i) big.F({float(i), 0, 0});
  for (u32 i = 0; i < 60000; ++i) bigIndices.U16({59999 - i});
  CGeometry::TRef large = Load("{ .VertexFormat 2 .Subsets [ " + Subset("m", 0, 60000, 0, 60000) + " ] .Indices " +
                                   bigIndices.Bin(2) + " .Vertices " + big.Bin(12) + " }",
                               0xFFFFFFFFu, &ok);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(large->GetBuffer());
  EXPECT_EQ(large->GetVertexCount(), 60000u);
  // 65,535 indexed vertices are more than a buffer of 16-bit indices places: the load says so rather
  // than answering success for a geometry without vertices.
  for (u32 i = 60000; i < 65535; ++i) big.F({float(i), 0, 0});
  CGeometry::TRef unplaced = Load("{ .VertexFormat 2 .Subsets [ " + Subset("m", 0, 3, 0, 65535) + " ] .Indices " +
                                      TBytes().U16({0, 1, 65534}).Bin(2) + " .Vertices " + big.Bin(12) +
                                      " .BV { .Min [ 0 0 0 ] .Max [ 1 1 1 ] .Sphere [ 0 0 0 1 ] } }",
                                  0xFFFFFFFFu, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(unplaced->GetBuffer());
  EXPECT_EQ(unplaced->GetVertexCount(), 0u);
}

TEST_F(Geometries, WeldMapsAndSkinPoseBoundsOfASkinnedMesh) {
  // Six vertices; 2 and 5 share a position. Bones: vertices 0-2 on pose 0, 3-5 on pose 1; pose 2 unused.
  TBytes v;
  const float pos[6][3] = {{0, 0, 0}, {2, 0, 0}, {1, 2, 3}, {10, 0, 0}, {12, 0, 0}, {1, 2, 3}};
  for (int i = 0; i < 6; ++i)
    v.F({pos[i][0], pos[i][1], pos[i][2]}).U8({i < 3 ? 0u : 1u, i < 3 ? 0u : 1u, 0, 0}).F({1, 0, 0, 0});
  const std::string pose = "{ .XForm [ 1 0 0 5  0 1 0 0  0 0 1 0 ] .Position [ 0 0 0 ] .Rotation [ 0 0 0 1 ] .BV [ 0 0 0 1 ] }";
  const std::string text = "{ .VertexFormat " + std::to_string(VF::kPosition | VF::kBone | VF::kWeight) +
                           " .Subsets [ " + Subset("m", 0, 0, 0, 6) + " ] .Indices [ ] .Vertices " + v.Bin(32) +
                           " .Skl { .Root " + pose + " .Arm " + pose + " .Leg " + pose + " } }";
  CGeometry::TRef g = Load(text);
  ASSERT_EQ(g->GetWeldMap().size(), 6u);
  EXPECT_EQ(g->GetWeldMap()[5], 2u);
  EXPECT_EQ(g->GetWeldMap()[2], 0xFFFFu);
  EXPECT_EQ(g->GetWeldMap()[0], 0xFFFFu);
  ASSERT_EQ(g->GetSkinPoseCount(), 3u);
  EXPECT_EQ(g->GetSkinPose(1).mBoneName, qot::HashStringNS("Arm"));
  EXPECT_EQ(g->GetSkinPose(0).mXForm[3], 5.0f);
  EXPECT_EQ(g->GetSkinPose(2).mBV[3], 1.0f);  // as the description has it
  // The loaded buffer gave its copies up; a clone keeps the poses and takes new vertices, whose
  // bounds fill the poses: pose 0 around vertices 0-2 moved by its transform, pose 2 bound to none.
  CGeometry::TRef built = CGeometry::Clone(*g, 0, 0, 0);
  ASSERT_EQ(built->GetSkinPoseCount(), 3u);
  ASSERT_EQ(built->Lock(gal::CGeometryBuffer::kLockWrite, -1), 1);
  gal::CGeometryData* data = built->GetVertexFormat();
  for (u32 i = 0; i < 6; ++i) {
    std::memcpy(data->GetStream(1).mBegin + i * data->GetStream(1).mStride, pos[i], 12);
    // Both of the first two bone indices name the pose: either one binds the vertex.
    data->GetStream(8).mBegin[i * data->GetStream(8).mStride] = i < 3 ? 0 : 1;
    data->GetStream(8).mBegin[i * data->GetStream(8).mStride + 1] = i < 3 ? 0 : 1;
    const float w[4] = {1, 0, 0, 0};
    std::memcpy(data->GetStream(9).mBegin + i * data->GetStream(9).mStride, w, 16);
  }
  EXPECT_EQ(built->Unlock(CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0), 1);
  GVec3<float> centre;
  float radius;
  const GVec3<float> first[3] = {{0, 0, 0}, {2, 0, 0}, {1, 2, 3}};
  CGeometry::FitSphere(first, 3, 10, centre, radius);
  EXPECT_FLOAT_EQ(built->GetSkinPose(0).mBV[0], centre.x + 5.0f);
  EXPECT_FLOAT_EQ(built->GetSkinPose(0).mBV[3], radius);
  EXPECT_GT(built->GetSkinPose(1).mBV[3], 0.0f);
  EXPECT_EQ(built->GetSkinPose(2).mBV[3], -1.0f);
}

TEST(FitSphere, TheRadiusIsTheMeanDistance) {
  const GVec3<float> square[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  GVec3<float> centre;
  float radius = 0;
  CGeometry::FitSphere(square, 4, 10, centre, radius);
  EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
  EXPECT_NEAR(radius, 1.0f, 1e-6f);
  CGeometry::FitSphere(square, 0, 10, centre, radius);
  EXPECT_EQ(radius, 0.0f);
}

TEST_F(Geometries, SubsetsGrowOnlyLastAndClonesCarryTheirData) {
  CGeometry::TRef g = CGeometry::Create("built", gal::TResourceLoader(), dtl::any(), false);
  ASSERT_EQ(g->Setup(0, VF::kPosition | VF::kColor0 | VF::kCustom0, 0), 1);
  const u32 a = g->AddSubSet("a", nullptr, 0);
  ASSERT_EQ(g->ResizeSubSet(a, 3, 3), 1);
  const u8 palette[2] = {4, 5};
  const u32 b = g->AddSubSet("b", palette, 2);
  EXPECT_EQ(g->GetSubSet(b).mFirstVertex, 3u);
  EXPECT_EQ(g->GetSubSet(b).mPalette.size(), 2u);
  ASSERT_EQ(g->ResizeSubSet(b, 2, 3), 1);
  EXPECT_EQ(g->ResizeSubSet(a, 4, 3), 0);  // an earlier subset past its capacity
  EXPECT_EQ(g->ResizeSubSet(a, 3, 2), 1);
  EXPECT_EQ(g->ResizeSubSet(a, 3, 3), 1);
  EXPECT_EQ(g->ResizeSubSet(b, 5, 6), 1);  // the last one may grow
  EXPECT_EQ(g->GetVertexCount(), 8u);
  ASSERT_EQ(g->Lock(gal::CGeometryBuffer::kLockWrite, -1), 1);
  gal::CGeometryData* data = g->GetVertexFormat();
  for (u32 i = 0; i < 8; ++i) {
    const float p[3] = {float(i), 1, 2};
    std::memcpy(data->GetStream(1).mBegin + i * data->GetStream(1).mStride, p, 12);
    const float c[4] = {float(i), 0, 0, 7};
    std::memcpy(data->GetStream(10).mBegin + i * data->GetStream(10).mStride, c, 16);
  }
  for (u32 i = 0; i < 9; ++i) {
    const u16 index = u16(g->GetFirstVertex() + i % 8);
    std::memcpy(data->GetStream(0).mBegin + i * 2, &index, 2);
  }
  ASSERT_EQ(g->Unlock(CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(g->GetBoxMax()[0], 7.0f);

  CGeometry::TRef same = CGeometry::Clone(*g, 0, 0, 0);
  ASSERT_TRUE(same && same->GetBuffer());
  EXPECT_EQ(same->GetName(), qot::HashStringNS("cloned_built"));
  EXPECT_EQ(same->GetSubSetCount(), 2u);
  EXPECT_EQ(Stream(*same, 1, 3), Stream(*g, 1, 3));
  EXPECT_EQ(Stream(*same, 10, 4), Stream(*g, 10, 4));
  EXPECT_EQ(same->GetBoxMax()[0], 7.0f);
  std::vector<u32> shifted = GeometryIndices(*g, false);
  for (u32& i : shifted) i = i - g->GetFirstVertex() + same->GetFirstVertex();
  EXPECT_EQ(GeometryIndices(*same, false), shifted);
  // Other streams: the custom ones stay behind.
  CGeometry::TRef fewer = CGeometry::Clone(*g, VF::kTexUV0, VF::kColor0, 0);
  EXPECT_EQ(fewer->GetFormat(), VF::kPosition | VF::kTexUV0 | VF::kCustom0);
  EXPECT_EQ(Stream(*fewer, 1, 3), Stream(*g, 1, 3));
  EXPECT_EQ(Stream(*fewer, 10, 4)[3], 0.0f);
}

TEST_F(Geometries, AShortPhysicsTableIsKeptAtItsOwnLengthThroughClones) {
  TBytes v;
  for (int i = 0; i < 4; ++i) v.F({float(i), 0, 0});
  CGeometry::TRef g = Load("{ .VertexFormat 2 .Subsets [ " + Subset("m", 0, 0, 0, 4) + " ] .Indices [ ] .Vertices " +
                           v.Bin(12) + " .PhysicsInfo { .MapF2O [!4 07000000 ] } }");
  EXPECT_EQ(g->GetMapF2OCount(), 1u);
  CGeometry::TRef clone = CGeometry::Clone(*g, 0, 0, 0);
  ASSERT_EQ(clone->GetMapF2OCount(), 1u);
  EXPECT_EQ(clone->GetMapF2O()[0], 7u);
  EXPECT_EQ(clone->GetVertexCount(), 4u);
}

// Skinned vertices go to the device alone, except for a mesh with a physics table: a cloth copies
// it, so its vertices stay readable.
TEST_F(Geometries, ASkinnedMeshKeepsItsVerticesOnlyWithAPhysicsTable) {
  TBytes v;
  for (int i = 0; i < 3; ++i) {
    v.F({float(i), 0, 0});
    v.U8({0, 0, 0, 0});
    v.F({1, 0, 0, 0});
  }
  const std::string mesh = "{ .VertexFormat " + std::to_string(VF::kPosition | VF::kSkinned) + " .Subsets [ " +
                           Subset("m", 0, 3, 0, 3) + " ] .Indices " + TBytes().U16({0, 1, 2}).Bin(2) + " .Vertices " +
                           v.Bin(32) + " .Skl { .hip { .XForm [ 1 0 0 0  0 1 0 0  0 0 1 0 ] } }";
  for (const bool table : {false, true}) {
    SCOPED_TRACE(table);
    CGeometry::TRef g = Load(mesh + (table ? " .PhysicsInfo { .MapF2O [!4 000000000100000002000000 ] } }" : " }"));
    ASSERT_TRUE(g && g->GetBuffer());
    const int locked = g->LockRead(-1);
    EXPECT_EQ(locked != 0, table);
    if (!locked) continue;
    g->Unlock(CGeometry::kBVKeep, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Stream(*g, 1, 3), (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0}));
    CGeometry::TRef copy = CGeometry::Clone(*g, 0, 0, 1);
    ASSERT_TRUE(copy);
    EXPECT_EQ(Stream(*copy, 1, 3), (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0}));
  }
}

// A draw skins with at most 32 matrices: subsets binding more (a longer palette, or none on a mesh of
// more skin poses) are cut into subsets of whole triangles, each with a palette of the poses its
// triangles use; vertices two of them share are copied into both. The physics table follows the
// copies (it names each vertex's source here), which also keeps the vertices readable.
TEST_F(Geometries, SubsetsBindingMoreBonesThanADrawSkinsAreSplitIntoPalettesThatFit) {
  struct Case {
    const char* name;
    u32 quads;
    bool strip;      // quads share their edges, each edge weighted half to the bones on either side
    bool reversed;   // a palette naming the poses backwards
    bool indexed;
    u32 subsets;     // after loading
  };
  const Case cases[] = {
      {"60 poses without a palette", 60, false, false, true, 2},
      {"a palette of 40 entries", 40, false, true, true, 2},
      {"a strip of 61 poses sharing its edges", 60, true, false, true, 2},
      {"32 poses fit as they are", 32, false, false, true, 1},
      {"without indices nothing can be split", 40, false, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Vertex x is the pose it belongs to (strip edges: the pose of their left bone, the other half
    // weighted to the next one).
    TBytes v, index;
    std::vector<u32> indices;
    const u32 poses = c.strip ? c.quads + 1 : c.quads;
    auto bone = [&](u32 pose) { return c.reversed ? poses - 1 - pose : pose; };
    u32 vertices = 0;
    for (u32 q = 0; q < c.quads; ++q) {
      const u32 first = c.strip ? 2 * q : 4 * q;
      if (!c.strip || q == 0) {
        for (u32 k = 0; k < 2; ++k, ++vertices) v.F({float(q), float(k), 0}).U8({bone(q), bone(q), 0, 0}).F({1, 0, 0, 0});
      }
      for (u32 k = 0; k < 2; ++k, ++vertices) {
        const u32 pose = c.strip ? q + 1 : q;
        v.F({float(c.strip ? q + 1 : q), float(k), 0});
        if (c.strip) v.U8({bone(pose), bone(q), 0, 0}).F({0.5f, 0.5f, 0, 0});
        else v.U8({bone(pose), 0, 0, 0}).F({1, 0, 0, 0});
      }
      for (u32 i : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(first + i);
    }
    for (u32 i : indices) index.U16({i});
    TBytes palette, table;
    for (u32 p = 0; p < poses; ++p) palette.U8({poses - 1 - p});
    for (u32 i = 0; i < vertices; ++i) table.U8({i & 0xFF, i >> 8, 0, 0});
    std::string skeleton;
    for (u32 p = 0; p < poses; ++p) skeleton += " .b" + std::to_string(p) + " { .XForm [ 1 0 0 0  0 1 0 0  0 0 1 0 ] }";
    const u32 indexCount = c.indexed ? u32(indices.size()) : 0;
    const std::string mesh =
        "{ .VertexFormat " + std::to_string(VF::kPosition | VF::kSkinned) + " .Subsets [ " +
        Subset("m", 0, indexCount, 0, vertices, c.reversed ? ".Skl " + palette.Bin(1) : "") + " ] .Indices " +
        (c.indexed ? index.Bin(2) : "[ ]") + " .Vertices " + v.Bin(32) + " .Skl {" + skeleton +
        " } .PhysicsInfo { .MapF2O " + table.Bin(4) + " } }";
    CGeometry::TRef g = Load(mesh);
    ASSERT_TRUE(g && g->GetBuffer());
    ASSERT_EQ(g->GetSubSetCount(), c.subsets);
    ASSERT_EQ(g->GetSkinPoseCount(), poses);
    if (c.subsets == 1) {
      EXPECT_EQ(g->GetVertexCount(), vertices);
      EXPECT_EQ(g->GetSubSet(0).mPalette.size(), c.reversed ? poses : 0u);
      continue;
    }
    // Every subset fits a draw, and every vertex still names its own poses through its palette.
    ASSERT_EQ(g->GetMapF2OCount(), g->GetVertexCount());
    const std::vector<float> positions = Stream(*g, 1, 3);
    ASSERT_EQ(g->LockRead(-1), 1);
    const gal::CGeometryData::TStream& bones = g->GetVertexFormat()->GetStream(8);
    const gal::CGeometryData::TStream& indexStream = g->GetVertexFormat()->GetStream(0);
    u32 drawn = 0;
    for (u32 s = 0; s < g->GetSubSetCount(); ++s) {
      const gal::CSubSet& subset = g->GetSubSet(s);
      EXPECT_LE(subset.mPalette.size(), 32u);
      for (u32 i = subset.mFirstIndex; i < subset.mEndIndex; ++i) {
        u16 at;
        std::memcpy(&at, indexStream.mBegin + i * 2u, 2);
        const u32 vertex = at - g->GetFirstVertex();
        ASSERT_GE(vertex, subset.mFirstVertex);
        ASSERT_LT(vertex, subset.mEndVertex);
      }
      drawn += subset.GetIndexCount();
      for (u32 vertex = subset.mFirstVertex; vertex < subset.mEndVertex; ++vertex) {
        const u8* b = bones.mBegin + vertex * bones.mStride;
        const u32 pose = u32(positions[vertex * 3]);
        ASSERT_LT(b[0], subset.mPalette.size());
        EXPECT_EQ(subset.mPalette[b[0]], pose) << "vertex " << vertex;
        if (c.strip && pose > 0) EXPECT_EQ(subset.mPalette[b[1]], pose - 1) << "vertex " << vertex;
        // The table names the vertex each copy came from, at the same place.
        const u32 source = g->GetMapF2O()[vertex];
        EXPECT_EQ(source / (c.strip ? 2u : 4u), pose) << "vertex " << vertex;
      }
    }
    g->GetBuffer()->UnlockIndicesRead();
    g->GetBuffer()->UnlockVerticesRead();
    EXPECT_EQ(drawn, indices.size());
    if (c.strip) EXPECT_GT(g->GetVertexCount(), vertices);
    else EXPECT_EQ(g->GetVertexCount(), vertices);
  }
  // A subset to split whose triangle names another subset's vertex: that vertex's bone indices were
  // never checked against this palette (here bone 200 of a subset without one), so the mesh is kept
  // as described rather than read past the palette.
  TBytes v, palette;
  for (u32 i = 0; i < 6; ++i) v.F({float(i), 0, 0}).U8({i < 3 ? 200u : i - 3, 0, 0, 0}).F({1, 0, 0, 0});
  for (u32 p = 0; p < 40; ++p) palette.U8({p % 30});
  std::string skeleton;
  for (u32 p = 0; p < 30; ++p) skeleton += " .b" + std::to_string(p) + " { .XForm [ 1 0 0 0  0 1 0 0  0 0 1 0 ] }";
  CGeometry::TRef g = Load("{ .VertexFormat " + std::to_string(VF::kPosition | VF::kSkinned) + " .Subsets [ " +
                           Subset("a", 0, 3, 0, 3) + Subset("b", 3, 6, 3, 6, ".Skl " + palette.Bin(1)) +
                           " ] .Indices " + TBytes().U16({0, 1, 2, 3, 4, 0}).Bin(2) + " .Vertices " + v.Bin(32) +
                           " .Skl {" + skeleton + " } }");
  ASSERT_TRUE(g && g->GetBuffer());
  EXPECT_EQ(g->GetSubSetCount(), 2u);
  EXPECT_EQ(g->GetVertexCount(), 6u);
}

}  // namespace
}  // namespace qoz::test
