#pragma once
// qoz::phy::CRayCastQuery: the object behind phyRayCastQuery. It walks its universe's broad phase
// with that broad phase's ray iterator and tests each proxy's shape.
#include "phy/CEntityProxy.h"
#include "phy/phyRayCastQuery.h"
#include "qot/dtl/CRefCount.h"

namespace qoz::phy {

class IEntity;
class CUniverse;
class CConstrainedParticleSystem;
namespace bp {
class IRayCastIterator;
}

class CRayCastQuery : public dtl::CRefCount {
 public:
  CRayCastQuery() = default;
  ~CRayCastQuery() override;

  // The words the ray's filters read, in this order.
  struct TFilterContext {
    std::uintptr_t mExcludedProxy;
    std::uintptr_t mExcludedOwner;
    u32 mClassMask;
    u32 mThickClasses;
  };

  void Setup(CUniverse* universe, u32 flags, const GVec3<float>& origin, const GVec3<float>& direction, float length,
             float radius, std::uintptr_t excludedProxy, std::uintptr_t excludedOwner, u32 classMask,
             u32 thickClasses);
  bool First(phyRayCastHit& hit);
  bool Next(phyRayCastHit& hit);
  void SetMaxDistance(float distance) { mTMax = distance; }
  bool GetClosest(phyRayCastHit& hit) const;
  bool FindClosest(phyRayCastHit& hit);

  float GetTMin() const { return mTMin; }
  float GetTMax() const { return mTMax; }
  u32 GetHitCount() const { return mHitCount; }

  static u32 ClassFilter(void* object, void* data, void* context);
  static u32 ExclusionFilter(void* object, void* data, void* context);

 private:
  // The universe, or null when the query was never set up or its universe has gone.
  CUniverse* GetLiveUniverse() const;
  void ClearStack();
  // Pops the walk in progress, letting go of the rigid system it runs in.
  void Pop();
  // Pushes the walk of a rigid system's own broad phase along the part of the ray over its bounds.
  void Enter(IEntity* system);
  bool TestEntity(IEntity* entity, phyRayCastHit& hit) const;
  bool TestParticles(CConstrainedParticleSystem* particles, phyRayCastHit& hit) const;
  static constexpr float kParticleRayRadius = 0.1f;

  static constexpr u32 kMaxDepth = 4;

  u32 mFlags = 0;
  // A counted reference: the universe may go while the query is kept.
  CEntityProxy<IEntity>* mUniverse = nullptr;
  GVec3<float> mOrigin;
  GVec3<float> mDirection;
  float mLength = 0.0f;
  float mRadius = 0.0f;
  u32 (*mFilter)(void*, void*, void*) = nullptr;
  TFilterContext mContext{0, 0, 0xFFFFFFFFu, 0};
  u32 mHitCount = 0;
  float mTMin = 0.0f;
  float mTMax = -1.0f;
  phyRayCastHit mBest;
  bp::IRayCastIterator* mStack[kMaxDepth] = {};
  // For each walk, a counted reference to the rigid system whose broad phase it walks (null for the
  // universe's): a system destroyed between two hits takes its iterator with it.
  CEntityProxy<IEntity>* mSystems[kMaxDepth] = {};
  u32 mDepth = 0;
};

}  // namespace qoz::phy
