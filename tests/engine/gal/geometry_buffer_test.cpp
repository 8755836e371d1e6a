// Geometry buffers: vertex layouts, range allocation from the free lists, locks and uploads.
#include <gtest/gtest.h>

#include "GalFixture.h"
#include "gal/CGeometryBuffer.h"
#include "gal/Stats.h"
#include "numeric/GVec.h"
#include "support/GLCallLog.h"

namespace qoz::test {
namespace {

using gal::CGeometryBuffer;

TEST(GeometryLayout, VertexSizesOffsetsAndStrides) {
  struct TCase {
    u32 format, alignment, size, stride;
    std::vector<std::pair<u32, s32>> offsets;  // semantic, offset
  };
  const TCase cases[] = {
      {0x42, 32, 20, 32, {{1, 0}, {6, 12}, {0, -1}, {2, -1}}},
      {0x42, 0, 20, 20, {{1, 0}, {6, 12}}},
      {0x4, 0, 24, 24, {{2, 0}, {1, -1}}},
      {0x2 | 0x20 | 0x40, 16, 24, 32, {{1, 0}, {5, 12}, {6, 16}}},
      {0x2 | 0x100 | 0x200, 0, 32, 32, {{8, 12}, {9, 16}}},
      {0x1FFE, 0, 12 + 12 * 3 + 4 + 8 + 8 + 4 + 16 * 4, 12 + 12 * 3 + 4 + 8 + 8 + 4 + 16 * 4, {{12, 120}, {9, 72}, {8, 68}}},
  };
  for (const TCase& c : cases) {
    CGeometryBuffer::TRef buffer = CGeometryBuffer::Create(c.format, 0, c.alignment);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetVertexSize(), c.size) << std::hex << c.format;
    EXPECT_EQ(buffer->GetStride(), c.stride) << std::hex << c.format;
    for (const auto& [semantic, offset] : c.offsets)
      EXPECT_EQ(buffer->GetOffsets()[semantic], offset) << std::hex << c.format << " semantic " << semantic;
  }
}

TEST(GeometryRanges, BestFitMergeOnFreeAndGrowthAtTheEnd) {
  CGeometryBuffer::TRef buffer = CGeometryBuffer::Create(0x42, 0, 0);
  const s32 a = buffer->AllocRange(10, 6);
  const s32 b = buffer->AllocRange(20, 6);
  const s32 c = buffer->AllocRange(5, 3);
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  ASSERT_EQ(c, 2);
  EXPECT_EQ(buffer->GetRange(b)->mFirstVertex, 10);
  EXPECT_EQ(buffer->GetRange(c)->mFirstIndex, 12);
  EXPECT_EQ(buffer->GetVertexCount(), 35u);
  EXPECT_EQ(buffer->GetIndexCount(), 15u);

  // a's vertices [0, 10) and b's [10, 30): freeing both gives one block of 30.
  buffer->FreeRange(a);
  buffer->FreeRange(b);
  ASSERT_EQ(buffer->GetFreeVertices().size(), 1u);
  EXPECT_EQ(buffer->GetFreeVertices()[0].first, 0u);
  EXPECT_EQ(buffer->GetFreeVertices()[0].second, 30u);
  // Freed ranges keep their positions, emptied; the last one is dropped.
  EXPECT_EQ(buffer->GetRangeCount(), 3u);
  EXPECT_EQ(buffer->GetRange(a)->mFirstVertex, -1);

  // An exact fit reuses the block without growing the data.
  const s32 d = buffer->AllocRange(30, 12);
  EXPECT_EQ(buffer->GetRange(d)->mFirstVertex, 0);
  EXPECT_EQ(buffer->GetVertexCount(), 35u);
  EXPECT_EQ(buffer->GetIndexCount(), 15u);

  // Best fit: of blocks of 8 and 4 vertices, a request of 3 takes the 4.
  CGeometryBuffer::TRef fit = CGeometryBuffer::Create(0x2, 0, 0);
  const s32 r0 = fit->AllocRange(8, 0);
  fit->AllocRange(1, 0);
  const s32 r2 = fit->AllocRange(4, 0);
  fit->AllocRange(1, 0);
  fit->FreeRange(r0);
  fit->FreeRange(r2);
  const s32 small = fit->AllocRange(3, 0);
  EXPECT_EQ(fit->GetRange(small)->mFirstVertex, 9);

  // A free block at the end of the data is extended instead of growing past it.
  CGeometryBuffer::TRef tail = CGeometryBuffer::Create(0x2, 0, 0);
  tail->AllocRange(4, 0);
  const s32 last = tail->AllocRange(4, 0);
  tail->FreeRange(last);
  const s32 bigger = tail->AllocRange(10, 0);
  EXPECT_EQ(tail->GetRange(bigger)->mFirstVertex, 4);
  EXPECT_EQ(tail->GetVertexCount(), 14u);
}

TEST(GeometryRanges, IndexedRangesStayWithinSixteenBitIndices) {
  CGeometryBuffer::TRef buffer = CGeometryBuffer::Create(0x2, 0, 0);
  EXPECT_EQ(buffer->AllocRange(0xFFFF, 3), -1);
  EXPECT_EQ(buffer->AllocRange(0xFFFE, 3), 0);
  EXPECT_EQ(buffer->AllocRange(1, 3), -1);
  EXPECT_EQ(buffer->AllocRange(0x10000, 0), 1);
  EXPECT_EQ(buffer->GetVertexCount(), 0xFFFEu + 0x10000u);
}

TEST(GeometryRanges, AFailedIndexPartGivesTheVerticesBack) {
  CGeometryBuffer::TRef buffer = CGeometryBuffer::Create(0x2, 0, 0);
  EXPECT_EQ(buffer->AllocRange(10, 0x40000000u), -1);
  const s32 range = buffer->AllocRange(10, 0);
  ASSERT_GE(range, 0);
  EXPECT_EQ(buffer->GetRange(range)->mFirstVertex, 0);
  EXPECT_EQ(buffer->GetVertexCount(), 10u);
}

TEST(GeometryRanges, ResizeAnswersWhetherTheNewCountsWerePlaced) {
  CGeometryBuffer::TRef buffer = CGeometryBuffer::Create(0x2, 0, 0);
  const s32 range = buffer->AllocRange(10, 6);
  EXPECT_EQ(buffer->ResizeRange(range, 20, 12), 1);
  EXPECT_EQ(buffer->GetRange(range)->mVertexCount, 20u);
  // Indexed vertices past 0xFFFF cannot be placed: the old counts stay.
  EXPECT_EQ(buffer->ResizeRange(range, 0x10000, 3), 0);
  EXPECT_EQ(buffer->GetRange(range)->mVertexCount, 20u);
  EXPECT_EQ(buffer->GetRange(range)->mIndexCount, 12u);
  EXPECT_EQ(buffer->GetRange(range)->mFirstVertex, 0);
}

class GeometryUpload : public GalDeviceTest {};

TEST_F(GeometryUpload, LocksPublishStreamsAndUnlocksUpload) {
  CGeometryBuffer::TRef buffer = CGeometryBuffer::Create(0x42, 0, 32);
  const s32 range = buffer->AllocRange(4, 6);
  ASSERT_EQ(range, 0);
  ASSERT_EQ(buffer->LockVertices(CGeometryBuffer::kLockWrite, 0, 0, 0xFFFFFFFFu), 1);
  gal::CGeometryData& streams = buffer->GetStreams();
  EXPECT_EQ(streams.mVertexCount, 4u);
  EXPECT_EQ(streams.mStreamMask, (1u << 1) | (1u << 6));
  EXPECT_EQ(streams.GetStream(1).mStride, 32u);
  EXPECT_EQ(streams.GetStream(6).mElementSize, 8u);
  EXPECT_EQ(streams.GetStream(6).mType, dtl::TypeId<GVec2<float>>::Get());
  auto* uv = reinterpret_cast<GVec2<float>*>(streams.GetStream(6).mBegin);
  uv->x = 0.25f;
  // A second vertex lock is refused while one is held.
  EXPECT_EQ(buffer->LockVerticesRead(0, 0, 0x2), 0);
  const u32 before = buffer->GetChangeCounter();
  GLCallLog log;
  ASSERT_EQ(buffer->UnlockVertices(), 1);
  EXPECT_EQ(buffer->GetChangeCounter(), before + 1);
  EXPECT_EQ(log.Count("glBufferData"), 1u);
  EXPECT_EQ(streams.mStreamMask, 0u);
  EXPECT_EQ(streams.mVertexCount, 0u);
  EXPECT_FALSE(buffer->GetVertexBuffer().IsEmpty());

  ASSERT_EQ(buffer->LockIndices(CGeometryBuffer::kLockWrite, 0, 0), 1);
  EXPECT_EQ(streams.mIndexCount, 6u);
  ASSERT_EQ(buffer->UnlockIndices(), 1);
  EXPECT_EQ(log.Count("glBufferData"), 2u);

  // Read locks see what was written and upload nothing.
  ASSERT_EQ(buffer->LockVerticesRead(1, 0, 0x40), 1);
  EXPECT_EQ(streams.mVertexCount, 3u);
  ASSERT_EQ(buffer->UnlockVerticesRead(), 1);
  ASSERT_EQ(buffer->LockVerticesRead(0, 1, 0x40), 1);
  EXPECT_EQ(reinterpret_cast<const GVec2<float>*>(streams.GetStream(6).mBegin)->x, 0.25f);
  ASSERT_EQ(buffer->UnlockVerticesRead(), 1);
  EXPECT_EQ(log.Count("glBufferData"), 2u);

  // A first element past the end is refused instead of wrapping the count.
  EXPECT_EQ(buffer->LockVertices(CGeometryBuffer::kLockWrite, 5, 0, 0x2), 0);
  EXPECT_EQ(buffer->LockIndices(CGeometryBuffer::kLockWrite, 7, 2), 0);
  EXPECT_EQ(buffer->LockVertices(CGeometryBuffer::kLockWrite, 4, 0, 0x2), 1);
  EXPECT_EQ(buffer->UnlockVertices(), 1);
  EXPECT_EQ(buffer->LockVertices(0, 0, 0, 0x2), 0);
}

TEST_F(GeometryUpload, DeferredUploadWaitsForFinaliseAndFinalisedCopiesRefuseLocks) {
  CGeometryBuffer::TRef buffer = CGeometryBuffer::Create(0x2, 0, 0);
  buffer->SetDeferredUpload(1);
  buffer->AllocRange(3, 3);
  const s32 spare = buffer->AllocRange(5, 0);
  GLCallLog log;
  ASSERT_EQ(buffer->LockVertices(CGeometryBuffer::kLockWrite, 0, 0, 0x2), 1);
  ASSERT_EQ(buffer->UnlockVertices(), 1);
  EXPECT_EQ(log.Count("glBufferData"), 0u);
  buffer->FreeRange(spare);
  EXPECT_EQ(buffer->Finalise(0, 1), 1);
  EXPECT_EQ(log.Count("glBufferData"), 2u);
  // The free tail was cut before the upload.
  EXPECT_EQ(buffer->GetVertexCount(), 0u);  // the copy is gone
  EXPECT_EQ(buffer->LockVerticesRead(0, 0, 0x2), 0);
  EXPECT_EQ(buffer->AllocRange(1, 0), -1);
  const s32 first = 0;
  EXPECT_EQ(buffer->ResizeRange(first, 10, 3), 0);
  EXPECT_EQ(buffer->GetRange(first)->mVertexCount, 3u);
  // The index copy was kept: it may still be read, not written.
  EXPECT_EQ(buffer->LockIndicesRead(0, 0), 1);
  EXPECT_EQ(buffer->UnlockIndicesRead(), 1);
}

TEST_F(GeometryUpload, TheBufferCountsItselfAndGivesItsGPUBuffersBack) {
  const u32 live = gal::Stats().mLiveGeometryBuffers;
  {
    CGeometryBuffer::TRef buffer = CGeometryBuffer::Create(0x2, 0, 0);
    EXPECT_EQ(gal::Stats().mLiveGeometryBuffers, live + 1);
    buffer->AllocRange(3, 3);
    buffer->LockVertices(CGeometryBuffer::kLockWrite, 0, 0, 0x2);
    buffer->UnlockVertices();
    buffer->LockIndices(CGeometryBuffer::kLockWrite, 0, 0);
    buffer->UnlockIndices();
  }
  EXPECT_EQ(gal::Stats().mLiveGeometryBuffers, live);
  EXPECT_EQ(gal::gles20::Context().mPendingBufferDeletes.size(), 2u);
  gal::gles20::Present();
  EXPECT_TRUE(gal::gles20::Context().mPendingBufferDeletes.empty());
}

}  // namespace
}  // namespace qoz::test
