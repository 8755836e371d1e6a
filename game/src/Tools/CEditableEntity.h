#pragma once
// The level editor's counterpart of one entity of the loaded level: an editor-tools entity (gut's
// Entity) named like it, in a layer, selectable, drawn as a box with an axes frame while the editor
// is on. It holds the game entity only weakly: an entity that goes on its own leaves it unbound, and
// every operation then does nothing. Edits of "Position" and "Rotation" in the inspector become
// move orders for the entity's motor (or a new placement of a motionless one), reported to the
// entities tool so the level's stored description follows.
#include "Game/WeakPtr.h"
#include "gut/EntityManager.h"

namespace qoz::game {

class CEntity;
struct TMsgStatChanged;

class CEditableEntity : public Entity, public CWeakRefTarget {
 public:
  explicit CEditableEntity(const qot::HashStringNS& name);
  // Deletes the game entity when the tool still exists, as deleting it in the editor does.
  ~CEditableEntity() override;

  static u32 GetClassType() { return Entity::GetClassType(); }

  // Binds the game entity (none unbinds): its id, its box, its placement reported to the tool, its
  // "width" and "height" followed when its description lists stats.
  void Bind(CEntity* entity);
  CEntity* GetEntity() const;
  s32 GetEntityId() const { return mEntityId; }

  void OnStatChanged(const TMsgStatChanged* msg);

  CPropTable GetProperties() override;
  // The entity's own properties, then "Position" and "Rotation": move orders for a motor (not for a
  // locked or hidden entity), a new placement for a motionless one. Values that are not finite are
  // refused.
  void SetProperties(CPropTable properties) override;
  void OnDelete(CPropTable& params) override;
  void OnSnapController(CPropTable& params) override;
  void OnDuplicate(CPropTable& params) override;
  void OnSetPosition(CPropTable& params) override;
  // Draws the box (yellow when selected) and the axes frame, only in editor mode.
  void OnPreRender(unsigned elapsedMs) override;

  // The operations by name.
  void Delete();
  void AttachSnapController();
  void Duplicate();
  void SetPosition(const GVec3<float>& position);

  // The box, empty once deleted.
  CBox* GetBox() const;

 private:
  void SetBoxFromSize();
  void PlaceBox(const GVec3<float>& position, const numeric::TQuaternion<float>& rotation);

  WeakPtr<CEntity> mEntity;
  s32 mEntityId = -1;
  float mWidth = 0.0f;
  float mHeight = 0.0f;
};

}  // namespace qoz::game
