// Shape records and the standard visual's mesh description: the records' defaults, primitives read
// with their kinds' defaults and generated with the counts and bounds of the graphics layer's
// generator, stream masks, descriptions written and read back cell for cell, and what fails.
#include <cstring>

#include "DescFixture.h"
#include "gal/ProceduralGeometry.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CVisualStd.h"
#include "gfx/desc/MaterialDesc.h"
#include "gfx/desc/StdVisualDesc.h"

namespace qoz::test {
namespace {

namespace P = gal::Primitives;

class GfxStdVisualDesc : public GfxTest {
 protected:
  gfx::CVisual::TRef Make(const std::string& text) {
    TextDoc doc(text);
    EXPECT_TRUE(doc.ok) << text;
    return gfx::CManager::Get()->CreateVisual(doc.Root().GetRef(), HS("visStd"));
  }
  static gal::CGeometry* Geometry(const gfx::CVisual& v) {
    return v.GetGeometry() ? v.GetGeometry()->GetResource() : nullptr;
  }
  static const gfx::TStdPrimitiveDesc* Desc(const gfx::CVisual& v) {
    gal::CGeometry* g = Geometry(v);
    return g ? g->GetLoaderArgument().get<gfx::TStdPrimitiveDesc>() : nullptr;
  }
};

TEST(ShapeRecords, DefaultConstructionGivesTheDescriptionDefaults) {
  const P::TArrow arrow;
  EXPECT_EQ(arrow.mShaftRadius, 0.005f);
  EXPECT_EQ(arrow.mHeadRadius, 0.025f);
  EXPECT_EQ(arrow.mLength, 1.0f);
  EXPECT_EQ(arrow.mStacks, 2);
  EXPECT_EQ(arrow.mSlices, 5);
  const P::TCylinder c;
  EXPECT_EQ(c.mBottomRadius, 0.5f);
  EXPECT_EQ(c.mHeight, 1.0f);
  EXPECT_EQ(c.mStacks, 2);
  EXPECT_EQ(c.mSlices, 16);
  EXPECT_EQ(c.mTopCap, 1);
  EXPECT_EQ(P::TSphere().mSegments, 4u);
  EXPECT_EQ(P::TGeoSphere().mSegments, 4u);
  EXPECT_EQ(P::TBox().mSegments, 1u);
  EXPECT_EQ(P::TDisk().mSegments, 10u);
  EXPECT_EQ(P::TDisk().mRadius, 0.5f);
  EXPECT_EQ(P::TAxis().mYFactor, 1.0f);
  EXPECT_EQ(P::TGrid().mColumns, 1u);
}

TEST_F(GfxStdVisualDesc, PrimitivesReadWithTheirKindsDefaults) {
  gfx::CVisual::TRef capsule = Make("{ .Mesh { .PrimType Capsule } }");
  ASSERT_TRUE(capsule);
  const P::TCapsule* c = Desc(*capsule)->mPrimitive.get<P::TCapsule>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->mRings, 4);
  EXPECT_EQ(c->mSlices, 9);
  EXPECT_EQ(c->mRadius, 0.25f);
  EXPECT_EQ(c->mHeight, 0.5f);
  EXPECT_EQ(Geometry(*capsule)->GetName(), HS("visStd"));

  // Without "Radius" a disk's radius is its segment count.
  gfx::CVisual::TRef disk = Make("{ .Mesh { .PrimType Disk .NumSegments 12 } }");
  ASSERT_TRUE(disk);
  EXPECT_EQ(Desc(*disk)->mPrimitive.get<P::TDisk>()->mRadius, 12.0f);
  EXPECT_NEAR(Geometry(*disk)->GetBoxMax()[0], 12.0f, 1e-4f);

  // 8-bit counts keep their low byte; a sphere is the default kind.
  gfx::CVisual::TRef cylinder = Make("{ .Mesh { .PrimType Cylinder .NumSegments2 259 .Cap2 false } }");
  ASSERT_TRUE(cylinder);
  EXPECT_EQ(Desc(*cylinder)->mPrimitive.get<P::TCylinder>()->mSlices, 3);
  EXPECT_EQ(Desc(*cylinder)->mPrimitive.get<P::TCylinder>()->mTopCap, 0);
  EXPECT_EQ(Desc(*cylinder)->mPrimitive.get<P::TCylinder>()->mBottomCap, 1);
  // A cone's count is whole (only the counts marked as bytes keep their low byte).
  gfx::CVisual::TRef cone = Make("{ .Mesh { .PrimType Cone .NumSegments 300 } }");
  ASSERT_TRUE(cone);
  EXPECT_EQ(Desc(*cone)->mPrimitive.get<P::TCone>()->mSegments, 300u);
  EXPECT_EQ(Geometry(*cone)->GetVertexCount(), 303u);
  EXPECT_FALSE(Make("{ .Mesh { .PrimType Cone .NumSegments -1 } }"));
  gfx::CVisual::TRef sphere = Make("{ .Mesh { } }");
  ASSERT_TRUE(sphere);
  EXPECT_EQ(gfx::PrimitiveKindOf(*Desc(*sphere)), 0u);
}

TEST_F(GfxStdVisualDesc, GeneratedShapesHaveTheGeneratorsCountsAndBounds) {
  const struct {
    const char* mesh;
    u32 kind;
    u32 drawMode;
    dtl::any record;
  } rows[] = {
      {"{ .PrimType Sphere }", P::kCubeSphere, 0, dtl::any(P::TSphere())},
      {"{ .PrimType GeodesicSphere .DrawMode Lines }", P::kGeoSphere, 1, dtl::any(P::TGeoSphere())},
      {"{ .PrimType Box .DrawMode Point }", P::kBox, 2, dtl::any(P::TBox())},
      {"{ .PrimType Capsule .Radius 0.5 .Height 1 .NumSegments1 2 .NumSegments2 5 }", P::kCapsule, 0,
       dtl::any(P::TCapsule{0.5f, 1, 2, 5})},
      {"{ .PrimType Cylinder }", P::kCylinder, 0, dtl::any(P::TCylinder())},
      {"{ .PrimType Disk .Radius 2 .NumSegments 4 }", P::kDisk, 0, dtl::any(P::TDisk{2, 4})},
      {"{ .PrimType Cone .Radius 0.25 .Height 3 .NumSegments 6 }", P::kCone, 0, dtl::any(P::TCone{0.25f, 3, 6})},
      {"{ .PrimType Arrow }", P::kArrow, 0, dtl::any(P::TArrow())},
      {"{ .PrimType Axis .LengthX 2 .DrawMode LineList }", P::kAxis, 1, dtl::any(P::TAxis{2, 1, 1})},
      {"{ .PrimType Grid .Size1 1.5 .Size2 2 .NumSegments1 2 .NumSegments2 3 }", P::kGrid, 0,
       dtl::any(P::TGrid{1.5f, 2, 2, 3})},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mesh);
    gfx::CVisual::TRef v = Make(std::string("{ .Mesh ") + r.mesh + " }");
    ASSERT_TRUE(v);
    gal::CGeometry* g = Geometry(*v);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->IsLoaded());
    EXPECT_EQ(gfx::PrimitiveKindOf(*Desc(*v)), r.kind);
    gal::CGeometry::TRef expected = gal::CGeometry::Create(HS("expected"), gal::TResourceLoader(), dtl::any(), false);
    ASSERT_TRUE(gal::pg::SetupGeometry(expected.get(), r.kind, 0x3, 0, r.drawMode, r.record));
    EXPECT_EQ(g->GetPrimitiveType(), r.drawMode);
    EXPECT_EQ(g->GetVertexCount(), expected->GetVertexCount());
    EXPECT_EQ(g->GetIndexCount(), expected->GetIndexCount());
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(g->GetBoxMin()[i], expected->GetBoxMin()[i]);
      EXPECT_FLOAT_EQ(g->GetBoxMax()[i], expected->GetBoxMax()[i]);
    }
    ASSERT_NE(v->GetBoundingBox(), nullptr);
  }
  // The grid: three rows of 2 by two columns of 1.5, on the floor.
  gfx::CVisual::TRef grid = Make("{ .Mesh { .PrimType Grid .Size1 1.5 .Size2 2 .NumSegments1 2 .NumSegments2 3 } }");
  ASSERT_TRUE(grid);
  const gal::CGeometry* g = Geometry(*grid);
  EXPECT_FLOAT_EQ(g->GetBoxMax()[0] - g->GetBoxMin()[0], 3.0f);
  EXPECT_EQ(g->GetVertexCount(), 12u);
  EXPECT_EQ(g->GetIndexCount(), 36u);
}

TEST_F(GfxStdVisualDesc, StreamsAlwaysHoldIndexAndPositionAndIgnoreUnknownNames) {
  gfx::CVisual::TRef v = Make("{ .Mesh { .PrimType Box .Streams [ Normal TexUV0 Feathers \"Color0\" 7 ] } }");
  ASSERT_TRUE(v);
  EXPECT_EQ(Desc(*v)->mStreams, 0x1u | 0x2u | 0x4u | 0x40u | 0x20u);
  gfx::CVisual::TRef none = Make("{ .Mesh { .PrimType Box } }");
  EXPECT_EQ(Desc(*none)->mStreams, 0x3u);
}

// A mesh file keeps its positions (and indices, bones, weights) whatever its materials ask; other
// streams only when a material's shader reads them.
TEST_F(GfxStdVisualDesc, AMeshFileKeepsItsPositionsAndTheStreamsItsShadersRead) {
  gfx::CVisual::TRef bare = Make("{ .Mesh @\"gfx/desc/tri.msh\" }");
  ASSERT_TRUE(bare);
  ASSERT_NE(Geometry(*bare), nullptr);
  EXPECT_EQ(Geometry(*bare)->GetFormat(), gal::VertexFormat::kPosition);
  EXPECT_EQ(Geometry(*bare)->GetVertexCount(), 3u);
  gfx::CVisual::TRef lit = Make("{ .Materials { .m { .ShaderType @\"gfx/desc/lit.shd\" } } .Mesh @\"gfx/desc/tri.msh\" }");
  ASSERT_TRUE(lit);
  ASSERT_NE(Geometry(*lit), nullptr);
  EXPECT_TRUE(Geometry(*lit)->GetFormat() & gal::VertexFormat::kPosition);
  EXPECT_FALSE(Geometry(*lit)->GetFormat() & gal::VertexFormat::kNormal);
}

TEST_F(GfxStdVisualDesc, WhatCannotBeBuiltFails) {
  // No record for an unknown kind: the geometry is made, but draws nothing and the read fails.
  TextDoc unknown("{ .Mesh { .PrimType Unknown } }");
  gfx::CVisual::TRef made = gfx::CManager::Get()->CreateVisual(resRef(), HS("visStd"));
  dtl::CRefPtr<gfx::CVisualStd> visual(static_cast<gfx::CVisualStd*>(made.get()));
  ASSERT_TRUE(visual);
  EXPECT_FALSE(gfx::LoadStdVisualDesc(unknown.Root(), *visual, resLock(), qotTaskQueue()));
  ASSERT_NE(Geometry(*visual), nullptr);
  EXPECT_EQ(Geometry(*visual)->GetName(), HS("visStd"));
  EXPECT_EQ(gfx::PrimitiveKindOf(*Desc(*visual)), 13u);

  // Two materials cannot share one generated mesh.
  TextDoc two(
      "{ .Materials { .a { .ShaderType @\"gfx/desc/lit.shd\" } .b { .ShaderType @\"gfx/desc/lit.shd\" } }"
      "  .Mesh { .PrimType Box } }");
  EXPECT_FALSE(gfx::LoadStdVisualDesc(two.Root(), *visual, resLock(), qotTaskQueue()));
  EXPECT_EQ(visual->GetMaterialCount(), 2u);
  EXPECT_NE(Geometry(*visual), nullptr);

  // Sizes the generator refuses, a mesh file that does not load, a material that cannot be made.
  for (const char* text : {"{ .Mesh { .PrimType Disk .NumSegments 100000 } }",
                           "{ .Mesh { .PrimType Grid .NumSegments1 0 } }",
                           "{ .Mesh { .PrimType Cylinder .NumSegments2 1 } }",
                           "{ .Mesh @\"gfx/missing.mesh\" }",
                           "{ .Materials { .a { .ShaderType 3 } } .Mesh { } }"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Make(text));
  }
}

TEST_F(GfxStdVisualDesc, AWrittenDescriptionReadsBackCellForCell) {
  const char* const meshes[] = {
      "{ .PrimType Sphere .NumSegments 6 }",
      "{ .PrimType GeodesicSphere .DrawMode PointList }",
      "{ .PrimType Box .Streams [ Normal ] }",
      "{ .PrimType Capsule .Radius 0.5 .Height 2 .NumSegments1 3 .NumSegments2 7 }",
      "{ .PrimType Cylinder .Radius1 0.2 .Radius2 0.4 .Cap1 false .DrawMode Lines }",
      "{ .PrimType Disk .NumSegments 12 }",
      "{ .PrimType Cone .NumSegments 8 .Radius 2 }",
      "{ .PrimType Arrow .RadiusHead 0.1 }",
      "{ .PrimType Axis .ProportionZ 0.5 .DrawMode LineList }",
      "{ .PrimType Grid .NumSegments1 4 .Size2 3 .Streams [ TexUV0 Normal ] }",
  };
  for (const char* mesh : meshes) {
    SCOPED_TRACE(mesh);
    gfx::CVisual::TRef v = Make(std::string("{ .Materials { .m { .ShaderType @\"gfx/desc/lit.shd\" } } .Mesh ") +
                                mesh + " }");
    ASSERT_TRUE(v);
    WrittenDoc first;
    res::CEditResRef dict = first.Dict();
    ASSERT_TRUE(gfx::SaveVisualHeader(*v, dict));
    ASSERT_TRUE(gfx::SaveStdVisualDesc(static_cast<const gfx::CVisualStd&>(*v), dict));
    const resLock written = first.Flatten();
    ASSERT_TRUE(written.IsValid());
    EXPECT_EQ(written.DictFind("type").GetId(), HS("visStd"));
    gfx::CVisual::TRef back = gfx::CManager::Get()->CreateVisual(written.GetRef(), HS("visStd"));
    ASSERT_TRUE(back);
    WrittenDoc second;
    res::CEditResRef again = second.Dict();
    ASSERT_TRUE(gfx::SaveVisualHeader(*back, again));
    ASSERT_TRUE(gfx::SaveStdVisualDesc(static_cast<const gfx::CVisualStd&>(*back), again));
    second.Flatten();
    EXPECT_TRUE(first.flat == second.flat);
    EXPECT_EQ(Geometry(*back)->GetVertexCount(), Geometry(*v)->GetVertexCount());
  }
  // Only generated geometries are written.
  dtl::CRefPtr<gfx::CVisualStd> coded(static_cast<gfx::CVisualStd*>(
      gfx::CManager::Get()->CreateVisual(resRef(), HS("visStd")).get()));
  WrittenDoc out;
  res::CEditResRef dict = out.Dict();
  EXPECT_FALSE(gfx::SaveStdVisualDesc(*coded, dict));
}

}  // namespace
}  // namespace qoz::test
