#pragma once
// The level's navigation mesh and avoidance resolver as the motors move on them: the motor's calls
// turned into the mesh component's. It follows the component by weak reference, so a motor that
// outlives the mesh finds nothing to walk on instead of a dead object.
#include "Entities/IEntityLevel.h"
#include "Game/WeakPtr.h"

namespace qoz::game {

class CRcNavMesh;

class CLevelNavigation : public IEntityNavigation, public IEntityAvoidance {
 public:
  void Bind(CRcNavMesh* mesh);
  CRcNavMesh* GetMesh() const;

  bool FindNearestPoly(const GVec3<float>& position, float halfSize, u32* poly, GVec3<float>* point) override;
  bool ProbeDown(const GVec3<float>& point, float depth, u32* poly, GVec3<float>* hit) override;
  bool MoveAlongSurface(const GVec3<float>& ground, u32 poly, const GVec3<float>& target, float maxAngle,
                        GVec3<float>* position, u32* newPoly, GVec3<float>* displacement) override;
  bool FindPath(const GVec3<float>& from, const GVec3<float>& to, CNavPath* path) override;
  void AddPath(CNavPath* path) override;
  void RemovePath(CNavPath* path) override;
  // Itself while the mesh lives.
  IEntityAvoidance* GetAvoidanceResolver() override;
  GVec3<float> GetRandomReachablePoint(const GVec3<float>& start) override;

  void UpdateItem(u32 id, const GVec3<float>& position, float radius) override;
  void SetItemActive(u32 id, bool active) override;
  void RemoveItem(u32 id) override;
  GVec3<float> Resolve(const GVec3<float>& from, const GVec3<float>& to) override;

 private:
  WeakPtr<CRcNavMesh> mMesh;
};

}  // namespace qoz::game
