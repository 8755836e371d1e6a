#pragma once
// The projectile part of an entity description: the thickness of the flight ray, how the projectile
// turns, whether it hits characters, whether its trail deals damage, and the weapon that launches
// it. Each key a description gives is flagged, so a template chain merges only what was given.
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CProjectileDesc {
 public:
  enum EKey : u16 {
    kRadius = 1,
    kExplodeOnCollision = 2,
    kLauncher = 4,
    kShowOnHud = 8,
    kSpeedOriented = 0x10,
    kCollidesWithCharacters = 0x20,
    kTrailDoesDamage = 0x40,
  };
  // A radius is a ray thickness in world units; data beyond this is refused.
  static constexpr float kMaxRadius = 1000.0f;
  struct TData {};

  CProjectileDesc();
  CProjectileDesc(const CProjectileDesc& other);
  ~CProjectileDesc();
  CProjectileDesc& operator=(const CProjectileDesc&) = delete;

  // False for a lock that is no dictionary, one that holds "actions", or a radius that is negative,
  // not finite or past kMaxRadius.
  bool Load(const char* name, const resLock& lock);
  // The flagged fields into the target; the target's flags stay as they were. False for null.
  bool CopyTo(CProjectileDesc* target) const;
  // Writes each flagged key into the dictionary; false for an empty reference.
  bool Save(res::CEditResRef& dictionary) const;
  // The launcher's index in the description library, -1 when none.
  s32 GetLauncherIndex() const;

  TData* mData;
  u16 mSetKeys = 0;
  char* mLauncher = nullptr;
  float mRadius = 0.0f;
  bool mExplodeOnCollision = true;
  bool mShowOnHud = true;
  bool mSpeedOriented = false;
  bool mCollidesWithCharacters = true;
  bool mTrailDoesDamage = false;
};

}  // namespace qoz::game
