// The quads of the live particles, built for one camera straight into the locked streams.
#include <cmath>
#include <cstring>

#include "ParticleTables.h"
#include "gfx/particles/CParticleSystem.h"

namespace qoz::gfx {

namespace {

using V3 = GVec3<float>;

V3 Row(const GMat3x4<float>& m, u32 r) { return V3(m.m[r * 4], m.m[r * 4 + 1], m.m[r * 4 + 2]); }
float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(const V3& a, const V3& b) { return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
V3 Normalised(const V3& v) {
  const float l = std::sqrt(Dot(v, v));
  return l > 0.0f && std::isfinite(l) ? v / l : V3(0, 0, 0);
}
// A channel above 1 (the last colour key is not clamped) would spill into the next byte.
u32 Channel(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 1.0f ? 255u : u32(v * 255.0f);
}

}  // namespace

void CParticleSystem::RebuildCornerTable(const V3& u, const V3& v) {
  mCornerAxes[0] = u;
  mCornerAxes[1] = v;
  // The other three quarters are the first one turned by 90 degrees each.
  const particles::TQuarterTable& t = particles::QuarterTable();
  for (u32 k = 0; k < 32; ++k) {
    const float c = t.c[k], s = t.s[k];
    mCornerTable[k] = u * c + v * s;
    mCornerTable[k + 32] = u * -s + v * c;
    mCornerTable[k + 64] = u * -c + v * -s;
    mCornerTable[k + 96] = u * s + v * -c;
  }
}

static_assert(sizeof(GVec3<float>) == 12 && sizeof(GVec2<float>) == 8, "vertex elements are packed floats");

bool CParticleSystem::BuildVertices(const TParticleStreams& out, const GMat3x4<float>& view, s32 frontFace) {
  const V3 camU = Row(view, 0), camV = Row(view, 1);
  if (mSet.mEmitterAlign2Cam) {
    mAxisU = camU;
    mAxisV = camV;
  }
  const V3 u = mSet.mParticleAlign2Cam ? camU : mAxisU;
  const V3 v = mSet.mParticleAlign2Cam ? camV : mAxisV;
  if (!(std::fabs(Dot(u, mCornerAxes[0]) - 1.0f) <= 1e-6f && std::fabs(Dot(-v, -mCornerAxes[1]) - 1.0f) <= 1e-6f))
    RebuildCornerTable(u, v);

  CParticlePool::TIterator it;
  mPool.Begin(0, mPool.GetCount(), it, true);
  V3 camera(0, 0, 0);
  if (mSet.mSparks) {
    const V3 t(view.m[3], view.m[7], view.m[11]);
    // -R^T t
    camera = -(Row(view, 0) * t.x + Row(view, 1) * t.y + Row(view, 2) * t.z);
  }
  const CParticlePool::TArrays& a = it.Arrays();
  const float S = mSet.mScale;
  const u32 cols = mSet.mSpriteColumns;
  const u32 gridSize = mUVGrid.size();
  u32 j = 0;
  for (; it.Valid(); it.Next(), ++j) {
    if (u64(j) * 4 + 4 > out.vertexCapacity || u64(j) * 6 + 6 > out.indexCapacity) break;
    const u32 i = it.Index();
    const V3& p = a.position[i];
    const float sx = a.sizeX[i], sy = a.sizeY[i];
    V3 corners[4];
    bool billboard = !mSet.mSparks;
    if (billboard) {
      V3 A = u, B = v;
      if (a.rotationPhase[i] != 0.0f) {
        const u32 k = (u32(s32(a.rotationPhase[i])) >> 16) & 127;
        A = mCornerTable[k];
        B = mCornerTable[(k + 32) & 127];
      }
      const V3 ha = A * (S * sx), hb = B * (S * sy);
      corners[0] = p - ha - hb;
      corners[1] = p + ha - hb;
      corners[2] = p - ha + hb;
      corners[3] = p + ha + hb;
    } else {
      V3 d, tail, along;
      if (!mSet.mRadial) {
        d = mSet.mSparkSpeedDependant ? a.velocity[i] : a.direction[i];
        tail = p + d * mSet.mSparkLength;
        along = a.velocity[i];
      } else {
        d = Normalised(p - mEmitterPos);
        const float length = mSet.mSparkSpeedDependant ? mSet.mSparkLength * a.expansiveSpeed[i] : mSet.mSparkLength;
        tail = p + d * length;
        along = d;
      }
      V3 w = mAxisU;
      if (mSet.mParticleAlign2Cam) {
        const V3 n = Normalised(Cross(along, camera - p));
        w = V3(S * sx * n.x, S * sy * n.y, S * sx * n.z);
      }
      if (mSet.mSparkLength >= 0.0f) {
        corners[0] = p - w, corners[1] = p + w, corners[2] = tail - w, corners[3] = tail + w;
      } else {
        corners[0] = tail - w, corners[1] = tail + w, corners[2] = p - w, corners[3] = p + w;
      }
    }
    const GColor<float>& c = a.color[i];
    const u32 rgba = Channel(c.r) | Channel(c.g) << 8 | Channel(c.b) << 16 | Channel(a.alpha[i]) << 24;
    const s32 f = s32(a.spriteFrame[i]) >> 16;
    u32 top = f <= 0 ? 0u : u32((u64(cols) + 1) * u64(u32(f)) / cols);
    // A frame past the sheet (a sheet made smaller while particles lived) stays on its last row.
    if (u64(top) + cols + 2 >= gridSize) top = gridSize >= cols + 3 ? gridSize - cols - 3 : 0;
    const u32 bottom = top + cols + 1;
    const u32 grid[4] = {bottom, bottom + 1, top, top + 1};
    GVec2<float> uv[4];
    for (u32 k = 0; k < 4; ++k) uv[mCornerOrder[k] & 3] = grid[k] < gridSize ? mUVGrid[grid[k]] : GVec2<float>();
    const u32 b = j * 4;
    const u8 bytes[4] = {u8(rgba), u8(rgba >> 8), u8(rgba >> 16), u8(rgba >> 24)};
    if (out.position && out.positionStride == 12) {
      // Packed streams: the quad's four elements at once.
      std::memcpy(out.position + u64(b) * 12, corners, 48);
    } else if (out.position) {
      for (u32 k = 0; k < 4; ++k) std::memcpy(out.position + u64(b + k) * out.positionStride, &corners[k], 12);
    }
    if (out.uv && out.uvStride == 8) std::memcpy(out.uv + u64(b) * 8, uv, 32);
    else if (out.uv)
      for (u32 k = 0; k < 4; ++k) std::memcpy(out.uv + u64(b + k) * out.uvStride, &uv[k], 8);
    if (out.color)
      for (u32 k = 0; k < 4; ++k) std::memcpy(out.color + u64(b + k) * out.colorStride, bytes, 4);
    u32 tri[6] = {b, b + 1, b + 2, b + 1, b + 3, b + 2};
    if (billboard && frontFace != 1) {
      const u32 cw[6] = {b + 2, b + 1, b, b + 2, b + 3, b + 1};
      std::memcpy(tri, cw, sizeof(tri));
    }
    if (out.index)
      for (u32 k = 0; k < 6; ++k) {
        const u16 index = u16(out.baseVertex + tri[k]);
        std::memcpy(out.index + (u64(j) * 6 + k) * 2, &index, 2);
      }
  }
  return true;
}

}  // namespace qoz::gfx
