// Materials over a shader with a colour, a float and a texture: typed and untyped writes checked
// against the block, the public handle's texture parameters, and blocks shared again after a write.
#include "GfxFixture.h"
#include "anm/BindList.h"
#include "gal/CShader.h"
#include "gal/CTexture.h"
#include "gfx/api/CScnObj.h"

namespace qoz::test {
namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;

bool LoadTexturedShader(gal::CResource* resource, const dtl::any&) {
  gal::CShader* shader = static_cast<gal::CShader*>(resource);
  shader->BeginLoad();
  bool ok = shader->AddProperty(HS("Tint"), gal::Shader::kLocal, 6, dtl::any(GColor<float>(1, 1, 1, 1)));
  ok = shader->AddProperty(HS("Gloss"), gal::Shader::kLocal, 2, dtl::any(2.0f)) && ok;
  ok = shader->AddProperty(HS("Diffuse"), gal::Shader::kLocal, 1, dtl::any()) && ok;
  ok = shader->AddProperty(HS("Layers"), gal::Shader::kLocal, 9, dtl::any(u32(3))) && ok;
  return ok;
}

class GfxMaterial : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mShader = gal::CShader::Create(HS("textured"), gal::TResourceLoader(&LoadTexturedShader), dtl::any(), false);
    ASSERT_TRUE(mShader->Load());
    ASSERT_TRUE(mA->SetShader(mShader));
    ASSERT_TRUE(mB->SetShader(mShader));
    mTint = mA->Find<GColor<float>>(HS("Tint"));
    mGloss = mA->GetParams()->Find<float>(HS("Gloss"));
    ASSERT_GE(mTint, 0);
    ASSERT_GE(mGloss, 0);
  }
  gal::CShader::TRef mShader;
  gfx::CMaterial::TRef mA = gfx::CMaterial::Create(), mB = gfx::CMaterial::Create();
  s32 mTint = -1, mGloss = -1;
};

TEST_F(GfxMaterial, SetTextureRefusesSlotsOutsideTheBlockOrOfAnotherType) {
  gfxMaterial handle(mA);
  const s32 diffuse = handle.FindTextureParam(HS("Diffuse"));
  ASSERT_GE(diffuse, 0);
  // A float of that name is not a texture parameter; an unknown name has no slot.
  EXPECT_EQ(handle.FindTextureParam(HS("Gloss")), -1);
  EXPECT_EQ(handle.FindTextureParam(HS("Missing")), -1);

  gal::CTexture::TRef texture = gal::CTexture::Create("diffuse", gal::TResourceLoader(), dtl::any(), false);
  galTexture tex;
  tex.InitCreated(texture.get());
  const s32 count = s32(mA->GetParamCount());
  for (s32 slot : {-1, count, count + 7, 1 << 20, mTint, mGloss}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(handle.SetTexture(slot, tex));
    // Refused before the copy on write: the block is still the shared one, values untouched.
    EXPECT_TRUE(mA->IsShared());
    EXPECT_EQ(mA->GetParams(), mB->GetParams());
    EXPECT_EQ(mA->GetParamCount(), u32(count));
  }
  EXPECT_EQ(mA->GetValue<GColor<float>>(u32(mTint)), GColor<float>(1, 1, 1, 1));
  EXPECT_EQ(mA->GetValue<float>(u32(mGloss)), 2.0f);

  EXPECT_TRUE(handle.SetTexture(diffuse, tex));
  EXPECT_FALSE(mA->IsShared());
  EXPECT_EQ(mA->GetValue<TTextureRef>(u32(diffuse)).get(), texture.get());
  EXPECT_EQ(mB->GetValue<TTextureRef>(u32(diffuse)).get(), nullptr);

  // The typed writes check the same way.
  EXPECT_FALSE(mB->SetValue<float>(u32(mTint), 3.0f));
  EXPECT_FALSE(mB->SetValue<GColor<float>>(u32(count), GColor<float>(0, 0, 0, 0)));
  EXPECT_FALSE(mB->SetValue<TTextureRef>(u32(-1), TTextureRef(texture.get())));
  EXPECT_TRUE(mB->IsShared());

  const gfxMaterial empty;
  EXPECT_EQ(empty.FindTextureParam(HS("Diffuse")), -1);
  EXPECT_FALSE(empty.SetTexture(diffuse, tex));
}

// A one-texel texture made by its loader.
bool LoadTexel(gal::CResource* resource, const dtl::any&) {
  static const u8 texel[4] = {255, 255, 255, 255};
  const gal::gles20::TMipEntry level{texel, texel + 4};
  return static_cast<gal::CTexture*>(resource)->Setup2D(1, 1, 1, 2, 0, 0, 0, 0, 1.0f, &level);
}

// Groups unload and load the textures their objects' materials refer to, below nested frames too,
// and leave the textures of other groups alone.
TEST_F(GfxMaterial, GroupsUnloadAndLoadTheTexturesOfTheirMaterials) {
  const s32 diffuse = mA->Find<TTextureRef>(HS("Diffuse"));
  ASSERT_GE(diffuse, 0);
  gal::CTexture::TRef mine = gal::CTexture::Create("mine", gal::TResourceLoader(&LoadTexel), dtl::any(), true);
  gal::CTexture::TRef theirs = gal::CTexture::Create("theirs", gal::TResourceLoader(&LoadTexel), dtl::any(), true);
  ASSERT_TRUE(mine && theirs);
  ASSERT_TRUE(mA->SetValue<TTextureRef>(u32(diffuse), TTextureRef(mine.get())));
  ASSERT_TRUE(mB->SetValue<TTextureRef>(u32(diffuse), TTextureRef(theirs.get())));
  auto withMaterial = [](const gfxScnObj& object, const gfx::CMaterial::TRef& material) {
    gfx::CVisual::TRef visual(cfg::CreateObject<TestVisual>(0));
    ASSERT_EQ(visual->AddMaterial(HS("m"), material), 1);
    ASSERT_EQ(object.Get()->AddVisual(HS("v"), visual, 1), 1);
  };
  gfxScnGrp group = mScene.CreateGroup(HS("mine")), other = mScene.CreateGroup(HS("theirs"));
  gfxScnObj parent = group.CreateObject(HS("parent"));
  gfxScnObj child(gfxScnFrame(gfx::CWorld::CreateObject(HS("child"), HS("child"), parent.Get())));
  withMaterial(child, mA);
  withMaterial(other.CreateObject(HS("elsewhere")), mB);

  group.UnloadTextures();
  EXPECT_FALSE(mine->IsLoaded());
  EXPECT_TRUE(theirs->IsLoaded());
  group.LoadTextures();
  EXPECT_TRUE(mine->IsLoaded());
  EXPECT_TRUE(theirs->IsLoaded());
  gfxScnGrp().UnloadTextures();
  EXPECT_TRUE(mine->IsLoaded());
}

TEST_F(GfxMaterial, UntypedWritesAndDefinitionsFollowTheBlock) {
  const u16 glossDef = mA->GetParamDef(u32(mGloss));
  ASSERT_NE(glossDef, 0u);
  EXPECT_EQ(mA->FindParam(glossDef), mGloss);
  EXPECT_EQ(mA->FindParam(0), -1);
  EXPECT_EQ(mA->GetParamDef(mA->GetParamCount()), 0u);

  const float gloss = 5.0f;
  EXPECT_FALSE(mA->SetValue(mA->GetParamCount(), &gloss));
  EXPECT_FALSE(mA->SetValue(u32(mGloss), nullptr));
  EXPECT_TRUE(mA->IsShared());
  EXPECT_TRUE(mA->SetValue(u32(mGloss), &gloss));
  EXPECT_FALSE(mA->IsShared());
  EXPECT_EQ(mA->GetValue<float>(u32(mGloss)), 5.0f);
  EXPECT_EQ(mB->GetValue<float>(u32(mGloss)), 2.0f);
  // A write marks the slot changed even with an equal value.
  EXPECT_TRUE(mA->GetParams()->IsModified(u32(mGloss)));
}

TEST_F(GfxMaterial, OwnBlocksAreCopiedByClonesAndSharedAgainByContent) {
  ASSERT_TRUE(mA->SetValue<float>(u32(mGloss), 4.0f));
  gfx::CMaterial::TRef copy = mA->Clone();
  EXPECT_FALSE(copy->IsShared());
  EXPECT_NE(copy->GetParams(), mA->GetParams());
  EXPECT_EQ(copy->GetValue<float>(u32(mGloss)), 4.0f);
  ASSERT_TRUE(copy->SetValue<float>(u32(mGloss), 6.0f));
  EXPECT_EQ(mA->GetValue<float>(u32(mGloss)), 4.0f);

  // Back to the defaults: sharing again finds the block the untouched material holds.
  ASSERT_TRUE(mA->SetValue<float>(u32(mGloss), 2.0f));
  mA->Share();
  EXPECT_TRUE(mA->IsShared());
  EXPECT_EQ(mA->GetParams(), mB->GetParams());
  // A different content gets a shared block of its own; a second material with it finds the same.
  copy->Share();
  gfx::CMaterial::TRef twin = mB->Clone();
  ASSERT_TRUE(twin->SetValue<float>(u32(mGloss), 6.0f));
  twin->Share();
  EXPECT_TRUE(copy->IsShared());
  EXPECT_EQ(twin->GetParams(), copy->GetParams());
  EXPECT_NE(copy->GetParams(), mB->GetParams());
}

TEST_F(GfxMaterial, OnlyFloatsAndColoursAreExposedAndApplyWritesThemBack) {
  CPropTable table;
  table.Add<u32>(HS("before"), 1u);
  mA->ExposeParams(table);
  EXPECT_FALSE(mA->IsShared());
  ASSERT_EQ(mA->GetExposedCount(), 2u);
  ASSERT_EQ(table.Size(), 3u);
  EXPECT_EQ(table.GetName(1), HS("Tint"));
  EXPECT_EQ(table.GetName(2), HS("Gloss"));
  EXPECT_EQ(table.Find<u32>(HS("Layers")), -1);
  EXPECT_EQ(*table.GetValue<float>(2), 2.0f);

  *table.GetValueW<GColor<float>>(1) = GColor<float>(0, 1, 0, 1);
  *table.GetValueW<float>(2) = 9.0f;
  mA->ApplyParams(table);
  EXPECT_EQ(mA->GetValue<GColor<float>>(u32(mTint)), GColor<float>(0, 1, 0, 1));
  EXPECT_EQ(mA->GetValue<float>(u32(mGloss)), 9.0f);
  EXPECT_EQ(mB->GetValue<float>(u32(mGloss)), 2.0f);

  // Entries moved or gone since the export are skipped, not read as another type.
  table.Erase(0, 1);
  mA->ApplyParams(table);
  EXPECT_EQ(mA->GetValue<GColor<float>>(u32(mTint)), GColor<float>(0, 1, 0, 1));
  EXPECT_EQ(mA->GetValue<float>(u32(mGloss)), 9.0f);
}

// An object's editable properties: a group per visual, its materials' parameters behind it, inserted
// where asked even when the table already has entries after that place.
TEST_F(GfxMaterial, AnObjectRegistersAGroupPerVisualWithItsMaterialsBehindIt) {
  gfxScnGrp group = mScene.CreateGroup(HS("objects"));
  gfxScnObj obj = group.CreateObject(HS("box"));
  ASSERT_TRUE(obj);
  dtl::CRefPtr<TestVisual> body = Visual(), bare = Visual(), trim = Visual();
  ASSERT_TRUE(body->AddMaterial(HS("paint"), mA));
  ASSERT_TRUE(trim->AddMaterial(HS("chrome"), mB));
  ASSERT_TRUE(obj.AddVisual(HS("body"), gfxVisual(body.get()), 0xFFFFFFFFu));
  ASSERT_TRUE(obj.AddVisual(HS("bare"), gfxVisual(bare.get()), 0xFFFFFFFFu));
  ASSERT_TRUE(obj.AddVisual(HS("trim"), gfxVisual(trim.get()), 0xFFFFFFFFu));

  const struct {
    const char* name;
    u32 count;  // a group's entry count; ~0u for a parameter or a foreign entry
  } want[] = {{"before", ~0u}, {"body", 2}, {"Tint", ~0u}, {"Gloss", ~0u}, {"bare", 0},
              {"trim", 2},     {"Tint", ~0u}, {"Gloss", ~0u}, {"after", ~0u}};
  for (const bool middle : {true, false}) {
    SCOPED_TRACE(middle ? "inserted before an entry" : "appended");
    CPropTable table;
    table.Add<u32>(HS("before"), 1u);
    if (middle) table.Add<u32>(HS("after"), 2u);
    u32 pos = 1;
    obj.Get()->RegisterProperties(table, pos);
    if (!middle) table.Add<u32>(HS("after"), 2u);
    ASSERT_EQ(table.Size(), 9u);
    EXPECT_EQ(pos, 8u);
    for (u32 i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(table.GetName(i), HS(want[i].name));
      const anmPropsGroup* g = table.GetValue<anmPropsGroup>(i);
      ASSERT_EQ(g != nullptr, want[i].count != ~0u);
      if (g) {
        EXPECT_EQ(g->childCount, want[i].count);
        EXPECT_TRUE(table.IsModified(i));
      }
    }
    // The materials remember where their parameters went, so edits there reach them.
    *table.GetValueW<float>(3) = middle ? 5.0f : 6.0f;
    *table.GetValueW<GColor<float>>(6) = GColor<float>(0, 0, 1, 1);
    mA->ApplyParams(table);
    mB->ApplyParams(table);
    EXPECT_EQ(mA->GetValue<float>(u32(mGloss)), middle ? 5.0f : 6.0f);
    EXPECT_EQ(mB->GetValue<GColor<float>>(u32(mTint)), GColor<float>(0, 0, 1, 1));
    EXPECT_EQ(*table.GetValue<u32>(8), 2u);
  }
}

// The property animator asks an object for its animatable properties behind the object's header and
// hands the evaluated table back: the materials take the values.
TEST_F(GfxMaterial, TheAnimatorsTableReachesTheObjectsMaterials) {
  gfxScnGrp group = mScene.CreateGroup(HS("objects"));
  gfxScnObj obj = group.CreateObject(HS("box"));
  ASSERT_TRUE(obj);
  dtl::CRefPtr<TestVisual> body = Visual();
  ASSERT_TRUE(body->AddMaterial(HS("paint"), mA));
  ASSERT_TRUE(obj.AddVisual(HS("body"), gfxVisual(body.get()), 0xFFFFFFFFu));
  CPropTable table;
  table.Add(HS("box"), anmPropHeader());
  gfx::CScnFrame* frame = obj.Get();
  frame->GetAnimProps(table);
  ASSERT_EQ(table.Size(), 4u);
  EXPECT_EQ(table.GetName(1), HS("body"));
  ASSERT_EQ(table.GetName(3), HS("Gloss"));
  *table.GetValueW<float>(3) = 7.5f;
  frame->SetAnimProps(table, 1);
  EXPECT_EQ(mA->GetValue<float>(u32(mGloss)), 7.5f);
}

}  // namespace
}  // namespace qoz::test
