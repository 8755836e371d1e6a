// What the drawing suites draw with: a flat-colour shader, a quad of four corners, a solid texture.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gal/CGeometry.h"
#include "gal/CTexture.h"
#include "gal/galTexture.h"
#include "gal/gles20/gles20.h"
#include "qot/strings/CHStrMgr.h"

namespace qoz::test {

// A flat-colour shader of the gles20 profile with one pass, "DiffuseOpaque", and a "Tint".
inline const char* const kTintShader =
    "{ .Profiles { .gles20 {"
    " .Properties [ [ \"Tint\" \"color\" 1 [ 1.0 1.0 1.0 1.0 ] ] ]"
    " .PixelModes { .Opaque { .DepthFunc Always .CullFace None } }"
    " .Variations [ [ Flat Opaque ] ]"
    " .Passes { .DiffuseOpaque [ ( Return 0 ) ] }"
    " .Programs { .Flat { .Properties [ \"Tint\" ] .Variations { .plain {"
    " .VS \"uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; attribute vec3 g_vPosData;"
    " void main() { gl_Position = g_mWorld2View * (g_mObj2World * vec4(g_vPosData, 1.0)); }\""
    " .FS \"precision mediump float; uniform vec4 g_vTint; void main() { gl_FragColor = g_vTint; }\""
    " .Streams [ \"g_vPosData\" ] } } } } } } }";

// Two triangles over the four corners (in order round the quad), in one sub-set "m".
inline gal::CGeometry::TRef MakeQuad(const char* name, const float (&corners)[4][3]) {
  gal::CGeometry::TRef quad = gal::CGeometry::Create(name, gal::TResourceLoader(), dtl::any(), false);
  quad->Setup(0, gal::VertexFormat::kPosition, 0);
  EXPECT_EQ(quad->ResizeSubSet(quad->AddSubSet(qot::HashStringNS("m"), nullptr, 0), 4, 6), 1);
  EXPECT_EQ(quad->Lock(gal::CGeometryBuffer::kLockWrite, -1), 1);
  gal::CGeometryData* streams = quad->GetVertexFormat();
  for (u32 v = 0; v < 4; ++v)
    std::memcpy(streams->GetStream(1).mBegin + v * streams->GetStream(1).mStride, corners[v], 12);
  const u16 order[6] = {0, 1, 2, 0, 2, 3};
  for (u32 i = 0; i < 6; ++i) {
    const u16 index = u16(order[i] + quad->GetFirstVertex());
    std::memcpy(streams->GetStream(0).mBegin + i * 2, &index, 2);
  }
  EXPECT_EQ(quad->Unlock(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0), 1);
  return quad;
}

// A texture of one opaque colour, width x height texels.
inline galTexture SolidTexture(const char* name, u32 width, u32 height, u8 r, u8 g, u8 b) {
  gal::CTexture::TRef texture = gal::CTexture::Create(qot::HashStringNS(name), gal::TResourceLoader(), dtl::any(), false);
  galTexture handle;
  handle.InitCreated(texture.get());
  std::vector<u8> texels;
  for (u32 i = 0; i < width * height; ++i) texels.insert(texels.end(), {r, g, b, 255});
  const gal::gles20::TMipEntry entry{texels.data(), texels.data() + texels.size()};
  EXPECT_TRUE(handle.Upload2D(GVec2<u32>(width, height), 2, &entry, false));
  return handle;
}

}  // namespace qoz::test
