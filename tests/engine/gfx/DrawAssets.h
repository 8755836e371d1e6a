// What the drawing suites draw with: a flat-colour shader, a quad of four corners, a solid texture.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gal/CGeometry.h"
#include "gal/CTexture.h"
#include "gal/galTexture.h"
#include "gal/gles20/gles20.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "support/QuadGeometry.h"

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
  return MakeQuadGeometry(name, gal::VertexFormat::kPosition, corners);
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

// A geometry loaded from a mesh description file of the repository (a path below it); `doc` keeps
// the parsed description, which the geometry reads from, and must outlive it. Null when it fails.
inline gal::CGeometry::TRef LoadMeshFile(const char* name, const std::string& path, std::unique_ptr<res::CRes>& doc) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  const std::string mesh = text.str();
  doc.reset(new res::CRes());
  qot::CMemInputStream meshIn(mesh.data(), u32(mesh.size()));
  if (!res::ParseTextToRes(&meshIn, *doc)) {
    ADD_FAILURE() << path << " does not parse";
    return gal::CGeometry::TRef();
  }
  gal::CGeometry::TDescription description;
  description.mRoot = resLock(doc.get());
  description.mFormatMask = 0xFFFFFFFFu;
  gal::CGeometry::TRef geometry = gal::CGeometry::Create(
      name, gal::TResourceLoader(&gal::CGeometry::DescriptionLoader), dtl::any(description), false);
  if (!geometry || !geometry->Load()) {
    ADD_FAILURE() << path << " does not load";
    return gal::CGeometry::TRef();
  }
  return geometry;
}

}  // namespace qoz::test
