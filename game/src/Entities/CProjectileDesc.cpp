#include "Entities/CProjectileDesc.h"

#include <cmath>

#include "Entities/CEntityDescLibrary.h"
#include "Entities/EntityData.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

const char* ReadText(const resLock& lock) {
  const u32 type = lock.GetType();
  return (type == res::TYPE_STRING || type == res::TYPE_ID) ? lock.AsString(nullptr) : nullptr;
}

}  // namespace

CProjectileDesc::CProjectileDesc() : mData(cfg::CreateObject<TData>(0)) {}

// A copy has every field, given or inherited: a resolved description flags none of them.
CProjectileDesc::CProjectileDesc(const CProjectileDesc& other)
    : mData(cfg::CreateObject<TData>(0)),
      mSetKeys(other.mSetKeys),
      mLauncher(CopyText(other.mLauncher)),
      mRadius(other.mRadius),
      mExplodeOnCollision(other.mExplodeOnCollision),
      mShowOnHud(other.mShowOnHud),
      mSpeedOriented(other.mSpeedOriented),
      mCollidesWithCharacters(other.mCollidesWithCharacters),
      mTrailDoesDamage(other.mTrailDoesDamage) {}

CProjectileDesc::~CProjectileDesc() {
  FreeText(mLauncher);
  cfg::DestroyObject(0, mData);
}

bool CProjectileDesc::Load(const char*, const resLock& lock) {
  if (lock.GetType() != res::TYPE_DICT || !lock.DictFind("actions").IsEmpty()) return false;
  const resLock radius = lock.DictFind("radius");
  if (!radius.IsEmpty()) {
    const float value = radius.AsFloat(mRadius);
    // The radius thickens every flight ray the level casts.
    if (!std::isfinite(value) || value < 0.0f || value > kMaxRadius) return false;
    mRadius = value;
    mSetKeys |= kRadius;
  }
  const resLock launcher = lock.DictFind("launcher");
  if (!launcher.IsEmpty()) {
    ReplaceText(&mLauncher, ReadText(launcher));
    mSetKeys |= kLauncher;
  }
  struct TFlag {
    const char* key;
    bool* field;
    u16 bit;
  };
  const TFlag flags[] = {
      {"explode_on_collision", &mExplodeOnCollision, kExplodeOnCollision},
      {"show_on_hud", &mShowOnHud, kShowOnHud},
      {"speed_oriented", &mSpeedOriented, kSpeedOriented},
      {"collides_with_characters", &mCollidesWithCharacters, kCollidesWithCharacters},
      {"trail_does_damage", &mTrailDoesDamage, kTrailDoesDamage},
  };
  for (const TFlag& flag : flags) {
    const resLock cell = lock.DictFind(flag.key);
    if (cell.IsEmpty()) continue;
    *flag.field = cell.AsBool(*flag.field);
    mSetKeys |= flag.bit;
  }
  return true;
}

bool CProjectileDesc::CopyTo(CProjectileDesc* target) const {
  if (!target) return false;
  if (target == this) return true;
  if (mSetKeys & kRadius) target->mRadius = mRadius;
  if (mSetKeys & kExplodeOnCollision) target->mExplodeOnCollision = mExplodeOnCollision;
  if (mSetKeys & kLauncher) ReplaceText(&target->mLauncher, mLauncher);
  if (mSetKeys & kShowOnHud) target->mShowOnHud = mShowOnHud;
  if (mSetKeys & kSpeedOriented) target->mSpeedOriented = mSpeedOriented;
  if (mSetKeys & kCollidesWithCharacters) target->mCollidesWithCharacters = mCollidesWithCharacters;
  if (mSetKeys & kTrailDoesDamage) target->mTrailDoesDamage = mTrailDoesDamage;
  return true;
}

bool CProjectileDesc::Save(res::CEditResRef& dictionary) const {
  if (dictionary.IsEmpty()) return false;
  if (mSetKeys & kRadius) dictionary.AddPair(TName("radius"), mRadius);
  if (mSetKeys & kLauncher) dictionary.AddPair(TName("launcher"), TName(mLauncher ? mLauncher : ""));
  const auto flag = [&](u16 bit, const char* key, bool value) {
    if (mSetKeys & bit) dictionary.AddPair(TName(key), TName(value ? "true" : "false"));
  };
  flag(kExplodeOnCollision, "explode_on_collision", mExplodeOnCollision);
  flag(kShowOnHud, "show_on_hud", mShowOnHud);
  flag(kSpeedOriented, "speed_oriented", mSpeedOriented);
  flag(kCollidesWithCharacters, "collides_with_characters", mCollidesWithCharacters);
  flag(kTrailDoesDamage, "trail_does_damage", mTrailDoesDamage);
  return true;
}

s32 CProjectileDesc::GetLauncherIndex() const {
  return mLauncher ? CEntityDescLibrary::Get()->GetDescIndex(mLauncher, nullptr) : -1;
}

}  // namespace qoz::game
