#pragma once
// The geometry handles that code outside the graphics layer holds: galGeometry keeps a geometry
// alive and locks it for writing; galGeometryData reads the streams a lock published. Both are
// copied and assigned by value; an empty handle answers 0, an empty view or nothing.
// Also the names of the vertex semantics with the vertex-format bit each stands for.
#include "gal/CGeometry.h"
#include "gal/CGeometryBuffer.h"
#include "gal/CGeometryData.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/strings/HashString.h"

namespace qoz {

namespace gal {
// "Position" 0 .. "Custom2" 12, in that fixed order ("Bone", "Weight" and "SkinRot" among them).
constexpr u32 kSemanticCount = 13;
// The name of semantic i; the empty name outside the table.
const qot::HashStringNS& GetSemanticName(u32 index);
// The vertex-format bit a semantic name stands for, without regard to case; 0 for "SkinRot", which
// has none, and for a name outside the table.
u32 GetSemanticFormatBit(const qot::HashStringNS& name);
}  // namespace gal

class galGeometryData {
 public:
  // A stream as a run of elements: (end - begin) / stride of them.
  struct TStridedView {
    u32 mStride = 0;
    const dtl::TTypeIdInfo* mType = nullptr;
    u32 mElementSize = 0;
    u8* mBegin = nullptr;
    u8* mEnd = nullptr;

    u32 GetCount() const { return mStride ? u32((mEnd - mBegin) / mStride) : 0; }
  };

  galGeometryData() = default;
  // The streams live in their geometry buffer: the handle keeps the buffer.
  galGeometryData(gal::CGeometryData* data, gal::CGeometryBuffer* owner);
  galGeometryData(const galGeometryData& other) = default;
  galGeometryData& operator=(const galGeometryData& other);
  ~galGeometryData() = default;

  // Vertices in the locked streams; 0 when empty.
  u32 GetVertexCount() const;
  // The locked "Position", "Normal", "Bone" and "Weight" streams. An empty handle or an absent stream
  // gives an empty view of the stream's own type: 3 floats (12 bytes) for positions and normals,
  // 4 unsigned bytes for bones, 4 floats (16 bytes) for weights.
  TStridedView GetPositions() const;
  TStridedView GetNormals() const;
  TStridedView GetBones() const;
  TStridedView GetWeights() const;

  bool IsEmpty() const { return mData == nullptr; }

 private:
  TStridedView GetStream(u32 stream) const;

  gal::CGeometryData* mData = nullptr;
  dtl::CRefPtr<gal::CGeometryBuffer> mOwner;
};

class galGeometry {
 public:
  galGeometry() = default;
  explicit galGeometry(gal::CGeometry* geometry);
  galGeometry(const galGeometry& other) = default;
  galGeometry& operator=(const galGeometry& other);
  ~galGeometry() = default;

  dtl::CRefPtr<gal::CGeometry> GetGeometry() const { return mOwner; }
  // The vertex-format mask; 0 when empty.
  u32 GetFormat() const;
  // Write-locks the whole geometry: 1, or 0 when empty or refused.
  int Lock();
  // Unlocks the whole geometry and recomputes its bounding volume: the unlock's answer, 0 when empty.
  int Unlock();
  // The streams of the geometry's buffer; empty when the handle is.
  galGeometryData GetData() const;

  bool IsEmpty() const { return mGeometry == nullptr; }

 private:
  gal::CGeometry* mGeometry = nullptr;
  dtl::CRefPtr<gal::CGeometry> mOwner;
};

}  // namespace qoz
