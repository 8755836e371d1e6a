#pragma once
// The object model the entity editor tools edit: named managers (EntityManager), each holding uniquely
// named entities (Entity), in one process-wide registry (EntityAPI). An entity may carry a shape
// (CShape; CBox is the box) that it draws with the engine's debug drawer before every frame while it
// is active. Editors derive their editable entity from Entity and give its hooks their meaning.
//
// Everything runs on the main thread. Managers and entities are counted: one taken out of the
// registry or of its manager lives on while someone still holds it.
#include "gfx/api/DebugDrawer.h"
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/TypeId.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz {

class CEngine;
class EntityAPI;

class CShape : public dtl::CRefCount {
 public:
  CShape() = default;
  ~CShape() override = default;

  // The identity of the concrete shape's class.
  virtual u32 GetTypeTag() const = 0;
  virtual void Draw(const gfxDebugDrawer& drawer) const = 0;
  // The shape's extent in its own space (not transformed).
  virtual void GetBounds(GVec3<float>& minimum, GVec3<float>& maximum) const = 0;
  // Whether the ray (world space) meets the shape; the distance along it on a hit.
  virtual bool Intersect(const GVec3<float>& origin, const GVec3<float>& direction, float& distance) const = 0;

  // The rotation's matrix with the position as its last column.
  GMat3x4<float> GetTransform() const;

  GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
  numeric::TQuaternion<float> mRotation{0.0f, 0.0f, 0.0f, 1.0f};
};

class CBox : public CShape {
 public:
  CBox() = default;
  u32 GetTypeTag() const override { return dtl::TypeId<CBox>::Id(); }
  // The box between its corners in the shape's transform: colour first, fill colour second.
  void Draw(const gfxDebugDrawer& drawer) const override;
  void GetBounds(GVec3<float>& minimum, GVec3<float>& maximum) const override;
  // Against the box oriented in world space (its centre, the rotation's axes, its half extents).
  bool Intersect(const GVec3<float>& origin, const GVec3<float>& direction, float& distance) const override;

  // A unit box standing on its base.
  GVec3<float> mMinimum{-0.5f, -0.5f, 0.0f};
  GVec3<float> mMaximum{0.5f, 0.5f, 1.0f};
  // The owner sets both before each draw; until then a white outline and no fill.
  GColor<float> mColour{1.0f, 1.0f, 1.0f, 1.0f};
  GColor<float> mFillColour{1.0f, 1.0f, 1.0f, 0.0f};
};

class Entity : public dtl::CRefCount {
 public:
  // Made while the application has an engine, the entity is drawn before every frame until it is
  // destroyed; made without one, it is never drawn. The drawn entities share one pre-render callback
  // of the engine, so a level of thousands of them costs a walk of the list, not a search of the
  // engine's callbacks per entity.
  explicit Entity(const qot::HashStringNS& name);
  ~Entity() override;
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  static u32 GetClassType() { return dtl::TypeId<Entity>::Id(); }

  // The base lists nothing and takes nothing; editable entities expose their fields here.
  virtual CPropTable GetProperties();
  virtual void SetProperties(CPropTable properties);
  // The editor's hooks (delete, snap to a controller, duplicate, set the position, and two of the
  // editor's own); the base does nothing with them.
  virtual void OnDelete(CPropTable& params);
  virtual void OnSnapController(CPropTable& params);
  virtual void OnDuplicate(CPropTable& params);
  virtual void OnSetPosition(CPropTable& params);
  virtual void OnEditorHook1(CPropTable& params);
  virtual void OnEditorHook2(CPropTable& params);
  // Before each frame: draws the shape with the engine's debug drawer while the entity is active.
  virtual void OnPreRender(unsigned elapsedMs);

  const qot::HashStringNS& GetName() const { return mName; }
  bool IsReadOnly() const { return mReadOnly; }
  void SetReadOnly(bool readOnly) { mReadOnly = readOnly; }
  bool IsActive() const { return mActive; }
  void SetActive(bool active) { mActive = active; }
  const dtl::CRefPtr<CShape>& GetShape() const { return mShape; }
  void SetShape(const dtl::CRefPtr<CShape>& shape) { mShape = shape; }
  // Whether the entity was given a place in the engine's frame (it had an engine when made).
  bool IsDrawn() const { return mEngine != nullptr; }
  // How many entities the engine's shared callback draws.
  static u32 GetDrawnCount();

 protected:
  qot::HashStringNS mName;
  // Read by editable entities to refuse changes; the base does not use it.
  bool mReadOnly = false;
  bool mActive = true;
  dtl::CRefPtr<CShape> mShape;

 private:
  friend struct TToolDrawing;
  // The engine whose pre-render callbacks call this entity.
  CEngine* mEngine = nullptr;
  // Its links in the list of drawn entities.
  Entity* mDrawPrev = nullptr;
  Entity* mDrawNext = nullptr;
};

class EntityManager : public dtl::CRefCount {
 public:
  EntityManager();
  ~EntityManager() override;
  EntityManager(const EntityManager&) = delete;
  EntityManager& operator=(const EntityManager&) = delete;

  static u32 GetClassType() { return dtl::TypeId<EntityManager>::Id(); }

  bool SetOwner(EntityAPI* owner);
  EntityAPI* GetOwner() const { return mOwner; }
  const qot::HashStringNS& GetName() const { return mName; }
  void SetName(const qot::HashStringNS& name) { mName = name; }

  // -1 for an empty reference or a name already in the manager; otherwise the new number of entities.
  s32 AddEntity(const dtl::CRefPtr<Entity>& entity);
  dtl::CRefPtr<Entity> FindEntity(const qot::HashStringNS& name) const;
  bool HasEntity(const qot::HashStringNS& name) const;
  bool RemoveEntity(const qot::HashStringNS& name);
  // Takes the entity out of the debugger's default selection too; false for an index past the list.
  bool RemoveEntityAt(u32 index);
  void ClearEntities();
  u32 GetEntityCount() const { return mEntities.size(); }
  dtl::CRefPtr<Entity> GetEntity(u32 index) const;

 private:
  // The entities by name, in open addressing over the names' hashes (at most half full, counting
  // removed slots), so that filling a layer with a level's entities checks each name once rather
  // than against every entity before it.
  Entity* Lookup(const qot::HashStringNS& name) const;
  void IndexAdd(Entity* entity);
  void IndexRemove(const Entity* entity);
  void IndexRebuild(u32 slots);

  qot::HashStringNS mName;
  EntityAPI* mOwner = nullptr;
  dtl::vector<dtl::CRefPtr<Entity>> mEntities;
  dtl::vector<Entity*> mIndex;
  u32 mIndexFilled = 0;
};

class EntityAPI {
 public:
  // The registry, made empty on the first call.
  static EntityAPI* Get();
  // Destroys the registry when there is one; the next Get makes a new one.
  static void Destroy();
  // Whether a registry exists (without making one).
  static bool Exists();

  EntityAPI() = default;
  ~EntityAPI();
  EntityAPI(const EntityAPI&) = delete;
  EntityAPI& operator=(const EntityAPI&) = delete;

  // Empties every manager's entities, then the list of managers.
  void Clear();
  u32 GetManagerCount() const { return mManagers.size(); }
  // Empty for an index past the list.
  dtl::CRefPtr<EntityManager> GetManager(u32 index) const;
  // The manager of that name, made and appended when there is none.
  dtl::CRefPtr<EntityManager> CreateManager(const qot::HashStringNS& name);
  bool HasManager(const qot::HashStringNS& name) const;
  dtl::CRefPtr<EntityManager> FindManager(const qot::HashStringNS& name) const;
  bool RemoveManager(const qot::HashStringNS& name);
  // Across the managers, in order.
  bool HasEntity(const qot::HashStringNS& name) const;
  bool RemoveEntity(const qot::HashStringNS& name);

 private:
  int IndexOf(const qot::HashStringNS& name) const;

  dtl::vector<dtl::CRefPtr<EntityManager>> mManagers;
};

}  // namespace qoz
