#include "gfx/api/CWorld.h"

#include <new>

#include "gfx/api/CAPI.h"
#include "gfx/api/CIrradianceVolume.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnOccluder.h"
#include "qot/debug/assert.h"
#include "qot/dtl/rawPool.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

namespace {

constexpr u32 kChunkBytes = 4096;

// One pool per pooled node class, made by the first world and kept for the whole process: nodes
// held by handles may outlive every world.
struct TPools {
  dtl::rawPool objects;
  dtl::rawPool groups;
  dtl::rawPool cameras;
  dtl::rawPool dummies;
  dtl::rawPool occluders;
  dtl::rawPool directionalLights;
  dtl::rawPool pointLights;
  dtl::rawPool volumes;
  bool ready = false;
};

TPools& Pools() {
  static TPools* sPools = ::new TPools();
  return *sPools;
}

void MakePools() {
  TPools& p = Pools();
  if (p.ready) return;
  p.objects.init(sizeof(CScnObj), kChunkBytes, "ObjectPool");
  p.groups.init(sizeof(CScnGrp), kChunkBytes, "GroupPool");
  p.cameras.init(sizeof(CScnCam), kChunkBytes, "CameraPool");
  p.dummies.init(sizeof(CScnDummy), kChunkBytes, "DummyPool");
  p.occluders.init(sizeof(CScnOccluder), kChunkBytes, "OccluderPool");
  p.directionalLights.init(sizeof(CScnLightDirectional), kChunkBytes, "DirectionalLightPool");
  p.pointLights.init(sizeof(CScnLightPoint), kChunkBytes, "PointLightPool");
  p.volumes.init(sizeof(CIrradianceVolume), kChunkBytes, "IrradianceVolumeLightPool");
  p.ready = true;
}

dtl::rawPool* PoolOf(u32 kind) {
  TPools& p = Pools();
  switch (kind) {
    case kKindObject: return &p.objects;
    case kKindCamera: return &p.cameras;
    case kKindGroup: return &p.groups;
    case kKindDummy: return &p.dummies;
    case kKindOccluder: return &p.occluders;
    default: return nullptr;
  }
}

// Lights have one pool per light type.
dtl::rawPool* LightPoolOf(u32 type) {
  TPools& p = Pools();
  switch (type) {
    case CScnLight::kDirectional: return &p.directionalLights;
    case CScnLight::kPoint: return &p.pointLights;
    case CScnLight::kIrradianceVolume: return &p.volumes;
    default: return nullptr;
  }
}

template <class T>
T* NewIn(dtl::rawPool* pool) {
  MakePools();
  static_assert(alignof(T) <= 16, "pool items are 16-byte aligned");
  void* block = pool->alloc();
  return block ? ::new (block) T() : nullptr;
}

template <class T>
T* NewPooled(u32 kind) {
  MakePools();
  return NewIn<T>(PoolOf(kind));
}

template <class T>
void FreePooled(T* node, u32 kind) {
  node->~T();
  PoolOf(kind)->free(node);
}

template <class T>
CScnLight* NewLight(u32 type) {
  MakePools();
  return NewIn<T>(LightPoolOf(type));
}

}  // namespace

CWorld::CWorld() { MakePools(); }

CWorld::~CWorld() {
  // Scenes still held elsewhere lose their world, so their last release destroys them alone.
  for (u32 i = 0; i < mScenes.size();) {
    CScene* scene = mScenes[i];
    scene->Clear();
    const u32 before = mScenes.size();
    scene->Release();
    if (mScenes.size() == before && i < mScenes.size() && mScenes[i] == scene) {
      scene->ForgetWorld();
      ++i;
    }
  }
  mScenes.free_mem();
}

bool CWorld::Init(CAPI* aAPI) {
  QOZ_ASSERT_MSG(aAPI, "CWorld::Init - CAPI can't be null here!!");
  mAPI = aAPI;
  return aAPI != nullptr;
}

CWorld* CWorld::Get() {
  CAPI* api = CAPI::Get();
  return api ? api->GetWorldPtr() : nullptr;
}

CScene* CWorld::CreateScene(const qot::HashStringNS& name) {
  CScene* scene = cfg::CreateObject<CScene>(0, cfg::TMemoryMonitorInfo(), this);
  if (!scene) return nullptr;
  if (!scene->Init(name)) {
    scene->ForgetWorld();
    cfg::DestroyObject(0, scene);
    return nullptr;
  }
  scene->AddRef();
  mScenes.push_back(scene);
  return scene;
}

void CWorld::DestroyScene(CScene* scene) {
  if (!scene) return;
  bool listed = false;
  for (u32 i = 0; i < mScenes.size();) {
    if (mScenes[i] == scene) {
      mScenes.erase(mScenes.begin() + i);
      listed = true;
    } else {
      ++i;
    }
  }
  // Its last reference went (the scene's own release lands here): nothing else can reach it.
  if (scene->GetRefCount() == 0) {
    scene->ForgetWorld();
    cfg::DestroyObject(0, scene);
    return;
  }
  // Still held elsewhere: the world lets go of its own reference only, and the scene goes with the
  // last of its holders.
  if (!listed) return;
  scene->ForgetWorld();
  scene->Release();
}

dtl::CRefPtr<CScene> CWorld::GetScene(u32 index) const {
  return index < mScenes.size() ? dtl::CRefPtr<CScene>(mScenes[index]) : dtl::CRefPtr<CScene>();
}

CScene* CWorld::FindScene(const qot::HashStringNS& name) const {
  for (CScene* s : mScenes)
    if (s->GetName() == name) return s;
  return nullptr;
}

CScnGrp* CWorld::CreateGroup() { return NewPooled<CScnGrp>(kKindGroup); }

CScnObj* CWorld::CreateObject(const qot::HashStringNS& userName, const qot::HashStringNS& name, CScnFrame* parent) {
  CScnObj* object = NewPooled<CScnObj>(kKindObject);
  if (!object) return nullptr;
  if (!object->Init(userName, name, parent)) {
    FreePooled(object, kKindObject);
    return nullptr;
  }
  return object;
}

CScnCam* CWorld::CreateCamera(const qot::HashStringNS& name, CScnFrame* parent) {
  CScnCam* camera = NewPooled<CScnCam>(kKindCamera);
  if (camera) camera->Init(name, name, parent);
  return camera;
}

CScnCam* CWorld::CreateNamedCamera(const qot::HashStringNS& userName, const qot::HashStringNS& name) {
  CScnCam* camera = NewPooled<CScnCam>(kKindCamera);
  if (camera) camera->Init(userName, name, nullptr);
  return camera;
}

CScnDummy* CWorld::CreateDummy(const qot::HashStringNS& name, CScnFrame* parent) {
  CScnDummy* dummy = NewPooled<CScnDummy>(kKindDummy);
  if (dummy) dummy->Init(name, name, parent);
  return dummy;
}

CScnLight* CWorld::CreateLight(const qot::HashStringNS& name, CScnFrame* parent, u32 type) {
  CScnLight* light = nullptr;
  switch (type) {
    case CScnLight::kDirectional: light = NewLight<CScnLightDirectional>(type); break;
    case CScnLight::kPoint: light = NewLight<CScnLightPoint>(type); break;
    case CScnLight::kIrradianceVolume: light = NewLight<CIrradianceVolume>(type); break;
    default: return nullptr;
  }
  if (light) light->Init(name, name, parent);
  return light;
}

CScnOccluder* CWorld::CreateOccluder(const qot::HashStringNS& name, CScnFrame* parent) {
  CScnOccluder* occluder = NewPooled<CScnOccluder>(kKindOccluder);
  if (occluder) occluder->Init(name, name, parent);
  return occluder;
}

CScnObj* CWorld::CreateSkeletonObject(const qot::HashStringNS& name, const anm::CAnimResRef& animation) {
  CScnObj* object = NewPooled<CScnObj>(kKindObject);
  if (!object) return nullptr;
  if (!object->InitFromSkeleton(name, animation)) {
    FreePooled(object, kKindObject);
    return nullptr;
  }
  return object;
}

void CWorld::ReleaseNode(CScnFrame* frame) {
  switch (frame->GetKind()) {
    case kKindObject: FreePooled(static_cast<CScnObj*>(frame), kKindObject); break;
    case kKindCamera: FreePooled(static_cast<CScnCam*>(frame), kKindCamera); break;
    case kKindGroup: FreePooled(static_cast<CScnGrp*>(frame), kKindGroup); break;
    case kKindDummy: FreePooled(static_cast<CScnDummy*>(frame), kKindDummy); break;
    case kKindOccluder: FreePooled(static_cast<CScnOccluder*>(frame), kKindOccluder); break;
    case kKindLight: {
      CScnLight* light = static_cast<CScnLight*>(frame);
      dtl::rawPool* pool = LightPoolOf(light->GetLightType());
      light->~CScnLight();
      pool->free(light);
      break;
    }
    default: cfg::DestroyObject(0, frame); break;
  }
}

u32 CWorld::GetLightPoolItemsInUse(u32 type) {
  dtl::rawPool* pool = LightPoolOf(type);
  return pool ? pool->count() : 0;
}

u32 CWorld::GetPoolItemsInUse(u32 kind) {
  dtl::rawPool* pool = PoolOf(kind);
  return pool ? pool->count() : 0;
}

}  // namespace qoz::gfx
