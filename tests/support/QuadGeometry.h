#pragma once
// A quad for the drawing suites: two triangles over four corners in the order given (0 1 2, 0 2 3),
// in one sub-set "m", with the streams the vertex format names.
#include <gtest/gtest.h>

#include <cstring>

#include "gal/CGeometry.h"

namespace qoz::test {

// Positions always; colours and texture coordinates where the format has them (and they are given).
inline gal::CGeometry::TRef MakeQuadGeometry(const char* name, u32 format, const float (&positions)[4][3],
                                             const u8 (*rgba)[4] = nullptr, const float (*uv)[2] = nullptr) {
  gal::CGeometry::TRef quad = gal::CGeometry::Create(name, gal::TResourceLoader(), dtl::any(), false);
  quad->Setup(0, format, 0);
  EXPECT_EQ(quad->ResizeSubSet(quad->AddSubSet(qot::HashStringNS("m"), nullptr, 0), 4, 6), 1);
  EXPECT_EQ(quad->Lock(gal::CGeometryBuffer::kLockWrite, -1), 1);
  gal::CGeometryData* streams = quad->GetVertexFormat();
  for (u32 i = 0; i < 4; ++i) {
    std::memcpy(streams->GetStream(1).mBegin + i * streams->GetStream(1).mStride, positions[i], 12);
    if (rgba && (format & gal::VertexFormat::kColor0))
      std::memcpy(streams->GetStream(5).mBegin + i * streams->GetStream(5).mStride, rgba[i], 4);
    if (uv && (format & gal::VertexFormat::kTexUV0))
      std::memcpy(streams->GetStream(6).mBegin + i * streams->GetStream(6).mStride, uv[i], 8);
  }
  const u16 order[6] = {0, 1, 2, 0, 2, 3};
  for (u32 i = 0; i < 6; ++i) {
    const u16 index = u16(order[i] + quad->GetFirstVertex());
    std::memcpy(streams->GetStream(0).mBegin + i * 2, &index, 2);
  }
  EXPECT_EQ(quad->Unlock(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0), 1);
  return quad;
}

}  // namespace qoz::test
