#include "gut/EntityManager.h"

#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/IntersectRayOBB.h"
#include "qot/bindings/qotSelection.h"
#include "qot/mem/CreateObjects.h"

namespace qoz {
namespace {

EntityAPI* gEntityAPI = nullptr;

// The engine of the running application, null when there is none.
CEngine* AppEngine() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetEngine() : nullptr;
}

}  // namespace

// Every drawn entity, in order of creation, reached from one pre-render callback of the engine that
// the first of them was made with. Linking and unlinking are constant time; a pass tolerates entities
// leaving meanwhile (the one due next is stepped over) and leaves the ones made meanwhile to the next
// frame.
struct TToolDrawing {
  Entity* mFirst = nullptr;
  Entity* mLast = nullptr;
  u32 mCount = 0;
  CEngine* mEngine = nullptr;
  bool mPassing = false;
  Entity* mPassNext = nullptr;
  Entity* mPassStop = nullptr;

  void Draw(unsigned elapsedMs) {
    if (mPassing || !mFirst) return;
    mPassing = true;
    mPassNext = mFirst;
    mPassStop = mLast;
    while (Entity* entity = mPassNext) {
      const bool last = entity == mPassStop;
      mPassNext = last ? nullptr : entity->mDrawNext;
      entity->OnPreRender(elapsedMs);
      if (last) break;
    }
    mPassing = false;
    mPassNext = mPassStop = nullptr;
  }

  void Link(Entity* entity, CEngine* engine) {
    if (!mFirst) {
      engine->AddPreRenderCallback(CEngine::TFrameCallback(this, &TToolDrawing::Draw));
      mEngine = engine;
    }
    entity->mDrawPrev = mLast;
    entity->mDrawNext = nullptr;
    (mLast ? mLast->mDrawNext : mFirst) = entity;
    mLast = entity;
    ++mCount;
  }

  void Unlink(Entity* entity) {
    if (mPassing) {
      if (mPassNext == entity) mPassNext = entity == mPassStop ? nullptr : entity->mDrawNext;
      if (mPassStop == entity) mPassStop = entity->mDrawPrev;
    }
    (entity->mDrawPrev ? entity->mDrawPrev->mDrawNext : mFirst) = entity->mDrawNext;
    (entity->mDrawNext ? entity->mDrawNext->mDrawPrev : mLast) = entity->mDrawPrev;
    entity->mDrawPrev = entity->mDrawNext = nullptr;
    --mCount;
    if (mFirst) return;
    // Only the engine that was given the callback is asked to drop it; one gone since has nothing of it.
    if (mEngine && AppEngine() == mEngine)
      mEngine->RemovePreRenderCallback(CEngine::TFrameCallback(this, &TToolDrawing::Draw));
    mEngine = nullptr;
  }
};

namespace {
TToolDrawing gToolDrawing;
}  // namespace

u32 Entity::GetDrawnCount() { return gToolDrawing.mCount; }

// ---- shapes ----

GMat3x4<float> CShape::GetTransform() const { return numeric::ToMat3x4(mRotation, mPosition); }

void CBox::Draw(const gfxDebugDrawer& drawer) const {
  drawer.DrawBox(GetTransform(), mMinimum, mMaximum, mColour, mFillColour, 0);
}

void CBox::GetBounds(GVec3<float>& minimum, GVec3<float>& maximum) const {
  minimum = mMinimum;
  maximum = mMaximum;
}

bool CBox::Intersect(const GVec3<float>& origin, const GVec3<float>& direction, float& distance) const {
  const GMat3x4<float> transform = GetTransform();
  const GVec3<float> centre = (mMinimum + mMaximum) * 0.5f;
  gla::TOrientedBox box;
  for (unsigned i = 0; i < 3; ++i) box.mAxes[i] = transform.Column(i);
  box.mCentre = box.mAxes[0] * centre.x + box.mAxes[1] * centre.y + box.mAxes[2] * centre.z + transform.Translation();
  box.mHalfExtents = (mMaximum - mMinimum) * 0.5f;
  return gla::IntersectRayOBB(box, origin, direction, distance);
}

// ---- entities ----

Entity::Entity(const qot::HashStringNS& name) : mName(name) {
  if (CEngine* engine = AppEngine()) {
    gToolDrawing.Link(this, engine);
    mEngine = engine;
  }
}

Entity::~Entity() {
  // The tools may still show or select it (a manager's Clear takes it from nobody's selection): they
  // forget it now instead of handing its address on once it is freed.
  qot::ExposeObjectDestroyed(qotBindedObj(GetClassType(), nullptr, this, this));
  qot::GetSelection(qot::HashStringNS(), false).Remove(this);
  mShape.reset();
  if (mEngine) gToolDrawing.Unlink(this);
  mEngine = nullptr;
}

CPropTable Entity::GetProperties() { return CPropTable(); }
void Entity::SetProperties(CPropTable) {}
void Entity::OnDelete(CPropTable&) {}
void Entity::OnSnapController(CPropTable&) {}
void Entity::OnDuplicate(CPropTable&) {}
void Entity::OnSetPosition(CPropTable&) {}
void Entity::OnEditorHook1(CPropTable&) {}
void Entity::OnEditorHook2(CPropTable&) {}

void Entity::OnPreRender(unsigned) {
  if (!mActive || !mShape) return;
  CEngine* engine = AppEngine();
  if (!engine) return;
  // The shape is held for the draw: a subclass's colours or a drawer hook may not drop it meanwhile.
  const dtl::CRefPtr<CShape> shape = mShape;
  shape->Draw(engine->GetDebugDrawer());
}

// ---- managers ----

EntityManager::EntityManager() : mName("Default") {}

EntityManager::~EntityManager() { ClearEntities(); }

bool EntityManager::SetOwner(EntityAPI* owner) {
  mOwner = owner;
  return true;
}

namespace {
// A slot whose entity was removed: searches go on past it.
Entity* const kRemovedSlot = reinterpret_cast<Entity*>(alignof(Entity));
}  // namespace

Entity* EntityManager::Lookup(const qot::HashStringNS& name) const {
  const u32 slots = mIndex.size();
  if (slots == 0) return nullptr;
  for (u32 i = name.GetHash() & (slots - 1), probes = 0; probes < slots; i = (i + 1) & (slots - 1), ++probes) {
    Entity* entity = mIndex[i];
    if (!entity) return nullptr;
    if (entity != kRemovedSlot && entity->GetName() == name) return entity;
  }
  return nullptr;
}

void EntityManager::IndexRebuild(u32 slots) {
  dtl::vector<Entity*> index;
  mIndexFilled = 0;
  if (!index.resize(slots, nullptr)) {
    mIndex.clear();
    return;
  }
  mIndex.swap(index);
  for (const dtl::CRefPtr<Entity>& entity : mEntities) IndexAdd(entity.get());
}

void EntityManager::IndexAdd(Entity* entity) {
  if ((mIndexFilled + 1) * 2 > mIndex.size()) {
    u32 slots = 16;
    while (slots < (mEntities.size() + 1) * 4) slots *= 2;
    IndexRebuild(slots);
    if (mIndex.empty() || Lookup(entity->GetName()) == entity) return;
  }
  const u32 mask = mIndex.size() - 1;
  u32 i = entity->GetName().GetHash() & mask;
  while (mIndex[i] && mIndex[i] != kRemovedSlot) i = (i + 1) & mask;
  if (!mIndex[i]) ++mIndexFilled;
  mIndex[i] = entity;
}

void EntityManager::IndexRemove(const Entity* entity) {
  const u32 slots = mIndex.size();
  for (u32 i = entity->GetName().GetHash() & (slots - 1), probes = 0; slots && probes < slots;
       i = (i + 1) & (slots - 1), ++probes) {
    if (!mIndex[i]) return;
    if (mIndex[i] != entity) continue;
    mIndex[i] = kRemovedSlot;
    return;
  }
}

s32 EntityManager::AddEntity(const dtl::CRefPtr<Entity>& entity) {
  if (!entity || Lookup(entity->GetName())) return -1;
  if (!mEntities.push_back(entity)) return -1;
  IndexAdd(entity.get());
  return s32(mEntities.size());
}

dtl::CRefPtr<Entity> EntityManager::FindEntity(const qot::HashStringNS& name) const {
  return dtl::CRefPtr<Entity>(Lookup(name));
}

bool EntityManager::HasEntity(const qot::HashStringNS& name) const { return Lookup(name) != nullptr; }

bool EntityManager::RemoveEntity(const qot::HashStringNS& name) {
  const Entity* entity = Lookup(name);
  if (!entity) return false;
  for (u32 i = 0; i < mEntities.size(); ++i)
    if (mEntities[i].get() == entity) return RemoveEntityAt(i);
  return false;
}

bool EntityManager::RemoveEntityAt(u32 index) {
  if (index >= mEntities.size()) return false;
  const dtl::CRefPtr<Entity> entity = mEntities[index];
  // The deselection is announced to the tools, which may change this manager meanwhile: the entity
  // is looked for again afterwards rather than trusted to sit at the same index.
  const qotSelection selection = qot::GetSelection(qot::HashStringNS(), false);
  selection.Deselect(entity.get());
  for (u32 i = 0; i < mEntities.size(); ++i) {
    if (mEntities[i] != entity) continue;
    IndexRemove(entity.get());
    mEntities.erase(mEntities.begin() + i);
    return true;
  }
  return true;
}

void EntityManager::ClearEntities() {
  // Released after the list is empty: an entity's destructor may reach this manager.
  dtl::vector<dtl::CRefPtr<Entity>> entities;
  entities.swap(mEntities);
  mIndex.clear();
  mIndexFilled = 0;
}

dtl::CRefPtr<Entity> EntityManager::GetEntity(u32 index) const {
  return index < mEntities.size() ? mEntities[index] : dtl::CRefPtr<Entity>();
}

// ---- the registry ----

EntityAPI* EntityAPI::Get() {
  if (!gEntityAPI) gEntityAPI = cfg::CreateObject<EntityAPI>(0, cfg::TMemoryMonitorInfo());
  return gEntityAPI;
}

void EntityAPI::Destroy() {
  EntityAPI* registry = gEntityAPI;
  if (!registry) return;
  gEntityAPI = nullptr;
  cfg::DestroyObject(0, registry);
}

bool EntityAPI::Exists() { return gEntityAPI != nullptr; }

EntityAPI::~EntityAPI() {
  Clear();
  if (gEntityAPI == this) gEntityAPI = nullptr;
}

void EntityAPI::Clear() {
  for (u32 i = 0; i < mManagers.size(); ++i) mManagers[i]->ClearEntities();
  dtl::vector<dtl::CRefPtr<EntityManager>> managers;
  managers.swap(mManagers);
}

dtl::CRefPtr<EntityManager> EntityAPI::GetManager(u32 index) const {
  return index < mManagers.size() ? mManagers[index] : dtl::CRefPtr<EntityManager>();
}

int EntityAPI::IndexOf(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mManagers.size(); ++i)
    if (mManagers[i]->GetName() == name) return int(i);
  return -1;
}

dtl::CRefPtr<EntityManager> EntityAPI::CreateManager(const qot::HashStringNS& name) {
  if (HasManager(name)) return FindManager(name);
  dtl::CRefPtr<EntityManager> manager(cfg::CreateObject<EntityManager>(0, cfg::TMemoryMonitorInfo()));
  if (!manager) return manager;
  manager->SetOwner(this);
  manager->SetName(name);
  if (!mManagers.push_back(manager)) return dtl::CRefPtr<EntityManager>();
  return manager;
}

bool EntityAPI::HasManager(const qot::HashStringNS& name) const { return IndexOf(name) >= 0; }

dtl::CRefPtr<EntityManager> EntityAPI::FindManager(const qot::HashStringNS& name) const {
  const int at = IndexOf(name);
  return at < 0 ? dtl::CRefPtr<EntityManager>() : mManagers[u32(at)];
}

bool EntityAPI::RemoveManager(const qot::HashStringNS& name) {
  const int at = IndexOf(name);
  if (at < 0) return false;
  // Released once out of the list.
  const dtl::CRefPtr<EntityManager> manager = mManagers[u32(at)];
  mManagers.erase(mManagers.begin() + at);
  return true;
}

bool EntityAPI::HasEntity(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mManagers.size(); ++i)
    if (mManagers[i]->HasEntity(name)) return true;
  return false;
}

bool EntityAPI::RemoveEntity(const qot::HashStringNS& name) {
  for (u32 i = 0; i < mManagers.size(); ++i) {
    if (!mManagers[i]->HasEntity(name)) continue;
    // Held: the removal's announcements may take the manager out of the registry.
    const dtl::CRefPtr<EntityManager> manager = mManagers[i];
    return manager->RemoveEntity(name);
  }
  return false;
}

}  // namespace qoz
