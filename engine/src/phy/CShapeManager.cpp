#include "phy/CShapeManager.h"

#include "phy/CTriMesh_Descriptor.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {

CShapeManager::~CShapeManager() { Clear(); }

TShape_Descriptor* CShapeManager::LoadMeshDescriptor(const resLock& lock, u32 keep, u32 user) {
  const resLock entry = lock.IsValid() ? lock.DictFind("phyMesh_Descriptor") : resLock();
  if (!entry.IsValid()) return nullptr;
  auto* mesh = cfg::CreateObject<CTriMesh_Descriptor>(0);
  if (!mesh) return nullptr;
  // A descriptor the reader refuses is no shape: the caller gets nothing rather than an empty mesh.
  if (!mesh->Load(entry)) {
    cfg::DestroyObject(0, mesh);
    return nullptr;
  }
  TShape_Descriptor* record = mDescriptors.New();
  if (!record) {
    cfg::DestroyObject(0, mesh);
    return nullptr;
  }
  *record = TShape_Descriptor{TShape_Descriptor::kTriMesh, mesh, 0, keep, user};
  return record;
}

bool CShapeManager::IsLive(const TShape_Descriptor* record) const {
  return record && mDescriptors.Holds(record) && record->mKind == TShape_Descriptor::kTriMesh;
}

TShape_Descriptor* CShapeManager::AddRef(TShape_Descriptor* record) {
  if (IsLive(record)) ++record->mRefCount;
  return record;
}

void CShapeManager::Destroy(TShape_Descriptor* record) {
  // The geometries over the descriptor keep it; the record lets go of its own hold.
  CTriMesh_Descriptor::Drop(record->mMesh);
  record->mMesh = nullptr;
  record->mKind = TShape_Descriptor::kReleased;
}

void CShapeManager::Release(TShape_Descriptor* record) {
  // A record already back in the pool (its kind word cleared) must not go back twice.
  if (!IsLive(record)) return;
  if (record->mRefCount > 0) --record->mRefCount;
  if (record->mRefCount > 0 || record->mKeep != 0) return;
  Destroy(record);
  mDescriptors.Delete(record);
}

void CShapeManager::Clear() {
  for (decltype(mDescriptors)::TWalk w(mDescriptors); w; w.Next())
    if (w.Get()->mKind == TShape_Descriptor::kTriMesh) Destroy(w.Get());
  mDescriptors.Reset();
}

}  // namespace qoz::phy
