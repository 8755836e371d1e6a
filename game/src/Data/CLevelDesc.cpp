#include "Data/CLevelDesc.h"

#include <cmath>

#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

constexpr u32 kHudFileEntry = 3;

const char* const kFileKeys[CLevelDesc::kFileCount] = {"scene",          "nav_mesh", "nav_mesh_links", "physics",
                                                       "camera_physics", "entities", "maxscript",      "minimap"};

struct TModule {
  const char* mName;
  u32 mFlag;
};
const TModule kModules[] = {{"fx_manager", CLevelDesc::kFlagFxManager},
                            {"match_controller", CLevelDesc::kFlagMatchController},
                            {"nav_mesh", CLevelDesc::kFlagNavMesh},
                            {"HUD", CLevelDesc::kFlagHud}};

// A number that is not finite never reaches the camera, fog or minimap maths.
float ReadFloat(const resLock& lock, float def) {
  const float value = ResReadFloat(lock, def);
  return std::isfinite(value) ? value : def;
}

void AddUnlessPresent(dtl::vector<CLevelDesc::TName>& list, const CLevelDesc::TName& name) {
  if (!list.contains(name)) list.push_back(name);
}

void ReadTriggerList(const resLock& triggers, const char* key, dtl::vector<CLevelDesc::TName>& list) {
  const resLock value = triggers.DictFind(key);
  if (value.IsEmpty()) {
    AddUnlessPresent(list, CLevelDesc::TName(key));
  } else if (value.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < value.GetSize(); ++i) AddUnlessPresent(list, ResReadHashString(value.Item(i), CLevelDesc::TName()));
  } else {
    AddUnlessPresent(list, ResReadHashString(value, CLevelDesc::TName()));
  }
}

float GameParam(const char* name) {
  const CGameParams* params = CGameParams::Get();
  return params ? params->GetParam(GetStatId(name)) : 0.0f;
}

resFileId DefaultHud() {
  resFileId hud;
  if (CTarvockFileRegistry* files = CTarvockFileRegistry::Get()) files->GetFile(kHudFileEntry, &hud);
  return hud;
}

}  // namespace

CLevelDesc::CLevelDesc(CLocationDesc* owner) : mOwner(owner) {}

CLevelDesc::~CLevelDesc() = default;

// The device's own section (else "default"), then the sections of its further profile names, in
// order; the first that fails ends the reading.
bool CLevelDesc::LoadSections(const resLock& profiles) {
  CDeviceProfiles* devices = CDeviceProfiles::Get();
  const char* active = devices ? devices->GetProfileName() : nullptr;
  resLock section = (active && *active) ? profiles.DictFind(active) : resLock();
  if (section.IsEmpty()) section = profiles.DictFind("default");
  if (section.IsValid() && !Load(section, true)) return false;
  if (!devices) return true;
  dtl::vector<const char*> names;
  devices->GetProfileTags(names);
  for (const char* name : names) {
    if (!name || !*name) continue;
    const resLock named = profiles.DictFind(name);
    if (named.IsValid() && !Load(named, true)) return false;
  }
  return true;
}

bool CLevelDesc::Load(const resLock& lock, bool isSection) {
  if (lock.GetType() != res::TYPE_DICT) return false;
  TData& d = mData;
  if (!isSection) {
    const resLock profiles = lock.DictFind("profiles");
    if (profiles.GetType() == res::TYPE_DICT && !LoadSections(profiles)) return false;
    for (u32 i = 0; i < kFileCount; ++i) d.mFiles[i] = ResReadFileId(lock.DictFind(kFileKeys[i]), resFileId());
  }

  const resLock effects = lock.DictFind("effects");
  if (effects.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < effects.GetSize(); ++i) d.mEffects.push_back(ResReadFileId(effects.Item(i), resFileId()));
  } else if (effects.IsValid()) {
    d.mEffects.push_back(ResReadFileId(effects, resFileId()));
  }

  const resLock modules = lock.DictFind("modules");
  if (modules.GetType() == res::TYPE_ARRAY) {
    mFlags = 0;
    for (u32 i = 0; i < modules.GetSize(); ++i) {
      const TName id = ResReadHashString(modules.Item(i), TName());
      for (const TModule& m : kModules)
        if (id == TName(m.mName)) mFlags |= m.mFlag;
    }
  }

  d.mMinimapScale = ReadFloat(lock.DictFind("minimap_scale"), d.mMinimapScale);
  const GVec2<float> origin = ResReadVec2(lock.DictFind("minimap_origin"), d.mMinimapOrigin);
  if (std::isfinite(origin.x) && std::isfinite(origin.y)) d.mMinimapOrigin = origin;

  const resLock fog = lock.DictFind("fog");
  if (fog.IsValid()) {
    d.mFogEnabled = GameParam("fog_enabled") > 0.0f && fog.GetType() == res::TYPE_DICT;
    if (d.mFogEnabled) {
      d.mFogMap = ResReadFileId(fog.DictFind("map"), resFileId());
      d.mFogHeightNear = ReadFloat(fog.DictFind("HeightNear"), 0.0f);
      d.mFogDepthNear = ReadFloat(fog.DictFind("DepthNear"), 0.0f);
      d.mFogHeightScale = ReadFloat(fog.DictFind("HeightScale"), 100.0f);
      d.mFogDepthFar = ReadFloat(fog.DictFind("DepthFar"), 100.0f);
    }
  }
  const resLock bloom = lock.DictFind("bloom");
  if (bloom.IsValid()) {
    d.mBloomEnabled = GameParam("bloom_enabled") > 0.0f && bloom.GetType() == res::TYPE_DICT;
    if (d.mBloomEnabled) {
      d.mBloomIntensity = ReadFloat(bloom.DictFind("intensity"), 0.0f);
      d.mBloomThreshold = ReadFloat(bloom.DictFind("threshold"), 0.0f);
    }
  }

  d.mShadow = ResReadBool(lock.DictFind("shadow"), d.mShadow);
  if (!isSection) d.mDefaultCamera = ResReadHashString(lock.DictFind("default_camera"), TName("default"));

  const resLock triggers = lock.DictFind("triggers");
  if (triggers.IsValid()) {
    ReadTriggerList(triggers, "init", d.mInitTriggers);
    ReadTriggerList(triggers, "start", d.mStartTriggers);
  } else if (!isSection) {
    AddUnlessPresent(d.mInitTriggers, TName("init"));
    AddUnlessPresent(d.mStartTriggers, TName("start"));
  }

  d.mHud = ResReadFileId(lock.DictFind("hud"), DefaultHud());
  const resLock navmesh = lock.DictFind("navmesh_params");
  if (navmesh.IsValid())
    d.mAdjustEntryPortals = ResReadHashString(navmesh.DictFind("AdjustEntryPortals"), TName()) == TName("true");
  d.mRgbScale = ReadFloat(lock.DictFind("rgb_scale"), d.mRgbScale);
  d.mVisualClass = ResReadHashString(lock.DictFind("visual_class"), d.mVisualClass);
  return true;
}

resFileId CLevelDesc::GetFileId(u32 index) const { return index < kFileCount ? mData.mFiles[index] : resFileId(); }

resFileId CLevelDesc::GetEffectsFileId(u32 index) const {
  return index < mData.mEffects.size() ? mData.mEffects[index] : resFileId();
}

CLevelDesc::TName CLevelDesc::GetName() const { return mOwner ? mOwner->GetName() : TName(); }

const char* CLevelDesc::GetVisualClass() const {
  return mData.mVisualClass.IsEmpty() ? nullptr : mData.mVisualClass.c_str();
}

}  // namespace qoz::game
