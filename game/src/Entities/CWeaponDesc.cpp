#include "Entities/CWeaponDesc.h"

#include "Data/StatIds.h"
#include "Entities/CAnimDesc.h"
#include "Entities/CEntityDesc.h"
#include "Entities/EntityData.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = CWeaponDesc::TName;

constexpr const char* kShootTypes[] = {"bullet", "projectile", "cone", "dummy"};
constexpr const char* kFiringModes[] = {"full_auto", "semi_auto", "burst", "pump"};

template <u32 N>
s32 IndexOf(const char* const (&table)[N], const char* name) {
  if (!name) return -1;
  for (u32 i = 0; i < N; ++i)
    if (sal::StrICmp(table[i], name) == 0) return s32(i);
  return -1;
}

TName ReadId(const resLock& lock) { return lock.AsId(TName()); }

// Text of a string, id or file cell; null for anything else.
const char* ReadText(const resLock& lock) {
  switch (lock.GetType()) {
    case res::TYPE_STRING:
    case res::TYPE_ID:
      return lock.AsString(nullptr);
    case res::TYPE_FILEID:
      return lock.GetFileId().GetFullPath();
    default:
      return nullptr;
  }
}

bool IsText(const resLock& lock) {
  const u32 t = lock.GetType();
  return t == res::TYPE_STRING || t == res::TYPE_ID || t == res::TYPE_FILEID;
}

void ReadFile(const resLock& lock, resFileId* out) {
  resFileId file;
  if (!lock.IsEmpty() && ReadDataFile(lock, &file)) *out = file;
}

CAnimDesc* CopyAnim(const CAnimDesc* source) { return source ? cfg::CreateObject<CAnimDesc>(0, cfg::TMemoryMonitorInfo(), *source) : nullptr; }

}  // namespace

CWeaponDesc::CWeaponDesc() : mData(cfg::CreateObject<TData>(0)) {}

CWeaponDesc::CWeaponDesc(const CWeaponDesc& other) : CWeaponDesc() {
  if (mData && other.mData) {
    // Name, projectile texts and animation tables are owned: each gets its own copy.
    mData->mName = CopyText(other.mData->mName);
    other.CopyTo(this);
    mData->mAnimationMode = other.mData->mAnimationMode;
  }
  mShootType = other.mShootType;
  mCrosshair = other.mCrosshair;
  mMuzzleLight = other.mMuzzleLight;
}

CWeaponDesc::~CWeaponDesc() {
  if (!mData) return;
  FreeText(mData->mName);
  for (auto& entry : mData->mProjectileNames) FreeText(entry.second);
  for (auto& entry : mData->mAnimByType) cfg::DestroyObject(0, entry.second);
  cfg::DestroyObject(0, mData->mDefaultAnim);
  cfg::DestroyObject(0, mData);
}

void CWeaponDesc::StoreProjectile(s32 type, s32 faction, const char* name) {
  char* copy = CopyText(name ? name : "");
  if (!copy) return;
  char** slot = mData->mProjectileNames.get(TProjectileKey(type, faction));
  if (slot) {
    FreeText(*slot);
    *slot = copy;
  } else if (!mData->mProjectileNames.insert(TProjectileKey(type, faction), copy).second) {
    FreeText(copy);
  }
}

bool CWeaponDesc::LoadFactions(s32 type, const resLock& dict) {
  for (u32 i = 0; i < dict.GetSize(); ++i) {
    const EFactionAllegiance faction = GetFactionAllegianceFromName(ReadId(dict.DictKey(i)).c_str());
    const resLock value = dict.DictVal(i);
    if (faction == FACTION_NONE || !IsText(value)) continue;
    StoreProjectile(type, faction, ReadText(value));
  }
  return true;
}

bool CWeaponDesc::LoadProjectiles(const resLock& lock) {
  if (lock.IsEmpty()) return true;
  if (IsText(lock)) {
    StoreProjectile(ENTITY_TYPE_ANY, FACTION_ANY, ReadText(lock));
    return true;
  }
  if (lock.GetType() != res::TYPE_DICT) return true;
  const resLock def = lock.DictFind("default");
  if (def.IsEmpty() || (IsText(def) && ReadId(def).IsEmpty())) return LoadFactions(ENTITY_TYPE_ANY, lock);
  for (u32 i = 0; i < lock.GetSize(); ++i) {
    const TName key = ReadId(lock.DictKey(i));
    const resLock value = lock.DictVal(i);
    s32 type = ENTITY_TYPE_ANY;
    // A key naming no carrier type is stored under -1, where no look-up reaches it.
    if (key != TName("default")) type = GetEntityTypeFromName(key.c_str());
    if (IsText(value)) StoreProjectile(type, FACTION_ANY, ReadText(value));
    else if (value.GetType() == res::TYPE_DICT) LoadFactions(type, value);
  }
  return true;
}

bool CWeaponDesc::Load(const char* name, const resLock& lock) {
  if (!mData) return false;
  const bool ok = LoadBody(name ? name : "", lock);
  mData->mAccuracyToPixelModifier = lock.DictFind("accuracy_to_pixel_modifier").AsFloat(1.0f);
  return ok;
}

bool CWeaponDesc::LoadBody(const char* name, const resLock& lock) {
  ReplaceText(&mData->mName, name);
  mData->mReleaseShootButtonFX = TName("shoot_button_released_") + name;
  mData->mAnimationMode = TName(name);
  if (lock.GetType() != res::TYPE_DICT || !lock.DictFind("actions").IsEmpty()) return false;

  const resLock shoot = lock.DictFind("shoot_type");
  if (!shoot.IsEmpty()) {
    const s32 type = IndexOf(kShootTypes, ReadText(shoot));
    if (type < 0) return false;
    mShootType = type;
  }
  if (!LoadProjectiles(lock.DictFind("projectile"))) return false;
  if (mShootType == SHOOT_PROJECTILE && mData->mProjectileNames.empty()) return false;

  const resLock attach = lock.DictFind("attach_point");
  if (attach.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < attach.GetSize(); ++i) mData->mAttachPoints.push_back(ReadId(attach.Item(i)));
  } else {
    mData->mAttachPoints.push_back(ReadId(attach));
  }
  mMuzzleLight = lock.DictFind("muzzle_light").AsBool(mMuzzleLight);
  ReadFile(lock.DictFind("visuals"), &mData->mVisuals);
  mData->mHideOnParentDead = lock.DictFind("hide_on_parent_dead").AsBool(false);
  const resLock muzzles = lock.DictFind("muzzles");
  if (muzzles.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < muzzles.GetSize(); ++i) {
      resFileId file;
      ReadFile(muzzles.Item(i), &file);
      mData->mMuzzles.push_back(file);
    }
  }
  const resLock icons = lock.DictFind("HUD_icons");
  if (icons.GetType() == res::TYPE_DICT) {
    ReadFile(icons.DictFind("default"), &mData->mHudIcon);
    ReadFile(icons.DictFind("pressed"), &mData->mHudIconPressed);
  }

  const resLock animation = lock.DictFind("animation");
  for (u32 i = 0; animation.GetType() == res::TYPE_DICT && i < animation.GetSize(); ++i) {
    const TName key = ReadId(animation.DictKey(i));
    const resLock value = animation.DictVal(i);
    if (key == TName("default")) {
      if (!mData->mDefaultAnim) mData->mDefaultAnim = cfg::CreateObject<CAnimDesc>(0);
      if (!mData->mDefaultAnim || !mData->mDefaultAnim->Load(value)) return false;
      continue;
    }
    const s32 type = GetEntityTypeFromName(key.c_str());
    if (type == ENTITY_TYPE_NONE) continue;
    CAnimDesc* anim = cfg::CreateObject<CAnimDesc>(0);
    if (!anim) continue;
    anim->Load(value);
    CAnimDesc** slot = mData->mAnimByType.get(type);
    if (slot) {
      cfg::DestroyObject(0, *slot);
      *slot = anim;
    } else if (!mData->mAnimByType.insert(type, anim).second) {
      cfg::DestroyObject(0, anim);
    }
  }

  const TName mode = ReadId(lock.DictFind("animation_mode"));
  if (!lock.DictFind("animation_mode").IsEmpty()) mData->mAnimationMode = mode;
  ReadFile(lock.DictFind("scope"), &mData->mScope);

  const resLock effects = lock.DictFind("effects");
  if (effects.GetType() == res::TYPE_DICT) {
    const resLock onShoot = effects.DictFind("on_shoot");
    for (u32 i = 0; onShoot.GetType() == res::TYPE_ARRAY && i < onShoot.GetSize(); ++i) {
      const TName effect = ReadId(onShoot.Item(i));
      if (!effect.IsEmpty()) mData->mOnShootEffects.push_back(effect);
    }
    const resLock level = effects.DictFind("on_level_impact");
    if (!level.IsEmpty()) mData->mOnLevelImpactEffect = ReadId(level);
    const resLock onEntity = effects.DictFind("on_entity_impact");
    for (u32 i = 0; onEntity.GetType() == res::TYPE_ARRAY && i < onEntity.GetSize(); ++i) {
      const resLock entry = onEntity.Item(i);
      TImpactEffects impact;
      if (!impact.mTags.Load(entry.DictFind("tags"))) continue;
      const resLock names = entry.DictFind("effects");
      for (u32 k = 0; names.GetType() == res::TYPE_ARRAY && k < names.GetSize(); ++k)
        impact.mEffects.push_back(ReadId(names.Item(k)));
      if (!impact.mEffects.empty()) mData->mOnEntityImpactEffects.push_back(impact);
    }
  }

  const resLock parents = lock.DictFind("parent_stats_map");
  for (u32 i = 0; parents.GetType() == res::TYPE_DICT && i < parents.GetSize(); ++i) {
    const TName statName = ReadId(parents.DictKey(i));
    const resLock value = parents.DictVal(i);
    TParentStatMap map;
    if (IsText(value)) {
      const TName parent = ReadId(value);
      if (parent.IsEmpty()) continue;
      map.mParentStat = GetStatId(parent.c_str());
    } else if (value.GetType() == res::TYPE_DICT) {
      const TName parent = ReadId(value.DictFind("parent_stat"));
      const TName localMax = ReadId(value.DictFind("local_max_stat"));
      if (parent.IsEmpty() || localMax.IsEmpty()) continue;
      map.mParentStat = GetStatId(parent.c_str());
      map.mLocalMaxStat = GetStatId(localMax.c_str());
    } else {
      continue;
    }
    // Stat ids are handed out to every new name, so only an empty one is unknown.
    if (statName.IsEmpty()) continue;
    mData->mParentStats.set(GetStatId(statName.c_str()), map);
  }

  const TName firing = ReadId(lock.DictFind("firing_mode"));
  mData->mFiringMode = firing.IsEmpty() ? FIRING_NONE : IndexOf(kFiringModes, firing.c_str());
  const TName reload = ReadId(lock.DictFind("reload_type"));
  mData->mReloadType = reload == TName("clip") ? RELOAD_CLIP : reload == TName("round") ? RELOAD_ROUND : RELOAD_NONE;
  const TName crosshair = ReadId(lock.DictFind("crosshair"));
  if (!crosshair.IsEmpty()) mCrosshair = GetCrosshairKindByName(crosshair.c_str());
  const resLock release = lock.DictFind("release_shoot_button_FX");
  if (!release.IsEmpty()) mData->mReleaseShootButtonFX = ReadId(release);
  return true;
}

bool CWeaponDesc::CopyTo(CWeaponDesc* target) const {
  if (!target || !target->mData || !mData || target == this) return target != nullptr;
  TData& to = *target->mData;
  const TData& from = *mData;
  for (const auto& entry : from.mProjectileNames) target->StoreProjectile(entry.first.first, entry.first.second, entry.second);
  if (!from.mAttachPoints.empty()) to.mAttachPoints = from.mAttachPoints;
  if (!from.mVisuals.IsEmpty()) to.mVisuals = from.mVisuals;
  to.mHideOnParentDead = from.mHideOnParentDead;
  if (!from.mMuzzles.empty()) to.mMuzzles = from.mMuzzles;
  target->mMuzzleLight = mMuzzleLight;
  if (!from.mHudIcon.IsEmpty()) to.mHudIcon = from.mHudIcon;
  if (!from.mHudIconPressed.IsEmpty()) to.mHudIconPressed = from.mHudIconPressed;
  if (from.mDefaultAnim) {
    if (!to.mDefaultAnim) to.mDefaultAnim = cfg::CreateObject<CAnimDesc>(0);
    if (to.mDefaultAnim) to.mDefaultAnim->Merge(*from.mDefaultAnim);
  }
  for (const auto& entry : from.mAnimByType) {
    CAnimDesc** slot = to.mAnimByType.get(entry.first);
    if (slot) {
      (*slot)->Merge(*entry.second);
    } else if (CAnimDesc* copy = CopyAnim(entry.second)) {
      if (!to.mAnimByType.insert(entry.first, copy).second) cfg::DestroyObject(0, copy);
    }
  }
  if (!from.mAnimationMode.IsEmpty()) to.mAnimationMode = from.mAnimationMode;
  if (!from.mScope.IsEmpty()) to.mScope = from.mScope;
  if (mShootType != SHOOT_NONE) target->mShootType = mShootType;
  if (!from.mOnShootEffects.empty()) to.mOnShootEffects = from.mOnShootEffects;
  if (!from.mOnLevelImpactEffect.IsEmpty()) to.mOnLevelImpactEffect = from.mOnLevelImpactEffect;
  if (!from.mOnEntityImpactEffects.empty()) to.mOnEntityImpactEffects = from.mOnEntityImpactEffects;
  if (!from.mParentStats.empty()) to.mParentStats = from.mParentStats;
  if (from.mFiringMode != FIRING_NONE) to.mFiringMode = from.mFiringMode;
  if (from.mReloadType != RELOAD_NONE) to.mReloadType = from.mReloadType;
  if (mCrosshair != -1) target->mCrosshair = mCrosshair;
  to.mReleaseShootButtonFX = from.mReleaseShootButtonFX;
  to.mAccuracyToPixelModifier = from.mAccuracyToPixelModifier;
  return true;
}

const CAnimDesc* CWeaponDesc::GetAnimDesc(s32 type) const {
  if (!mData) return nullptr;
  if (CAnimDesc* const* found = mData->mAnimByType.get(type)) return *found;
  return mData->mDefaultAnim;
}

const char* CWeaponDesc::GetHudIconPath(int pressed) const {
  if (!mData) return nullptr;
  return (pressed == 1 ? mData->mHudIconPressed : mData->mHudIcon).GetFullPath();
}

const char* CWeaponDesc::GetProjectileName(s32 type, s32 faction) const {
  if (!mData) return nullptr;
  if (type == -1) type = ENTITY_TYPE_ANY;
  if (faction == -1) faction = FACTION_ANY;
  const TProjectileKey keys[] = {{type, faction}, {type, FACTION_ANY}, {ENTITY_TYPE_ANY, faction},
                                 {ENTITY_TYPE_ANY, FACTION_ANY}};
  for (const TProjectileKey& key : keys)
    if (char* const* found = mData->mProjectileNames.get(key)) return *found;
  return nullptr;
}

u32 CWeaponDesc::GetOnShootEffects(const TName** first) const {
  const bool any = mData && !mData->mOnShootEffects.empty();
  if (first) *first = any ? mData->mOnShootEffects.data() : nullptr;
  return any ? mData->mOnShootEffects.size() : 0;
}

u32 CWeaponDesc::GetOnEntityImpactEffects(const CEntityDesc* target, dtl::vector<TName>* out) const {
  if (!mData || !target || !out || target->GetNumTags() == 0) return 0;
  u32 added = 0;
  for (const TImpactEffects& entry : mData->mOnEntityImpactEffects) {
    for (u32 i = 0; i < target->GetNumTags(); ++i) {
      if (!entry.mTags.Contains(target->GetTag(i))) continue;
      for (const TName& effect : entry.mEffects) {
        out->push_back(effect);
        ++added;
      }
      break;
    }
  }
  return added;
}

const char* CWeaponDesc::GetVisualsPath() const {
  if (!mData || mData->mVisuals.IsEmpty()) return nullptr;
  return mData->mVisuals.GetFullPath();
}

const char* CWeaponDesc::GetReleaseShootButtonFX() const {
  return (mData && !mData->mReleaseShootButtonFX.IsEmpty()) ? mData->mReleaseShootButtonFX.c_str() : nullptr;
}

}  // namespace qoz::game
