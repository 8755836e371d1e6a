// Visuals and materials over the graphics layer's own resources: geometry resources split between
// materials, shaders whose defaults become shared parameter blocks and whose reloads carry values
// over, and the object parameter block copied from the render manager's primitive defaults.
#include "GfxFixture.h"
#include "gal/CGeometry.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/ShaderLogic.h"
#include "gfx/api/CScnObj.h"

namespace qoz::test {
namespace {

namespace VF = gal::VertexFormat;

// The shader's properties by version: what a description edited between two loads would declare.
int gShaderVersion = 0;

bool LoadVersionedShader(gal::CResource* resource, const dtl::any&) {
  gal::CShader* shader = static_cast<gal::CShader*>(resource);
  shader->BeginLoad();
  bool ok = shader->AddProperty(HS("Tint"), gal::Shader::kLocal, 6, dtl::any(GColor<float>(1, 1, 1, 1)));
  if (gShaderVersion == 0) {
    ok = shader->AddProperty(HS("Gloss"), gal::Shader::kLocal, 2, dtl::any(2.0f)) && ok;
  } else {
    ok = shader->AddProperty(HS("Shine"), gal::Shader::kLocal, 2, dtl::any(7.0f)) && ok;
  }
  return ok;
}

class GfxResources : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    gShaderVersion = 0;
    mGroup = mScene.CreateGroup(HS("objects"));
    mObj = mGroup.CreateObject(HS("crate"));
    ASSERT_TRUE(mObj);
  }
  // A geometry of three vertices per subset, its bounds given.
  static gal::CGeometry::TRef Mesh(const char* name, u32 format, std::vector<const char*> subsets) {
    gal::CGeometry::TRef g = gal::CGeometry::Create(HS(name), gal::TResourceLoader(), dtl::any(), false);
    EXPECT_EQ(g->Setup(0, format, 0), 1);
    for (const char* s : subsets) EXPECT_EQ(g->ResizeSubSet(g->AddSubSet(HS(s), nullptr, 0), 3, 3), 1);
    g->SetBoundingVolume(gal::CGeometry::kBVGiven, -1, -2, -3, 1, 2, 3, 4);
    return g;
  }
  static gal::CShader::TRef Shader() {
    gal::CShader::TRef s =
        gal::CShader::Create(HS("versioned"), gal::TResourceLoader(&LoadVersionedShader), dtl::any(), false);
    EXPECT_TRUE(s->Load());
    return s;
  }
  gfxScnGrp mGroup;
  gfxScnObj mObj;
};

TEST_F(GfxResources, GeometryResourcesSplitBetweenMaterialsAndAnswerBoundsAndSkinning) {
  dtl::CRefPtr<TestVisual> v = Visual();
  gal::CGeometry::TRef mesh = Mesh("crate", VF::kPosition, {"body", "glass", "body"});
  v->SetGeometryResource(mesh);
  gfx::CMaterial::TRef body = gfx::CMaterial::Create(), glass = gfx::CMaterial::Create();
  v->AddMaterial(HS("body"), body);
  EXPECT_EQ(Subsets(*body), (std::vector<u32>{0, 1, 2}));
  v->AddMaterial(HS("glass"), glass);
  EXPECT_EQ(Subsets(*body), (std::vector<u32>{0, 2}));
  EXPECT_EQ(Subsets(*glass), (std::vector<u32>{1}));

  ASSERT_NE(v->GetBoundingBox(), nullptr);
  EXPECT_EQ(v->GetBoundingBox()->mMin, GVec3<float>(-1, -2, -3));
  EXPECT_EQ(v->GetBoundingBox()->mMax, GVec3<float>(1, 2, 3));
  ASSERT_NE(v->GetBoundingSphere(), nullptr);
  EXPECT_EQ(v->GetBoundingSphere()->mRadius, 4.0f);
  EXPECT_FALSE(v->IsSkinned());
  dtl::CRefPtr<TestVisual> skinned = Visual();
  skinned->SetGeometryResource(Mesh("skinned", VF::kPosition | VF::kSkinned, {"body"}));
  EXPECT_TRUE(skinned->IsSkinned());

  // Setting the own geometry's resource again keeps it as the own geometry; another drops it.
  v->SetOwnGeometryResource(mesh);
  v->SetGeometryResource(mesh);
  ASSERT_TRUE(v->GetOwnGeometry());
  EXPECT_EQ(gfxVisual(v.get()).GetOwnGeometry(false)->GetResource(), mesh.get());
  v->SetGeometryResource(Mesh("other", VF::kPosition, {"glass"}));
  EXPECT_FALSE(v->GetOwnGeometry());
  EXPECT_TRUE(Subsets(*body).empty());
  EXPECT_EQ(Subsets(*glass), (std::vector<u32>{0}));

  // A clone with another format draws a copy of the resource of its own, split the same way.
  v->SetGeometryResource(mesh);
  gfx::CVisual::TRef copy = v->CloneWithFormat(VF::kNormal, 0, 0);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(copy->GetOwnGeometry());
  gal::CGeometry* cloned = copy->GetGeometry()->GetResource();
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned, mesh.get());
  EXPECT_EQ(cloned->GetFormat(), VF::kPosition | VF::kNormal);
  ASSERT_EQ(copy->GetMaterialCount(), 2u);
  EXPECT_EQ(Subsets(*copy->GetMaterialAt(0)), (std::vector<u32>{0, 2}));
  EXPECT_EQ(Subsets(*copy->GetMaterialAt(1)), (std::vector<u32>{1}));
}

TEST_F(GfxResources, MaterialsShareTheShadersDefaultsAndKeepTheirValuesAcrossAReload) {
  gal::CShader::TRef shader = Shader();
  gfx::CMaterial::TRef a = gfx::CMaterial::Create(), b = gfx::CMaterial::Create();
  ASSERT_TRUE(a->SetShader(shader));
  ASSERT_TRUE(b->SetShader(shader));
  EXPECT_EQ(a->GetShader(), shader);
  EXPECT_TRUE(a->IsShared());
  EXPECT_EQ(a->GetParams(), b->GetParams());
  EXPECT_NE(a->GetParams(), shader->GetParams());
  const s32 tint = a->Find<GColor<float>>(HS("Tint"));
  ASSERT_GE(tint, 0);

  // The owner hears of every reload of its material's shader.
  dtl::CRefPtr<TestVisual> v = Visual();
  v->SetGeometryResource(Mesh("crate", VF::kPosition, {"body"}));
  v->AddMaterial(HS("body"), a);
  mObj.AddVisual(HS("v"), gfxVisual(v.get()), 0xFFFFFFFFu);
  a->SetValue<GColor<float>>(u32(tint), GColor<float>(1, 0, 0, 1));
  EXPECT_NE(a->GetParams(), b->GetParams());
  EXPECT_EQ(b->GetValue<GColor<float>>(u32(tint)), GColor<float>(1, 1, 1, 1));
  mObj.Get()->Refresh(true);
  ASSERT_EQ(mObj.Get()->GetDirtyBits() & gfx::CScnObj::kDirtyMaterials, 0u);

  gfx::CMaterial::TRef c = b->Clone();
  EXPECT_EQ(c->GetParams(), b->GetParams());
  // A material gone before the reload has stopped listening.
  gfx::CMaterial::Create()->SetShader(shader);

  gShaderVersion = 1;
  ASSERT_TRUE(shader->Load());
  // Values of definitions that still exist stay, the new one has its default, the dropped one is gone.
  const s32 aTint = a->Find<GColor<float>>(HS("Tint"));
  ASSERT_GE(aTint, 0);
  EXPECT_EQ(a->GetValue<GColor<float>>(u32(aTint)), GColor<float>(1, 0, 0, 1));
  EXPECT_FALSE(a->IsShared());
  for (gfx::CMaterial* m : {a.get(), b.get(), c.get()}) {
    EXPECT_LT(m->GetParams()->Find<float>(HS("Gloss")), 0);
    const s32 shine = m->GetParams()->Find<float>(HS("Shine"));
    ASSERT_GE(shine, 0);
    EXPECT_EQ(m->GetValue<float>(u32(shine)), 7.0f);
  }
  EXPECT_TRUE(b->IsShared());
  EXPECT_EQ(b->GetParams(), c->GetParams());
  EXPECT_EQ(mObj.Get()->GetDirtyBits() & gfx::CScnObj::kDirtyMaterials, u32(gfx::CScnObj::kDirtyMaterials));

  // Another shader: the material stops hearing the first one.
  gfx::CMaterial::TRef other = gfx::CMaterial::Create();
  other->SetShader(shader);
  gal::CShader::TRef second = gal::CShader::Create(HS("second"), gal::TResourceLoader(), dtl::any(), false);
  other->SetShader(second);
  EXPECT_EQ(other->GetParams()->GetSlotCount(), 0u);
  gShaderVersion = 0;
  ASSERT_TRUE(shader->Load());
  EXPECT_EQ(other->GetParams()->GetSlotCount(), 0u);
  EXPECT_GE(b->GetParams()->Find<float>(HS("Gloss")), 0);
}

TEST_F(GfxResources, ObjectsCopyTheRenderManagersPrimitiveDefaults) {
  gal::CRenderManager* manager = gfx::CAPI::GetRenderManager();
  ASSERT_NE(manager, nullptr);
  gal::CParams* defaults = manager->GetDefaultPrimitiveParams();
  ASSERT_NE(defaults, nullptr);
  gal::CParams* own = mObj.Get()->GetShaderParams();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, defaults);
  EXPECT_EQ(own->GetSlotCount(), defaults->GetSlotCount());
  const s32 lod = own->Find<float>(HS("LOD"));
  ASSERT_GE(lod, 0);
  own->SetValue<float>(u32(lod), 3.0f, true);
  EXPECT_EQ(defaults->GetValue<float>(u32(defaults->Find<float>(HS("LOD")))), 0.0f);
}

}  // namespace
}  // namespace qoz::test
