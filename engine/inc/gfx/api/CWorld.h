#pragma once
// The graphics module's single world: it owns the loaded scenes and makes every pooled scene node.
// Nodes come from process-wide pools, one per node class, and go back to them at count zero.
#include "anm/CAnimRes.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnLight.h"
#include "qot/dtl/vector.h"
#include "res/resRef.h"

namespace qoz::anm {
class CAnimResRef;
}

namespace qoz::gfx {

class CAPI;
class CScene;
class CScnObj;
class CScnCam;
class CScnGrp;
class CScnOccluder;

class CWorld : public dtl::CRefCount {
 public:
  CWorld();
  ~CWorld() override;

  // False (with an assertion report) for a null API.
  bool Init(CAPI* api);
  static CWorld* Get();

  CScene* CreateScene(const qot::HashStringNS& name);
  // Takes the scene out of the world. A scene still held elsewhere lives on, without a world, until
  // its last holder lets go; one nothing else holds goes at once.
  void DestroyScene(CScene* scene);
  u32 GetSceneCount() const { return mScenes.size(); }
  dtl::CRefPtr<CScene> GetScene(u32 index) const;
  CScene* FindScene(const qot::HashStringNS& name) const;

  // Factories; a node made under a parent is held by the parent only, one made without a parent
  // comes back with count 0. Null when the pool is exhausted or the node cannot be initialised.
  static CScnGrp* CreateGroup();
  static CScnObj* CreateObject(const qot::HashStringNS& userName, const qot::HashStringNS& name, CScnFrame* parent);
  static CScnCam* CreateCamera(const qot::HashStringNS& name, CScnFrame* parent);
  static CScnCam* CreateNamedCamera(const qot::HashStringNS& userName, const qot::HashStringNS& name);
  static CScnDummy* CreateDummy(const qot::HashStringNS& name, CScnFrame* parent);
  // Type 1 directional, 2 point, 3 irradiance volume, each from its own pool; any other type is null
  // without touching a pool. The light starts shown and enabled.
  static CScnLight* CreateLight(const qot::HashStringNS& name, CScnFrame* parent, u32 type);
  static CScnOccluder* CreateOccluder(const qot::HashStringNS& name, CScnFrame* parent);
  // Not available yet (null): skeleton objects come with their own class.
  static CScnObj* CreateSkeletonObject(const qot::HashStringNS& name, const anm::CAnimResRef& animation);
  // Gives a node whose count reached zero back to where it came from.
  static void ReleaseNode(CScnFrame* frame);
  // Nodes of each pooled kind in use (kinds 0 to 6); the pool of a kind is the same for every world.
  static u32 GetPoolItemsInUse(u32 kind);
  // Lights in use of one light type (1 to 3).
  static u32 GetLightPoolItemsInUse(u32 type);

  CAPI* GetAPI() const { return mAPI; }

 private:
  CAPI* mAPI = nullptr;
  dtl::vector<CScene*> mScenes;
};

}  // namespace qoz::gfx
