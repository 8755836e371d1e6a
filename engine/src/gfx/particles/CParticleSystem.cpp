#include "gfx/particles/CParticleSystem.h"

#include <cmath>

#include "ParticleTables.h"
#include "qot/random.h"

namespace qoz::gfx {

namespace {

using V3 = GVec3<float>;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kBig = 3.402823e38f;
constexpr float kPrewarmStep = 0.033333335f;
u8 gVariantCounter = 0;

float Lerp(float a, float b, float t) { return a + t * (b - a); }
float Random(const float (&range)[2]) { return Lerp(range[0], range[1], qot::RandomFloat()); }
float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(const V3& a, const V3& b) { return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
// A vector without length stays as it is: no direction rather than NaN.
V3 Normalised(const V3& v) {
  const float l = std::sqrt(Dot(v, v));
  return l > 0.0f && std::isfinite(l) ? v / l : v;
}
V3 Rotate(const GVec4<float>& q, const V3& v) {
  const V3 u(q.x, q.y, q.z);
  const V3 t = Cross(u, v) * 2.0f;
  return v + t * q.w + Cross(u, t);
}
// trunc(x) taken modulo 2^bits, for fixed-point counters that wrap: no undefined conversion however
// large the value, and 0 for a value that is not a number.
s64 TruncWrapped(float x, double modulus) {
  // The common case converts directly; the result is the same modulo the counter's range.
  if (x > -2147483648.0f && x < 2147483648.0f) return s64(s32(x));
  if (!std::isfinite(x)) return 0;
  return s64(std::fmod(std::trunc(double(x)), modulus));
}

}  // namespace

namespace particles {

const TQuarterTable& QuarterTable() {
  static const TQuarterTable table = [] {
    TQuarterTable t;
    for (u32 i = 0; i < 32; ++i) {
      const double a = double(i) * 3.14159265358979323846 / 64.0;
      t.c[i] = float(std::cos(a));
      t.s[i] = float(std::sin(a));
    }
    return t;
  }();
  return table;
}

}  // namespace particles

void CParticleSystem::SetVariantCounter(u8 value) { gVariantCounter = value & 15; }

CParticleSystem::CParticleSystem() {
  particles::QuarterTable();
  mCornerTable.resize(128, V3());
  RebuildUVGrid();
  mSet.mSizeX.SetKey(qot::HashStringNS("SizeX"));
  mSet.mSizeY.SetKey(qot::HashStringNS("SizeY"));
  mSet.mColor.SetKey(qot::HashStringNS("color"));
  mSet.mAlpha.SetKey(qot::HashStringNS("alpha"));
  mSet.mAcceleration.SetKey(qot::HashStringNS("acceleration"));
  mSet.mRotationSpeed.SetKey(qot::HashStringNS("rotation_speed"));
}

CParticleSystem::~CParticleSystem() = default;

void CParticleSystem::RebuildUVGrid() {
  const u32 cols = mSet.mSpriteColumns, rows = mSet.mSpriteRows;
  if (!mUVGrid.resize((cols + 1) * (rows + 1), GVec2<float>())) return;
  for (u32 i = 0; i <= rows; ++i)
    for (u32 j = 0; j <= cols; ++j) mUVGrid[i * (cols + 1) + j] = GVec2<float>(float(j) / float(cols), float(i) / float(rows));
}

void CParticleSystem::UpdateCornerOrder() {
  static const u8 kOrders[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
  const u32 k = (mSet.mFlipU ? 1u : 0u) | (mSet.mFlipV ? 2u : 0u);
  for (u32 i = 0; i < 4; ++i) mCornerOrder[i] = kOrders[k][i];
}

void CParticleSystem::UpdateBoundsMargin() {
  const float x = mSet.mSizeX.GetMaxValue(), y = mSet.mSizeY.GetMaxValue();
  mBoundsMargin = 0.5f * (x > y ? x : y);
}

void CParticleSystem::UpdateRotatedDirection() {
  mSet.mRotatedDirection = Normalised(Rotate(mSet.mRotation, mSet.mDirection));
}

void CParticleSystem::SetSizeX(unsigned count, const float (&ranges)[8]) {
  mSet.mSizeX.SetRanges(count, ranges);
  mSet.mSizeX.SetRangeLimits(0.0f, kBig);
  for (auto& v : mSizeXVar) v.Init(mSet.mSizeX, 0.0f);
  UpdateBoundsMargin();
}

void CParticleSystem::SetSizeY(unsigned count, const float (&ranges)[8]) {
  mSet.mSizeY.SetRanges(count, ranges);
  mSet.mSizeY.SetRangeLimits(0.0f, kBig);
  for (auto& v : mSizeYVar) v.Init(mSet.mSizeY, 0.0f);
  UpdateBoundsMargin();
}

void CParticleSystem::SetColor(unsigned count, const GColor<float> (&ranges)[8]) {
  mSet.mColor.SetRanges(count, ranges);
  mSet.mColor.SetRangeLimits(GColor<float>(0, 0, 0, 1), GColor<float>(1, 1, 1, 1));
  for (auto& v : mColorVar) v.Init(mSet.mColor, GColor<float>(0, 0, 0, 1));
}

void CParticleSystem::SetAlpha(unsigned count, const float (&ranges)[8]) {
  mSet.mAlpha.SetRanges(count, ranges);
  mSet.mAlpha.SetRangeLimits(0.0f, 1.0f);
  for (auto& v : mAlphaVar) v.Init(mSet.mAlpha, 0.0f);
}

void CParticleSystem::SetAcceleration(unsigned count, const float (&ranges)[8]) {
  mSet.mAcceleration.SetRanges(count, ranges);
  for (auto& v : mAccelerationVar) v.Init(mSet.mAcceleration, 1.17549435e-38f);
}

void CParticleSystem::SetRotationSpeed(unsigned count, const float (&ranges)[8]) {
  mSet.mRotationSpeed.SetRanges(count, ranges);
  for (auto& v : mRotationSpeedVar) v.Init(mSet.mRotationSpeed, 1.17549435e-38f);
}

void CParticleSystem::SetDirRand(unsigned axis, float minDegrees, float maxDegrees) {
  if (axis > 2) return;
  constexpr float k = 3.14159265f / 180.0f;
  mSet.mDirRand[axis][0] = minDegrees * k;
  mSet.mDirRand[axis][1] = maxDegrees * k;
}

void CParticleSystem::SetEmissionsPerSecond(float value) {
  mSet.mEmissionsPerSecond = value;
  mEmitTimer = value > 0.0f ? 1.0f / value : 0.0f;
}

void CParticleSystem::SetLimitByTime(float seconds, bool keep) {
  mSet.mLimitMode = kLimitTime;
  mSet.mMaxElapsedTime = seconds;
  if (!keep) mElapsed = 0.0f;
}

void CParticleSystem::SetLimitByCount(u32 count, bool keep) {
  mSet.mLimitMode = kLimitCount;
  mSet.mMaxEmitted = count;
  if (!keep) mEmitted = 0;
}

void CParticleSystem::SetSparks(bool on, float length, bool fixed) {
  mSet.mSparks = on;
  if (!on) return;
  mSet.mSparkLength = length;
  mSet.mSparkSpeedDependant = !fixed;
}

void CParticleSystem::SetNumSprites(u32 columns, u32 rows) {
  // No columns would divide by zero when a start frame is drawn; a huge sheet would hold a huge grid.
  columns = columns < 1 ? 1 : (columns > kMaxSpriteCells ? kMaxSpriteCells : columns);
  const u32 maxRows = kMaxSpriteCells / columns;
  rows = rows < 1 ? 1 : (rows > maxRows ? maxRows : rows);
  if (columns == mSet.mSpriteColumns && rows == mSet.mSpriteRows) return;
  mSet.mSpriteColumns = columns;
  mSet.mSpriteRows = rows;
  RebuildUVGrid();
}

void CParticleSystem::SetLifetime(float min, float max) {
  min = min < 0.0f ? 0.0f : min;
  max = max < 0.0f ? 0.0f : max;
  mSet.mLifetime[0] = min;
  mSet.mLifetime[1] = max < min ? min : max;
}

void CParticleSystem::SetStartSpeed(float min, float max) {
  mSet.mStartSpeed[0] = min;
  mSet.mStartSpeed[1] = max < min ? min : max;
}

void CParticleSystem::SetDirection(const GVec3<float>& direction) {
  const V3 d = Normalised(direction);
  if (d == mSet.mDirection) return;
  mSet.mDirection = d;
  UpdateRotatedDirection();
}

void CParticleSystem::SetRotation(const GVec4<float>& rotation) {
  if (rotation == mSet.mRotation) return;
  mSet.mRotation = rotation;
  UpdateRotatedDirection();
}

void CParticleSystem::SetFlip(bool u, bool v) {
  mSet.mFlipU = u;
  mSet.mFlipV = v;
  UpdateCornerOrder();
}

void CParticleSystem::SetMaxParticles(u32 capacity) {
  mPool.Resize(capacity > kMaxParticles ? kMaxParticles : capacity);
}

void CParticleSystem::InitVariants() {
  mBoxMin = V3(1, 1, 1);
  mBoxMax = V3(-1, -1, -1);
  mSet.mSizeX.SetKey(qot::HashStringNS("SizeX"));
  mSet.mSizeY.SetKey(qot::HashStringNS("SizeY"));
  mSet.mColor.SetKey(qot::HashStringNS("color"));
  mSet.mAlpha.SetKey(qot::HashStringNS("alpha"));
  mSet.mAcceleration.SetKey(qot::HashStringNS("acceleration"));
  mSet.mRotationSpeed.SetKey(qot::HashStringNS("rotation_speed"));
  for (u32 v = 0; v < kVariants; ++v) {
    mSizeXVar[v].Init(mSet.mSizeX, 0.0f);
    mSizeYVar[v].Init(mSet.mSizeY, 0.0f);
    mColorVar[v].Init(mSet.mColor, GColor<float>(0, 0, 0, 1));
    mAlphaVar[v].Init(mSet.mAlpha, 0.0f);
    mAccelerationVar[v].Init(mSet.mAcceleration, 1.17549435e-38f);
    mRotationSpeedVar[v].Init(mSet.mRotationSpeed, 1.17549435e-38f);
  }
  UpdateCornerOrder();
}

void CParticleSystem::Restart() {
  mPool.Reset();
  mElapsed = 0.0f;
  mEmitted = 0;
  mLoopTimer = mStartTimer = 0.0f;
  mShuffleOffset = mShuffleCounter = 0;
  mPrewarmed = false;
  mEmitTimer = mSet.mEmissionsPerSecond > 0.0f ? 1.0f / mSet.mEmissionsPerSecond : 0.0f;
}

void CParticleSystem::CopySettings(const CParticleSystem& other) {
  if (&other == this) return;
  mSet = other.mSet;
  mMatrix = GMat3x4<float>::Identity();
  mEmitterPos = V3(0, 0, 0);
  RebuildUVGrid();
  mBoundsMargin = other.mBoundsMargin;
  mPool.Resize(other.mPool.GetCapacity());
  mPool.SetSortType(other.mPool.GetSortType());
  InitVariants();
  Restart();
}

void CParticleSystem::RadialOffset(float angle, float radius, GVec3<float>& out) const {
  // Angles outside [0, 2pi) (negative angular speeds, rounding at 2pi) still land on the table.
  float a = std::isfinite(angle) ? std::fmod(angle, kTwoPi) : 0.0f;
  if (a < 0.0f) a += kTwoPi;
  u32 q = u32(a / kHalfPi);
  if (q > 3) q = 3;
  u32 i = u32((a - float(q) * kHalfPi) / kHalfPi * 32.0f);
  if (i > 31) i = 31;
  const particles::TQuarterTable& t = particles::QuarterTable();
  const float c0 = t.c[i], s0 = t.s[i];
  float c, s;
  switch (q) {
    case 0: c = c0, s = s0; break;
    case 1: c = -s0, s = c0; break;
    case 2: c = -c0, s = -s0; break;
    default: c = s0, s = -c0; break;
  }
  out = (mAxisU * -s + mAxisV * c) * radius;
}

bool CParticleSystem::Step(float dt, const GMat3x4<float>& world) {
  mMatrix = GMat3x4<float>::Identity();
  mEmitterPos = world.Translation();
  if (mSet.mRelativeToParent) mMatrix.SetTranslation(mEmitterPos);
  if (!mSet.mEmitterAlign2Cam) {
    mAxisU = Rotate(mSet.mRotation, V3(1, 0, 0));
    mAxisV = Rotate(mSet.mRotation, V3(0, 1, 0));
    mBoxCorner[0] = Rotate(mSet.mRotation, mSet.mAreaMin);
    mBoxCorner[1] = Rotate(mSet.mRotation, mSet.mAreaMax);
  } else {
    mBoxCorner[0] = mSet.mAreaMin;
    mBoxCorner[1] = mSet.mAreaMax;
  }
  if (mStartTimer < mSet.mStartWait) {
    mStartTimer += dt;
    return true;
  }
  if (!mPrewarmed && mSet.mStartTimeOffset != 0.0f) {
    mPrewarmed = true;
    // A huge offset from data is cut at a bounded amount of work: a step costs about its live
    // particles, its emission rounds and a fixed share of its own.
    const double rounds = mSet.mEmissionsPerSecond > 0.0f ? double(mSet.mEmissionsPerSecond) * kPrewarmStep + 1.0 : 0.0;
    const u64 cost = 64 + u64(mPool.GetCapacity()) + (rounds < kMaxEmissionsPerStep ? u64(rounds) : kMaxEmissionsPerStep);
    const u64 steps = kPrewarmWork / cost > kMaxPrewarmSteps ? kPrewarmWork / cost : kMaxPrewarmSteps;
    float counter = 0.0f;
    for (u64 n = 0; mSet.mStartTimeOffset > 0.0f && counter < mSet.mStartTimeOffset && n < steps; ++n) {
      Step(kPrewarmStep, world);
      counter += kPrewarmStep;
    }
  }
  StepOnce(dt, world);
  return true;
}

void CParticleSystem::StepOnce(float dt, const GMat3x4<float>& world) {
  const bool limited = (mSet.mLimitMode == kLimitTime && mSet.mMaxElapsedTime <= mElapsed) ||
                       (mSet.mLimitMode == kLimitCount && mSet.mMaxEmitted <= mEmitted);
  if (limited) {
    if (mSet.mLoop && mPool.GetCount() == 0) {
      mLoopTimer += dt;
      if (mLoopTimer >= mSet.mLoopDelay) Restart();
    }
  } else if (mSet.mEmitting) {
    mEmitTimer += dt;
    const float period = mSet.mEmissionsPerSecond > 0.0f ? 1.0f / mSet.mEmissionsPerSecond : INFINITY;
    for (u32 rounds = 0; mEmitTimer >= period; ++rounds) {
      // The rate from data may ask for more rounds than a frame can hold: the backlog is dropped.
      if (rounds == kMaxEmissionsPerStep ||
          (rounds >= kBusyEmissionsPerStep && mPool.GetCount() == mPool.GetCapacity())) {
        mEmitTimer = 0.0f;
        break;
      }
      mEmitTimer -= period;
      Emit(period);
    }
  }
  Simulate(dt);
  // Bounds in the emitter's space.
  const u32 n = mPool.GetCount();
  if (n == 0) {
    mBoxMin = V3(1, 1, 1);
    mBoxMax = V3(-1, -1, -1);
  } else {
    const V3 m(mBoundsMargin, mBoundsMargin, mBoundsMargin);
    mBoxMin -= m;
    mBoxMax += m;
    if (!mSet.mRelativeToParent) {
      const V3 t = world.Translation();
      const GMat3x3<float> r = world.Rotation();
      auto local = [&](const V3& p) {
        const V3 d = p - t;
        return V3(r.m[0] * d.x + r.m[3] * d.y + r.m[6] * d.z, r.m[1] * d.x + r.m[4] * d.y + r.m[7] * d.z,
                  r.m[2] * d.x + r.m[5] * d.y + r.m[8] * d.z);
      };
      // Every corner of the world box: a turned box's two corners alone can land crossed.
      const V3 lo = mBoxMin, hi = mBoxMax;
      for (int c = 0; c < 8; ++c) {
        const V3 p = local(V3(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z));
        if (c == 0) {
          mBoxMin = mBoxMax = p;
          continue;
        }
        mBoxMin = V3(p.x < mBoxMin.x ? p.x : mBoxMin.x, p.y < mBoxMin.y ? p.y : mBoxMin.y,
                     p.z < mBoxMin.z ? p.z : mBoxMin.z);
        mBoxMax = V3(p.x > mBoxMax.x ? p.x : mBoxMax.x, p.y > mBoxMax.y ? p.y : mBoxMax.y,
                     p.z > mBoxMax.z ? p.z : mBoxMax.z);
      }
    }
  }
  mSphereCentre = (mBoxMin + mBoxMax) * 0.5f;
  const V3 h = (mBoxMax - mBoxMin) * 0.5f;
  mSphereRadius = h.x > h.y ? (h.x > h.z ? h.x : h.z) : (h.y > h.z ? h.y : h.z);
}

void CParticleSystem::Emit(float period) {
  u32 n = 0;
  CRangedValue<unsigned int>::TypedLerp(mSet.mParticlesPerEmission[0], mSet.mParticlesPerEmission[1],
                                        qot::RandomFloat(), n);
  if (mSet.mLimitMode == kLimitCount) {
    const u32 left = mSet.mMaxEmitted > mEmitted ? mSet.mMaxEmitted - mEmitted : 0;
    n = n < left ? n : left;
  }
  CParticlePool::TIterator it;
  mPool.Allocate(n, it);
  mElapsed += period;
  const u32 got = it.Left();
  mEmitted = mEmitted > 0xFFFFFFFFu - got ? 0xFFFFFFFFu : mEmitted + got;
  const CParticlePool::TArrays& a = it.Arrays();
  const u32 cells = mSet.mSpriteColumns * mSet.mSpriteRows;
  for (; it.Valid(); it.Next()) {
    const u32 i = it.Index();
    a.age[i] = 0.0f;
    a.lifetime[i] = Random(mSet.mLifetime);
    V3 p;
    if (!mSet.mRadial) {
      p.x = Lerp(mBoxCorner[0].x, mBoxCorner[1].x, qot::RandomFloat());
      p.y = Lerp(mBoxCorner[0].y, mBoxCorner[1].y, qot::RandomFloat());
      p.z = Lerp(mBoxCorner[0].z, mBoxCorner[1].z, qot::RandomFloat());
    } else {
      a.angularSpeed[i] = Random(mSet.mAngularSpeed);
      a.expansiveSpeed[i] = Random(mSet.mExpansiveSpeed);
      a.angle[i] = Lerp(0.0f, kTwoPi, qot::RandomFloat());
      a.radius[i] = Random(mSet.mRadialArea);
      RadialOffset(a.angle[i], a.radius[i], p);
      a.radialOffset[i] = p;
    }
    if (!mSet.mRelativeToParent) p += mEmitterPos;
    a.position[i] = p;
    double half[3];
    for (u32 k = 0; k < 3; ++k) half[k] = double(Random(mSet.mDirRand[k])) * 0.5;
    const double cx = std::cos(half[0]), sx = std::sin(half[0]);
    const double cy = std::cos(half[1]), sy = std::sin(half[1]);
    const double cz = std::cos(half[2]), sz = std::sin(half[2]);
    const GVec4<float> q(float(sx * cy * cz + cx * sy * sz), float(cx * sy * cz - sx * cy * sz),
                         float(cx * cy * sz - sx * sy * cz), float(cx * cy * cz + sx * sy * sz));
    const V3 d = Rotate(q, mSet.mRotatedDirection);
    a.direction[i] = d;
    a.velocity[i] = d * Random(mSet.mStartSpeed);
    a.rotationPhase[i] = 0.0f;
    u32 f = 0;
    if (mSet.mRandomInitialSprite) {
      if (!mSet.mSpriteRepetitions) {
        const u32 c = mShuffleCounter;
        mShuffleCounter = c + 1;
        if (c >= cells) {
          mShuffleCounter = 0;
          CRangedValue<unsigned int>::TypedLerp(0u, cells, qot::RandomFloat(), mShuffleOffset);
        }
        f = (mShuffleCounter + mShuffleOffset) % cells;
      } else {
        f = u32(qot::RandomFloat() * float(cells));
        if (f >= cells) f = cells - 1;
      }
    }
    a.spriteFrame[i] = f << 16;
    a.gravitySpeed[i] = 0.0f;
    a.sizeX[i] = a.sizeY[i] = a.alpha[i] = a.acceleration[i] = a.rotationSpeed[i] = 0.0f;
    a.color[i] = GColor<float>();
    a.variant[i] = gVariantCounter;
    gVariantCounter = u8((gVariantCounter + 1) & 15);
  }
}

void CParticleSystem::Simulate(float dt) {
  mBoxMin = V3(kBig, kBig, kBig);
  mBoxMax = V3(-kBig, -kBig, -kBig);
  const float g = mSet.mGravity * dt;
  const u32 cells = mSet.mSpriteColumns * mSet.mSpriteRows;
  const s64 frameStep = TruncWrapped(mSet.mSpriteFramerate * dt * 65536.0f, 4294967296.0);
  CParticlePool::TArrays a = mPool.GetArrays();
  const u32 steps = mPool.GetCount();
  u32 i = 0;
  for (u32 s = 0; s < steps; ++s) {
    a.age[i] += dt;
    if (a.age[i] > a.lifetime[i]) {
      // The last particle moves into this slot and is visited next.
      mPool.Kill(i);
      continue;
    }
    // A lifetime of 0 seen at age 0 (a step of no time) is the end of the curve, not 0 / 0.
    const float t = a.lifetime[i] > 0.0f ? a.age[i] / a.lifetime[i] : 1.0f;
    const u32 v = a.variant[i] & 15;
    a.sizeX[i] = mSizeXVar[v].Interpolate(t);
    a.sizeY[i] = mSizeYVar[v].Interpolate(t);
    a.color[i] = mColorVar[v].Interpolate(t);
    a.alpha[i] = mAlphaVar[v].Interpolate(t);
    a.acceleration[i] = mAccelerationVar[v].Interpolate(t);
    a.rotationSpeed[i] = mRotationSpeedVar[v].Interpolate(t);
    a.gravitySpeed[i] += g;
    a.velocity[i] += a.direction[i] * (a.acceleration[i] * dt);
    a.velocity[i].z += a.gravitySpeed[i] * dt;
    if (!mSet.mRadial) {
      a.position[i] += a.velocity[i] * dt;
    } else {
      a.radius[i] += a.expansiveSpeed[i] * dt;
      a.angle[i] += a.angularSpeed[i] * dt;
      if (a.angle[i] > kTwoPi) a.angle[i] -= kTwoPi;
      V3 r;
      RadialOffset(a.angle[i], a.radius[i], r);
      a.position[i] += (r - a.radialOffset[i]) + a.velocity[i] * dt;
      a.radialOffset[i] = r;
    }
    const s64 turn = TruncWrapped(a.rotationSpeed[i] * dt * -65536.0f, 8388608.0);
    a.rotationPhase[i] = float((s64(a.rotationPhase[i]) + turn) & 0x7FFFFF);
    u32 frame = u32(u64(a.spriteFrame[i]) + u64(frameStep));
    if ((frame >> 16) >= cells) frame &= 0xFFFF;
    a.spriteFrame[i] = frame;
    const V3& p = a.position[i];
    if (p.x < mBoxMin.x) mBoxMin.x = p.x;
    if (p.y < mBoxMin.y) mBoxMin.y = p.y;
    if (p.z < mBoxMin.z) mBoxMin.z = p.z;
    if (p.x > mBoxMax.x) mBoxMax.x = p.x;
    if (p.y > mBoxMax.y) mBoxMax.y = p.y;
    if (p.z > mBoxMax.z) mBoxMax.z = p.z;
    ++i;
  }
}

}  // namespace qoz::gfx
