// The geometry batcher: sorting and nested runs, joined draws with and without a batched index
// buffer, the join threshold, refused transforms, drawing switched off, and textured quads drawn
// through it and read back.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "DrawFixture.h"
#include "gal/CGeometryBatcher.h"
#include "gal/CProgram.h"
#include "gal/CRenderManager.h"
#include "gal/TextureCoding.h"

namespace qoz::test {
namespace {

using gal::CRenderPrimitive;
using gal::TPrimitiveTransforms;
using gal::TTypedRange;

class Batcher : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    gDrawCounts.clear();
    gal::gles20::gGL.glDrawElements = &SpyDrawElements;
  }
  gal::CGeometryBatcher& Queue() { return Target().GetBatcher(); }
  // The colour of quad q of n side by side at its horizontal middle and the given height (0..1).
  TRGBA QuadPixel(u32 q, u32 n, float height = 0.5f) {
    return Pixel(s32((float(q) + 0.5f) * float(mWidth) / float(n)), s32(height * float(mHeight)));
  }
};

const TRGBA kBlack{0, 0, 0, 255};
const TRGBA kRed{255, 0, 0, 255};
const TRGBA kGreen{0, 255, 0, 255};
const TRGBA kBlue{0, 0, 255, 255};
const TRGBA kWhite{255, 255, 255, 255};

TEST_F(Batcher, TexturedQuadsAreDrawnAndReadBack) {
  gal::CShader::TRef shader = LoadShader("textured");
  gal::CTexture::TRef texture = Checker2x2("checker");
  gal::CParams::TRef material = gal::CParams::Clone(*shader->GetParams());
  material->FindAndSetValue<dtl::CRefPtrConst<gal::CTexture>>("Diffuse", texture.get(), false);
  gal::CGeometry::TRef quads = Quads(2);
  CRenderPrimitive::TRef left = Primitive(shader.get(), quads.get(), 0, 6, material.get());
  CRenderPrimitive::TRef right = Primitive(shader.get(), quads.get(), 6, 12, material.get());
  gal::Stats().ResetFrame();
  Frame({left.get(), right.get()}, "Main", [&] {
    // Each quad shows the 2 x 2 texture: red and green below, blue and white above.
    for (u32 q = 0; q < 2; ++q) {
      EXPECT_EQ(Pixel(s32((q * 2 + 0.5f) * mWidth / 4), mHeight / 4), kRed) << q;
      EXPECT_EQ(Pixel(s32((q * 2 + 1.5f) * mWidth / 4), mHeight / 4), kGreen) << q;
      EXPECT_EQ(Pixel(s32((q * 2 + 0.5f) * mWidth / 4), mHeight * 3 / 4), kBlue) << q;
      EXPECT_EQ(Pixel(s32((q * 2 + 1.5f) * mWidth / 4), mHeight * 3 / 4), kWhite) << q;
    }
  });
  // Contiguous ranges that share all state: one draw call of both, without a copy.
  EXPECT_EQ(gDrawCounts, std::vector<GLsizei>({12}));
  EXPECT_EQ(Queue().GetBatchedCount(0) + Queue().GetBatchedCount(2), 0u);
}

// The whole path: a JPEG decoded into a texture, drawn by the built-in "Simple" shader through the
// batcher, and every texel read back from the screen.
TEST_F(Batcher, ADecodedJpegDrawnWithTheBuiltinSimpleShaderIsReadBack) {
  std::ifstream file(std::string(QOZ_TEST_DATA) + "/gal/colour_16x8.jpg", std::ios::binary);
  const std::vector<u8> jpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(jpeg.empty());
  gal::TTextureMip mip{jpeg.data(), jpeg.data() + jpeg.size()};
  // An R8G8B8 level coded as JPEG; where the device lacks R8G8B8 the decoder widens it to R8G8B8A8.
  u32 format = 1;
  ASSERT_TRUE(gal::DecodeTextureEncoding(1, &mip, 1, 16, 8, 1, format));
  gal::CTexture::TRef texture = gal::CTexture::Create("decoded", gal::TResourceLoader(), dtl::any(), false);
  gal::gles20::TMipEntry level{mip.mBegin, mip.mEnd};
  ASSERT_TRUE(texture->Setup2D(16, 8, 1, format, 0, 0, 0, 0, 1.0f, &level));
  gal::FreeTextureMips(&mip, 1);

  gal::CShader* simple = Manager().GetBuiltinShader(gal::CRenderManager::kSimple);
  ASSERT_NE(simple, nullptr);
  gal::CParams::TRef material = gal::CParams::Clone(*simple->GetParams());
  material->FindAndSetValue<dtl::CRefPtrConst<gal::CTexture>>("Diffuse", texture.get(), false);
  gal::CGeometry::TRef quad = Quads(1);
  CRenderPrimitive::TRef p = Primitive(simple, quad.get(), 0, 6, material.get());
  Frame({p.get()}, "DiffuseOpaque", [&] {
    // Texel (x, y) was written as (16x, 32y, 128) before coding; JPEG keeps it within a few steps.
    for (u32 y = 0; y < 8; ++y)
      for (u32 x = 0; x < 16; ++x) {
        const TRGBA got = Pixel(s32((float(x) + 0.5f) * float(mWidth) / 16.0f), s32((float(y) + 0.5f) * float(mHeight) / 8.0f));
        EXPECT_LE(std::abs(int(got.r) - int(x * 16)), 6) << x << "," << y;
        EXPECT_LE(std::abs(int(got.g) - int(y * 32)), 6) << x << "," << y;
        EXPECT_LE(std::abs(int(got.b) - 128), 6) << x << "," << y;
      }
  });
  EXPECT_EQ(gDrawCounts, std::vector<GLsizei>({6}));
}

TEST_F(Batcher, JoinCasesFromTheQueue) {
  gal::CShader::TRef shader = LoadShader("joins");
  gal::CGeometry::TRef quads = Quads(10);
  struct TCase {
    const char* what;
    std::vector<std::pair<u32, u32>> ranges;
    std::vector<GLsizei> draws;
    u32 batched;
  };
  const TCase cases[] = {
      {"one item", {{6, 12}}, {6}, 0},
      {"contiguous", {{0, 30}, {30, 60}}, {60}, 0},
      {"apart", {{0, 6}, {12, 18}, {24, 30}}, {18}, 1},
      {"mixed", {{24, 30}, {0, 6}, {6, 12}}, {18}, 1},
  };
  for (const TCase& c : cases) {
    std::vector<CRenderPrimitive::TRef> held;
    std::vector<CRenderPrimitive*> items;
    for (const auto& r : c.ranges) {
      held.push_back(Primitive(shader.get(), quads.get(), r.first, r.second));
      items.push_back(held.back().get());
    }
    gDrawCounts.clear();
    gal::Stats().ResetFrame();
    Frame(items, "Main", [&] {
      for (u32 q = 0; q < 10; ++q) {
        bool covered = false;
        for (const auto& r : c.ranges) covered |= q * 6 >= r.first && q * 6 < r.second;
        EXPECT_EQ(QuadPixel(q, 10), covered ? kWhite : kBlack) << c.what << " quad " << q;
      }
    });
    EXPECT_EQ(gDrawCounts, c.draws) << c.what;
    EXPECT_EQ(gal::Stats().mFrame.mBatchedDraws, c.batched) << c.what;
    EXPECT_EQ(gal::Stats().mFrame.mPixelModeBinds, 1u) << c.what;
    EXPECT_EQ(gal::Stats().mFrame.mInstanceCommits, 1u) << c.what;
    EXPECT_EQ(gal::Stats().mFrame.mQueuedItems, c.ranges.size()) << c.what;
  }
}

TEST_F(Batcher, BatchedBuffersAreReusedOneFrameLater) {
  gal::CShader::TRef shader = LoadShader("rotation");
  gal::CGeometry::TRef quads = Quads(4);
  CRenderPrimitive::TRef a = Primitive(shader.get(), quads.get(), 0, 6);
  CRenderPrimitive::TRef b = Primitive(shader.get(), quads.get(), 12, 18);
  std::vector<CRenderPrimitive*> items{a.get(), b.get()};
  Frame(items, "Main", [&] { EXPECT_EQ(Queue().GetBatchedCount(0), 1u); });
  EXPECT_EQ(Queue().GetBatchedCount(2), 1u);
  // The buffer drawn last frame is not free yet: a second one is made.
  Frame(items, "Main", [&] { EXPECT_EQ(Queue().GetBatchedCount(0), 1u); });
  EXPECT_EQ(Queue().GetBatchedCount(1), 1u);
  EXPECT_EQ(Queue().GetBatchedCount(2), 1u);
  // Now the first one is free and taken again: no third buffer.
  Frame(items, "Main", [&] { EXPECT_EQ(Queue().GetBatchedCount(1), 0u); });
  EXPECT_EQ(Queue().GetBatchedCount(0) + Queue().GetBatchedCount(1) + Queue().GetBatchedCount(2), 2u);
}

TEST_F(Batcher, TheJoinThresholdLooksAtTheItemAfterTheRunOnlyWhenThereIsOne) {
  gal::CShader::TRef shader = LoadShader("threshold");
  // 250 quads: 1500 indices, more than the 1000 of the threshold.
  gal::CGeometry::TRef quads = Quads(260, 2.0f / 260.0f);
  CRenderPrimitive::TRef big = Primitive(shader.get(), quads.get(), 0, 1500);
  CRenderPrimitive::TRef apart = Primitive(shader.get(), quads.get(), 1506, 1512);
  // Same sort key, other transforms: the item after the run.
  const GMat3x4<float> world = GMat3x4<float>::Identity();
  CRenderPrimitive::TRef after = Primitive(shader.get(), quads.get(), 1530, 1536);
  TPrimitiveTransforms moved;
  TPrimitiveTransforms::Set(moved, &world, TTypedRange<GMat3x4<float>>(), TTypedRange<u8>(), 0);
  after->SetTransforms(moved);

  // An item with the same key follows: the long range is drawn on its own, the short one directly.
  Frame({big.get(), apart.get(), after.get()}, "Main", [] {});
  ASSERT_EQ(gDrawCounts.size(), 3u);
  EXPECT_EQ(gDrawCounts[0] + gDrawCounts[1], 1506);
  EXPECT_EQ(gDrawCounts[2], 6);
  // The run ends the queue (where the item above still lies in the queue's storage): joined into one
  // batched draw.
  gDrawCounts.clear();
  Frame({big.get(), apart.get()}, "Main", [] {});
  EXPECT_EQ(gDrawCounts, std::vector<GLsizei>({1506}));
}

TEST_F(Batcher, EqualStampsShareACommitOnlyWithEqualValues) {
  gal::CShader::TRef shader = LoadShader("stamps");
  gal::CGeometry::TRef quads = Quads(2);
  const u32 tint = u32(shader->FindProperty("Tint")->mSlot);
  gal::CParams::TRef red = gal::CParams::Clone(*shader->GetParams());
  red->SetValue<GColor<float>>(tint, GColor<float>(1, 0, 0, 1), false);
  gal::CParams::TRef green = gal::CParams::Clone(*shader->GetParams());
  green->SetValue<GColor<float>>(tint, GColor<float>(0, 1, 0, 1), false);
  CRenderPrimitive::TRef a = Primitive(shader.get(), quads.get(), 0, 6, red.get());
  CRenderPrimitive::TRef b = Primitive(shader.get(), quads.get(), 6, 12, green.get());
  const s32 main = Manager().FindPass("Main");

  ASSERT_TRUE(Target().BeginFrame(0));
  Target().Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);
  a->UpdateCaches();
  b->UpdateCaches();
  ASSERT_TRUE(Target().BeginPass(main));
  CRenderPrimitive* items[2] = {a.get(), b.get()};
  Target().Draw(items, items + 2, 0, "stamps");
  // A CRC collision of the two value sets, made by hand.
  const_cast<CRenderPrimitive::TPassCache*>(b->GetPassCache(u32(main)))->mStamp = a->GetPassCache(u32(main))->mStamp;
  gal::Stats().ResetFrame();
  Target().EndPass();
  EXPECT_EQ(QuadPixel(0, 2), kRed);
  EXPECT_EQ(QuadPixel(1, 2), kGreen);
  EXPECT_EQ(gal::Stats().mFrame.mInstanceCommits, 2u);
  Target().EndFrame(nullptr);
}

TEST_F(Batcher, SkinnedTransformsPastThePaletteAreRefused) {
  gal::CShader::TRef shader = LoadShader("skinned", kSkinnedVS);
  gal::CGeometry::TRef quads = Quads(1);
  GMat3x4<float> bones[2] = {GMat3x4<float>::Identity(), GMat3x4<float>::Identity()};
  u8 bindings[33] = {};
  struct TCase {
    const char* what;
    u32 bindingCount;
    u8 firstBinding;
    bool drawn;
  };
  const TCase cases[] = {
      {"32 bindings inside the palette", 32, 1, true},
      {"33 bindings", 33, 0, false},
      {"a binding past the palette", 4, 2, false},
  };
  for (const TCase& c : cases) {
    CRenderPrimitive::TRef p = Primitive(shader.get(), quads.get(), 0, 6);
    bindings[0] = c.firstBinding;
    TPrimitiveTransforms t;
    TPrimitiveTransforms::Set(t, nullptr, TTypedRange<GMat3x4<float>>(bones, 2), TTypedRange<u8>(bindings, c.bindingCount),
                              1);
    p->SetTransforms(t);
    gDrawCounts.clear();
    Frame({p.get()}, "Main", [&] { EXPECT_EQ(QuadPixel(0, 1), c.drawn ? kWhite : kBlack) << c.what; });
    EXPECT_EQ(gDrawCounts.size(), c.drawn ? 1u : 0u) << c.what;
  }
  // A program without skinning refuses a primitive that brings a palette.
  gal::CShader::TRef rigid = LoadShader("rigid");
  CRenderPrimitive::TRef p = Primitive(rigid.get(), quads.get(), 0, 6);
  TPrimitiveTransforms t;
  TPrimitiveTransforms::Set(t, nullptr, TTypedRange<GMat3x4<float>>(bones, 2), TTypedRange<u8>(), 1);
  p->SetTransforms(t);
  gDrawCounts.clear();
  Frame({p.get()}, "Main", [] {});
  EXPECT_TRUE(gDrawCounts.empty());
}

TEST_F(Batcher, WithDrawingOffTheCountersMoveAndNothingIsDrawn) {
  gal::CShader::TRef shader = LoadShader("off");
  gal::CGeometry::TRef quads = Quads(3);
  CRenderPrimitive::TRef a = Primitive(shader.get(), quads.get(), 0, 6);
  CRenderPrimitive::TRef b = Primitive(shader.get(), quads.get(), 12, 18);
  Queue().SetDrawingEnabled(false);
  gal::Stats().ResetFrame();
  Frame({a.get(), b.get()}, "Main", [&] { EXPECT_EQ(QuadPixel(0, 3), kBlack); });
  Queue().SetDrawingEnabled(true);
  EXPECT_TRUE(gDrawCounts.empty());
  EXPECT_EQ(gal::Stats().mFrame.mDraws, 1u);
  EXPECT_EQ(gal::Stats().mFrame.mTriangles, 4u);
  EXPECT_EQ(gal::Stats().mFrame.mJoinedRuns, 1u);
}

TEST_F(Batcher, AnIsolatedDrawIsTheOnlyOneOfItsPasses) {
  gal::CShader::TRef shader = LoadShader("isolated");
  gal::CGeometry::TRef quads = Quads(3);
  std::vector<CRenderPrimitive::TRef> held;
  std::vector<CRenderPrimitive*> items;
  for (u32 q = 0; q < 3; ++q) {
    held.push_back(Primitive(shader.get(), quads.get(), q * 6, q * 6 + 6));
    items.push_back(held.back().get());
  }
  gal::Stats().mIsolationPassMask = 1u << u32(Manager().FindPass("Main"));
  gal::Stats().mIsolatedDraw = 1;
  Frame(items, "Main", [&] {
    EXPECT_EQ(QuadPixel(0, 3), kBlack);
    EXPECT_EQ(QuadPixel(1, 3), kWhite);
    EXPECT_EQ(QuadPixel(2, 3), kBlack);
  });
  EXPECT_EQ(gDrawCounts, std::vector<GLsizei>({6}));
  // An index past this frame's items of the masked passes draws nothing of them.
  gal::Stats().mIsolatedDraw = 3;
  gDrawCounts.clear();
  Frame(items, "Main", [] {});
  EXPECT_TRUE(gDrawCounts.empty());
  gal::Stats().mIsolationPassMask = 0;
  gal::Stats().mIsolatedDraw = -1;
}

TEST_F(Batcher, PrimitivesNotActiveOrEmptyAreNotQueued) {
  gal::CShader::TRef shader = LoadShader("skipped");
  gal::CGeometry::TRef quads = Quads(1);
  CRenderPrimitive::TRef empty = Primitive(shader.get(), quads.get(), 6, 6);
  CRenderPrimitive::TRef fine = Primitive(shader.get(), quads.get(), 0, 6);
  CRenderPrimitive::TRef noShader = CRenderPrimitive::Create();
  noShader->SetGeometry(quads.get());
  noShader->SetIndexRange(0, 6);
  ASSERT_TRUE(Target().BeginFrame(0));
  for (CRenderPrimitive* p : {empty.get(), fine.get()}) p->UpdateCaches();
  CRenderPrimitive* items[4] = {empty.get(), noShader.get(), nullptr, fine.get()};
  // "Side" draws nothing: nothing is queued there.
  ASSERT_TRUE(Target().BeginPass(Manager().FindPass("Side")));
  EXPECT_TRUE(Target().Draw(items, items + 4, 0, "side"));
  EXPECT_EQ(Queue().GetQueuedCount(), 0u);
  Target().EndPass();
  ASSERT_TRUE(Target().BeginPass(Manager().FindPass("Main")));
  EXPECT_TRUE(Target().Draw(items, items + 4, 0, "main"));
  EXPECT_EQ(Queue().GetQueuedCount(), 1u);
  Target().EndPass();
  EXPECT_EQ(Queue().GetQueuedCount(), 0u);
  Target().EndFrame(nullptr);
  // Without an open pass nothing can be queued.
  EXPECT_FALSE(Target().Draw(items, items + 4, 0, "none"));
}

// A triangle list without indices (as generated boxes are) draws its subsets' own vertices.
TEST_F(Batcher, SubsetsOfTrianglesWithoutIndicesDrawTheirVertices) {
  gal::CShader::TRef shader = LoadShader("unindexed");
  gal::CGeometry::TRef g = gal::CGeometry::Create("unindexed", gal::TResourceLoader(), dtl::any(), false);
  g->Setup(0, gal::VertexFormat::kPosition | gal::VertexFormat::kTexUV0, 0);
  for (u32 s = 0; s < 3; ++s) ASSERT_EQ(g->ResizeSubSet(g->AddSubSet("m", nullptr, 0), 6, 0), 1);
  ASSERT_EQ(g->GetIndexCount(), 0u);
  ASSERT_EQ(g->Lock(gal::CGeometryBuffer::kLockWrite, -1), 1);
  const auto& pos = g->GetVertexFormat()->GetStream(1);
  const auto& uv = g->GetVertexFormat()->GetStream(6);
  for (u32 q = 0; q < 3; ++q) {
    const float x0 = -1.0f + float(q) * 2.0f / 3.0f, x1 = x0 + 2.0f / 3.0f;
    const float corners[6][3] = {{x0, -1, 0}, {x1, -1, 0}, {x1, 1, 0}, {x0, -1, 0}, {x1, 1, 0}, {x0, 1, 0}};
    for (u32 v = 0; v < 6; ++v) {
      const float texel[2] = {0.5f, 0.5f};
      std::memcpy(pos.mBegin + (q * 6 + v) * pos.mStride, corners[v], 12);
      std::memcpy(uv.mBegin + (q * 6 + v) * uv.mStride, texel, 8);
    }
  }
  ASSERT_EQ(g->Unlock(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0), 1);
  CRenderPrimitive::TRef first = Primitive(shader.get(), g.get(), 0, 0);
  CRenderPrimitive::TRef last = Primitive(shader.get(), g.get(), 0, 0);
  first->SetSubset(0);
  last->SetSubset(2);
  u32 begin = 0, end = 0;
  last->GetIndexRange(begin, end);
  EXPECT_EQ(end - begin, 6u);
  gal::Stats().ResetFrame();
  Frame({first.get(), last.get()}, "Main", [&] {
    EXPECT_EQ(QuadPixel(0, 3), kWhite);
    EXPECT_EQ(QuadPixel(1, 3), kBlack);
    EXPECT_EQ(QuadPixel(2, 3), kWhite);
  });
  EXPECT_EQ(gal::Stats().mFrame.mTriangles, 4u);
}

TEST(MatrixProduct, AffineProductsComposeLikeTheirPoints) {
  GMat3x4<float> a = GMat3x4<float>::Identity(), b = GMat3x4<float>::Identity();
  a.m[3] = 1.0f;   // translate x by 1
  a.m[0] = 2.0f;   // scale x by 2
  b.m[7] = 5.0f;   // translate y by 5
  b.m[1] = 1.0f;   // x += y
  GMat3x4<float> ab;
  gla::Mul_Mat3x4_Mat3x4(ab, a, b, 0);
  // The point (1, 1, 0): b gives (2, 6, 0), then a gives (5, 6, 0).
  const float x = ab.m[0] * 1 + ab.m[1] * 1 + ab.m[3];
  const float y = ab.m[4] * 1 + ab.m[5] * 1 + ab.m[7];
  EXPECT_FLOAT_EQ(x, 5.0f);
  EXPECT_FLOAT_EQ(y, 6.0f);
  gla::Mul_Mat3x4_Mat3x4(a, a, b, 0);
  EXPECT_EQ(std::memcmp(a.m, ab.m, sizeof ab.m), 0);
}

}  // namespace
}  // namespace qoz::test
