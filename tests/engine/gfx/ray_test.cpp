// Rays: their description read and written, the beam meshes built for each shape, the shader
// parameters fed every frame, the aiming matrix, and hostile sizes refused.
#include <cmath>

#include "EffectFixture.h"
#include "gfx/api/CScnObj.h"
#include "gfx/desc/EffectDesc.h"
#include "gfx/visuals/CVisualRay.h"

namespace qoz::test {
namespace {

using gfx::CVisualRay;

dtl::CRefPtr<CVisualRay> MakeRay(const std::string& keys) {
  TextDoc doc("{ .type visRay .Materials { .m { .ShaderType @\"gfx/desc/ray.shd\" } } " + keys + " }");
  gfx::CVisual::TRef v = MakeVisual(doc, "visRay");
  return dtl::CRefPtr<CVisualRay>(static_cast<CVisualRay*>(v.get()));
}

TEST_F(GfxTest, RayDescriptionKeepsDefaultsReadsEveryKeyAndWritesThemBack) {
  auto plain = MakeRay("");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetSegmentCount(), 100u);
  EXPECT_EQ(plain->GetMeshType(), CVisualRay::kPlanes);
  EXPECT_FLOAT_EQ(plain->GetRayWidth(), 0.25f);
  EXPECT_FLOAT_EQ(plain->GetWaveSettings()[CVisualRay::kFrequency], 8.0f);
  EXPECT_TRUE(plain->IsAligned2Camera());
  EXPECT_EQ(plain->GetMaterialCount(), 1u);

  auto ray = MakeRay(
      ".SegmentCount 7 .MeshComplexity 4 .MeshType RegularPolygon .RayWidth 0.5 .RayLength 3 .RayColor [ 1 0 0 ]"
      " .UVScaleX 2 .UVRaySize 3 .NoiseTexelVariation 4 .UVVelocity 5 .NoiseVelocity 6 .NoiseOffset 7 .Frequency 9"
      " .Amplitude 10 .Velocity 11 .Aligned2Camera 0 .Angle 45");
  ASSERT_TRUE(ray);
  EXPECT_EQ(ray->GetSegmentCount(), 7u);
  EXPECT_EQ(ray->GetMeshComplexity(), 4u);
  EXPECT_EQ(ray->GetMeshType(), CVisualRay::kRegularPolygon);
  // Three colour numbers keep the alpha.
  EXPECT_EQ(ray->GetRayColor(), GColor<float>(1, 0, 0, 1));
  EXPECT_FLOAT_EQ(ray->GetBoundingSphere()->mRadius, 3.0f);
  const float expected[9] = {2, 3, 4, 5, 6, 7, 9, 10, 11};
  for (u32 k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(ray->GetWaveSettings()[k], expected[k]) << k;
  EXPECT_FALSE(ray->IsAligned2Camera());
  EXPECT_FLOAT_EQ(ray->GetAngle(), 45.0f);

  WrittenDoc written;
  res::CEditResRef dict = written.Dict();
  ASSERT_TRUE(gfx::SaveRayDesc(*ray, dict));
  const resLock root = written.Flatten();
  EXPECT_EQ(root.DictFind(HS("MeshType")).AsId(HS()), HS("RegularPolygon"));
  auto back = dtl::CRefPtr<CVisualRay>(
      static_cast<CVisualRay*>(gfx::CManager::Get()->CreateVisual(resRef(), HS("visRay")).get()));
  ASSERT_TRUE(gfx::LoadRayDesc(root, *back, resLock(), qotTaskQueue()));
  EXPECT_EQ(back->GetSegmentCount(), 7u);
  EXPECT_EQ(back->GetMeshType(), CVisualRay::kRegularPolygon);
  EXPECT_EQ(back->GetRayColor(), GColor<float>(1, 0, 0, 1));
  for (u32 k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(back->GetWaveSettings()[k], expected[k]) << k;
  EXPECT_FALSE(back->IsAligned2Camera());
  EXPECT_FLOAT_EQ(back->GetAngle(), 45.0f);
  EXPECT_EQ(back->GetMaterialCount(), 1u);

  // An unknown shape name is type 2, written as "InvalidType", and builds nothing.
  auto odd = MakeRay(".MeshType Cylinder");
  EXPECT_EQ(odd->GetMeshType(), CVisualRay::kInvalidType);
  WrittenDoc oddWritten;
  res::CEditResRef oddDict = oddWritten.Dict();
  gfx::SaveRayDesc(*odd, oddDict);
  EXPECT_EQ(oddWritten.Flatten().DictFind(HS("MeshType")).AsId(HS()), HS("InvalidType"));
  EXPECT_TRUE(ReadGeometry(*OwnGeometry(*odd), 0).positions.empty());
}

TEST_F(GfxTest, RayMeshesFollowTheirShape) {
  auto planes = MakeRay(".SegmentCount 4 .MeshComplexity 2");
  TDrawn d = ReadGeometry(*OwnGeometry(*planes), 0);
  ASSERT_EQ(d.positions.size(), 40u);
  ASSERT_EQ(d.indices.size(), 96u);
  // The first plane lies along x, rows a quarter apart; the second is turned a right angle.
  ExpectNear(d.positions[0], GVec3<float>(1, 0, 0), "plane 0 row 0");
  ExpectNear(d.positions[1], GVec3<float>(-1, 0, 0), "plane 0 row 0 other edge");
  ExpectNear(d.positions[2], GVec3<float>(1, 0, 0.25f), "plane 0 row 1");
  ExpectNear(d.positions[20], GVec3<float>(0, 1, 0), "plane 1 row 0");
  EXPECT_EQ(d.uvs[0].y, 0.0f);
  EXPECT_EQ(d.uvs[1].y, 1.0f);
  EXPECT_EQ(d.uvs[10].y, 1.0f);  // back face: swapped
  // Front and back of a segment wind opposite ways.
  EXPECT_EQ(std::vector<u32>(d.indices.begin(), d.indices.begin() + 6), (std::vector<u32>{0, 1, 2, 1, 3, 2}));
  EXPECT_EQ(std::vector<u32>(d.indices.begin() + 24, d.indices.begin() + 30), (std::vector<u32>{10, 12, 11, 11, 12, 13}));

  for (const auto& [complexity, sides] : {std::pair{1u, 3u}, {4u, 4u}, {20u, 10u}}) {
    auto polygon = MakeRay(".SegmentCount 2 .MeshType RegularPolygon .MeshComplexity " + std::to_string(complexity));
    d = ReadGeometry(*OwnGeometry(*polygon), 0);
    ASSERT_EQ(d.positions.size(), (2 * sides + sides) * 2) << complexity;
    ASSERT_EQ(d.indices.size(), 2 * sides * 6) << complexity;
    for (const GVec3<float>& p : d.positions) EXPECT_NEAR(p.x * p.x + p.y * p.y, 1.0f, 1e-5f);
    // Corner 0 is (0, -1): side 1 runs from corner 1 back to it.
    ExpectNear(d.positions[1], GVec3<float>(0, -1, 0), "corner 0");
    ExpectNear(d.positions[d.positions.size() - 2], GVec3<float>(0, -1, 1), "last side ends at corner 0");
  }

  // Changing the shape rebuilds the mesh.
  planes->SetMeshComplexity(1);
  EXPECT_EQ(ReadGeometry(*OwnGeometry(*planes), 0).positions.size(), 20u);
}

TEST_F(GfxTest, HostileRaySizesAreRefused) {
  // No segments would divide by zero; more than 16-bit indices can name are cut to what they can.
  auto none = MakeRay(".SegmentCount 0 .RayWidth 0");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetSegmentCount(), 1u);
  EXPECT_EQ(ReadGeometry(*OwnGeometry(*none), 0).positions.size(), 8u);
  none->Update(0.5f);
  gfx::CMaterial& m = *none->GetMaterialAt(0);
  const GVec3<float> uv = m.GetValue<GVec3<float>>(u32(m.Find<GVec3<float>>(HS("UVParams"))));
  const GVec3<float> noise = m.GetValue<GVec3<float>>(u32(m.Find<GVec3<float>>(HS("NoiseParams"))));
  EXPECT_TRUE(std::isfinite(uv.z) && std::isfinite(noise.z));

  auto huge = MakeRay(".SegmentCount 4000000000 .MeshComplexity 4000000000");
  ASSERT_TRUE(huge);
  const TDrawn d = ReadGeometry(*OwnGeometry(*huge), 0);
  EXPECT_LE(d.positions.size(), 65534u);
  EXPECT_GT(d.positions.size(), 65000u);
  // The most a plane mesh of one plane holds stays whole.
  auto longest = MakeRay(".SegmentCount 16382");
  EXPECT_EQ(ReadGeometry(*OwnGeometry(*longest), 0).positions.size(), 65532u);
}

TEST_F(GfxTest, RayParametersFollowTimeAndTheWave) {
  auto ray = MakeRay(".SegmentCount 10 .RayLength 2 .RayWidth 0.5 .NoiseTexelVariation 0.25 .Frequency 4"
                     " .Amplitude 2 .UVVelocity 3 .RayColor [ 0 1 0 0.5 ]");
  ray->Update(0.5f);
  gfx::CMaterial& m = *ray->GetMaterialAt(0);
  // c = 0.25 x (2 / 10) x 4 = 0.2, A = 0.4.
  const GVec4<float> fn = m.GetValue<GVec4<float>>(u32(m.Find<GVec4<float>>(HS("FnParams"))));
  EXPECT_FLOAT_EQ(fn.x, 2.0f);
  EXPECT_FLOAT_EQ(fn.y, 0.25f + 0.2f);
  EXPECT_FLOAT_EQ(fn.z, 2.0f);
  EXPECT_FLOAT_EQ(fn.w, 4.0f);
  const GVec3<float> uv = m.GetValue<GVec3<float>>(u32(m.Find<GVec3<float>>(HS("UVParams"))));
  EXPECT_FLOAT_EQ(uv.x, 1.5f);
  EXPECT_FLOAT_EQ(uv.z, 1.0f + 0.2f / 0.25f);
  EXPECT_EQ(m.GetValue<GColor<float>>(u32(m.Find<GColor<float>>(HS("Color")))), GColor<float>(0, 1, 0, 0.5f));
  // Time wraps at 10 s.
  ray->Update(9.55f);
  EXPECT_NEAR(ray->GetTime(), 0.05f, 1e-4f);
}

TEST_F(GfxTest, ARayAimsAtItsTargetAndFacesTheCamera) {
  auto ray = MakeRay(".RayLength 1");
  gfxScnGrp group = mScene.CreateGroup(HS("g"));
  gfxScnObj source = group.CreateObject(HS("src")), aim = group.CreateObject(HS("aim"));
  source.Get()->AddVisual(HS("beam"), ray.get(), 0xFFFFFFFFu);
  source.Get()->SetLocalPosition(GVec3<float>(1, 0, 0));
  aim.Get()->SetLocalPosition(GVec3<float>(1, 5, 0));
  source.Get()->SetTarget(aim.Get());
  gal::CRenderTarget& target = ViewFrom(GVec3<float>(1, 2, 10), GVec3<float>(1, 2, 0));
  ray->BuildGeometry(target);
  EXPECT_FLOAT_EQ(ray->GetRayLength(), 5.0f);
  EXPECT_FLOAT_EQ(ray->GetBoundingSphere()->mRadius, 5.0f);
  const GMat3x4<float>& m = ray->GetMatrix();
  ExpectNear(m.Column(2), GVec3<float>(0, 1, 0), "z towards the target");
  ExpectNear(m.Translation(), GVec3<float>(1, 0, 0), "at the source");
  EXPECT_NEAR(Dot(m.Column(0), m.Column(2)), 0.0f, 1e-5f);
  // The beam's plane spans x here: its side faces the camera on z.
  EXPECT_NEAR(std::fabs(m.Column(0).x), 1.0f, 1e-4f);
  aim.Get()->SetLocalPosition(GVec3<float>(1, 7, 0));
  ray->BuildGeometry(target);
  EXPECT_FLOAT_EQ(ray->GetRayLength(), 7.0f);
  EXPECT_FLOAT_EQ(ray->GetBoundingBox()->mMax.x, 7.0f);

  // Without a target: along the object's own z; a quarter turn about it moves the side to y.
  source.Get()->SetTarget(nullptr);
  ray->SetAngle(90.0f);
  ray->BuildGeometry(target);
  ExpectNear(ray->GetMatrix().Column(2), GVec3<float>(0, 0, 1), "own z");
  EXPECT_NEAR(std::fabs(ray->GetMatrix().Column(0).y), 1.0f, 1e-3f);

  // A clone keeps the materials and none of the settings.
  gfx::CVisual::TRef copy = ray->Clone();
  ASSERT_TRUE(copy);
  const CVisualRay& c = static_cast<const CVisualRay&>(*copy);
  EXPECT_EQ(c.GetMaterialCount(), 1u);
  EXPECT_FLOAT_EQ(c.GetAngle(), 0.0f);
  EXPECT_FLOAT_EQ(c.GetRayLength(), 1.0f);
}

}  // namespace
}  // namespace qoz::test
