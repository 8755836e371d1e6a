#include "gal/CGeometryBatcher.h"

#include "gal/CPixelMode.h"
#include "gal/CProgram.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/ObjectPools.h"
#include "gal/Stats.h"
#include "gal/gles20/gles20.h"

namespace qoz::gla {

void Mul_Mat3x4_Mat3x4(GMat3x4<float>& out, const GMat3x4<float>& a, const GMat3x4<float>& b, u32) {
  GMat3x4<float> r;
  for (u32 i = 0; i < 3; ++i) {
    const float* row = a.m + i * 4;
    for (u32 j = 0; j < 4; ++j)
      r.m[i * 4 + j] = row[0] * b.m[j] + row[1] * b.m[4 + j] + row[2] * b.m[8 + j] + (j == 3 ? row[3] : 0.0f);
  }
  out = r;
}

}  // namespace qoz::gla

namespace qoz::gal {

namespace {

const qot::HashStringConst kBatchedType("GeometryBatcher_IndexBuffer");

// Rewritten before every transformed draw; the programs read all 32 entries.
GMat3x4<float>* SharedPalette() {
  static GMat3x4<float> palette[TPrimitiveTransforms::kMaxPalette];
  static bool ready = false;
  if (!ready) {
    for (GMat3x4<float>& m : palette) m = GMat3x4<float>::Identity();
    ready = true;
  }
  return palette;
}

u32 IndicesPerPrimitive(u32 type) { return type == 1 ? 2u : type == 2 ? 1u : 3u; }

const CPixelMode* ModeOf(const CGeometryBatcher::TBatchRS& item) { return item.mCache->mPixelMode; }
const CProgram* ProgramOf(const CGeometryBatcher::TBatchRS& item) { return item.mCache->mProgram; }
const CGeometryBuffer* BufferOf(const CGeometryBatcher::TBatchRS& item) {
  return item.mPrimitive->GetGeometry()->GetBuffer();
}
u32 ModeId(const CGeometryBatcher::TBatchRS& item) { return ModeOf(item) ? ModeOf(item)->GetId() : 0u; }
u32 ProgramId(const CGeometryBatcher::TBatchRS& item) { return ProgramOf(item) ? ProgramOf(item)->GetId() : 0u; }

// Equal stamps are a CRC match, not proof: two items share one commit only when their instances hold
// the same values.
bool SameInstance(const CGeometryBatcher::TBatchRS& a, const CGeometryBatcher::TBatchRS& b) {
  return a.mCache->mStamp == b.mCache->mStamp &&
         (a.mCache == b.mCache || gles20::CompareInstanceValues(a.mCache->mInstance, b.mCache->mInstance) == 0);
}

template <class T, class Less>
void HeapSort(T* items, u32 n, const Less& less) {
  auto sift = [&](u32 root, u32 end) {
    for (;;) {
      u32 child = root * 2 + 1;
      if (child >= end) return;
      if (child + 1 < end && less(items[child], items[child + 1])) ++child;
      if (!less(items[root], items[child])) return;
      const T t = items[root];
      items[root] = items[child];
      items[child] = t;
      root = child;
    }
  };
  for (u32 i = n / 2; i-- > 0;) sift(i, n);
  for (u32 end = n; end-- > 1;) {
    const T t = items[0];
    items[0] = items[end];
    items[end] = t;
    sift(0, end);
  }
}

}  // namespace

bool CGeometryBatcher::TBatchRS::TSorter::operator()(const TBatchRS& a, const TBatchRS& b) const {
  if (a.mSortKey != b.mSortKey) return a.mSortKey < b.mSortKey;
  if (ModeId(a) != ModeId(b)) return ModeId(a) < ModeId(b);
  if (ProgramId(a) != ProgramId(b)) return ProgramId(a) < ProgramId(b);
  if (a.mPrimitive->GetSpace() != b.mPrimitive->GetSpace()) return a.mPrimitive->GetSpace() < b.mPrimitive->GetSpace();
  if (BufferOf(a) != BufferOf(b)) return BufferOf(a) < BufferOf(b);
  if (a.mCache->mStamp != b.mCache->mStamp) return a.mCache->mStamp < b.mCache->mStamp;
  if (a.mCache != b.mCache) {
    const int values = gles20::CompareInstanceValues(a.mCache->mInstance, b.mCache->mInstance);
    if (values != 0) return values < 0;
  }
  if (a.mTransformsHash != b.mTransformsHash) return a.mTransformsHash < b.mTransformsHash;
  return a.mFirstIndex < b.mFirstIndex;
}

CGeometryBatcher::CGeometryBatcher(CRenderTarget* target) : mTarget(target) {
  mInUse.reserve(32);
  mFree.reserve(32);
  mPrevious.reserve(32);
  const TStencilFace face{0, 0, 0, 7};
  mOpaque = CPixelMode::FindOrCreate(TPixelMode(1, 4, 4, 0, 0, 1, 0, face, face));
  mAdditive = CPixelMode::FindOrCreate(TPixelMode(0, 4, 3, 0, 0, 1, 0, face, face));
  SharedPalette();
  CRenderAPI* api = target ? target->GetOwner() : nullptr;
  if (CRenderManager* manager = api ? api->GetRenderManager() : nullptr) {
    static const char* const kPassNames[6] = {"DebugOpaque", "DiffuseOpaque", "DebugTest",
                                              "DiffuseTest", "DebugBlend",    "DiffuseBlend"};
    for (u32 i = 0; i < 6; ++i) mPasses[i] = manager->RegisterPass(kPassNames[i]);
  }
}

CGeometryBatcher::~CGeometryBatcher() {
  // The pool is shared by every batcher through the registry: only this batcher's buffers go back.
  for (dtl::vector<CBatchedVAO*>* list : {&mInUse, &mFree, &mPrevious}) {
    for (CBatchedVAO* batched : *list) {
      batched->mBinding.Release();
      batched->mIndexBuffer.Release();
      DestroyPooled(kBatchedType, batched);
    }
    list->free_mem();
  }
  mOpaque.reset();
  mAdditive.reset();
}

u32 CGeometryBatcher::GetBatchedCount(u32 list) const {
  return list == 0 ? mInUse.size() : list == 1 ? mFree.size() : list == 2 ? mPrevious.size() : 0;
}

void CGeometryBatcher::EndFrame() {
  for (CBatchedVAO* batched : mPrevious) mFree.push_back(batched);
  mPrevious.clear();
  for (CBatchedVAO* batched : mInUse) mPrevious.push_back(batched);
  mInUse.clear();
}

bool CGeometryBatcher::Add(s32 pass, CRenderPrimitive* const* first, CRenderPrimitive* const* last, u32 sortKey,
                           const char* tag) {
  if (pass < 0 || pass >= s32(CRenderPrimitive::kMaxPasses)) return false;
  const u32 bit = 1u << u32(pass);
  for (CRenderPrimitive* const* at = first; at != last; ++at) {
    CRenderPrimitive* primitive = *at;
    if (!primitive || !primitive->GetGeometry()) continue;
    TBatchRS item;
    primitive->GetIndexRange(item.mFirstIndex, item.mEndIndex);
    if (item.mFirstIndex >= item.mEndIndex || !(primitive->GetActivePasses() & bit)) continue;
    if (primitive->PreparePass(u32(pass)) != 1) continue;
    item.mSortKey = sortKey;
    item.mTransformsHash = primitive->GetTransforms().mHash;
    item.mPrimitive = primitive;
    item.mCache = const_cast<CRenderPrimitive::TPassCache*>(primitive->GetPassCache(u32(pass)));
    item.mTag = tag;
    mItems.push_back(item);
  }
  return true;
}

void CGeometryBatcher::SetViewFor(u32 space) {
  const GMat4x4<float>& projection = space == 0 ? mTarget->GetViewProjection() : mTarget->GetScreenProjection();
  gles20::SetViewTransforms(mTarget->GetView().m, projection.m);
}

void CGeometryBatcher::Flush() {
  const u32 n = mItems.size();
  if (n == 0) return;
  if (n > 1) HeapSort(mItems.data(), n, TBatchRS::TSorter());
  TStats& stats = Stats();
  stats.mFrame.mQueuedItems += n;
  mCurrentPass = mTarget ? mTarget->GetCurrentPass() : -1;

  const bool isolating = mCurrentPass >= 0 && mCurrentPass < 32 &&
                         ((stats.mIsolationPassMask >> u32(mCurrentPass)) & 1u) && stats.mIsolatedDraw != -1;
  if (mCurrentPass >= 0 && mCurrentPass < 32 && ((stats.mIsolationPassMask >> u32(mCurrentPass)) & 1u)) {
    const u32 base = stats.mFrame.mIsolationCounter;
    stats.mFrame.mIsolationCounter += n;
    if (isolating) {
      const u32 wanted = u32(stats.mIsolatedDraw);
      if (wanted >= base && wanted - base < n) {
        const TBatchRS& item = mItems[wanted - base];
        const CPixelMode* mode = ModeOf(item);
        gles20::SetPixelMode(mode ? mode->GetHandle() : sal::Handle());
        if (gles20::UseProgram(ProgramOf(item)->GetGpuProgram()) && gles20::CommitInstance(item.mCache->mInstance) &&
            gles20::BindVertexBinding(item.mCache->mBinding)) {
          SetViewFor(item.mPrimitive->GetSpace());
          if (UploadTransforms(item)) DrawRange(item, item.mFirstIndex, item.mEndIndex);
        }
      }
    }
  }
  if (!isolating) DrawItems(0, n);
  mItems.clear();
  gles20::ResetVertexBinding();
}

void CGeometryBatcher::DrawItems(u32 begin, u32 end) {
  TStats& stats = Stats();
  for (u32 i = begin; i < end;) {
    u32 modeEnd = i + 1;
    while (modeEnd < end && ModeOf(mItems[modeEnd]) == ModeOf(mItems[i])) ++modeEnd;
    const CPixelMode* mode = ModeOf(mItems[i]);
    gles20::SetPixelMode(mode ? mode->GetHandle() : sal::Handle());
    ++stats.mFrame.mPixelModeBinds;

    for (u32 k = i; k < modeEnd;) {
      u32 programEnd = k + 1;
      while (programEnd < modeEnd && ProgramOf(mItems[programEnd]) == ProgramOf(mItems[k]) &&
             mItems[programEnd].mPrimitive->GetSpace() == mItems[k].mPrimitive->GetSpace())
        ++programEnd;
      gles20::UseProgram(ProgramOf(mItems[k])->GetGpuProgram());
      SetViewFor(mItems[k].mPrimitive->GetSpace());
      ++stats.mFrame.mProgramBinds;

      for (u32 m = k; m < programEnd;) {
        u32 bufferEnd = m + 1;
        while (bufferEnd < programEnd && BufferOf(mItems[bufferEnd]) == BufferOf(mItems[m])) ++bufferEnd;
        gles20::BindVertexBinding(mItems[m].mCache->mBinding);
        ++stats.mFrame.mBindingBinds;

        for (u32 r = m; r < bufferEnd;) {
          u32 stateEnd = r + 1;
          while (stateEnd < bufferEnd && SameInstance(mItems[stateEnd], mItems[r])) ++stateEnd;
          if (gles20::CommitInstance(mItems[r].mCache->mInstance)) {
            ++stats.mFrame.mInstanceCommits;
            for (u32 t = r; t < stateEnd;) {
              u32 subEnd = t + 1;
              while (subEnd < stateEnd && mItems[subEnd].mTransformsHash == mItems[t].mTransformsHash) ++subEnd;
              ++stats.mFrame.mTransformUploads;
              if (UploadTransforms(mItems[t])) {
                if (subEnd - t == 1) DrawRange(mItems[t], mItems[t].mFirstIndex, mItems[t].mEndIndex);
                else DrawJoined(t, subEnd);
              }
              t = subEnd;
            }
          }
          r = stateEnd;
        }
        m = bufferEnd;
      }
      k = programEnd;
    }
    i = modeEnd;
  }
}

bool CGeometryBatcher::UploadTransforms(const TBatchRS& item) {
  const CProgram* program = ProgramOf(item);
  const TPrimitiveTransforms& transforms = item.mPrimitive->GetTransforms();
  const u32 standard = program->GetStandardMask();
  const bool usesObj2World = (standard & CProgram::kUsesObj2World) != 0;
  GMat3x4<float> obj2World = GMat3x4<float>::Identity();
  if (usesObj2World && transforms.mObj2World) obj2World = *transforms.mObj2World;
  GMat3x4<float>* palette = SharedPalette();
  if (standard & CProgram::kUsesSkinPalette) {
    const u32 matrices = transforms.mPalette.Count();
    const bool bound = !transforms.mBindings.Empty();
    const u32 count = bound ? transforms.mBindings.Count() : matrices;
    if (count > TPrimitiveTransforms::kMaxPalette) return false;
    // A binding past the palette names no matrix: the draw is refused rather than read past it.
    if (bound)
      for (u32 k = 0; k < count; ++k)
        if (transforms.mBindings[k] >= matrices) return false;
    for (u32 k = 0; k < count; ++k) {
      const GMat3x4<float>& bone = transforms.mPalette[bound ? transforms.mBindings[k] : k];
      if (!usesObj2World && transforms.mObj2World) gla::Mul_Mat3x4_Mat3x4(palette[k], *transforms.mObj2World, bone, 0);
      else palette[k] = bone;
    }
  } else if (!transforms.mPalette.Empty()) {
    return false;
  }
  static const float kDebugColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  gles20::SetObjectTransforms(obj2World.m, palette[0].m, kDebugColor);
  return true;
}

void CGeometryBatcher::DrawRange(const TBatchRS& item, u32 first, u32 end) {
  const u32 count = end - first;
  const u32 type = item.mPrimitive->GetGeometry()->GetPrimitiveType();
  TStats& stats = Stats();
  ++stats.mFrame.mDraws;
  stats.mFrame.mVertices += count;
  stats.mFrame.mPrimitives += count / IndicesPerPrimitive(type);
  if (type == 0) stats.mFrame.mTriangles += count / 3;
  if (mDrawingEnabled) gles20::Draw(type, first, count);
}

CGeometryBatcher::CBatchedVAO* CGeometryBatcher::TakeBatched(u32 indices) {
  s32 best = -1;
  for (u32 i = 0; i < mFree.size(); ++i) {
    const u32 capacity = mFree[i]->mIndices.capacity();
    if (best < 0) {
      best = s32(i);
    } else {
      const u32 held = mFree[u32(best)]->mIndices.capacity();
      const bool fits = capacity >= indices;
      const bool heldFits = held >= indices;
      // The tightest one that fits; while none fits, the largest.
      if ((fits && (!heldFits || capacity < held)) || (!fits && !heldFits && capacity > held)) best = s32(i);
    }
    if (mFree[u32(best)]->mIndices.capacity() == indices) break;
  }
  CBatchedVAO* batched = nullptr;
  if (best >= 0) {
    batched = mFree[u32(best)];
    mFree.erase(mFree.begin() + u32(best));
  } else {
    batched = CreatePooled<CBatchedVAO>(kBatchedType, 0, 512, "GeometryBatcher_IndexBuffer");
    if (!batched) return nullptr;
    if (!gles20::CreateIndexBuffer(1, batched->mIndexBuffer)) {
      DestroyPooled(kBatchedType, batched);
      return nullptr;
    }
  }
  mInUse.push_back(batched);
  return batched;
}

void CGeometryBatcher::DrawJoined(u32 begin, u32 end) {
  TStats& stats = Stats();
  ++stats.mFrame.mJoinedRuns;
  const TBatchRS& head = mItems[begin];
  // At the end of the queue no item follows the run, so nothing matches its key.
  const bool sameKeyAfter = end < mItems.size() && mItems[end].mSortKey == head.mSortKey;
  mRanges.clear();
  mRanges.push_back(dtl::pair<u32, u32>(head.mFirstIndex, head.mEndIndex));
  for (u32 i = begin + 1; i < end; ++i) {
    dtl::pair<u32, u32>& last = mRanges.back();
    if (mItems[i].mFirstIndex == last.second) {
      last.second = mItems[i].mEndIndex;
      continue;
    }
    if (sameKeyAfter && last.second - last.first > stats.mJoinThreshold) {
      DrawRange(head, last.first, last.second);
      mRanges.pop_back();
    }
    mRanges.push_back(dtl::pair<u32, u32>(mItems[i].mFirstIndex, mItems[i].mEndIndex));
  }
  if (mRanges.size() == 1) {
    DrawRange(head, mRanges[0].first, mRanges[0].second);
    return;
  }
  CGeometryBuffer* buffer = head.mPrimitive->GetGeometry()->GetBuffer();
  bool drawn = false;
  if (stats.mDrawJoining) {
    u64 total = 0;
    bool inside = true;
    for (const dtl::pair<u32, u32>& range : mRanges) {
      total += range.second - range.first;
      if (range.second > buffer->GetIndexCount()) inside = false;
    }
    // Joined indices are drawn from 0 in one buffer of 16-bit positions.
    if (inside && total <= 0xFFFFFFFFull) {
      const u32 n = u32(total);
      if (buffer->LockIndicesRead(0, 0)) {
        CBatchedVAO* batched = TakeBatched(n);
        const u16* source = reinterpret_cast<const u16*>(buffer->GetStreams().GetStream(0).mBegin);
        if (batched && source && batched->mIndices.resize(n)) {
          u16* out = batched->mIndices.data();
          for (const dtl::pair<u32, u32>& range : mRanges)
            for (u32 k = range.first; k < range.second; ++k) *out++ = source[k];
        } else {
          batched = nullptr;
        }
        buffer->UnlockIndicesRead();
        if (batched) {
          drawn = true;
          // The upload comes first: an index-buffer bind would otherwise land in the bound vertex array.
          gles20::SetBufferData(batched->mIndices.data(), n * 2u, 2, 0, nullptr, batched->mIndexBuffer);
          gles20::GetVertexBinding(ProgramOf(head)->GetGpuProgram(), batched->mIndexBuffer, buffer->GetVertexBuffer(),
                                   batched->mBinding);
          if (!batched->mBinding.IsEmpty() && gles20::BindVertexBinding(batched->mBinding)) {
            ++stats.mFrame.mBatchedDraws;
            stats.mFrame.mBatchedPrimitives += n / IndicesPerPrimitive(head.mPrimitive->GetGeometry()->GetPrimitiveType());
            DrawRange(head, 0, n);
          }
          gles20::BindVertexBinding(head.mCache->mBinding);
        }
      }
    }
  }
  if (!drawn)
    for (const dtl::pair<u32, u32>& range : mRanges) DrawRange(head, range.first, range.second);
}

}  // namespace qoz::gal
