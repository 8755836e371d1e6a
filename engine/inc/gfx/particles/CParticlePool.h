#pragma once
// The live particles of one particle system as a structure of arrays: one array per attribute, all of
// the same capacity, the live particles packed at the front. Emission allocates at the end, killing
// moves the last live particle into the hole, and drawing may walk them sorted by age.
#include "numeric/GColor.h"
#include "numeric/GVec.h"
#include "qot/dtl/svector.h"

namespace qoz::gfx {

class CParticlePool {
 public:
  enum ESortType : u32 { kSortNone = 0, kSortOldestFirst = 1, kSortYoungestFirst = 2 };

  // The arrays' base pointers, valid until the capacity changes.
  struct TArrays {
    float* lifetime = nullptr;
    float* age = nullptr;
    GVec3<float>* position = nullptr;
    GVec3<float>* direction = nullptr;
    GVec3<float>* velocity = nullptr;
    float* expansiveSpeed = nullptr;
    float* angularSpeed = nullptr;
    float* angle = nullptr;
    GVec3<float>* radialOffset = nullptr;
    float* radius = nullptr;
    // 0 .. 2^23 - 1 stored as float; 2^23 is one turn.
    float* rotationPhase = nullptr;
    // 16.16 fixed point.
    u32* spriteFrame = nullptr;
    float* gravitySpeed = nullptr;
    float* sizeX = nullptr;
    float* sizeY = nullptr;
    GColor<float>* color = nullptr;
    float* alpha = nullptr;
    float* acceleration = nullptr;
    float* rotationSpeed = nullptr;
    u8* variant = nullptr;
  };

  // Walks particles in storage order or in the pool's drawing order.
  class TIterator {
   public:
    bool Valid() const { return mLeft > 0; }
    u32 Left() const { return mLeft; }
    // The slot of the current particle.
    u32 Index() const { return mIndex; }
    void Next() {
      if (mLeft == 0) return;
      if (--mLeft == 0) return;
      mIndex = mOrder ? *++mOrder : mIndex + 1;
    }
    const TArrays& Arrays() const { return mArrays; }

   private:
    friend class CParticlePool;
    TArrays mArrays;
    const u32* mOrder = nullptr;
    u32 mIndex = 0;
    u32 mLeft = 0;
  };

  CParticlePool() = default;
  CParticlePool(const CParticlePool&) = delete;
  CParticlePool& operator=(const CParticlePool&) = delete;

  // A new capacity empties the pool; false (pool emptied, capacity 0) when memory runs out.
  bool Resize(u32 capacity);
  void Reset();
  void SetSortType(u32 type);
  // Up to n slots at the end; the caller fills every attribute of each.
  void Allocate(u32 n, TIterator& it);
  // The last live particle moves into slot i.
  void Kill(u32 i);
  // sorted: in drawing order (rebuilt first while anything changed), else storage order.
  void Begin(u32 first, u32 n, TIterator& it, bool sorted);

  u32 GetCount() const { return mCount; }
  u32 GetCapacity() const { return mLifetime.size(); }
  u32 GetSortType() const { return mSortType; }
  bool IsChanged() const { return mChanged; }
  const dtl::svector<u32>& GetOrder() const { return mOrder; }
  TArrays GetArrays();

 private:
  void SortOrder();

  dtl::svector<float> mLifetime;
  dtl::svector<float> mAge;
  dtl::svector<GVec3<float>> mPosition;
  dtl::svector<GVec3<float>> mDirection;
  dtl::svector<GVec3<float>> mVelocity;
  dtl::svector<float> mExpansiveSpeed;
  dtl::svector<float> mAngularSpeed;
  dtl::svector<float> mAngle;
  dtl::svector<GVec3<float>> mRadialOffset;
  dtl::svector<float> mRadius;
  dtl::svector<float> mRotationPhase;
  dtl::svector<u32> mSpriteFrame;
  dtl::svector<float> mGravitySpeed;
  dtl::svector<float> mSizeX;
  dtl::svector<float> mSizeY;
  dtl::svector<GColor<float>> mColor;
  dtl::svector<float> mAlpha;
  dtl::svector<float> mAcceleration;
  dtl::svector<float> mRotationSpeed;
  dtl::svector<u8> mVariant;

  bool mChanged = false;
  dtl::svector<u32> mOrder;
  u32 mSortType = kSortNone;
  u32 mCount = 0;
};

}  // namespace qoz::gfx
