#pragma once
// The draw queue of a render target. While a pass is open the target queues render primitives with a
// sort key; when the pass ends the batcher sorts them so that items sharing pixel mode, program,
// geometry and parameter state follow each other, binds each piece of state once per run and draws.
// Consecutive items that share all state and transforms become one draw call: contiguous index ranges
// are merged, others copied into index buffers of the batcher's own, reused one frame later.
#include "gal/CRenderPrimitive.h"
#include "numeric/GMat.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "sal/Handle.h"

namespace qoz::gla {
// out = a x b for affine 3 x 4 matrices (rows of four, an implied last row 0 0 0 1); out may be a or b.
void Mul_Mat3x4_Mat3x4(GMat3x4<float>& out, const GMat3x4<float>& a, const GMat3x4<float>& b, u32 flag);
}  // namespace qoz::gla

namespace qoz::gal {

class CRenderTarget;
class CRenderAPI;
class CPixelMode;

class CGeometryBatcher {
 public:
  struct TBatchRS {
    u32 mSortKey = 0;
    u32 mTransformsHash = 0;
    CRenderPrimitive* mPrimitive = nullptr;
    CRenderPrimitive::TPassCache* mCache = nullptr;
    const char* mTag = nullptr;
    // Read once when queued: the sort and the walk compare them many times.
    u32 mFirstIndex = 0;
    u32 mEndIndex = 0;

    struct TSorter {
      bool operator()(const TBatchRS& a, const TBatchRS& b) const;
    };
  };

  // An index buffer of joined ranges with its vertex binding.
  struct CBatchedVAO {
    dtl::vector<u16> mIndices;
    sal::Handle mIndexBuffer;
    sal::Handle mBinding;
  };

  explicit CGeometryBatcher(CRenderTarget* target);
  ~CGeometryBatcher();
  CGeometryBatcher(const CGeometryBatcher&) = delete;
  CGeometryBatcher& operator=(const CGeometryBatcher&) = delete;

  void BeginFrame() {}
  // The previous frame's batched buffers become free, this frame's become the previous frame's.
  void EndFrame();
  // Queues every primitive of [first, last) with a non-empty range that is active in the pass and
  // ready to draw; true when the pass is open (whatever was queued).
  bool Add(s32 pass, CRenderPrimitive* const* first, CRenderPrimitive* const* last, u32 sortKey, const char* tag);
  // Sorts and draws the queue, then empties it.
  void Flush();

  // With drawing off everything is bound and counted but no draw call is sent.
  void SetDrawingEnabled(bool on) { mDrawingEnabled = on ? 1 : 0; }
  bool IsDrawingEnabled() const { return mDrawingEnabled != 0; }
  u32 GetQueuedCount() const { return mItems.size(); }
  s32 GetPassIndex(u32 which) const { return which < 6 ? mPasses[which] : -1; }
  // Batched buffers on each list: 0 this frame, 1 free, 2 the previous frame.
  u32 GetBatchedCount(u32 list) const;

 private:
  void DrawItems(u32 begin, u32 end);
  bool UploadTransforms(const TBatchRS& item);
  void DrawJoined(u32 begin, u32 end);
  void DrawRange(const TBatchRS& item, u32 first, u32 end);
  CBatchedVAO* TakeBatched(u32 indices);
  void SetViewFor(u32 space);

  dtl::vector<TBatchRS> mItems;
  dtl::vector<dtl::pair<u32, u32>> mRanges;
  CRenderTarget* mTarget;
  dtl::vector<CBatchedVAO*> mInUse;
  dtl::vector<CBatchedVAO*> mFree;
  dtl::vector<CBatchedVAO*> mPrevious;
  dtl::CRefPtr<CPixelMode> mOpaque;
  dtl::CRefPtr<CPixelMode> mAdditive;
  s32 mPasses[6] = {-1, -1, -1, -1, -1, -1};
  s32 mCurrentPass = -1;
  u8 mDrawingEnabled = 1;
};

}  // namespace qoz::gal
