#pragma once
// Vertices and 16-bit indices of one or more geometries in one interleaved vertex array and one index
// array, with CPU copies mirrored into a GPU vertex and index buffer. Space is handed out as ranges
// (a run of vertices and a run of indices) from best-fit free lists; locks publish typed views.
#include "gal/CGeometryData.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "sal/Handle.h"

namespace qoz::gal {

class CGeometryBuffer : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CGeometryBuffer>;
  struct TRange {
    s32 mFirstVertex = -1;
    u32 mVertexCount = 0;
    s32 mFirstIndex = -1;
    u32 mIndexCount = 0;
  };
  using TFreeBlock = dtl::pair<u32, u32>;  // first, count

  enum ELockMode : u32 { kLockRead = 2, kLockWrite = 4 };

  // Vertex size and the offset of each semantic (-1 absent) for a vertex format.
  static u32 LayoutVertex(u32 format, s32 offsets[13]);

  static TRef Create(u32 vertexFormat, u32 usage, u32 strideAlignment);
  CGeometryBuffer(u32 vertexFormat, u32 usage, u32 strideAlignment);
  ~CGeometryBuffer() override;

  // Range index, or -1 when a finalised part is involved or no space is found.
  s32 AllocRange(u32 vertexCount, u32 indexCount);
  void FreeRange(s32 range);
  // 1 with the range at its new counts; 0 when they cannot be placed, the range keeping its old counts.
  int ResizeRange(s32 range, u32 vertexCount, u32 indexCount);

  int LockVertices(u32 mode, u32 first, u32 count, u32 streamMask);
  int LockVerticesRead(u32 first, u32 count, u32 streamMask);
  int UnlockVertices();
  int UnlockVerticesRead();
  int LockIndices(u32 mode, u32 first, u32 count);
  int LockIndicesRead(u32 first, u32 count);
  int UnlockIndices();
  int UnlockIndicesRead();
  void SetDeferredUpload(u32 value) { mDeferredUpload = value; }
  int Finalise(u8 dropIndexCopy, u8 dropVertexCopy);

  // Any of the four finalise flags set.
  bool IsFinalised() const {
    return mVerticesFinalised || mIndicesFinalised || mVertexCopyReleased || mIndexCopyReleased;
  }
  u32 GetStride() const { return mStride; }
  u32 GetVertexSize() const { return mVertexSize; }
  u32 GetVertexFormat() const { return mVertexFormat; }
  u32 GetVertexCount() const { return mStride ? mVertexData.size() / mStride : 0; }
  u32 GetIndexCount() const { return mIndexData.size(); }
  u32 GetChangeCounter() const { return mChangeCounter; }
  const s32* GetOffsets() const { return mOffsets; }
  const TRange* GetRange(s32 range) const;
  u32 GetRangeCount() const { return mRanges.size(); }
  const dtl::vector<TFreeBlock>& GetFreeVertices() const { return mFreeVertices; }
  const dtl::vector<TFreeBlock>& GetFreeIndices() const { return mFreeIndices; }
  CGeometryData& GetStreams() { return mStreams; }
  const sal::Handle& GetVertexBuffer() const { return mGpuVertices; }
  const sal::Handle& GetIndexBuffer() const { return mGpuIndices; }

 private:
  bool AllocVertices(u32 count, bool indexed, s32& first);
  bool AllocIndices(u32 count, s32& first);
  void FreeVertices(s32 first, u32 count);
  void FreeIndices(s32 first, u32 count);
  bool UploadVertices();
  bool UploadIndices();
  bool LockRefused(u32 mode, u8 finalised, u8 copyReleased) const;

  u32 mStride = 0;
  u32 mVertexSize = 0;
  dtl::vector<u16> mIndexData;
  dtl::vector<u8> mVertexData;
  u32 mChangeCounter = 0;
  u32 mVertexFormat = 0;
  u32 mUsage = 0;
  dtl::vector<TRange> mRanges;
  dtl::vector<TFreeBlock> mFreeVertices;
  dtl::vector<TFreeBlock> mFreeIndices;
  s32 mOffsets[13] = {};
  u32 mVertexLock = 0;
  u32 mIndexLock = 0;
  CGeometryData mStreams;
  u8 mVerticesFinalised = 0;
  u8 mIndicesFinalised = 0;
  u8 mVertexCopyReleased = 0;
  u8 mIndexCopyReleased = 0;
  sal::Handle mGpuVertices;
  sal::Handle mGpuIndices;
  u32 mDeferredUpload = 0;
};

}  // namespace qoz::gal
