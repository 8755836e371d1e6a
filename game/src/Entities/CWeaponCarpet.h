#pragma once
// The weapon's presentation: the weapon's scene objects (one per attach point of its carrier that
// has a visual file, so a weapon may be held in two hands or sit on two mounts), the muzzle flashes
// and muzzle light that fire with each shot, and a hidden object of the projectile it shoots. The
// carrier's presentation hangs the objects on its nodes when the weapon controller asks it
// (TMsgAttachWeapon). While equipped it listens on the carrier's channel: every shot shows a flash
// at the next muzzle in turn, the next controller tick hides it again. A thin shell: all of it lives
// in CWeaponCarpet::Data.
#include "Game/WeakPtr.h"
#include "gfx/api/Handles.h"
#include "qot/types.h"

namespace qoz::game {

class CChannel;
class CEntityDesc;

class CWeaponCarpet : public CWeakRefTarget {
 public:
  class Data;

  CWeaponCarpet(s32 entityId, CChannel* channel, CChannel* levelChannel, const CEntityDesc* description);
  ~CWeaponCarpet();
  CWeaponCarpet(const CWeaponCarpet&) = delete;
  CWeaponCarpet& operator=(const CWeaponCarpet&) = delete;

  u32 GetVisualsCount() const;
  // Empty when the index is not below the count.
  gfxScnObj GetVisualsObject(u32 index) const;
  // The weapon description's attach point of that index; null without attach points or when the
  // index is not below the number of visuals (the two share an index only when every attach point
  // has a visual file).
  const char* GetAttachPointName(u32 index) const;
  // The muzzle of the visuals that fired last, of the first before any shot; empty without visuals.
  gfxScnFrame GetMuzzleNode() const;
  // Every flash hidden and every muzzle light off: showing the objects on a carrier shows their
  // whole subtree, flashes included, and the carrier puts them out again.
  void HideFlashes() const;
  // The hidden object of the projectile this weapon shoots, empty when it has none.
  gfxScnObj GetProjectileObject() const;
  Data* GetData() const { return mData; }

 private:
  Data* mData;
};

}  // namespace qoz::game
