// Canvases on a real sprite batch: where quads land after clipping (nested, relative and rotated),
// what is recorded and dropped, how nested canvases are reused across redraws, and the order in which
// a flush puts the tree's quads into the layout's one batch.
#include <cmath>

#include "GuiDrawFixture.h"
#include "gfx/api/CGuiSpriteBatch.h"

namespace qoz::test {
namespace {

using V2 = GVec2<float>;
const GColor<float> kWhite(1, 1, 1, 1);

class Canvas : public GuiDrawTest {
 protected:
  void SetUp() override {
    GuiDrawTest::SetUp();
    mRoot = Root();
    ASSERT_NE(mRoot, nullptr);
  }
  void TearDown() override {
    mSystem->ReleaseCanvas(mRoot);
    GuiDrawTest::TearDown();
  }
  gfx::CGuiSpriteBatchObj& Batch() { return *mRoot->GetBatch().Get(); }
  // The corners of the k-th quad recorded on the canvas: top-left, top-right, bottom-right, bottom-left.
  std::vector<V2> Corners(const gui::CCanvas* canvas, u32 k, bool uv = false) {
    std::vector<V2> out;
    const gfx::CGuiSprite* sprite = canvas->GetComponents()[k].mSprite.Get();
    for (u32 i = 0; i < 4; ++i) {
      const auto* v = Batch().GetVertex(u32(sprite->GetFirstVertex()) + i);
      out.push_back(uv ? V2(v->u, v->v) : V2(v->x, v->y));
    }
    return out;
  }
  // The first vertex of every sprite in the batch, in drawing order.
  std::vector<s32> BatchOrder() {
    std::vector<s32> order;
    const auto& indices = Batch().GetIndices();
    for (u32 i = 0; i + 5 < indices.size(); i += 6) {
      u16 lowest = indices[i];
      for (u32 k = 1; k < 6; ++k) lowest = indices[i + k] < lowest ? indices[i + k] : lowest;
      order.push_back(s32(lowest));
    }
    return order;
  }
  static s32 First(const gui::CCanvas* canvas, u32 k) {
    return canvas->GetComponents()[k].mSprite.Get()->GetFirstVertex();
  }

  gui::CCanvas* mRoot = nullptr;
};

TEST_F(Canvas, AxisAlignedQuadsClipToTheInclusiveMaximum) {
  gui::CCanvas* c = mRoot->PushClip(10, 20, 0, 0, 100, 50);
  ASSERT_NE(c, nullptr);
  c->DrawRect(0, 0, 200, 10, kWhite);   // wider than the clip: cut at origin + max + 1
  c->DrawRect(-50, 0, 20, 10, kWhite);  // wholly left of it: dropped
  c->DrawRect(0, 60, 20, 10, kWhite);   // below it: dropped
  ASSERT_EQ(c->GetComponents().size(), 1u);
  const auto corners = Corners(c, 0);
  EXPECT_FLOAT_EQ(corners[0].x, 10.0f);
  EXPECT_FLOAT_EQ(corners[1].x, 111.0f);
  EXPECT_FLOAT_EQ(corners[0].y, 20.0f);
  EXPECT_FLOAT_EQ(corners[2].y, 30.0f);
  ASSERT_NE(mRoot->GetStats(), nullptr);
  EXPECT_EQ(mRoot->GetStats()->mRequested, 3u);
  EXPECT_EQ(mRoot->GetStats()->mRecorded, 1u);
  EXPECT_EQ(c->GetStats(), nullptr);  // nested canvases count into their root
}

TEST_F(Canvas, NestedRelativeClipsIntersectAndRotatedQuadsStayWhole) {
  gui::CCanvas* outer = mRoot->PushClip(100, 100, 0, 0, 50, 50);
  // Asks for 40 x 40 at (30, 30): only up to the outer maximum (50) remains.
  gui::CCanvas* inner = mRoot->PushClipRelative(30, 30, 0, 0, 40, 40);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetParent(), outer);
  EXPECT_FLOAT_EQ(inner->GetOriginX(), 130.0f);
  EXPECT_FLOAT_EQ(inner->GetClipMaxX(), 20.0f);
  EXPECT_FLOAT_EQ(inner->GetClipMaxY(), 20.0f);
  mRoot->DrawRect(0, 0, 100, 100, kWhite);  // lands in the innermost open canvas
  ASSERT_EQ(inner->GetComponents().size(), 1u);
  EXPECT_FLOAT_EQ(Corners(inner, 0)[2].x, 151.0f);

  // A quarter turn about its corner: it reaches far outside the clip and is drawn whole.
  mRoot->DrawSprite(gfxGuiSpriteDesc(mAssets->GetPixelTexture()), 0, 0, 100, 10, kWhite, 1.5707964f);
  ASSERT_EQ(inner->GetComponents().size(), 2u);
  float lowest = -1e9f;
  for (const V2& p : Corners(inner, 1)) lowest = std::fmax(lowest, p.y);
  EXPECT_GT(lowest, 200.0f);

  EXPECT_TRUE(mRoot->PopClip());
  EXPECT_EQ(outer->GetOpenChild(), nullptr);
  EXPECT_TRUE(mRoot->PopClip());
  EXPECT_FALSE(mRoot->PopClip());
}

TEST_F(Canvas, AClipOutsideItsParentIsEmptyAndDropsEveryAxisAlignedQuad) {
  mRoot->PushClip(0, 0, 0, 0, 100, 100);
  gui::CCanvas* empty = mRoot->PushClipRelative(200, 0, 0, 0, 50, 50);
  ASSERT_NE(empty, nullptr);
  EXPECT_GT(empty->GetClipMinX(), empty->GetClipMaxX());
  for (float x : {-200.0f, -100.0f, 0.0f, 10.0f}) empty->DrawRect(x, 0, 60, 60, kWhite);
  EXPECT_TRUE(empty->GetComponents().empty());
}

TEST_F(Canvas, TransparentQuadsAreRecordedAndBatched) {
  mRoot->DrawRect(0, 0, 10, 10, GColor<float>(1, 0, 0, 0));
  ASSERT_EQ(mRoot->GetComponents().size(), 1u);
  mRoot->Flush();
  EXPECT_EQ(Batch().GetDrawCount(), 1u);
  EXPECT_FALSE(mRoot->IsChanged());
}

TEST_F(Canvas, NestedCanvasesAreReusedInOrderAfterAFlush) {
  gui::CCanvas* control = mRoot->PushClipCopy();
  mRoot->PopClip();
  gui::CCanvas* a = control->PushClipRelative(0, 0, 0, 0, 10, 10);
  control->DrawRect(0, 0, 5, 5, kWhite);
  control->PopClip();
  gui::CCanvas* b = control->PushClipRelative(20, 0, 0, 0, 10, 10);
  control->PopClip();
  ASSERT_NE(a, b);
  mRoot->Flush();
  const u32 pooled = mSystem->GetCanvasCount();

  // The same regions opened again: the same canvases, the first still holding its quad.
  EXPECT_EQ(control->PushClipRelative(0, 0, 0, 0, 10, 10), a);
  EXPECT_EQ(a->GetComponents().size(), 1u);
  control->PopClip();
  EXPECT_EQ(control->PushClipRelative(20, 0, 0, 0, 10, 10), b);
  control->PopClip();
  EXPECT_EQ(mSystem->GetCanvasCount(), pooled);
  // Without a flush in between, a third opening takes a new canvas.
  EXPECT_NE(control->PushClipRelative(0, 0, 0, 0, 10, 10), a);
  control->PopClip();
  EXPECT_EQ(mSystem->GetCanvasCount(), pooled + 1);
}

TEST_F(Canvas, ClearingWithANestedCanvasOpenClearsOnlyThatOne) {
  mRoot->DrawRect(0, 0, 5, 5, kWhite);
  gui::CCanvas* nested = mRoot->PushClipCopy();
  mRoot->DrawRect(0, 0, 5, 5, kWhite);
  ASSERT_EQ(nested->GetComponents().size(), 1u);
  mRoot->Clear();
  EXPECT_TRUE(nested->GetComponents().empty());
  EXPECT_EQ(mRoot->GetComponents().size(), 2u);  // its quad and the nested canvas
  EXPECT_EQ(mRoot->GetOpenChild(), nested);
}

TEST_F(Canvas, GradientsMirrorByKindAndAnUnknownKindRecordsNothing) {
  mRoot->DrawGradientRect(0, 0, 10, 10, 4, kWhite);
  EXPECT_TRUE(mRoot->GetComponents().empty());
  struct TCase {
    u32 kind;
    float u0, u1, v0, v1;
  } cases[] = {{0, 0, 1, 0, 1}, {1, 1, 0, 0, 1}, {2, 0, 1, 1, 0}, {3, 0, 1, 0, 1}};
  for (const TCase& t : cases) {
    mRoot->Clear();
    mRoot->DrawGradientRect(0, 0, 10, 10, t.kind, kWhite);
    ASSERT_EQ(mRoot->GetComponents().size(), 1u) << t.kind;
    const auto uv = Corners(mRoot, 0, true);
    EXPECT_FLOAT_EQ(uv[0].x, t.u0) << t.kind;
    EXPECT_FLOAT_EQ(uv[2].x, t.u1) << t.kind;
    EXPECT_FLOAT_EQ(uv[0].y, t.v0) << t.kind;
    EXPECT_FLOAT_EQ(uv[2].y, t.v1) << t.kind;
    const gal::CTexture* texture = mRoot->GetComponents()[0].mSprite.Get()->GetTexture();
    const galTexture expected = t.kind <= 1 ? mAssets->GetHorizontalGradient() : mAssets->GetVerticalGradient();
    EXPECT_EQ(texture, expected.GetTexture().get()) << t.kind;
  }
}

TEST_F(Canvas, RadialWipesSweepFromTwelveOClock) {
  const gfxGuiSpriteDesc desc(mAssets->GetPixelTexture());
  // Progress 0, direction 1: every triangle runs from its segment's start, the whole rectangle.
  mRoot->DrawRadial(100, 100, desc, 40, 20, 0.0f, 1, kWhite);
  ASSERT_EQ(mRoot->GetComponents().size(), 8u);
  auto c = Corners(mRoot, 0);
  EXPECT_FLOAT_EQ(c[0].x, 100.0f);
  EXPECT_FLOAT_EQ(c[0].y, 90.0f);
  EXPECT_FLOAT_EQ(c[1].x, 120.0f);
  EXPECT_FLOAT_EQ(c[2].x, 100.0f);
  EXPECT_FLOAT_EQ(c[2].y, 100.0f);

  // Progress 1, direction 1: every edge point reached its segment's end, nothing is left.
  mRoot->Clear();
  mRoot->DrawRadial(100, 100, desc, 40, 20, 1.0f, 1, kWhite);
  ASSERT_EQ(mRoot->GetComponents().size(), 8u);
  for (u32 k = 0; k < 8; ++k) {
    c = Corners(mRoot, k);
    EXPECT_FLOAT_EQ(c[0].x, c[1].x) << k;
    EXPECT_FLOAT_EQ(c[0].y, c[1].y) << k;
  }

  // Progress 1/16, direction 0: the first segment is filled to tan(pi/8).
  mRoot->Clear();
  mRoot->DrawRadial(100, 100, desc, 40, 20, 0.0625f, 0, kWhite);
  c = Corners(mRoot, 0);
  EXPECT_NEAR(c[1].x, 100.0f + 20.0f * 0.41421356f, 1e-3f);
  EXPECT_FLOAT_EQ(c[1].y, 90.0f);
  // Progress 0.5, direction 0: the right half, the left segments are empty.
  mRoot->Clear();
  mRoot->DrawRadial(100, 100, desc, 40, 20, 0.5f, 0, kWhite);
  for (u32 k = 4; k < 8; ++k) {
    c = Corners(mRoot, k);
    EXPECT_FLOAT_EQ(c[0].x, c[1].x) << k;
  }
  c = Corners(mRoot, 2);
  EXPECT_FLOAT_EQ(c[0].x, 120.0f);
  EXPECT_FLOAT_EQ(c[1].x, 120.0f);
}

TEST_F(Canvas, AFlushPutsTheTreeIntoOneBatchInDrawingOrder) {
  gui::CCanvas* first = mRoot->PushClipCopy();
  mRoot->PopClip();
  gui::CCanvas* second = mRoot->PushClipCopy();
  mRoot->PopClip();
  first->DrawRect(0, 0, 10, 10, kWhite);
  second->DrawRect(20, 0, 10, 10, kWhite);
  second->DrawRect(40, 0, 10, 10, kWhite);
  mRoot->Flush();
  EXPECT_EQ(BatchOrder(), (std::vector<s32>{First(first, 0), First(second, 0), First(second, 1)}));

  // The first control redraws later: its quads keep their place before the second's.
  first->Clear();
  first->DrawRect(0, 0, 12, 12, kWhite);
  first->DrawRect(0, 20, 12, 12, kWhite);
  // A flush through a nested canvas publishes the whole tree once, never its quads twice.
  first->Flush();
  mRoot->Flush();
  EXPECT_EQ(BatchOrder(),
            (std::vector<s32>{First(first, 0), First(first, 1), First(second, 0), First(second, 1)}));
  EXPECT_EQ(Batch().GetDrawCount(), 4u);

  // Moving the tree moves its batch.
  const gfxGuiLayer other = mSystem->GetLayer(NS("1"));
  const u32 before = other.GetObjectCount();
  mRoot->SetLayer(other);
  EXPECT_EQ(other.GetObjectCount(), before + 1);
  EXPECT_EQ(second->GetLayer().Get(), other.Get());
}

TEST_F(Canvas, EmptyHandlesAndSizelessDescriptionsDrawNothing) {
  const guiCanvas none;
  none.DrawRect(0, 0, 10, 10, kWhite);
  EXPECT_FALSE(none.PopClip());
  EXPECT_FALSE(none.PushClipCopy().IsValid());
  const guiCanvas root(mRoot);
  gfxGuiSpriteDesc sizeless(mAssets->GetPixelTexture());
  sizeless.mWidth = 0.0f;
  root.DrawSpriteAt(0, 0, sizeless, kWhite, 0.0f);
  root.DrawSpriteRect(0, 0, gfxGuiSpriteDesc(), 10, 10, kWhite, 0.0f);
  EXPECT_TRUE(mRoot->GetComponents().empty());
}

}  // namespace
}  // namespace qoz::test
