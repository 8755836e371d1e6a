#pragma once
// Typed views of vertex and index data as a geometry buffer's locks publish them: stream 0 the 16-bit
// indices, streams 1..12 the vertex semantics.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/TypeId.h"

namespace qoz::gal {

class CGeometryData : public dtl::CRefCount {
 public:
  static constexpr u32 kStreams = 13;

  struct TStream {
    u32 mStride = 0;
    const dtl::TTypeIdInfo* mType = nullptr;
    u32 mElementSize = 0;
    u8* mBegin = nullptr;
    u8* mEnd = nullptr;
    u8 mConst = 0;  // published by a read lock
  };

  // Sets a stream; the mask and the counts follow its range.
  void SetStream(u32 stream, u32 stride, const dtl::TTypeIdInfo* type, u32 elementSize, u8* begin, u8* end,
                 bool readOnly);
  // Empties a stream, keeping its type and size.
  void ClearStream(u32 stream);
  const TStream& GetStream(u32 stream) const { return mStreams[stream < kStreams ? stream : 0]; }

  u32 mIndexCount = 0;
  u32 mVertexCount = 0;
  u32 mStreamMask = 0;
  TStream mStreams[kStreams];
};

}  // namespace qoz::gal
