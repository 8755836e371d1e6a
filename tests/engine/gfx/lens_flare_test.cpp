// Lens flares: their description read and written, quads placed along the line through the screen's
// centre, visibility and fades over time, and hostile descriptions refused.
#include <cmath>

#include "EffectFixture.h"
#include "gfx/api/CScnObj.h"
#include "gfx/desc/EffectDesc.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "qot/tick/Screen.h"

namespace qoz::test {
namespace {

using gfx::CVisualLensFlare;

dtl::CRefPtr<CVisualLensFlare> MakeFlare(const std::string& keys) {
  TextDoc doc("{ .type visLENSFLARE " + keys + " }");
  gfx::CVisual::TRef v = MakeVisual(doc, "visLENSFLARE");
  return dtl::CRefPtr<CVisualLensFlare>(static_cast<CVisualLensFlare*>(v.get()));
}

bool ReadFlare(const std::string& keys, dtl::CRefPtr<CVisualLensFlare>& keep) {
  keep = dtl::CRefPtr<CVisualLensFlare>(
      static_cast<CVisualLensFlare*>(gfx::CManager::Get()->CreateVisual(resRef(), HS("visLENSFLARE")).get()));
  TextDoc doc("{ .type visLENSFLARE " + keys + " }");
  return doc.ok && gfx::LoadLensFlareDesc(doc.Root(), *keep, resLock(), qotTaskQueue());
}

const char* const kAtlas =
    ".atlas_reference [ 256 128 ] .atlas_textures [ { .origin [ 0 0 ] .size [ 64 32 ] } { .origin [ 64 32 ] .size [ 128 64 ] } ]";

TEST_F(GfxTest, LensFlareDescriptionsReadAndWriteBack) {
  auto flare = MakeFlare(std::string(kAtlas) +
                         " .fadeInTime 0.5 .fadeOutTime 2 .useHorizontalSize 1 .size [ 1 2 3 ]"
                         " .flares [ { .pos 0.5 .size_x 0.2 .size_y 0.1 .color [ 1 0.5 0 1 ] .texture_index 1 }"
                         "           { .pos 2 .size_x 0.3 .size_y 0.3 .color [ 1 1 1 1 ] .texture_index 3 } ]");
  ASSERT_TRUE(flare);
  EXPECT_FLOAT_EQ(flare->GetFadeInTime(), 0.5f);
  EXPECT_FLOAT_EQ(flare->GetFadeOutTime(), 2.0f);
  EXPECT_TRUE(flare->GetUseHorizontalSize());
  ASSERT_EQ(flare->GetSectionCount(), 2u);
  EXPECT_FLOAT_EQ(flare->GetSection(1)->u, 0.25f);
  EXPECT_FLOAT_EQ(flare->GetSection(1)->dv, 0.5f);
  // The flare naming a third section is dropped quietly.
  ASSERT_EQ(flare->GetFlareCount(), 1u);
  EXPECT_EQ(flare->GetFlare(0)->mSection, 1u);
  ExpectNear(flare->GetSize(), GVec3<float>(1, 2, 3), "size");

  WrittenDoc written;
  res::CEditResRef dict = written.Dict();
  ASSERT_TRUE(gfx::SaveLensFlareDesc(*flare, dict));
  const resLock root = written.Flatten();
  const resLock section = root.DictFind(HS("atlas_textures")).Item(0u);
  EXPECT_EQ(section.DictFind(HS("size")).Item(0u).AsUInt(0), 64u);
  EXPECT_EQ(section.DictFind(HS("size")).Item(1u).AsUInt(0), 32u);
  dtl::CRefPtr<CVisualLensFlare> back;
  ASSERT_TRUE(ReadFlare(std::string(".atlas_reference [ 256 128 ] .atlas_textures [ ") + "] .flares [ ]", back));
  back = dtl::CRefPtr<CVisualLensFlare>(
      static_cast<CVisualLensFlare*>(gfx::CManager::Get()->CreateVisual(resRef(), HS("visLENSFLARE")).get()));
  ASSERT_TRUE(gfx::LoadLensFlareDesc(root, *back, resLock(), qotTaskQueue()));
  ASSERT_EQ(back->GetSectionCount(), 2u);
  EXPECT_FLOAT_EQ(back->GetSection(1)->v, 0.25f);
  ASSERT_EQ(back->GetFlareCount(), 1u);
  EXPECT_FLOAT_EQ(back->GetFlare(0)->mSizeY, 0.1f);
  EXPECT_EQ(back->GetFlare(0)->mColor, GColor<float>(1, 0.5f, 0, 1));
  EXPECT_TRUE(back->GetUseHorizontalSize());
}

TEST_F(GfxTest, BrokenAndHostileLensFlareDescriptionsFail) {
  dtl::CRefPtr<CVisualLensFlare> f;
  // The second section lacks its size: the first stays and the read fails.
  EXPECT_FALSE(ReadFlare(".atlas_reference [ 256 128 ] .atlas_textures [ { .origin [ 0 0 ] .size [ 8 8 ] } { .origin [ 1 1 ] } ]", f));
  EXPECT_EQ(f->GetSectionCount(), 1u);
  // A flare lacking a key fails the read and no later flare is added.
  EXPECT_FALSE(ReadFlare(std::string(kAtlas) +
                         " .flares [ { .pos 0 .size_x 1 .size_y 1 .color [ 1 1 1 1 ] .texture_index 0 }"
                         " { .pos 0 .size_x 1 .color [ 1 1 1 1 ] .texture_index 0 }"
                         " { .pos 0 .size_x 1 .size_y 1 .color [ 1 1 1 1 ] .texture_index 0 } ]", f));
  EXPECT_EQ(f->GetFlareCount(), 1u);
  // Cells of another type are no numbers: a name for a position, a string for an index.
  EXPECT_FALSE(ReadFlare(std::string(kAtlas) + " .flares [ { .pos far .size_x 1 .size_y 1 .color [ 1 1 1 1 ] .texture_index 0 } ]", f));
  EXPECT_EQ(f->GetFlareCount(), 0u);
  EXPECT_FALSE(ReadFlare(std::string(kAtlas) + " .flares [ { .pos 1 .size_x 1 .size_y 1 .color [ 1 1 1 1 ] .texture_index \"0\" } ]", f));
  EXPECT_EQ(f->GetFlareCount(), 0u);
  // A reference size of 0 has nothing to divide by: no section is made.
  EXPECT_FALSE(ReadFlare(".atlas_reference [ 0 0 ] .atlas_textures [ { .origin [ 0 0 ] .size [ 8 8 ] } ]", f));
  EXPECT_EQ(f->GetSectionCount(), 0u);
  // Sections that are no array fail, even after materials that read.
  EXPECT_FALSE(ReadFlare(".atlas_reference [ 8 8 ] .atlas_textures 3", f));
  // Two materials fail.
  EXPECT_FALSE(ReadFlare(".Materials { .a { .ShaderType @\"gfx/desc/lit.shd\" } .b { .ShaderType @\"gfx/desc/lit.shd\" } }", f));
  EXPECT_TRUE(ReadFlare(kAtlas, f));
  EXPECT_FALSE(f->AddFlare(0.0f, GVec2<float>(1, 1), GColor<float>(1, 1, 1, 1), 2));
  EXPECT_EQ(f->GetFlareCount(), 0u);
  // A negative index names no section: the flare is dropped quietly, never drawn from section 0.
  EXPECT_TRUE(ReadFlare(std::string(kAtlas) + " .flares [ { .pos 1 .size_x 1 .size_y 1 .color [ 1 1 1 1 ] .texture_index -1 } ]", f));
  EXPECT_EQ(f->GetFlareCount(), 0u);
}

std::string Flares(u32 count) {
  std::string flares = std::string(kAtlas) + " .flares [";
  for (u32 i = 0; i < count; ++i) flares += " { .pos 1 .size_x 1 .size_y 1 .color [ 1 1 1 1 ] .texture_index 1 }";
  return flares + " ]";
}

TEST_F(GfxTest, TheLargestFlareListReadsWholeAndItsQuadsAreBuiltOnce) {
  dtl::CRefPtr<CVisualLensFlare> f;
  // As many flares as 16-bit indices hold read whole. Their static quads are not rebuilt flare by
  // flare while reading (that made a read quadratic in its flares) but once, before use.
  ASSERT_TRUE(ReadFlare(Flares(CVisualLensFlare::kMaxFlares), f));
  ASSERT_EQ(f->GetFlareCount(), CVisualLensFlare::kMaxFlares);
  EXPECT_EQ(OwnGeometry(*f)->GetSubSet(0).GetVertexCount(), 0u);
  f->Update(0.01f);
  const TDrawn d = ReadGeometry(*OwnGeometry(*f), 0);
  ASSERT_EQ(d.uvs.size(), 4u * CVisualLensFlare::kMaxFlares);
  EXPECT_FLOAT_EQ(d.uvs.back().x, 0.75f);
  EXPECT_FLOAT_EQ(d.uvs.back().y, 0.25f);
  EXPECT_EQ(d.indices.back(), 4u * CVisualLensFlare::kMaxFlares - 2);
  // One more than that is refused, and the read says so.
  EXPECT_FALSE(ReadFlare(Flares(CVisualLensFlare::kMaxFlares + 1), f));
  EXPECT_EQ(f->GetFlareCount(), CVisualLensFlare::kMaxFlares);
}

// A screen of this size, landscape as asked (an earlier test may have asked for portrait).
struct TScreen {
  TScreen(int w, int h)
      : surface(qot::GetSurfaceWidth(), qot::GetSurfaceHeight()), virt(qot::GetVirtualWidth(), qot::GetVirtualHeight()) {
    qot::SetScreenSize(w, h);
    qot::SetVirtualScreenSize(w, h);
  }
  ~TScreen() {
    qot::SetScreenSize(surface.x, surface.y);
    qot::SetVirtualScreenSize(virt.x, virt.y);
  }
  GVec2<int> surface, virt;
};

// A camera at the origin looking down -z with a 90 degree vertical field: a source at (0, 0, -d) sits
// at the centre, one at (aspect x d, 0, -d) at the right edge.
gal::CRenderTarget& Camera(float aspect) {
  gal::CRenderTarget& target = ViewFrom(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, -1));
  GMat4x4<float> p = GMat4x4<float>::Identity();
  p.m[0] = 1.0f / aspect, p.m[5] = 1.0f;
  p.m[10] = -1.0f, p.m[11] = -0.2f, p.m[14] = -1.0f, p.m[15] = 0.0f;
  target.SetProjection(p);
  return target;
}

TEST_F(GfxTest, LensFlaresFollowTheLineThroughTheCentre) {
  TScreen screen(200, 100);
  ASSERT_EQ(qot::GetScreenWidth(), 200);
  auto flare = MakeFlare(std::string(kAtlas) +
                         " .fadeInTime 0 .flares [ { .pos 0 .size_x 0.2 .size_y 0.4 .color [ 1 0 0 1 ] .texture_index 0 }"
                         " { .pos 2 .size_x 0.2 .size_y 0.2 .color [ 0 1 0 0.5 ] .texture_index 1 } ]");
  gfxScnObj object = mScene.CreateGroup(HS("g")).CreateObject(HS("sun"));
  object.Get()->AddVisual(HS("flare"), flare.get(), 0xFFFFFFFFu);
  gal::CRenderTarget& target = Camera(2.0f);
  object.Get()->SetLocalPosition(GVec3<float>(0, 0, -10));
  flare->Update(0.01f);
  EXPECT_FLOAT_EQ(flare->GetVisibility(), 1.0f);
  flare->BuildGeometry(target);
  TDrawn d = ReadGeometry(*OwnGeometry(*flare), 0);
  ASSERT_EQ(d.positions.size(), 8u);
  // At the centre: full size (factor 2 x 0.5) and full alpha; S = 50 pixels.
  ExpectNear(d.positions[0], GVec3<float>(100 - 10, 50 + 20, 0.1f), "left bottom");
  ExpectNear(d.positions[3], GVec3<float>(100 + 10, 50 - 20, 0.1f), "right top");
  EXPECT_EQ(d.colors[0], 0xFF0000FFu);
  EXPECT_EQ(d.colors[4] >> 24, 127u);
  // Texture coordinates of the sections, and the quads' indices.
  EXPECT_FLOAT_EQ(d.uvs[0].y, 0.25f);
  EXPECT_FLOAT_EQ(d.uvs[1].x, 0.25f);
  EXPECT_FLOAT_EQ(d.uvs[6].x, 0.25f);
  EXPECT_EQ(d.indices, (std::vector<u32>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));

  // Half a screen height from the centre (to the right): r = 0.5, size x 1.5 / 2, alpha x 0.25.
  object.Get()->SetLocalPosition(GVec3<float>(10, 0, -10));  // x = 150 pixels
  flare->BuildGeometry(target);
  d = ReadGeometry(*OwnGeometry(*flare), 0);
  ExpectNear((d.positions[0] + d.positions[3]) * 0.5f, GVec3<float>(150, 50, 0.1f), "at the source");
  EXPECT_NEAR(d.positions[1].x - d.positions[0].x, 20.0f * 0.75f, 1e-3f);
  EXPECT_EQ(d.colors[0] >> 24, 63u);
  // pos 2: mirrored on the far side of the centre.
  ExpectNear((d.positions[4] + d.positions[7]) * 0.5f, GVec3<float>(50, 50, 0.1f), "mirrored");
  // A full screen height away: half size and no alpha.
  object.Get()->SetLocalPosition(GVec3<float>(20, 0, -10));  // x = 200: r = 1
  flare->BuildGeometry(target);
  d = ReadGeometry(*OwnGeometry(*flare), 0);
  EXPECT_NEAR(d.positions[1].x - d.positions[0].x, 10.0f, 1e-3f);
  EXPECT_EQ(d.colors[0] >> 24, 0u);
  // Behind the camera: nothing seen.
  object.Get()->SetLocalPosition(GVec3<float>(0, 0, 10));
  flare->BuildGeometry(target);
  d = ReadGeometry(*OwnGeometry(*flare), 0);
  EXPECT_EQ(d.colors[0] >> 24, 0u);
  EXPECT_TRUE(std::isfinite(d.positions[0].x));
}

TEST_F(GfxTest, LensFlaresHideWhenTestedHiddenAndFadeInAndOut) {
  TScreen screen(200, 100);
  auto flare = MakeFlare(std::string(kAtlas) +
                         " .fadeInTime 0.5 .fadeOutTime 0.5 .flares [ { .pos 0 .size_x 0.2 .size_y 0.2 .color [ 1 1 1 1 ] .texture_index 0 } ]");
  gfxScnObj object = mScene.CreateGroup(HS("g")).CreateObject(HS("sun"));
  object.Get()->AddVisual(HS("flare"), flare.get(), 0xFFFFFFFFu);
  object.Get()->SetLocalPosition(GVec3<float>(0, 0, -10));
  gal::CRenderTarget& target = Camera(2.0f);
  struct THider {
    bool visible = false;
    int calls = 0;
    bool Test(GVec3<float>, GVec3<float>) { return ++calls, visible; }
  } hider;
  flare->SetVisibilityTest(CVisualLensFlare::TVisibilityTest(&hider, &THider::Test), 0.05f);
  flare->Update(0.1f);
  flare->BuildGeometry(target);
  EXPECT_EQ(hider.calls, 1);
  // Hidden: the visibility drops to 0 within one update.
  flare->Update(0.002f);
  EXPECT_FLOAT_EQ(flare->GetVisibility(), 0.0f);
  flare->BuildGeometry(target);
  EXPECT_EQ(ReadGeometry(*OwnGeometry(*flare), 0).colors[0] >> 24, 0u);

  // Disabling fades out over the fade-out time, then really disables.
  flare->SetEnabled(false);
  EXPECT_TRUE(flare->IsEnabled());
  flare->Update(0.25f);
  flare->Update(0.0f);
  EXPECT_NEAR(flare->GetFade(), 0.5f, 1e-5f);
  flare->Update(0.3f);
  flare->Update(0.0f);
  EXPECT_FALSE(flare->IsEnabled());
  // Enabling fades in.
  flare->SetEnabled(true);
  EXPECT_EQ(flare->GetFadeState(), u32(CVisualLensFlare::kFadingIn));
  flare->Update(0.25f);
  flare->Update(0.0f);
  EXPECT_NEAR(flare->GetFade(), 0.5f, 1e-5f);

  // Fade times of 0 end the fade at once, never dividing by zero.
  flare->SetFadeOutTime(0.0f);
  flare->SetEnabled(false);
  flare->Update(0.01f);
  EXPECT_FALSE(flare->IsEnabled());
  EXPECT_EQ(flare->GetFade(), 0.0f);
  flare->SetFadeInTime(0.0f);
  flare->SetEnabled(true);
  flare->Update(0.01f);
  EXPECT_EQ(flare->GetFade(), 1.0f);

  // A clone shares the flares and sections, and keeps no test.
  gfx::CVisual::TRef copy = flare->Clone();
  ASSERT_TRUE(copy);
  const auto& c = static_cast<const CVisualLensFlare&>(*copy);
  EXPECT_EQ(c.GetFlare(0).get(), flare->GetFlare(0).get());
  EXPECT_EQ(c.GetSectionCount(), 2u);
}

TEST_F(GfxTest, AVisibilityTestMayReadItsFlareAgainOrTakeItOffItsObject) {
  TScreen screen(200, 100);
  auto flare = MakeFlare(std::string(kAtlas) + " .flares [ { .pos 0 .size_x 0.2 .size_y 0.2 .color [ 1 1 1 1 ] .texture_index 0 } ]");
  ASSERT_TRUE(flare);
  gfxScnObj object = mScene.CreateGroup(HS("g")).CreateObject(HS("sun"));
  object.Get()->AddVisual(HS("flare"), flare.get(), 0xFFFFFFFFu);
  object.Get()->SetLocalPosition(GVec3<float>(0, 0, -10));
  gal::CRenderTarget& target = Camera(2.0f);
  // Reading the description again replaces the geometry and the flares the build is about to use.
  TextDoc two("{ .type visLENSFLARE " + std::string(kAtlas) +
              " .flares [ { .pos 0 .size_x 0.2 .size_y 0.2 .color [ 1 1 1 1 ] .texture_index 0 }"
              " { .pos 2 .size_x 0.2 .size_y 0.2 .color [ 1 1 1 1 ] .texture_index 1 } ] }");
  struct TMeddler {
    CVisualLensFlare* flare;
    TextDoc* doc;
    gfx::CScnObj* object;
    bool Reread(GVec3<float>, GVec3<float>) {
      return gfx::LoadLensFlareDesc(doc->Root(), *flare, resLock(), qotTaskQueue());
    }
    bool TakeOff(GVec3<float>, GVec3<float>) { return object->RemoveVisualAt(object->FindVisual(HS("flare"))), true; }
  } meddler{flare.get(), &two, object.Get()};
  flare->SetVisibilityTest(CVisualLensFlare::TVisibilityTest(&meddler, &TMeddler::Reread), 0.0f);
  flare->Update(0.01f);
  flare->BuildGeometry(target);
  ASSERT_EQ(flare->GetFlareCount(), 2u);
  const TDrawn d = ReadGeometry(*OwnGeometry(*flare), 0);
  ASSERT_EQ(d.positions.size(), 8u);
  ExpectNear((d.positions[4] + d.positions[7]) * 0.5f, GVec3<float>(100, 50, 0.1f), "the new flare, at the centre");
  // Taken off its object by the test: nothing is placed for a source it no longer has.
  flare->SetVisibilityTest(CVisualLensFlare::TVisibilityTest(&meddler, &TMeddler::TakeOff), 0.0f);
  flare->Update(0.01f);
  flare->BuildGeometry(target);
  EXPECT_EQ(object.Get()->GetVisualCount(), 0u);
  EXPECT_EQ(flare->GetOwner(), nullptr);
}

}  // namespace
}  // namespace qoz::test
