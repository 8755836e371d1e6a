#include "gal/CGeometryBuffer.h"

#include <cstring>

#include "gal/Stats.h"
#include "gal/gles20/gles20.h"
#include "numeric/GVec.h"
#include "qot/mem/CreateObjects.h"
#include "qot/random.h"

namespace qoz::gal {

namespace {

// Bytes of each semantic in a vertex (Position counts even when absent).
constexpr u32 kMemberBytes[13] = {0, 12, 12, 12, 12, 4, 8, 8, 4, 16, 16, 16, 16};
// The 16-bit indices must reach every vertex of an indexed range: its end stays below this.
constexpr u32 kIndexedVertexLimit = 0xFFFF;

struct TStreamType {
  const dtl::TTypeIdInfo* type;
  u32 size;
};

TStreamType StreamType(u32 stream) {
  if (stream == 0) return {dtl::TypeId<u16>::Get(), 2};
  if (stream <= 4) return {dtl::TypeId<GVec3<float>>::Get(), 12};
  if (stream == 5 || stream == 8) return {dtl::TypeId<GVec4<unsigned char>>::Get(), 4};
  if (stream == 6 || stream == 7) return {dtl::TypeId<GVec2<float>>::Get(), 8};
  return {dtl::TypeId<GVec4<float>>::Get(), 16};
}

void SortByFirst(dtl::vector<CGeometryBuffer::TFreeBlock>& list) {
  for (u32 i = 1; i < list.size(); ++i)
    for (u32 j = i; j > 0 && list[j - 1].first > list[j].first; --j) {
      const CGeometryBuffer::TFreeBlock t = list[j];
      list[j] = list[j - 1];
      list[j - 1] = t;
    }
}

// Best fit from the free list; -1 when no block holds the count. limit: the end the range must not
// pass (0 for none).
s32 TakeBestFit(dtl::vector<CGeometryBuffer::TFreeBlock>& list, u32 count, u32 limit) {
  s32 best = -1;
  for (u32 i = 0; i < list.size(); ++i) {
    const auto& block = list[i];
    if (block.second < count) continue;
    if (limit && static_cast<u64>(block.first) + count >= limit) continue;
    if (block.second == count) {
      best = static_cast<s32>(i);
      break;
    }
    if (best < 0 || block.second < list[static_cast<u32>(best)].second) best = static_cast<s32>(i);
  }
  if (best < 0) return -1;
  auto& block = list[static_cast<u32>(best)];
  const u32 first = block.first;
  block.first += count;
  block.second -= count;
  if (block.second == 0) list.erase_unordered(list.begin() + best);
  return static_cast<s32>(first);
}

// Gives [first, first + count) back: joins a neighbour block when one touches it.
void GiveBack(dtl::vector<CGeometryBuffer::TFreeBlock>& list, u32 first, u32 count) {
  if (count == 0) return;
  SortByFirst(list);
  for (auto& block : list) {
    if (block.first + block.second == first) {
      block.second += count;
      return;
    }
    if (first + count == block.first) {
      block.first = first;
      block.second += count;
      return;
    }
  }
  list.push_back(CGeometryBuffer::TFreeBlock(first, count));
}

}  // namespace

void CGeometryData::SetStream(u32 stream, u32 stride, const dtl::TTypeIdInfo* type, u32 elementSize, u8* begin,
                              u8* end, bool readOnly) {
  if (stream >= kStreams) return;
  TStream& s = mStreams[stream];
  s.mStride = stride;
  s.mType = type;
  s.mElementSize = elementSize;
  s.mBegin = begin;
  s.mEnd = end;
  s.mConst = readOnly ? 1 : 0;
  const bool filled = begin < end;
  if (filled) mStreamMask |= 1u << stream;
  else mStreamMask &= ~(1u << stream);
  if (!mStreamMask) {
    mIndexCount = 0;
    mVertexCount = 0;
    return;
  }
  const u32 elements = filled && stride ? static_cast<u32>((end - begin) / stride) : 0;
  if (stream == 0) mIndexCount = elements;
  else if (mVertexCount == 0 || !filled || static_cast<u32>(end - begin) < stride) mVertexCount = elements;
}

void CGeometryData::ClearStream(u32 stream) {
  if (stream >= kStreams) return;
  SetStream(stream, mStreams[stream].mStride, mStreams[stream].mType, mStreams[stream].mElementSize, nullptr,
            nullptr, mStreams[stream].mConst != 0);
}

u32 CGeometryBuffer::LayoutVertex(u32 format, s32 offsets[13]) {
  for (u32 s = 0; s < 13; ++s) offsets[s] = -1;
  u32 size = 12;
  u32 at = 0;
  for (u32 s = 1; s <= 12; ++s) {
    if (s != 1 && ((format >> s) & 1u)) size += kMemberBytes[s];
    if (!((format >> s) & 1u)) continue;
    offsets[s] = static_cast<s32>(at);
    at += kMemberBytes[s];
  }
  return size;
}

CGeometryBuffer::CGeometryBuffer(u32 vertexFormat, u32 usage, u32 strideAlignment)
    : mVertexFormat(vertexFormat), mUsage(usage) {
  const float seed = qot::RandomFloat();
  std::memcpy(&mChangeCounter, &seed, 4);
  mVertexSize = LayoutVertex(vertexFormat, mOffsets);
  mStride = strideAlignment ? (mVertexSize + strideAlignment - 1) / strideAlignment * strideAlignment : mVertexSize;
  ++Stats().mLiveGeometryBuffers;
}

CGeometryBuffer::~CGeometryBuffer() {
  mGpuVertices.Release();
  mGpuIndices.Release();
  --Stats().mLiveGeometryBuffers;
}

CGeometryBuffer::TRef CGeometryBuffer::Create(u32 vertexFormat, u32 usage, u32 strideAlignment) {
  return TRef(cfg::CreateObject<CGeometryBuffer>(0, cfg::TMemoryMonitorInfo(), vertexFormat, usage, strideAlignment));
}

const CGeometryBuffer::TRange* CGeometryBuffer::GetRange(s32 range) const {
  return range >= 0 && static_cast<u32>(range) < mRanges.size() ? &mRanges[static_cast<u32>(range)] : nullptr;
}

bool CGeometryBuffer::AllocVertices(u32 count, bool indexed, s32& first) {
  first = -1;
  if (count == 0) return true;
  const u32 limit = indexed ? kIndexedVertexLimit : 0;
  first = TakeBestFit(mFreeVertices, count, limit);
  if (first >= 0) return true;
  const u32 total = GetVertexCount();
  u32 start = total;
  SortByFirst(mFreeVertices);
  const bool tail = !mFreeVertices.empty() && mFreeVertices.back().first + mFreeVertices.back().second == total;
  if (tail) start = mFreeVertices.back().first;
  const u64 end = static_cast<u64>(start) + count;
  if (indexed && end >= kIndexedVertexLimit) return false;
  if (end * mStride > 0x7FFFFFFFull) return false;
  if (!mVertexData.resize(static_cast<u32>(end * mStride), u8(0))) return false;
  if (tail) mFreeVertices.pop_back();
  first = static_cast<s32>(start);
  return true;
}

bool CGeometryBuffer::AllocIndices(u32 count, s32& first) {
  first = -1;
  if (count == 0) return true;
  first = TakeBestFit(mFreeIndices, count, 0);
  if (first >= 0) return true;
  const u32 total = mIndexData.size();
  u32 start = total;
  SortByFirst(mFreeIndices);
  const bool tail = !mFreeIndices.empty() && mFreeIndices.back().first + mFreeIndices.back().second == total;
  if (tail) start = mFreeIndices.back().first;
  const u64 end = static_cast<u64>(start) + count;
  if (end > 0x3FFFFFFFull) return false;
  if (!mIndexData.resize(static_cast<u32>(end), u16(0))) return false;
  if (tail) mFreeIndices.pop_back();
  first = static_cast<s32>(start);
  return true;
}

void CGeometryBuffer::FreeVertices(s32 first, u32 count) {
  if (first >= 0) GiveBack(mFreeVertices, static_cast<u32>(first), count);
}

void CGeometryBuffer::FreeIndices(s32 first, u32 count) {
  if (first >= 0) GiveBack(mFreeIndices, static_cast<u32>(first), count);
}

s32 CGeometryBuffer::AllocRange(u32 vertexCount, u32 indexCount) {
  if (mVerticesFinalised || mIndicesFinalised) return -1;
  TRange range;
  range.mVertexCount = vertexCount;
  range.mIndexCount = indexCount;
  if (!AllocVertices(vertexCount, indexCount > 0, range.mFirstVertex)) return -1;
  if (!AllocIndices(indexCount, range.mFirstIndex)) {
    // The vertices taken for this range go back, or they would be lost to every later range.
    FreeVertices(range.mFirstVertex, vertexCount);
    return -1;
  }
  mRanges.push_back(range);
  return static_cast<s32>(mRanges.size()) - 1;
}

void CGeometryBuffer::FreeRange(s32 index) {
  if (index < 0 || static_cast<u32>(index) >= mRanges.size()) return;
  TRange& range = mRanges[static_cast<u32>(index)];
  FreeVertices(range.mFirstVertex, range.mVertexCount);
  FreeIndices(range.mFirstIndex, range.mIndexCount);
  if (static_cast<u32>(index) + 1 == mRanges.size()) mRanges.pop_back();
  else range = TRange();
}

int CGeometryBuffer::ResizeRange(s32 index, u32 vertexCount, u32 indexCount) {
  if (index < 0 || static_cast<u32>(index) >= mRanges.size()) return 0;
  // Nothing can be placed in a finalised part: keep the range as it is.
  if (mVerticesFinalised || mIndicesFinalised) return 0;
  TRange& range = mRanges[static_cast<u32>(index)];
  const TRange old = range;
  FreeVertices(old.mFirstVertex, old.mVertexCount);
  FreeIndices(old.mFirstIndex, old.mIndexCount);
  TRange placed;
  placed.mVertexCount = vertexCount;
  placed.mIndexCount = indexCount;
  if (AllocVertices(vertexCount, indexCount > 0, placed.mFirstVertex)) {
    if (AllocIndices(indexCount, placed.mFirstIndex)) {
      mRanges[static_cast<u32>(index)] = placed;
      return 1;
    }
    FreeVertices(placed.mFirstVertex, vertexCount);
  }
  // The old counts fit where they were freed.
  TRange back;
  back.mVertexCount = old.mVertexCount;
  back.mIndexCount = old.mIndexCount;
  AllocVertices(old.mVertexCount, old.mIndexCount > 0, back.mFirstVertex);
  AllocIndices(old.mIndexCount, back.mFirstIndex);
  mRanges[static_cast<u32>(index)] = back;
  return 0;
}

bool CGeometryBuffer::LockRefused(u32 mode, u8 finalised, u8 copyReleased) const {
  return mode == 0 || (finalised && (copyReleased || mode != kLockRead));
}

int CGeometryBuffer::LockVertices(u32 mode, u32 first, u32 count, u32 streamMask) {
  if (mVertexLock || LockRefused(mode, mVerticesFinalised, mVertexCopyReleased)) return 0;
  const u32 total = GetVertexCount();
  // A first vertex past the end would make the count wrap.
  if (first > total) return 0;
  if (count == 0 || count > total - first) count = total - first;
  const bool readOnly = mode == kLockRead;
  for (u32 s = 1; s <= 12; ++s) {
    if (!((streamMask & mVertexFormat) >> s & 1u)) continue;
    const TStreamType t = StreamType(s);
    u8* begin = mVertexData.data() + static_cast<u64>(first) * mStride + static_cast<u32>(mOffsets[s]);
    mStreams.SetStream(s, mStride, t.type, t.size, begin, begin + static_cast<u64>(count) * mStride, readOnly);
  }
  mVertexLock = mode;
  return 1;
}

int CGeometryBuffer::LockVerticesRead(u32 first, u32 count, u32 streamMask) {
  return LockVertices(kLockRead, first, count, streamMask);
}

int CGeometryBuffer::UnlockVertices() {
  if ((mVertexLock & kLockWrite) && !mVerticesFinalised && !mDeferredUpload) {
    ++mChangeCounter;
    if (!mVertexData.empty() && !UploadVertices()) return 0;
  }
  return UnlockVerticesRead();
}

int CGeometryBuffer::UnlockVerticesRead() {
  if (mVerticesFinalised && (mVertexCopyReleased || mVertexLock != kLockRead)) return 0;
  mVertexLock = 0;
  for (u32 s = 1; s <= 12; ++s) mStreams.ClearStream(s);
  return 1;
}

int CGeometryBuffer::LockIndices(u32 mode, u32 first, u32 count) {
  if (mIndexLock || LockRefused(mode, mIndicesFinalised, mIndexCopyReleased)) return 0;
  const u32 total = mIndexData.size();
  if (first > total) return 0;
  if (count == 0 || count > total - first) count = total - first;
  u8* begin = reinterpret_cast<u8*>(mIndexData.data() + first);
  const TStreamType t = StreamType(0);
  mStreams.SetStream(0, 2, t.type, t.size, begin, begin + static_cast<u64>(count) * 2u, mode == kLockRead);
  mIndexLock = mode;
  return 1;
}

int CGeometryBuffer::LockIndicesRead(u32 first, u32 count) { return LockIndices(kLockRead, first, count); }

int CGeometryBuffer::UnlockIndices() {
  if ((mIndexLock & kLockWrite) && !mIndicesFinalised && !mDeferredUpload) {
    ++mChangeCounter;
    if (!mIndexData.empty() && !UploadIndices()) return 0;
  }
  return UnlockIndicesRead();
}

int CGeometryBuffer::UnlockIndicesRead() {
  if (mIndicesFinalised && (mIndexCopyReleased || mIndexLock != kLockRead)) return 0;
  mIndexLock = 0;
  mStreams.ClearStream(0);
  return 1;
}

bool CGeometryBuffer::UploadVertices() {
  if (mGpuVertices.IsEmpty() && !gles20::CreateVertexBuffer(mUsage, mGpuVertices)) return false;
  u32 offsets[13];
  for (u32 s = 0; s < 13; ++s) offsets[s] = static_cast<u32>(mOffsets[s]);
  return gles20::SetBufferData(mVertexData.data(), mVertexData.size(), mStride, mVertexFormat, offsets,
                               mGpuVertices) != 0;
}

bool CGeometryBuffer::UploadIndices() {
  if (mGpuIndices.IsEmpty() && !gles20::CreateIndexBuffer(mUsage, mGpuIndices)) return false;
  return gles20::SetBufferData(mIndexData.data(), mIndexData.size() * 2u, 2, 1, nullptr, mGpuIndices) != 0;
}

int CGeometryBuffer::Finalise(u8 dropIndexCopy, u8 dropVertexCopy) {
  if (!mVerticesFinalised) {
    SortByFirst(mFreeVertices);
    if (!mFreeVertices.empty() && mFreeVertices.back().first + mFreeVertices.back().second == GetVertexCount()) {
      mVertexData.resize(mFreeVertices.back().first * mStride, u8(0));
      mVertexData.shrink_to_fit();
      mFreeVertices.pop_back();
    }
    ++mChangeCounter;
    if (!mVertexData.empty()) UploadVertices();
  }
  if (!mIndicesFinalised) {
    SortByFirst(mFreeIndices);
    if (!mFreeIndices.empty() && mFreeIndices.back().first + mFreeIndices.back().second == mIndexData.size()) {
      mIndexData.resize(mFreeIndices.back().first, u16(0));
      mIndexData.shrink_to_fit();
      mFreeIndices.pop_back();
    }
    ++mChangeCounter;
    if (!mIndexData.empty()) UploadIndices();
  }
  if (mUsage == 2) return 1;
  if (dropIndexCopy == 1) {
    mIndexData.free_mem();
    mIndexCopyReleased = 1;
    mIndicesFinalised = 1;
  }
  if (dropVertexCopy == 1) {
    mVertexData.free_mem();
    mVertexCopyReleased = 1;
    mVerticesFinalised = 1;
  }
  return 1;
}

}  // namespace qoz::gal
