#pragma once
// The faces every physics object shows the rest of the module. IEntity is common to all of them;
// the members of a universe (geometries, rigid bodies, constrained rigid and particle systems)
// add their collision information through IMemberEntity, and the two system classes take the
// geometries they must collide with through ISystemEntity.
#include <cstdint>

#include "numeric/GVec.h"
#include "phy/EEntityKind.h"
#include "phy/col/BoundingVolume.h"
#include "phy/phyEntity.h"
#include "qot/strings/HashString.h"

namespace qoz {
class phyReportCollector;
}

namespace qoz::phy {

class CGeom;
class CGroup;
struct TCollisionInfo;
struct TGeomExt;
namespace bp {
class IBroadPhase;
}

class IEntity {
 public:
  virtual ~IEntity() = default;

  virtual EEntityKind GetType() const = 0;
  // The kind's handle with one more reference, the kind and the identity word.
  virtual void GetEntity(phyEntity& out) = 0;
  // The handle proxy; for a rigid body its identity value.
  virtual std::uintptr_t GetProxy() const = 0;
  // The name set, or the default name (MakeEntityName) made, stored and returned on first request.
  virtual qot::HashStringNS GetName() = 0;
  virtual void* GetUserData() const = 0;
  // True while the entity takes part in stepping and collision.
  virtual bool IsEnabled() const = 0;
  // Null detaches.
  virtual void SetGroup(CGroup* group) = 0;
  virtual CGroup* GetGroup() const = 0;
};

class IMemberEntity : public IEntity {
 public:
  // A rigid body answers its geometry's.
  virtual const TCollisionInfo& GetCollisionInfo() const = 0;
  virtual TCollisionInfo& GetCollisionInfo() = 0;
};

class ISystemEntity : public IMemberEntity {
 public:
  virtual s32 GetPriority() const = 0;
  // The system starts handling contacts with the record's geometry.
  virtual void AddExternal(TGeomExt* ext) = 0;
  // The pair persists this frame.
  virtual void UpdateExternal(TGeomExt* ext) = 0;
  // The system stops handling the record's geometry.
  virtual void RemoveExternal(TGeomExt* ext) = 0;
  // Changes whenever the system's set of bodies changes.
  virtual u32 GetBodiesVersion() const = 0;

  // What the universe asks of its systems. The world volume, refreshed first when marked dirty.
  virtual const col::TBoundingVolume& GetVolume() = 0;
  // The system's proxy in its universe's broad phase; null while it has none.
  virtual void* GetBroadPhaseProxy() const = 0;
  virtual void SetBroadPhaseProxy(void* proxy) = 0;
  // A particle system also keeps the gravity times the square of its own step.
  virtual void SetGravity(const GVec3<float>& gravity) = 0;
  // One step of dt seconds, in the system's own fixed sub-steps; rigid systems hand their
  // intersection reports to the collector (which may be empty).
  virtual void Step(float dt, const phyReportCollector& collector) = 0;
  // The geometries of the system's rigid bodies in pool order; none for a particle system.
  virtual u32 GetBodyGeomCount() const = 0;
  virtual CGeom* GetBodyGeom(u32 index) const = 0;
  // Ends the system: its universe calls it last, once the system is out of every list.
  virtual void Destroy() = 0;

  // What an intersection query asks of a rigid system before it looks: its bodies' poses dt ahead
  // handed to their geometries, the system marked moved, its bodies' proxies refreshed; then it
  // tests against the system's own broad phase of bodies. A system without bodies of its own
  // keeps these defaults: nothing to predict, no broad phase.
  virtual void PredictPoses(float /*dt*/) {}
  virtual void MarkMoved() {}
  virtual void UpdateProxies() {}
  virtual bp::IBroadPhase* GetBodyBroadPhase() const { return nullptr; }
};

// The default name of an entity: its kind word and its object's address in lower-case hexadecimal,
// "Geom[55d0c0a1b2c0]". For a joint, the address is the joint object's.
qot::HashStringNS MakeEntityName(s32 kind, const void* object);

}  // namespace qoz::phy
