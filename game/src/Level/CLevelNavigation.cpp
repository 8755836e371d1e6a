#include "Level/CLevelNavigation.h"

#include "Nav/CRcNavMesh.h"

namespace qoz::game {

void CLevelNavigation::Bind(CRcNavMesh* mesh) { mMesh = WeakPtr<CRcNavMesh>(mesh); }

CRcNavMesh* CLevelNavigation::GetMesh() const { return mMesh.Get(); }

bool CLevelNavigation::FindNearestPoly(const GVec3<float>& position, float halfSize, u32* poly, GVec3<float>* point) {
  const CRcNavMesh* mesh = mMesh.Get();
  return mesh && mesh->FindNearestPolyInExtent(position, halfSize, poly, point);
}

bool CLevelNavigation::ProbeDown(const GVec3<float>& point, float depth, u32* poly, GVec3<float>* hit) {
  const CRcNavMesh* mesh = mMesh.Get();
  return mesh && mesh->RaycastDown(point, depth, poly, hit);
}

bool CLevelNavigation::MoveAlongSurface(const GVec3<float>& ground, u32 poly, const GVec3<float>& target,
                                        float maxAngle, GVec3<float>* position, u32* newPoly,
                                        GVec3<float>* displacement) {
  const CRcNavMesh* mesh = mMesh.Get();
  if (!mesh) return true;
  const CRcNavMesh::EMove move = mesh->MoveConstrained(ground, poly, target, maxAngle, newPoly, position, displacement);
  // Only a landing can leave the mesh; a walk stays on the polygons it visited.
  return move != CRcNavMesh::kMoveJumped || *newPoly != CRcNavMesh::kNoPolygon;
}

bool CLevelNavigation::FindPath(const GVec3<float>& from, const GVec3<float>& to, CNavPath* path) {
  const CRcNavMesh* mesh = mMesh.Get();
  return mesh && mesh->FindPath(from, to, path);
}

void CLevelNavigation::AddPath(CNavPath* path) {
  if (CRcNavMesh* mesh = mMesh.Get()) mesh->RegisterPath(path);
}

void CLevelNavigation::RemovePath(CNavPath* path) {
  if (CRcNavMesh* mesh = mMesh.Get()) mesh->UnregisterPath(path);
}

IEntityAvoidance* CLevelNavigation::GetAvoidanceResolver() {
  CRcNavMesh* mesh = mMesh.Get();
  return mesh && mesh->GetAvoidanceResolver() ? this : nullptr;
}

GVec3<float> CLevelNavigation::GetRandomReachablePoint(const GVec3<float>& start) {
  CRcNavMesh* mesh = mMesh.Get();
  return mesh ? mesh->GetRandomReachablePoint(start) : start;
}

void CLevelNavigation::UpdateItem(u32 id, const GVec3<float>& position, float radius) {
  CRcNavMesh* mesh = mMesh.Get();
  if (CAvoidanceResolver* resolver = mesh ? mesh->GetAvoidanceResolver() : nullptr)
    resolver->SetItem(id, position, radius);
}

void CLevelNavigation::SetItemActive(u32 id, bool active) {
  CRcNavMesh* mesh = mMesh.Get();
  if (CAvoidanceResolver* resolver = mesh ? mesh->GetAvoidanceResolver() : nullptr) resolver->SetActive(id, active);
}

void CLevelNavigation::RemoveItem(u32 id) {
  CRcNavMesh* mesh = mMesh.Get();
  if (CAvoidanceResolver* resolver = mesh ? mesh->GetAvoidanceResolver() : nullptr) resolver->RemoveItem(id);
}

GVec3<float> CLevelNavigation::Resolve(const GVec3<float>& from, const GVec3<float>& to) {
  CRcNavMesh* mesh = mMesh.Get();
  const CAvoidanceResolver* resolver = mesh ? mesh->GetAvoidanceResolver() : nullptr;
  return resolver ? resolver->Resolve(from, to) : to;
}

}  // namespace qoz::game
