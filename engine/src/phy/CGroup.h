#pragma once
// qoz::phy::CGroup: a named set of physics entities of one universe, addressed by entity name, and
// the loader that fills it from a physics resource's "Scene" tree (CGroupLoad.cpp).
//
// The group's map names its members; every member points back at the group through its group
// word. The two always agree: an entity leaves the map exactly when its group word is cleared
// (its destruction, a replacement under the same name, the group's end), so no member is ever left
// pointing at a group that is gone.
#include "phy/CEntityProxy.h"
#include "phy/IEntity.h"
#include "phy/phyCRS.h"
#include "phy/phyGroup.h"
#include "qot/dtl/map.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::phy {

class CUniverse;

class CGroup {
 public:
  using TFilter = phyGroup::TFilter;

  // Null when no memory is left. The universe links it.
  static CGroup* Create(CUniverse* universe, const qot::HashStringNS& name);
  // Frees the group object only: members it still names are let go, not destroyed.
  static void Release(CGroup* group);
  // Destroys the members as a group's Destroy does (geometries and bodies, then particle systems
  // and the rigid systems left without bodies), lets go of the rest and clears the map.
  void DestroyEntities();

  // False, changing nothing, for an entity of another universe (or none).
  bool AddEntity(IEntity* entity);
  // Takes the entity out of the map when the map holds it; false otherwise.
  bool RemoveEntity(IEntity* entity);
  u32 GetNumEntities() const { return mEntities.size(); }
  IEntity* FindEntity(const qot::HashStringNS& name) const;
  IEntity* GetFirstEntity();
  IEntity* GetNextEntity();

  // The loader (CGroupLoad.cpp): the number of entities afterwards.
  u32 Load(const resRef& resource, u32 kindMask, const TFilter* filter);

  CUniverse* GetUniverse() const { return mUniverse; }
  CEntityProxy<CGroup>* GetProxyObject() const { return mProxy; }
  const qot::HashStringNS& GetName() const { return mName; }
  void* GetUserData() const { return mWords[1]; }
  void SetUserData(void* data) { mWords[1] = data; }
  void SetDefaultCRS(const phyCRS& system);
  const phyCRS& GetCurrentCRS() const { return mCurrentCRS; }

  CGroup(CUniverse* universe, const qot::HashStringNS& name);
  ~CGroup();
  CGroup(const CGroup&) = delete;
  CGroup& operator=(const CGroup&) = delete;

  // The universe's group list.
  CGroup* mNext = nullptr;
  CGroup* mPrev = nullptr;

 private:
  friend class CGroupLoader;
  // Lets go of every member the map still names and empties it.
  void LetGoAll();

  qot::HashStringNS mName;
  void* mWords[2] = {nullptr, nullptr};
  CUniverse* mUniverse;
  // Handles rather than plain pointers: a system destroyed while the group keeps it reads as gone.
  phyCRS mCurrentCRS;
  phyCRS mDefaultCRS;
  CEntityProxy<CGroup>* mProxy = nullptr;
  dtl::map<qot::HashStringNS, IEntity*> mEntities;
  u32 mIterator = 0;
  dtl::vector<dtl::triad<phyCRS, qot::HashStringNS, resLock>> mDeferred;
};

// What every entity does as it goes: leave its group, if it has one.
void LeaveGroup(IEntity* entity);

}  // namespace qoz::phy
