// Sprites and the sprite batch: descriptions, corners, texture coordinates, clipping and colours of a
// quad; the batch's indices, runs and draw calls as the recording back end saw them, its sprite reuse
// and limits, and its pixels on the device.
#include <cmath>
#include <limits>
#include <vector>

#include "support/DrawRecorder.h"
#include "DrawAssets.h"
#include "GfxFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/CTexture.h"
#include "gal/Stats.h"
#include "gal/galTexture.h"
#include "gal/gles20/gles20.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"

namespace qoz::test {
namespace {

using V2 = GVec2<float>;
using Batch = gfx::CGuiSpriteBatchObj;

class Sprites : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    gal::CRenderAPI* api = qot::GetRenderAPI();
    ASSERT_TRUE(api && api->GetMainTarget());
    mTarget = api->GetMainTarget();
    api->GetRenderManager()->RegisterPass(HS("DiffuseOpaque"));
    gal::gles20::GetBackBufferSize(mWidth, mHeight);
    // The virtual screen is the surface, unturned.
    mSurface = GVec2<int>(qot::GetSurfaceWidth(), qot::GetSurfaceHeight());
    mVirtual = GVec2<int>(qot::GetVirtualWidth(), qot::GetVirtualHeight());
    qot::SetScreenSize(mWidth, mHeight);
    qot::SetVirtualScreenSize(mWidth, mHeight);
    ASSERT_TRUE(mTarget->BeginFrame(0));
    mBatch = gfx::CAPI::GetGui().CreateSpriteBatch(HS("batch"));
    ASSERT_TRUE(mBatch);
  }
  void TearDown() override {
    mBatch = gfxGuiSpriteBatch();
    if (mTarget) mTarget->EndFrame(nullptr);
    qot::SetScreenSize(mSurface.x, mSurface.y);
    qot::SetVirtualScreenSize(mVirtual.x, mVirtual.y);
    GfxTest::TearDown();
  }

  // A solid texture of that colour, 4 x 2 texels.
  static galTexture Solid(const char* name, u8 r, u8 g, u8 b) { return SolidTexture(name, 4, 2, r, g, b); }
  Batch& B() { return *mBatch.Get(); }
  gfxGuiSprite Sprite(const galTexture& texture, V2 at, float w = 10, float h = 10) {
    gfxGuiSprite s = mBatch.NewSprite();
    EXPECT_TRUE(s.SetRotatedQuad(at, gfxGuiSpriteDesc(texture, w, h), 0.0f, GColor<float>(1, 1, 1, 1), V2(1, 1)));
    return s;
  }
  std::vector<V2> Corners(const gfxGuiSprite& s) {
    std::vector<V2> out;
    for (u32 i = 0; i < 4; ++i) {
      const Batch::TVertex* v = B().GetVertex(u32(s.Get()->GetFirstVertex()) + i);
      out.push_back(V2(v->x, v->y));
    }
    return out;
  }
  std::vector<V2> UVs(const gfxGuiSprite& s) {
    std::vector<V2> out;
    for (u32 i = 0; i < 4; ++i) {
      const Batch::TVertex* v = B().GetVertex(u32(s.Get()->GetFirstVertex()) + i);
      out.push_back(V2(v->u, v->v));
    }
    return out;
  }
  // Index counts of the recorded draws.
  static std::vector<u32> Counts(const DrawRecorder& rec) {
    std::vector<u32> counts;
    for (const auto& d : rec.Draws())
      for (const auto& p : d.primitives) counts.push_back(p.end - p.first);
    return counts;
  }
  static void ExpectNear(const std::vector<V2>& got, const std::vector<V2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << "corner " << i;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << "corner " << i;
    }
  }

  gal::CRenderTarget* mTarget = nullptr;
  gfxGuiSpriteBatch mBatch;
  s32 mWidth = 0;
  s32 mHeight = 0;
  GVec2<int> mSurface;
  GVec2<int> mVirtual;
};

TEST_F(Sprites, DescriptionsTakeTheTextureSizeTheGivenSizeOrAPixelRectangle) {
  const galTexture t = Solid("desc", 255, 0, 0);
  const gfxGuiSpriteDesc whole(t);
  EXPECT_EQ(V2(whole.mWidth, whole.mHeight), V2(4, 2));
  EXPECT_EQ(GVec4<float>(whole.mU0, whole.mV0, whole.mU1, whole.mV1), GVec4<float>(0, 0, 1, 1));
  const gfxGuiSpriteDesc sized(t, 30.0f, 20.0f);
  EXPECT_EQ(V2(sized.mWidth, sized.mHeight), V2(30, 20));
  const gfxGuiSpriteDesc rect(t, 1.0f, 1.0f, 2.0f, 1.0f);
  EXPECT_EQ(GVec4<float>(rect.mU0, rect.mV0, rect.mU1, rect.mV1), GVec4<float>(0.25f, 0.5f, 0.75f, 1.0f));
  EXPECT_EQ(V2(rect.mWidth, rect.mHeight), V2(2, 1));
  for (const gfxGuiSpriteDesc& empty : {gfxGuiSpriteDesc(galTexture()), gfxGuiSpriteDesc(galTexture(), 1, 1, 2, 2)}) {
    EXPECT_EQ(V2(empty.mWidth, empty.mHeight), V2(0, 0));
    EXPECT_EQ(V2(empty.mOffsetX, empty.mOffsetY), V2(0, 0));
  }

  // Without a texture nothing changes.
  gfxGuiSprite s = Sprite(t, V2(5, 5));
  const std::vector<V2> before = Corners(s);
  EXPECT_FALSE(s.SetRotatedQuad(V2(50, 50), gfxGuiSpriteDesc(galTexture(), 8, 8), 0, GColor<float>(1, 1, 1, 1), V2(1, 1)));
  EXPECT_FALSE(s.SetClippedQuad(V2(50, 50), gfxGuiSpriteDesc(galTexture(), 8, 8), GVec4<float>(0, 0, 100, 100),
                                GColor<float>(1, 1, 1, 1), V2(1, 1)));
  ExpectNear(Corners(s), before);
  EXPECT_EQ(s.Get()->GetTexture(), t.GetTexture().get());
  // An empty handle does nothing.
  EXPECT_FALSE(gfxGuiSprite().SetRotatedQuad(V2(0, 0), gfxGuiSpriteDesc(t), 0, GColor<float>(1, 1, 1, 1), V2(1, 1)));
}

TEST_F(Sprites, CornersFollowPivotScaleAndAngle) {
  const galTexture t = Solid("corners", 255, 0, 0);
  gfxGuiSprite s = mBatch.NewSprite();
  gfxGuiSpriteDesc d(t, 10.0f, 4.0f);
  d.mOffsetX = 2.0f;
  d.mOffsetY = 1.0f;
  ASSERT_TRUE(s.SetRotatedQuad(V2(100, 50), d, 0.0f, GColor<float>(1, 1, 1, 1), V2(2, 3)));
  // Top-left, top-right, bottom-right, bottom-left.
  ExpectNear(Corners(s), {V2(96, 47), V2(116, 47), V2(116, 59), V2(96, 59)});
  ExpectNear(UVs(s), {V2(0, 0), V2(1, 0), V2(1, 1), V2(0, 1)});

  // Pivot at the centre, a quarter turn: the quad turns about the position.
  d = gfxGuiSpriteDesc(t, 10.0f, 4.0f);
  d.mOffsetX = 5.0f;
  d.mOffsetY = 2.0f;
  ASSERT_TRUE(s.SetRotatedQuad(V2(100, 50), d, float(M_PI / 2), GColor<float>(1, 1, 1, 1), V2(1, 1)));
  ExpectNear(Corners(s), {V2(102, 45), V2(102, 55), V2(98, 55), V2(98, 45)});

  // Texture coordinates turned about the rectangle's centre; the same angle again changes nothing, and
  // the next quad starts unturned.
  s.SetUVRotation(float(M_PI / 2));
  ExpectNear(UVs(s), {V2(1, 0), V2(1, 1), V2(0, 1), V2(0, 0)});
  s.SetUVs(V2(9, 9), V2(9, 9), V2(9, 9), V2(9, 9));
  s.SetUVRotation(float(M_PI / 2));
  EXPECT_EQ(UVs(s)[0], V2(9, 9));
  ASSERT_TRUE(s.SetRotatedQuad(V2(0, 0), d, 0.0f, GColor<float>(1, 1, 1, 1), V2(1, 1)));
  EXPECT_EQ(s.Get()->GetUVAngle(), 0.0f);
  ExpectNear(UVs(s), {V2(0, 0), V2(1, 0), V2(1, 1), V2(0, 1)});

  // Explicit corners leave the stored quad alone.
  s.SetPositions(V2(1, 2), V2(3, 4), V2(5, 6), V2(7, 8));
  ExpectNear(Corners(s), {V2(1, 2), V2(3, 4), V2(5, 6), V2(7, 8)});
  EXPECT_EQ(s.Get()->GetPosition(), V2(0, 0));
  EXPECT_EQ(B().GetVertex(u32(s.Get()->GetFirstVertex()))->z, 0.0f);
}

TEST_F(Sprites, ClippingCutsSizeAndTextureRectangle) {
  const galTexture t = Solid("clip", 255, 0, 0);
  gfxGuiSprite s = mBatch.NewSprite();
  const GColor<float> white(1, 1, 1, 1);
  const GVec4<float> rect(100, 100, 300, 300);
  // 100 wide at scale 2 whose left edge is 100 screen pixels left of the rectangle: 50 unscaled pixels
  // are left, and u0 moves halfway towards u1.
  ASSERT_TRUE(s.SetClippedQuad(V2(0, 150), gfxGuiSpriteDesc(t, 100, 10), rect, white, V2(2, 1)));
  EXPECT_EQ(s.Get()->GetSize(), V2(50, 10));
  EXPECT_NEAR(s.Get()->GetUVRect().x, 0.5f, 1e-6f);
  ExpectNear(Corners(s), {V2(100, 150), V2(200, 150), V2(200, 160), V2(100, 160)});

  // Cut on every side with a pivot: placed at the rectangle's corner.
  gfxGuiSpriteDesc big(t, 400, 400);
  big.mOffsetX = big.mOffsetY = 200;
  ASSERT_TRUE(s.SetClippedQuad(V2(200, 200), big, rect, white, V2(1, 1)));
  EXPECT_EQ(s.Get()->GetSize(), V2(200, 200));
  const GVec4<float> uv = s.Get()->GetUVRect();
  EXPECT_NEAR(uv.x, 0.25f, 1e-6f);
  EXPECT_NEAR(uv.y, 0.25f, 1e-6f);
  EXPECT_NEAR(uv.z, 0.75f, 1e-6f);
  EXPECT_NEAR(uv.w, 0.75f, 1e-6f);
  ExpectNear(Corners(s), {V2(100, 100), V2(300, 100), V2(300, 300), V2(100, 300)});

  const std::vector<V2> kept = Corners(s);
  struct Case {
    V2 at;
    const char* what;
  } const outside[] = {
      {V2(90, 150), "right edge exactly on the left edge"},
      {V2(300, 150), "left edge exactly on the right edge"},
      {V2(150, 90), "bottom edge exactly on the top edge"},
      {V2(500, 500), "entirely outside"},
      {V2(-50, 150), "entirely left"},
  };
  for (const Case& c : outside)
    EXPECT_FALSE(s.SetClippedQuad(c.at, gfxGuiSpriteDesc(t, 10, 10), rect, white, V2(1, 1))) << c.what;
  ExpectNear(Corners(s), kept);
  EXPECT_FALSE(s.SetClippedQuad(V2(150, 150), gfxGuiSpriteDesc(t, 0, 10), rect, white, V2(1, 1))) << "no width";
}

TEST_F(Sprites, ColoursPackTruncatedAndClampedToTheirByte) {
  struct Case {
    GColor<float> colour;
    u32 packed;
  } const cases[] = {
      {GColor<float>(1, 0, 0, 1), 0xFF0000FFu},
      {GColor<float>(0.5f, 0.5f, 0.5f, 0.5f), 0x7F7F7F7Fu},
      // Beyond the range a channel would spill into the next byte, or convert a negative.
      {GColor<float>(1.5f, -0.5f, 0.25f, 2.0f), 0xFF3F00FFu},
      {GColor<float>(std::numeric_limits<float>::quiet_NaN(), 1, -1e9f, 1e9f), 0xFF00FF00u},
  };
  for (const Case& c : cases) EXPECT_EQ(gfx::CGuiSprite::PackColor(c.colour), c.packed);

  const galTexture t = Solid("colour", 255, 0, 0);
  gfxGuiSprite s = Sprite(t, V2(0, 0));
  s.SetColor(GColor<float>(2, 0, 0, 1));
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(B().GetVertex(u32(s.Get()->GetFirstVertex()) + i)->color, 0xFF0000FFu);
}

TEST_F(Sprites, IndicesFollowThePatternAndRunsSplitOnTextureAndMode) {
  const galTexture a = Solid("A", 255, 0, 0), b = Solid("B", 0, 0, 255);
  gfxGuiSprite s0 = Sprite(a, V2(0, 0)), s1 = Sprite(a, V2(20, 0)), s2 = Sprite(b, V2(40, 0));
  EXPECT_EQ(s1.Get()->GetFirstVertex(), 4);
  mBatch.AddSprite(s1);
  EXPECT_EQ(std::vector<u16>(B().GetIndices().begin(), B().GetIndices().end()), (std::vector<u16>{6, 5, 4, 4, 7, 6}));

  DrawRecorder rec;
  struct Case {
    std::vector<gfxGuiSprite*> sprites;
    std::vector<u32> counts;
  } const cases[] = {
      {{&s0, &s1, &s2}, {12, 6}},
      {{&s0, &s2, &s1}, {6, 6, 6}},
      {{&s0, &s0, &s0}, {18}},
  };
  for (const Case& c : cases) {
    mBatch.Clear();
    rec.Clear();
    for (gfxGuiSprite* s : c.sprites) mBatch.AddSprite(*s);
    ASSERT_TRUE(B().Render(*mTarget));
    EXPECT_EQ(Counts(rec), c.counts);
  }
  // Keys 0, 1, 2 for the runs, which follow each other through the index list.
  EXPECT_EQ(rec.Keys(), (std::vector<u32>{0}));
  mBatch.Clear();
  rec.Clear();
  mBatch.AddSprite(s0);
  mBatch.AddSprite(s2);
  mBatch.AddSprite(s1);
  ASSERT_TRUE(B().Render(*mTarget));
  EXPECT_EQ(rec.Keys(), (std::vector<u32>{0, 1, 2}));
  ASSERT_EQ(rec.Draws().size(), 3u);
  EXPECT_EQ(rec.Draws()[1].primitives[0].first - rec.Draws()[0].primitives[0].first, 6u);
  EXPECT_EQ(rec.Draws()[2].primitives[0].first - rec.Draws()[0].primitives[0].first, 12u);

  // A mode change between two sprites of one texture splits the run; Clear sets the mode back to 0.
  mBatch.Clear();
  rec.Clear();
  mBatch.AddSprite(s0);
  mBatch.SetSpriteMode(1);
  mBatch.AddSprite(s1);
  EXPECT_EQ(s1.Get()->GetBlendMode(), 1u);
  EXPECT_EQ(s1.Get()->GetSortKey() & 0xFu, 1u);
  ASSERT_TRUE(B().Render(*mTarget));
  EXPECT_EQ(Counts(rec), (std::vector<u32>{6, 6}));
  mBatch.Clear();
  EXPECT_EQ(B().GetSpriteMode(), 0u);
  mBatch.AddSprite(s1);
  EXPECT_EQ(s1.Get()->GetBlendMode(), 0u);
}

TEST_F(Sprites, TexturesOfEqualKeyAreDrawnApart) {
  const galTexture a = Solid("keyA", 255, 0, 0), b = Solid("keyB", 0, 0, 255);
  gfxGuiSprite s0 = Sprite(a, V2(0, 0)), s1 = Sprite(b, V2(20, 0));
  mBatch.AddSprite(s0);
  mBatch.AddSprite(s1);
  // Two addresses equal in their low 28 bits give one key.
  s1.Get()->OverrideSortKey(s0.Get()->GetSortKey());
  DrawRecorder rec;
  ASSERT_TRUE(B().Render(*mTarget));
  ASSERT_EQ(Counts(rec), (std::vector<u32>{6, 6}));
  EXPECT_NE(rec.Draws()[0].primitives[0].local, rec.Draws()[1].primitives[0].local);
  EXPECT_EQ(rec.Draws()[1].primitives[0].local, s1.Get()->GetParams());
}

TEST_F(Sprites, ReleasedSpritesAreReusedAndTheBatchStopsAtSixteenBitVertexNumbers) {
  const galTexture t = Solid("reuse", 255, 0, 0);
  gal::CParams* block = nullptr;
  {
    gfxGuiSprite s = Sprite(t, V2(0, 0));
    block = s.Get()->GetParams();
    mBatch.AddSprite(s);
  }
  // Held by the draw list until the clear.
  EXPECT_EQ(B().GetFreeCount(), 0u);
  mBatch.Clear();
  EXPECT_EQ(B().GetFreeCount(), 1u);
  gfxGuiSprite again = mBatch.NewSprite();
  EXPECT_EQ(again.Get()->GetParams(), block);
  EXPECT_EQ(again.Get()->GetFirstVertex(), 0);
  EXPECT_EQ(B().GetVertexCount(), 4u);

  // Every vertex number of the largest batch fits 16 bits; one sprite more is refused.
  std::vector<gfxGuiSprite> all{again};
  for (u32 i = 1; i < Batch::kMaxSprites; ++i) {
    all.push_back(mBatch.NewSprite());
    ASSERT_TRUE(all.back()) << i;
  }
  EXPECT_EQ(B().GetVertexCount(), 4u * Batch::kMaxSprites);
  EXPECT_FALSE(mBatch.NewSprite());
  all.back().SetRotatedQuad(V2(0, 0), gfxGuiSpriteDesc(t, 4, 4), 0, GColor<float>(1, 1, 1, 1), V2(1, 1));
  mBatch.AddSprite(all.back());
  EXPECT_EQ(B().GetIndices()[2], u16(4 * Batch::kMaxSprites - 4));
  ASSERT_TRUE(B().Render(*mTarget));
  // A released one comes back.
  all.pop_back();
  mBatch.Clear();
  EXPECT_TRUE(mBatch.NewSprite());
}

TEST_F(Sprites, ASpriteHeldPastItsBatchDoesNothing) {
  const galTexture t = Solid("orphan", 255, 0, 0);
  gfxGuiSprite held = Sprite(t, V2(0, 0));
  gfxGuiSprite free = Sprite(t, V2(0, 0));
  mBatch.AddSprite(held);
  free = gfxGuiSprite();
  mBatch = gfxGuiSpriteBatch();
  EXPECT_EQ(held.Get()->GetBatch(), nullptr);
  EXPECT_TRUE(held.SetRotatedQuad(V2(5, 5), gfxGuiSpriteDesc(t, 2, 2), 0, GColor<float>(1, 1, 1, 1), V2(1, 1)));
  held.SetColor(GColor<float>(1, 0, 0, 1));
  held = gfxGuiSprite();
}

TEST_F(Sprites, ABatchDrawsItsSpritesInPixels) {
  const galTexture a = Solid("pixA", 255, 0, 0), b = Solid("pixB", 0, 0, 255);
  const float w = float(mWidth), h = float(mHeight);
  // Two red quads on the left half (top and bottom), a blue one on the top right quarter.
  gfxGuiSprite s0 = Sprite(a, V2(0, 0), w / 2, h / 2);
  gfxGuiSprite s1 = Sprite(a, V2(0, h / 2), w / 2, h / 2);
  gfxGuiSprite s2 = Sprite(b, V2(w / 2, 0), w / 2, h / 2);
  mTarget->Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);

  // An empty list draws nothing and succeeds.
  DrawRecorder rec;
  ASSERT_TRUE(B().Render(*mTarget));
  EXPECT_TRUE(rec.Draws().empty());

  for (gfxGuiSprite* s : {&s0, &s1, &s2}) mBatch.AddSprite(*s);
  gal::Stats().ResetFrame();
  ASSERT_TRUE(B().Render(*mTarget));
  EXPECT_EQ(gal::Stats().mFrame.mSpriteBatchRenders, 1u);
  EXPECT_EQ(gal::Stats().mFrame.mSpriteBatchDraws, 2u);
  EXPECT_EQ(gal::Stats().mFrame.mSpriteBatchTriangles, 6u);
  EXPECT_EQ(Counts(rec), (std::vector<u32>{12, 6}));

  struct Probe {
    s32 x, y;
    u8 r, b;
  } const probes[] = {
      // Read-back rows count from the bottom.
      {mWidth / 4, mHeight / 4, 255, 0},
      {mWidth / 4, 3 * mHeight / 4, 255, 0},
      {3 * mWidth / 4, mHeight / 4, 0, 0},
      {3 * mWidth / 4, 3 * mHeight / 4, 0, 255},
  };
  for (const Probe& p : probes) {
    u8 px[4] = {};
    ASSERT_EQ(gal::gles20::ReadPixels(p.x, p.y, 1, 1, px), 1);
    EXPECT_EQ(px[0], p.r) << p.x << "," << p.y;
    EXPECT_EQ(px[1], 0) << p.x << "," << p.y;
    EXPECT_EQ(px[2], p.b) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace qoz::test
