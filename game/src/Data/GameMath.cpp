#include "Data/GameMath.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qoz::game {

namespace {

// The float values of 2 pi and pi, as the wrap compares and subtracts them.
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kPi = double(3.1415927f);

float Wrap(float value) {
  double r = std::fmod(double(value), kTwoPi);
  if (r > kPi) r -= kTwoPi;
  if (r < -kPi) r += kTwoPi;
  return float(r);
}

// rand() * 2^-31 rounds to 1.0f for the top few values; the range promises less than 1.
float UnitFactor(int r) {
  const float f = float(double(r) * (1.0 / 2147483648.0));
  return f < 1.0f ? f : 0x1.fffffep-1f;
}

u32 FloatBits(float f) {
  u32 bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

float BitsFloat(u32 bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

u16 FloatToHalf(float value) {
  const u32 f = FloatBits(value);
  const u32 sign = (f >> 16) & 0x8000;
  const u32 exponent = (f >> 23) & 0xFF;
  const u32 mantissa = f & 0x7FFFFF;
  if ((f & 0x7FFFFFFF) == 0) return u16(f >> 16);
  if (exponent == 0xFF) return mantissa ? 0xFE00 : u16(sign | 0x7C00);
  if (exponent == 0) return u16(sign);
  if (exponent >= 143) return u16(sign | 0x7C00);
  if (exponent > 112) {
    // A carry out of the mantissa runs into the exponent, up to infinity.
    u32 half = ((exponent - 112) << 10) | (mantissa >> 13);
    if (mantissa & 0x1000) ++half;
    return u16(sign | half);
  }
  if (exponent >= 102) {
    const u32 full = mantissa | 0x800000;
    const u32 shift = 126 - exponent;
    u32 half = full >> shift;
    if ((full >> (shift - 1)) & 1) ++half;
    return u16(sign | half);
  }
  return u16(sign);
}

float HalfToFloat(u16 half) {
  const u32 sign = u32(half & 0x8000) << 16;
  const u32 exponent = (half >> 10) & 0x1F;
  u32 mantissa = half & 0x3FF;
  if (exponent == 0x1F) return BitsFloat(mantissa ? 0xFFC00000u : (sign | 0x7F800000u));
  if (exponent != 0) return BitsFloat(sign | ((exponent + 112) << 23) | (mantissa << 13));
  if (mantissa == 0) return BitsFloat(sign);
  int e = 1;
  while (!(mantissa & 0x400)) {
    mantissa <<= 1;
    --e;
  }
  return BitsFloat(sign | (u32(e + 112) << 23) | ((mantissa & 0x3FF) << 13));
}

}  // namespace

void QuatFromAngleZ(TMathQuat& out, float angle) {
  const double half = -double(angle) / 2;
  out = {0.0f, 0.0f, -float(std::sin(half)), float(std::cos(half))};
}

void QuatFromElevation(TMathQuat& out, float angle) {
  const double half = double(angle) / 2;
  out = {-float(std::sin(half)), 0.0f, 0.0f, float(std::cos(half))};
}

void RotateReferenceAxis(TMathVec3& out, const TMathQuat& q) {
  out = {-2 * (q.x * q.y - q.z * q.w), 2 * (q.x * q.x + q.z * q.z) - 1, -2 * (q.y * q.z + q.x * q.w)};
}

float AngleZOfQuat(const TMathQuat& q) {
  return float(std::atan2(double(2 * (q.x * q.y + q.z * q.w)), double(1 - 2 * (q.y * q.y + q.z * q.z))));
}

void QuatFromDownTo(TMathQuat& out, const TMathVec3& v) {
  const float up = 1 - v.y;
  const float d = std::sqrt(up * up + v.x * v.x + v.z * v.z);
  if (std::fabs(d) < 1e-6f) {
    out = {0.0f, 0.0f, 1.0f, 0.0f};
    return;
  }
  out = {-v.z / d, 0.0f, v.x / d, up / d};
}

float AngleOfVector(const TMathVec3& v) { return float(std::atan2(double(v.x), -double(v.y))); }

float ElevationOfVector(const TMathVec3& v) { return float(std::asin(double(v.z))); }

void DirectionFromAngle(TMathVec3& out, float angle) {
  out = {float(std::sin(double(angle))), -float(std::cos(double(angle))), 0.0f};
}

float AngleDifference(float a, float b) { return Wrap(b - a); }

float WrapAngle(float x) { return Wrap(x); }

void MakeRotationFromAngles(TMathVec3& out, float heading, float elevation) {
  // The heading's half turn about +Z composed with the elevation's about -X.
  const float sh = float(std::sin(double(heading) / 2)), ch = float(std::cos(double(heading) / 2));
  const float se = float(std::sin(-double(elevation) / 2)), ce = float(std::cos(-double(elevation) / 2));
  const TMathQuat q(ch * se, sh * se, sh * ce, ch * ce);
  RotateReferenceAxis(out, q);
}

void QuatFromTo(TMathQuat& out, const TMathVec3& a, const TMathVec3& b) {
  float c = Dot(a, b);
  c = c < -1 ? -1 : (c > 1 ? 1 : c);
  const TMathVec3 n = Cross(a, b);
  const float s = Dot(n, n);
  if (s < 0.0002f) {
    out = c > 0 ? TMathQuat(0, 0, 0, 1) : TMathQuat(0, 1, 0, 0);
    return;
  }
  const float k = std::sqrt((1 - c) / 2) / std::sqrt(s);
  out = {n.x * k, n.y * k, n.z * k, std::sqrt((1 + c) / 2)};
}

bool RayTriangleIntersect(const TMathVec3& origin, const TMathVec3& direction, const TMathVec3& c0, const TMathVec3& c1,
                          const TMathVec3& c2, float tmax, float& t) {
  const TMathVec3 e1 = c1 - c0;
  const TMathVec3 normal = Cross(e1, c2 - c1);
  const float den = Dot(direction, normal);
  if (!(den < 0)) return false;
  const float w = Dot(normal, c0 - origin);
  if (!(w <= 0 && w >= tmax * den)) return false;
  const float hit = w / den;
  const TMathVec3 p = origin + direction * hit;

  // Solve in the coordinate plane that drops the normal's largest axis.
  const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  int i = 0, j = 1;
  if (ax > ay && ax > az) i = 1, j = 2;
  else if (ay >= ax && ay > az) i = 0, j = 2;
  const TMathVec3 e2 = c2 - c0, d = p - c0;
  const float det = e1[i] * e2[j] - e1[j] * e2[i];
  if (det == 0) return false;
  const float beta = (d[i] * e2[j] - d[j] * e2[i]) / det;
  const float gamma = (e1[i] * d[j] - e1[j] * d[i]) / det;
  if (!(beta >= 0 && gamma >= 0 && beta + gamma <= 1)) return false;
  t = hit;
  return true;
}

void ClosestPointOnSegment(TMathVec3& out, const TMathVec3& a, const TMathVec3& b, const TMathVec3& p) {
  const TMathVec3 dir = b - a;
  const float length = Length(dir);
  if (!(length > 0)) {
    out = a;
    return;
  }
  const float along = Dot(p - a, dir / length) / length;
  if (along >= 1) out = b;
  else if (along <= 0) out = a;
  else out = a + dir * along;
}

u16* ConvertFloatToHalf(u16* out, const float* in, u32 count) {
  if (!out || !in || !count) return out;
  for (u32 i = 0; i < count; ++i) out[i] = FloatToHalf(in[i]);
  return out;
}

float* ConvertHalfToFloat(float* out, const u16* in, u32 count) {
  if (!out || !in || !count) return out;
  for (u32 i = 0; i < count; ++i) out[i] = HalfToFloat(in[i]);
  return out;
}

void SeedRandom() { std::srand(unsigned(std::time(nullptr))); }
void SeedRandom(u32 seed) { std::srand(unsigned(seed)); }

namespace {
int LibraryRandom() { return std::rand(); }
TRandomSource gRandomSource = &LibraryRandom;

// A negative value would break the ranges below.
int Draw() {
  const int r = gRandomSource();
  return r < 0 ? 0 : r;
}
}  // namespace

TRandomSource SetRandomSource(TRandomSource source) {
  const TRandomSource previous = gRandomSource;
  gRandomSource = source ? source : &LibraryRandom;
  return previous;
}

float RandomUnit() { return UnitFactor(Draw()); }

namespace {
// low + (high - low) · u for u in [0, 1) can still round up to high in float (1000 + 1 · 0.99997 is
// 1001): the ranges are half-open, so such a result becomes the last float before high.
float BelowTop(float r, float low, float high) { return (low < high && r >= high) ? std::nextafter(high, low) : r; }
}  // namespace

float RandomFloat(float a, float b) { return BelowTop(a + (b - a) * UnitFactor(Draw()), a, b); }

int RandomInt(int low, int high) {
  if (low == high) return high;
  // Unsigned throughout: the span of the whole int range is 2^32, which wraps to 0.
  const u32 span = u32(high) - u32(low) + 1;
  const u32 r = u32(Draw());
  return int(u32(low) + (span ? r % span : r));
}

float RandomAround(const TMathVec2& centreSpread) {
  const float r = centreSpread.x + UnitFactor(Draw()) * (2 * centreSpread.y) - centreSpread.y;
  return BelowTop(r, centreSpread.x - centreSpread.y, centreSpread.x + centreSpread.y);
}

}  // namespace qoz::game
