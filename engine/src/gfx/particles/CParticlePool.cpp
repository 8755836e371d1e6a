#include "gfx/particles/CParticlePool.h"

namespace qoz::gfx {

namespace {

template <class T>
void Swap(dtl::svector<T>& v, u32 a, u32 b) {
  T t = v[a];
  v[a] = v[b];
  v[b] = t;
}

// Heap sort of the indices by age; oldest first sorts with a min-heap (the root, the youngest, goes to
// the end each round), youngest first with a max-heap.
void HeapSort(u32* order, u32 n, const float* age, bool oldestFirst) {
  auto above = [&](u32 child, u32 parent) {
    return oldestFirst ? age[order[child]] < age[order[parent]] : age[order[child]] > age[order[parent]];
  };
  auto swap = [&](u32 a, u32 b) {
    const u32 t = order[a];
    order[a] = order[b];
    order[b] = t;
  };
  for (u32 i = 1; i < n; ++i)
    for (u32 c = i; c > 0 && above(c, (c - 1) / 2); c = (c - 1) / 2) swap(c, (c - 1) / 2);
  for (u32 end = n - 1; end > 0; --end) {
    swap(0, end);
    for (u32 p = 0;;) {
      const u32 l = p * 2 + 1, r = l + 1;
      u32 top = p;
      if (l < end && above(l, top)) top = l;
      if (r < end && above(r, top)) top = r;
      if (top == p) break;
      swap(p, top);
      p = top;
    }
  }
}

}  // namespace

bool CParticlePool::Resize(u32 capacity) {
  if (capacity == GetCapacity()) return true;
  bool ok = mLifetime.resize(capacity, 0.0f) && mAge.resize(capacity, 0.0f) &&
            mPosition.resize(capacity, GVec3<float>()) && mDirection.resize(capacity, GVec3<float>()) &&
            mVelocity.resize(capacity, GVec3<float>()) && mExpansiveSpeed.resize(capacity, 0.0f) &&
            mAngularSpeed.resize(capacity, 0.0f) && mAngle.resize(capacity, 0.0f) &&
            mRadialOffset.resize(capacity, GVec3<float>()) && mRadius.resize(capacity, 0.0f) &&
            mRotationPhase.resize(capacity, 0.0f) && mSpriteFrame.resize(capacity, 0u) &&
            mGravitySpeed.resize(capacity, 0.0f) && mSizeX.resize(capacity, 0.0f) && mSizeY.resize(capacity, 0.0f) &&
            mColor.resize(capacity, GColor<float>()) && mAlpha.resize(capacity, 0.0f) &&
            mAcceleration.resize(capacity, 0.0f) && mRotationSpeed.resize(capacity, 0.0f) &&
            mVariant.resize(capacity, u8(0));
  mCount = 0;
  mOrder.clear();
  mChanged = true;
  // Arrays of differing sizes would let a walk run past the shorter ones: all or nothing.
  if (!ok && capacity != 0) Resize(0);
  return ok;
}

void CParticlePool::Reset() {
  mCount = 0;
  mOrder.clear();
  mChanged = true;
}

void CParticlePool::SetSortType(u32 type) {
  mSortType = type;
  mOrder.clear();
  if (type != kSortNone) mChanged = true;
}

CParticlePool::TArrays CParticlePool::GetArrays() {
  TArrays a;
  a.lifetime = mLifetime.data();
  a.age = mAge.data();
  a.position = mPosition.data();
  a.direction = mDirection.data();
  a.velocity = mVelocity.data();
  a.expansiveSpeed = mExpansiveSpeed.data();
  a.angularSpeed = mAngularSpeed.data();
  a.angle = mAngle.data();
  a.radialOffset = mRadialOffset.data();
  a.radius = mRadius.data();
  a.rotationPhase = mRotationPhase.data();
  a.spriteFrame = mSpriteFrame.data();
  a.gravitySpeed = mGravitySpeed.data();
  a.sizeX = mSizeX.data();
  a.sizeY = mSizeY.data();
  a.color = mColor.data();
  a.alpha = mAlpha.data();
  a.acceleration = mAcceleration.data();
  a.rotationSpeed = mRotationSpeed.data();
  a.variant = mVariant.data();
  return a;
}

void CParticlePool::Allocate(u32 n, TIterator& it) {
  const u32 room = GetCapacity() - mCount;
  const u32 k = n < room ? n : room;
  it = TIterator();
  it.mArrays = GetArrays();
  it.mIndex = mCount;
  it.mLeft = k;
  mCount += k;
  if (k > 0) mChanged = true;
}

void CParticlePool::Kill(u32 i) {
  if (mCount == 0 || i >= mCount) return;
  --mCount;
  mChanged = true;
  if (i == mCount) return;
  Swap(mLifetime, i, mCount);
  Swap(mAge, i, mCount);
  Swap(mPosition, i, mCount);
  Swap(mDirection, i, mCount);
  Swap(mVelocity, i, mCount);
  Swap(mExpansiveSpeed, i, mCount);
  Swap(mAngularSpeed, i, mCount);
  Swap(mAngle, i, mCount);
  Swap(mRadialOffset, i, mCount);
  Swap(mRadius, i, mCount);
  Swap(mRotationPhase, i, mCount);
  Swap(mSpriteFrame, i, mCount);
  Swap(mGravitySpeed, i, mCount);
  Swap(mSizeX, i, mCount);
  Swap(mSizeY, i, mCount);
  Swap(mColor, i, mCount);
  Swap(mAlpha, i, mCount);
  Swap(mAcceleration, i, mCount);
  Swap(mRotationSpeed, i, mCount);
  Swap(mVariant, i, mCount);
}

void CParticlePool::SortOrder() {
  // The order only grows up to the capacity reserved with it: no allocation while simulating.
  if (!mOrder.resize(mCount, 0u)) {
    mOrder.clear();
    return;
  }
  for (u32 i = 0; i < mCount; ++i) mOrder[i] = i;
  if (mCount > 1) HeapSort(mOrder.data(), mCount, mAge.data(), mSortType == kSortOldestFirst);
}

void CParticlePool::Begin(u32 first, u32 n, TIterator& it, bool sorted) {
  it = TIterator();
  it.mArrays = GetArrays();
  const u64 end = u64(first) + n;
  it.mLeft = u32(end < mCount ? end : mCount);
  it.mIndex = 0;
  if (!sorted) return;
  if (mChanged && mSortType != kSortNone) SortOrder();
  if (!mOrder.empty() && mOrder.size() >= it.mLeft && it.mLeft > 0) {
    it.mOrder = mOrder.data();
    it.mIndex = mOrder[0];
  }
}

}  // namespace qoz::gfx
