#include "Entities/CPositionDesc.h"

#include <cmath>

#include "Data/GameMath.h"
#include "phy/col/IDebugDrawer.h"
#include "qot/debug/assert.h"

namespace qoz::game {

namespace {

void ToFloats(const CPositionDesc& p, float out[10]) {
  const float values[10] = {p.mPosition.x,    p.mPosition.y,    p.mPosition.z,    p.mDirection.x, p.mDirection.y,
                            p.mDirection.z,   p.mOrientation.x, p.mOrientation.y, p.mOrientation.z, p.mOrientation.w};
  for (int i = 0; i < 10; ++i) out[i] = values[i];
}

float* Slot(CPositionDesc& p, int i) {
  float* slots[10] = {&p.mPosition.x,    &p.mPosition.y,    &p.mPosition.z,    &p.mDirection.x, &p.mDirection.y,
                      &p.mDirection.z,   &p.mOrientation.x, &p.mOrientation.y, &p.mOrientation.z, &p.mOrientation.w};
  return slots[i];
}


}  // namespace

u32 CPositionDesc::Pack(const CPositionDesc& placement, u8* buffer, u32 size) {
  if (!buffer) return 0;
  float values[10];
  ToFloats(placement, values);
  u16 halves[10];
  ConvertFloatToHalf(halves, values, 10);
  u32 written = 0;
  for (int i = 0; i < 10 && written < size; ++i) {
    buffer[written++] = u8(halves[i]);
    if (written < size) buffer[written++] = u8(halves[i] >> 8);
  }
  return written;
}

u32 CPositionDesc::Unpack(CPositionDesc& placement, const u8* buffer, u32 size) {
  if (!buffer) return 0;
  u32 read = 0;
  for (int i = 0; i < 10 && read + 2 <= size; ++i, read += 2) {
    const u16 half = u16(buffer[read] | (buffer[read + 1] << 8));
    ConvertHalfToFloat(Slot(placement, i), &half, 1);
  }
  if (read < kPackedSize) return read;
  GVec3<float>& d = placement.mDirection;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A peer's zero (or infinite, or NaN) direction would spread NaNs through every later step.
  if (!(length > 0.0f) || !std::isfinite(length)) {
    d = GVec3<float>{0.0f, -1.0f, 0.0f};
  } else {
    d.x /= length, d.y /= length, d.z /= length;
  }
  return read;
}

u32 CPositionDesc::GetChangeMask(const CPositionDesc& a, const CPositionDesc& b) {
  float va[10], vb[10];
  ToFloats(a, va);
  ToFloats(b, vb);
  u32 mask = 0;
  for (int i = 0; i < 10; ++i) {
    const float limit = i < 3 ? 0.05f : i < 6 ? 0.1f : 0.01f;
    if (std::fabs(va[i] - vb[i]) >= limit) mask |= 1u << i;
  }
  return mask;
}

void TConvexVolume::AddPoint(float x, float y, float z) {
  if (mPoints.empty()) {
    mBottom = mTop = z;
  } else {
    if (z < mBottom) mBottom = z;
    if (z > mTop) mTop = z;
  }
  mPoints.push_back(TPoint{x, y});
}

void TConvexVolume::KeepConvexCorners() {
  u32 i = 0;
  while (i < mPoints.size() && mPoints.size() > 0) {
    const u32 n = mPoints.size();
    const TPoint& prev = mPoints[(i + n - 1) % n];
    const TPoint& p = mPoints[i];
    const TPoint& next = mPoints[(i + 1) % n];
    const float turn = (next.x - prev.x) * (p.y - prev.y) - (next.y - prev.y) * (p.x - prev.x);
    const float dx = next.x - p.x, dy = next.y - p.y;
    if (turn >= 0.0f || dx * dx + dy * dy < 0.010000001f) {
      mPoints.erase(mPoints.begin() + i);
    } else {
      ++i;
    }
  }
}

bool TConvexVolume::Contains(float x, float y, float z) const {
  if (z < mBottom || z > mTop) return false;
  const u32 n = mPoints.size();
  for (u32 i = 0; i < n; ++i) {
    const TPoint& a = mPoints[i];
    const TPoint& b = mPoints[(i + 1) % n];
    if ((y - a.y) * (b.x - a.x) - (x - a.x) * (b.y - a.y) < 0.0f) return false;
  }
  return true;
}

void TConvexVolume::DebugDraw(const GVec4<float>& colour) const {
  phy::col::IDebugDrawer* drawer = phy::col::GetDebugDraw();
  if (!drawer) return;
  const u32 n = mPoints.size();
  for (u32 i = 0; i < n; ++i) {
    const TPoint& a = mPoints[i];
    const TPoint& b = mPoints[(i + 1) % n];
    for (float z : {mBottom, mTop}) drawer->DrawLine(GVec3<float>(a.x, a.y, z), GVec3<float>(b.x, b.y, z), colour, 0);
    drawer->DrawLine(GVec3<float>(a.x, a.y, mBottom), GVec3<float>(a.x, a.y, mTop), colour, 0);
  }
}

}  // namespace qoz::game
