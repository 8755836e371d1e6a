#pragma once
// Effect visuals made through the manager from text descriptions, and the vertices and indices
// their geometry holds read back.
#include <vector>

#include "DescFixture.h"
#include "gal/CGeometryData.h"
#include "gal/CRenderTarget.h"
#include "gal/CRenderAPI.h"
#include "gfx/api/CManager.h"
#include "qot/modules/Services.h"

namespace qoz::test {

struct TDrawn {
  std::vector<GVec3<float>> positions;
  std::vector<u32> colors;
  std::vector<GVec2<float>> uvs;
  std::vector<u32> indices;  // relative to the subset's first vertex
};

inline TDrawn ReadGeometry(gal::CGeometry& g, u32 subset) {
  TDrawn out;
  if (subset >= g.GetSubSetCount() || g.LockRead(s32(subset)) != 1) return out;
  const gal::CGeometryData* data = g.GetVertexFormat();
  const u32 n = g.GetSubSet(subset).GetVertexCount();
  const u32 base = g.GetFirstVertex() + g.GetSubSet(subset).mFirstVertex;
  const auto& p = data->GetStream(1);
  const auto& c = data->GetStream(5);
  const auto& t = data->GetStream(6);
  const auto& x = data->GetStream(0);
  for (u32 i = 0; i < n && p.mBegin; ++i) {
    GVec3<float> v;
    std::memcpy(&v.x, p.mBegin + u64(i) * p.mStride, 12);
    out.positions.push_back(v);
    if (c.mBegin) {
      u32 rgba;
      std::memcpy(&rgba, c.mBegin + u64(i) * c.mStride, 4);
      out.colors.push_back(rgba);
    }
    if (t.mBegin) {
      GVec2<float> uv;
      std::memcpy(&uv.x, t.mBegin + u64(i) * t.mStride, 8);
      out.uvs.push_back(uv);
    }
  }
  for (u32 k = 0; x.mBegin && k < g.GetSubSet(subset).GetIndexCount(); ++k) {
    u16 index;
    std::memcpy(&index, x.mBegin + u64(k) * 2, 2);
    out.indices.push_back(u32(index) - base);
  }
  g.Unlock(gal::CGeometry::kBVKeep, 0, 0, 0, 0, 0, 0, 0);
  return out;
}

inline gal::CGeometry* OwnGeometry(const gfx::CVisual& v) {
  return v.GetOwnGeometry() ? v.GetOwnGeometry()->GetResource() : nullptr;
}

// The main render target looking from `eye` at `at`, y up, for visuals that face the camera.
inline gal::CRenderTarget& ViewFrom(const GVec3<float>& eye, const GVec3<float>& at) {
  gal::CRenderTarget& target = *qot::GetRenderAPI()->GetMainTarget();
  const GVec3<float> f = Normalized(at - eye);
  const GVec3<float> s = Normalized(Cross(f, GVec3<float>(0, 1, 0)));
  const GVec3<float> u = Cross(s, f);
  GMat3x4<float> v;
  const GVec3<float> rows[3] = {s, u, -f};
  for (u32 i = 0; i < 3; ++i) {
    v.m[i * 4] = rows[i].x, v.m[i * 4 + 1] = rows[i].y, v.m[i * 4 + 2] = rows[i].z;
    v.m[i * 4 + 3] = -Dot(rows[i], eye);
  }
  target.SetView(v);
  return target;
}

inline gfx::CVisual::TRef MakeVisual(TextDoc& doc, const char* kind) {
  gfx::CManager* m = gfx::CManager::Get();
  return m && doc.ok ? m->CreateVisual(doc.Root().GetRef(), HS(kind)) : gfx::CVisual::TRef();
}

}  // namespace qoz::test
