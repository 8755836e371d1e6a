#pragma once
// The level presentation: what the player sees and collides with that belongs to the level rather
// than to an entity. Once the scene is in it places the level camera on request, shakes it, and
// applies the level's fog, bloom, shadows and lens-flare occlusion. It loads the level's scene file into the application's scene on status 3, runs
// the level's "init" triggers and answers 4 (or 5), builds the three physics universes (physics:
// level collision, stepped only for ragdolls; logic: handed to entities, never stepped; camera: the
// camera's own geometry), hands the first two to every new entity, answers the ray and capsule
// queries of weapons, sensors and actions, makes the entity-parent scene group and keeps the scene's
// groups in the level cache. Everything runs inside sends on "Level".
#include "Game/WeakPtr.h"
#include "Level/LevelMessages.h"
#include "gfx/api/Handles.h"
#include "numeric/GVec.h"
#include "res/resFileId.h"

namespace qoz {
class phyUniverse;
}

namespace qoz::game {

class CLevel;

class CLevelCarpet : public CWeakRefTarget {
 public:
  CLevelCarpet(const resFileId& scene, const resFileId& physics, const resFileId& cameraPhysics, CLevel* level);
  ~CLevelCarpet();
  CLevelCarpet(const CLevelCarpet&) = delete;
  CLevelCarpet& operator=(const CLevelCarpet&) = delete;

  // The scene the level's groups are loaded into (the entity editor's way in).
  gfxScene* GetScene();

  // True once the init triggers ran and status 4 went out.
  bool IsSceneLoaded() const;
  bool IsLoading() const;
  u32 GetSceneGroupCount() const;
  u32 GetSceneTriggerCount() const;
  // The geometry loaded into the physics universe's "LevelPhysics" group.
  u32 GetPhysicsNodeCount() const;
  // Why the last load failed; null when it did not.
  const char* GetFailure() const;
  // Thick rays sample the centre and "shot_rays_count" directions around it.
  u32 GetRingSize() const;
  // True when nothing in the physics universe lies between the two points (lens flares).
  bool CheckVisibility(const GVec3<float>& from, const GVec3<float>& to) const;
  // The universe of the level's collision geometry and entities' volumes, and the camera's own.
  phyUniverse* GetPhysicsUniverse();
  phyUniverse* GetCameraUniverse();
  // The scene camera named by the description's "default_camera", found once the scene is in.
  gfxScnCam GetLevelCamera() const;
  // How many times the physics universe was stepped (ragdolls).
  u32 GetPhysicsSteps() const;
  // The camera shake: the offset the last tick gave the point looked at, the intensity still to come
  // and the frames left before it halves every tick.
  GVec3<float> GetShakeOffset() const;
  float GetShakeIntensity() const;
  s32 GetShakeFrames() const;
  // The phase of every level's shake, shared and never reset.
  static float GetShakeCounter();
  // The lens flares of the scene's groups that test their occlusion against this level.
  u32 GetLensFlareCount() const;

  struct Data;

 private:
  Data* mData;
};

}  // namespace qoz::game
