// Material descriptions and the materials list at the head of every visual description: values
// read by the type the shader declares, written and read back cell for cell, and the lists that
// stop at the first material that cannot be made.
#include "DescFixture.h"
#include "gal/CRenderManager.h"
#include "gfx/api/CManager.h"
#include "gfx/desc/MaterialDesc.h"

namespace qoz::test {
namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;

class GfxMaterialDesc : public GfxTest {
 protected:
  gfx::CMaterial::TRef Read(const std::string& params) {
    TextDoc doc(params);
    EXPECT_TRUE(doc.ok) << params;
    gal::CShader::TRef shader = gfx::CManager::Get()->GetShader(resFileId("gfx/desc/lit.shd"));
    EXPECT_TRUE(shader);
    return gfx::CManager::Get()->CreateMaterial(shader, doc.Root());
  }
  template <class T>
  static const T& Value(const gfx::CMaterial& m, const char* name) {
    return m.GetValue<T>(u32(m.Find<T>(HS(name))));
  }
  static const gal::CTexture* White() {
    return gfx::CAPI::GetRenderManager()->GetDefaultTexture(gal::CRenderManager::kWhite);
  }
};

TEST_F(GfxMaterialDesc, ParametersAreReadByTheirDeclaredTypeWithTheirDefaults) {
  gfx::CMaterial::TRef m = Read(
      "{ .Tint [ 1 0.5 0.25 ] .Gloss 5 .Diffuse 7 .Layers 9 .Offset [ 1 2 ] .Axis [ 3 4 5 ] .Plane [ 1 2 3 4 ]"
      "  .Mode Shiny .Undeclared 3 }");
  ASSERT_TRUE(m);
  // Three numbers are a colour with alpha 0.
  EXPECT_EQ(Value<GColor<float>>(*m, "Tint"), GColor<float>(1, 0.5f, 0.25f, 0));
  EXPECT_EQ(Value<float>(*m, "Gloss"), 5.0f);
  // A number is no texture: the shader's default stays.
  EXPECT_EQ(Value<TTextureRef>(*m, "Diffuse").get(), White());
  EXPECT_EQ(Value<u32>(*m, "Layers"), 9u);
  EXPECT_EQ(Value<GVec2<float>>(*m, "Offset"), GVec2<float>(1, 2));
  EXPECT_EQ(Value<GVec3<float>>(*m, "Axis"), GVec3<float>(3, 4, 5));
  EXPECT_EQ(Value<GVec4<float>>(*m, "Plane"), GVec4<float>(1, 2, 3, 4));
  EXPECT_EQ(Value<HS>(*m, "Mode"), HS("Shiny"));

  // Unreadable cells give the table's defaults; cells that are not finite never reach the block.
  gfx::CMaterial::TRef bad = Read("{ .Tint Red .Gloss \"x\" .Layers [ 1 ] .Offset [ 1 ] .Mode 4 .Plane [ 1 2 3 nan ] }");
  ASSERT_TRUE(bad);
  EXPECT_EQ(Value<GColor<float>>(*bad, "Tint"), GColor<float>(0, 0, 0, 0));
  EXPECT_EQ(Value<float>(*bad, "Gloss"), 0.0f);
  EXPECT_EQ(Value<u32>(*bad, "Layers"), 0u);
  EXPECT_EQ(Value<GVec2<float>>(*bad, "Offset"), GVec2<float>(0, 0));
  EXPECT_EQ(Value<HS>(*bad, "Mode"), HS());
  const GVec4<float>& plane = Value<GVec4<float>>(*bad, "Plane");
  EXPECT_EQ(plane.w, 0.0f);
}

TEST_F(GfxMaterialDesc, AParameterOfATypeWithoutADescriptionFailsTheMaterial) {
  TextDoc doc("{ .Tint [ 1 1 1 1 ] .Warp [ 1 0 0 0 1 0 0 0 1 ] }");
  gal::CShader::TRef shader = gfx::CManager::Get()->GetShader(resFileId("gfx/desc/matrix.shd"));
  ASSERT_TRUE(shader);
  EXPECT_FALSE(gfx::CManager::Get()->CreateMaterial(shader, doc.Root()));
  // Without an entry for it the matrix keeps its default and the material is made.
  TextDoc tint("{ .Tint [ 1 1 1 1 ] }");
  EXPECT_TRUE(gfx::CManager::Get()->CreateMaterial(shader, tint.Root()));
}

TEST_F(GfxMaterialDesc, AWrittenMaterialReadsBackCellForCell) {
  gfx::CMaterial::TRef m =
      Read("{ .Tint [ 1 0.5 0.25 0.75 ] .Gloss 5 .Layers 9 .Offset [ 1 2 ] .Axis [ 3 4 5 ] .Plane [ 1 2 3 4 ] .Mode Shiny }");
  ASSERT_TRUE(m);
  WrittenDoc out;
  res::CEditResRef dict = out.Dict();
  ASSERT_TRUE(gfx::SaveMaterial(*m, dict));
  const resLock root = out.Flatten();
  ASSERT_TRUE(root.IsValid());
  EXPECT_EQ(root.DictFind("shadertype").GetFileId(), resFileId("gfx/desc/lit.shd"));
  const resLock params = root.DictFind("shaderparams");
  ASSERT_EQ(params.GetType(), u32(res::TYPE_DICT));
  // The built-in "White" and the 3-vector are not written.
  EXPECT_FALSE(params.DictFind("Diffuse").IsValid());
  EXPECT_FALSE(params.DictFind("Axis").IsValid());
  EXPECT_EQ(params.GetSize(), 6u);

  gfx::CMaterial::TRef back = gfx::CManager::Get()->CreateMaterial(m->GetShader(), params);
  ASSERT_TRUE(back);
  EXPECT_EQ(Value<GColor<float>>(*back, "Tint"), GColor<float>(1, 0.5f, 0.25f, 0.75f));
  EXPECT_EQ(Value<float>(*back, "Gloss"), 5.0f);
  EXPECT_EQ(Value<u32>(*back, "Layers"), 9u);
  EXPECT_EQ(Value<GVec2<float>>(*back, "Offset"), GVec2<float>(1, 2));
  EXPECT_EQ(Value<GVec4<float>>(*back, "Plane"), GVec4<float>(1, 2, 3, 4));
  EXPECT_EQ(Value<HS>(*back, "Mode"), HS("Shiny"));
  // The 3-vector was not saved: the shader's default comes back.
  EXPECT_EQ(Value<GVec3<float>>(*back, "Axis"), GVec3<float>(0, 0, 1));
}

TEST_F(GfxMaterialDesc, TheMaterialsListKeepsItsOrderAndStopsAtTheFirstBadShader) {
  TextDoc doc(
      "{ .type visTest .Materials {"
      "  .zeta { .ShaderType @\"gfx/desc/lit.shd\" .ShaderParams { .Gloss 1 } }"
      "  .alpha { .ShaderType @\"gfx/desc/lit.shd\" }"
      "  .byId { .ShaderType lit }"
      "  .never { .ShaderType @\"gfx/desc/lit.shd\" } } }");
  dtl::CRefPtr<TestVisual> v = Visual();
  EXPECT_FALSE(gfx::LoadVisualMaterials(doc.Root(), *v, resLock(), qotTaskQueue()));
  ASSERT_EQ(v->GetMaterialCount(), 2u);
  EXPECT_EQ(v->GetMaterialEntry(0).first, HS("zeta"));
  EXPECT_EQ(v->GetMaterialEntry(1).first, HS("alpha"));

  for (const char* text : {"{ }", "{ .Materials { } }"}) {
    TextDoc none(text);
    dtl::CRefPtr<TestVisual> empty = Visual();
    EXPECT_TRUE(gfx::LoadVisualMaterials(none.Root(), *empty, resLock(), qotTaskQueue())) << text;
    EXPECT_EQ(empty->GetMaterialCount(), 0u);
  }
  for (const char* text : {"{ .Materials { .m { } } }", "{ .Materials { .m { .ShaderType @\"gfx/desc/none.shd\" } } }",
                           "{ .Materials { .m 3 } }"}) {
    TextDoc bad(text);
    dtl::CRefPtr<TestVisual> none = Visual();
    EXPECT_FALSE(gfx::LoadVisualMaterials(bad.Root(), *none, resLock(), qotTaskQueue())) << text;
  }

  WrittenDoc out;
  res::CEditResRef dict = out.Dict();
  ASSERT_TRUE(gfx::SaveVisualHeader(*v, dict));
  const resLock root = out.Flatten();
  EXPECT_EQ(root.DictFind("type").GetId(), HS("visTest"));
  dtl::CRefPtr<TestVisual> again = Visual();
  EXPECT_TRUE(gfx::LoadVisualMaterials(root, *again, resLock(), qotTaskQueue()));
  ASSERT_EQ(again->GetMaterialCount(), 2u);
  EXPECT_EQ(again->GetMaterialEntry(0).first, HS("zeta"));
  EXPECT_EQ(again->GetMaterialAt(0)->GetValue<float>(u32(again->GetMaterialAt(0)->Find<float>(HS("Gloss")))), 1.0f);
}

}  // namespace
}  // namespace qoz::test
