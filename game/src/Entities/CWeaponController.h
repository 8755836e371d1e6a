#pragma once
// What makes a weapon entity work while it sits in a carrier's inventory: it follows the item
// messages of the inventory (added, equipped, unequipped), keeps the weapon's ammunition stats,
// refills them on reloads, pick-ups and gadget resupplies, and resolves shots (bullets, cones,
// projectiles, dummies) by asking the level for rays and entities and publishing their results on
// the level's "Level" channel. It talks only through the weapon's, the carrier's and the level's
// channels; the carrier's and the level's are held weakly, since either may go first.
#include "Entities/ComponentMessages.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/map.h"

namespace qoz::game {

class CChannel;
class CEntity;
class CWeaponDesc;

class CWeaponController : public CWeakRefTarget {
 public:
  using TShootResults = dtl::map<u32, TMsgShootResult>;
  // Projectile ids the weapons choose count from here, in the low 28 bits of the owner's ids.
  static constexpr u32 kFirstProjectileId = 1u << 26;
  // The cone's pellets: angle range (radians) and ring (0 the centre, 1 inner, 2 outer).
  static constexpr u32 kPellets = 11;

  CWeaponController(CEntity* weapon, CChannel* levelChannel);
  ~CWeaponController();
  CWeaponController(const CWeaponController&) = delete;
  CWeaponController& operator=(const CWeaponController&) = delete;

  void OnItem(const TMsgItem* msg, CChannel* channel);
  void OnReload(const TMsgReload* msg, CChannel* channel);
  void OnAddAmmo(const TMsgAddAmmo* msg);
  void OnGadgetResupply(const TMsgGadgetResupply* msg);

  void OnShootBullet(const TMsgShoot* msg, CChannel* channel);
  void OnShootProjectile(const TMsgShoot* msg, CChannel* channel);
  void OnShootCone(const TMsgShoot* msg, CChannel* channel);
  void OnShootDummy(const TMsgShoot* msg, CChannel* channel);

  // Spends rounds on the channel the shot came by (and the weapon's own) and tells the carrier.
  void ConsumeAmmo(CChannel* channel, float amount);

  CChannel* GetCarrierChannel() const { return mCarrierChannel.Get(); }
  CChannel* GetLevelChannel() const { return mLevelChannel.Get(); }
  s32 GetCarrierType() const { return mCarrierType; }
  s32 GetRayCount() const { return mRayCount; }

 private:
  const CWeaponDesc* GetWeaponDesc() const;
  float Stat(u32 id, float def = 0.0f) const;
  void InitAmmo(CChannel* channel);
  void SyncParentStats(CChannel* carrier);
  void OnAdded(const TMsgItem* msg);
  void OnEquipped(const TMsgItem* msg);
  void OnUnequipped(const TMsgItem* msg);
  bool RegisterShot(CChannel* channel);
  void RemoveShot(CChannel* channel);
  s32 GetWeaponIndex() const;
  // Fills the request as every shot does and sends it on the level channel; false without one.
  bool TraceRay(TMsgTracePhysicsRay& ray, const GVec3<float>& from, const GVec3<float>& to) const;
  void ShakeCamera(CChannel* channel) const;
  s32 NextProjectileId() const;

  CEntity* mWeapon;
  WeakPtr<CChannel> mLevelChannel;
  WeakPtr<CChannel> mCarrierChannel;
  TShootResults* mShootResults = nullptr;
  s32 mRayCount;
  s32 mCarrierType = -1;
};

}  // namespace qoz::game
