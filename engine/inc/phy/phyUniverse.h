#pragma once
// qoz::phyUniverse: the public handle of a universe.
#include "numeric/GPosQuat.h"
#include "phy/GProxyHandle.h"
#include "phy/phyCRS.h"
#include "phy/phyGeom.h"
#include "phy/phyGroup.h"
#include "qot/strings/HashString.h"

namespace qoz {
namespace phy {
class IEntity;
class CUniverse;

// What CreateUniverse is given. The game's universes: 2048, 10, 100, type 3 and the three vectors
// as they stand.
struct TUniverseDescriptor {
  // With the extra proxies, the broad phase's capacity (at most 65,535 together).
  u32 mMaxGeoms = 2048;
  u32 mExtraProxies = 10;
  u32 mInitialPairCapacity = 100;
  // 0 brute force, 1 spatial hash, 2 sweep and prune, 3 volume tree.
  u32 mBroadPhaseType = 3;
  // The spatial hash's grid settings; the other broad phases do not read them.
  GVec3<float> mGridSize{256.0f, 256.0f, 48.0f};
  GVec3<float> mCellLength{15.0f, 15.0f, 48.0f};
  GVec3<float> mGridFactor{1.0f, 1.0f, 0.0f};
};
}  // namespace phy

class phyReportCollector;
class phyRayCastQuery;
class phyIntersectionQuery;

class phyUniverse : public phy::GProxyHandle<phy::IEntity> {
 public:
  using GProxyHandle::GProxyHandle;

  // Destroys the universe and everything in it; true when no other handle remained.
  bool Destroy();
  void SetName(const qot::HashStringNS& name);
  void SetGravity(const GVec3<float>& gravity);
  // One step of dt seconds (times the universe's time scale).
  void Update(float dt, const phyReportCollector& collector);
  void SetTimeScale(float scale);
  // Empty handles when no memory is left; a plane with a zero normal is refused (empty handle)
  // and always gets flags 3 (static and boundary).
  phyGeom CreateSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& offset, u32 flags);
  phyGeom CreateCapsule(float radius, float height, const GPosQuat<float>& pose, const GPosQuat<float>& offset,
                        u32 flags);
  phyGeom CreateBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose, const GPosQuat<float>& offset,
                    u32 flags);
  phyGeom CreatePlane(const GVec3<float>& point, const GVec3<float>& normal, u8 halfSpace);
  // A constrained rigid system in this universe; an empty handle when the settings are refused (a
  // sub-step length of 0 or below or not finite, a broad-phase type outside 0-3) or no memory is
  // left.
  phyCRS CreateCRS(const phy::TCRSSettings& settings);
  // An empty group of this universe; an empty handle when no memory is left.
  phyGroup CreateGroup(const qot::HashStringNS& name);
  // The first enabled constrained rigid system, or an empty handle.
  phyCRS GetFirstCRS() const;
  // The universe created after this one, or an empty handle.
  phyUniverse GetNextUniverse() const;
  // Sets the query up for a ray through this universe (direction of unit length); answers 1, or 0
  // for an empty handle or query.
  u32 StartRayCast(phyRayCastQuery& query, u32 flags, const GVec3<float>& origin, const GVec3<float>& direction,
                   float length, float radius, std::uintptr_t excludedProxy, std::uintptr_t excludedOwner,
                   u32 classMask, u32 thickClasses);

  // Collects into the query every member (and every body of a rigid system) whose broad-phase
  // volume meets the geometry's, tested continuously over dt when dt > 0; answers the number of
  // candidate pairs. 0 without a run for an empty handle, query or geometry.
  s32 QueryIntersections(phyIntersectionQuery& query, void* context, const phyGeom& geom, float dt, float tolerance,
                         float tolerance2);
  // The same for the query's own capsule, placed by the pose with the radius and height and the
  // given intersection owner, class, filter and response; dt 0.
  s32 QueryCapsuleIntersections(phyIntersectionQuery& query, void* context, const GPosQuat<float>& pose, float radius,
                                float height, std::uintptr_t owner, u32 cls, u32 filter, u32 response);

  phy::CUniverse* GetUniverse() const;
};

}  // namespace qoz
