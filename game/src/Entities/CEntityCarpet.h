#pragma once
// The entity presentation: the entity's presence in the 3D scene. It builds the scene object from
// the description's model (with the animated objects hung under it), finds the skeleton nodes that
// aiming uses, plays the animations the animator sends on the object's layers, forwards effects to
// the level, answers zone queries, follows the entity with the level camera when linked to it, and
// shows the looks its stats drive (invisibility, force field). A thin shell: all of it lives in
// CEntityCarpet::Data, whose handlers sit on the entity's channel.
#include "Entities/CPositionDesc.h"
#include "Entities/EntityFootprint.h"
#include "Game/WeakPtr.h"
#include "gfx/api/Handles.h"
#include "phy/phyGroup.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CEntity;
class CEntityDesc;
class CShaderParamsDesc;

class CEntityCarpet : public CWeakRefTarget {
 public:
  // Where an entity's eye, muzzle and aim reference stand above its feet while no camera pivot and
  // no aim node say better (models without locators, entities the camera does not follow).
  static constexpr float kEyeHeight = 1.6f;

  class Data;

  CEntityCarpet(CEntity* entity, const CPositionDesc& placement);
  ~CEntityCarpet();
  CEntityCarpet(const CEntityCarpet&) = delete;
  CEntityCarpet& operator=(const CEntityCarpet&) = delete;

  // 0 for a null description, else 1.
  int Init(const char* name, const CEntityDesc* description, const GVec3<float>& position);
  // Empty when the description has no model.
  const gfxScnObj& GetSceneObject() const;
  const gfxScnObj& GetGroundObject() const;
  // While on, the post-update glides the scene object towards the last placement.
  void SetInterpolation(bool on);
  bool GetInterpolation() const;
  bool IsInitialised() const;
  // The position Init was given.
  const GVec3<float>& GetSpawnPosition() const;
  Data* GetData() const { return mData; }
  // The entity's physics volumes (empty until the level hands it its universe), their box in the
  // entity's own frame widened by the game parameter "bounding_volume_border", and the ground the
  // box covers as the entity stands, for the level's navigation.
  const phyGroup& GetPhysicsGroup() const;
  void GetBounds(GVec3<float>& min, GVec3<float>& max) const;
  const TEntityFootprint& GetFootprint() const;

  // Objects that follow this entity after every update, at its object's place (or at a frame of it,
  // offset in that frame and scaled by the entity's visual scale). Nothing without a scene object.
  void LinkObject(const gfxScnObj& object, bool followRotation);
  void LinkObjectToFrame(const gfxScnObj& object, const gfxScnFrame& frame, const GVec3<float>& offset,
                         bool followRotation);
  // The first link of the object, if any.
  void UnlinkObject(const gfxScnObj& object);

  // A visual file's descriptions: its "scene"'s first child of "childs" lists them under "visuals".
  // 0 (and an empty lock) for anything else or an index past the end; lod 0 unless given.
  static u32 GetVisualDescCount(const resLock& file);
  static resLock GetVisualDesc(const resLock& file, u32 index, u32* lod);
  // Each texture of the table (parameter name to file) on every material of the visual that has a
  // texture parameter of that name. Answers the table's size.
  static u32 SetShaderParams(gfx::CVisual* visual, const CShaderParamsDesc* table);

  // Where a projectile stuck to another entity sits relative to it (attachments to entities are
  // not made yet: the projectile controller keeps its attach transform here).
  GVec3<float> mNodePosition;
  numeric::TQuaternion<float> mNodeRotation;

 private:
  Data* mData;
};

}  // namespace qoz::game
