#include "Entities/CWeaponCarpet.h"

#include <cmath>

#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CVisualDesc.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CTagList.h"
#include "Level/LevelCarpetMessages.h"
#include "Level/LevelMessages.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/LightHandles.h"
#include "gfx/desc/NodeDesc.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;
using TName = qot::HashStringNS;

// An object of the group built from a model file; empty (nothing left in the group) when the file
// does not read or does not load, which graphics that are up say, naming the weapon and the file.
gfxScnObj ObjectFromFile(const gfxScnGrp& group, const TName& name, const resFileId& file, const char* weapon) {
  if (group.IsEmpty() || file.IsEmpty()) return gfxScnObj();
  const resRef model = gfx::CAPI::GetManager().GetResource(file);
  if (model.IsEmpty()) {
    QOZ_ASSERT_MSG(!gfx::CAPI::IsAvailable(), "weapon \"%s\": its model \"%s\" cannot be read", weapon,
                   file.GetFullPath());
    return gfxScnObj();
  }
  gfxScnObj object = group.CreateObject(name);
  if (object.IsEmpty()) return object;
  if (!gfx::LoadObjectDesc(resLock(model), *object.Get(), resLock(), qotTaskQueue())) {
    QOZ_ASSERT_MSG(false, "weapon \"%s\": its model \"%s\" does not load", weapon, file.GetFullPath());
    group.RemoveChild(object.GetFrame());
    return gfxScnObj();
  }
  return object;
}

void RemoveFromGroup(const gfxScnObj& object) {
  if (object.IsEmpty()) return;
  object.GetFrame().Detach();
  if (gfxScnGrp group = object.GetGroup()) group.RemoveChild(object.GetFrame());
}

}  // namespace

class CWeaponCarpet::Data : public CWeakRefTarget {
 public:
  struct TVisuals {
    gfxScnObj mObject;
    dtl::vector<gfxScnObj> mFlashes;
    u32 mLastFlash = 0;
    gfxScnFrame mMuzzleNode;
    gfxScnGrp mGroup;
    gfxScnLight mMuzzleLight;

    void HideFlashes() {
      for (const gfxScnObj& flash : mFlashes) flash.SetVisible(false, true);
      mMuzzleLight.SetEnabled(false);
    }
    ~TVisuals() {
      for (const gfxScnObj& flash : mFlashes) RemoveFromGroup(flash);
      if (!mMuzzleLight.IsEmpty()) gfxScnFrame(mMuzzleLight).Detach();
      RemoveFromGroup(mObject);
    }
  };

  Data(s32 entityId, CChannel* channel, CChannel* levelChannel, const CEntityDesc* description);
  ~Data();

  TVisuals* BuildVisuals(const resFileId& file, float scale);
  void HideAll();
  void ListenOnCarrier(CChannel* carrier, bool listen);

  void OnItem(const TMsgItem* msg);
  void OnGetEntityZonePos(const TMsgGetEntityZonePos* msg);
  void OnShoot(const TMsgShoot* msg);
  void OnTick(const TMsgUpdateController* msg);
  void OnRender(const TMsgRenderEntities* msg);
  void OnSetVisible(const TMsgSetVisible* msg);

  const char* WeaponName() const { return (mDesc && mDesc->GetName()) ? mDesc->GetName() : ""; }
  const TVisuals* CurrentOrFirst() const { return mCurrent ? mCurrent : (mVisuals.empty() ? nullptr : mVisuals[0]); }

  s32 mEntityId;
  CChannel* mLevelChannel;
  CChannel* mEntityChannel;
  dtl::vector<TVisuals*> mVisuals;
  gfxScnObj mProjectile;
  TVisuals* mCurrent = nullptr;
  const CEntityDesc* mDesc;
  const CWeaponDesc* mWeaponDesc = nullptr;
  CShaderParamsDesc mShaderParams;
  u32 mNextVisuals = 0;
  bool mHideAllFlashes = false;
  gfxScnGrp mGroup;
  // The carrier whose channel the shot, tick, render and visibility handlers sit on, while equipped.
  WeakPtr<CChannel> mCarrier;
};

CWeaponCarpet::Data::Data(s32 entityId, CChannel* channel, CChannel* levelChannel, const CEntityDesc* description)
    : mEntityId(entityId), mLevelChannel(levelChannel), mEntityChannel(channel), mDesc(description) {
  mWeaponDesc = description ? description->GetComponent<CWeaponDesc>() : nullptr;
  if (mLevelChannel) mLevelChannel->SendMessage(TMsgGetEntitiesGroup{&mGroup});
  if (mWeaponDesc && mLevelChannel) {
    // The projectile this weapon shoots for its owner, as a shot names it.
    TMsgQueryFactionAllegiance allegiance{mEntityId, -2, -1};
    mLevelChannel->SendMessage(allegiance);
    TMsgQueryEntityType owner{OwnerPlayerId(mEntityId), -1};
    mLevelChannel->SendMessage(owner);
    const char* name = mWeaponDesc->GetProjectileName(owner.mAnswer, allegiance.mAnswer);
    const CEntityDesc* projectile = name ? CEntityDescLibrary::Get()->FindDesc(name, nullptr) : nullptr;
    const char* file = projectile ? projectile->GetVisualFile(nullptr) : nullptr;
    if (file && *file) {
      mProjectile = ObjectFromFile(mGroup, TName("dummy_projectile"), resFileId(file), WeaponName());
      mProjectile.SetVisible(false, true);
    }
  }
  if (description) {
    if (const CShaderParamsDesc* params = description->GetComponent<CShaderParamsDesc>()) mShaderParams.Merge(*params);
  }
  const dtl::vector<TName>* points = mWeaponDesc ? mWeaponDesc->GetAttachPoints() : nullptr;
  if (points && !points->empty()) {
    float scale = description->GetStats().GetStat(STAT_VISUAL_SCALE, 1.0f);
    if (!std::isfinite(scale)) scale = 1.0f;
    for (const TName& point : *points) {
      CTagList tags(description->GetVisualTags());
      tags.Add(point);
      const char* file = description->GetVisualFile(&tags);
      if (!file || !*file) continue;
      if (TVisuals* visuals = BuildVisuals(resFileId(file), scale)) mVisuals.push_back(visuals);
    }
  }
  if (mEntityChannel) {
    mEntityChannel->RegisterCallback<TMsgItem>(this, &Data::OnItem);
    mEntityChannel->RegisterCallback<TMsgGetEntityZonePos>(this, &Data::OnGetEntityZonePos);
  }
}

CWeaponCarpet::Data::~Data() {
  if (CChannel* carrier = mCarrier.Get()) ListenOnCarrier(carrier, false);
  for (TVisuals* visuals : mVisuals) cfg::DestroyObject(0, visuals);
  mVisuals.clear();
  RemoveFromGroup(mProjectile);
}

CWeaponCarpet::Data::TVisuals* CWeaponCarpet::Data::BuildVisuals(const resFileId& file, float scale) {
  const gfxScnObj object = ObjectFromFile(mGroup, TName(WeaponName()), file, WeaponName());
  if (object.IsEmpty()) return nullptr;
  object.SetVisible(false, true);
  TVisuals* visuals = cfg::CreateObject<TVisuals>(0);
  if (!visuals) {
    RemoveFromGroup(object);
    return nullptr;
  }
  visuals->mObject = object;
  visuals->mGroup = mGroup;
  const char* muzzle = CGameParams::Get()->GetString(TName("weapon_muzzle_node"), "");
  if (muzzle && *muzzle) visuals->mMuzzleNode = object.GetFrame().Find(TName(muzzle), 0);
  if (visuals->mMuzzleNode.IsEmpty()) visuals->mMuzzleNode = object.GetFrame();
  if (const dtl::vector<resFileId>* flashes = mWeaponDesc->GetMuzzles()) {
    for (const resFileId& flashFile : *flashes) {
      const gfxScnObj flash = ObjectFromFile(mGroup, TName("muzzle_flash"), flashFile, WeaponName());
      if (flash.IsEmpty()) continue;
      flash.GetFrame().Detach();
      visuals->mMuzzleNode.AddChild(flash.GetFrame());
      flash.GetFrame().SetLocalTransform(TVec(0.0f, 0.0f, 0.0f), gfx::TQuat::Identity());
      visuals->mFlashes.push_back(flash);
    }
  }
  for (u32 i = 0; i < object.GetVisualCount(); ++i)
    CEntityCarpet::SetShaderParams(object.GetVisual(i).Get(), &mShaderParams);
  if (mWeaponDesc->mMuzzleLight) {
    gfxScnLight light(gfx::CWorld::CreateLight(TName("MuzzleLight"), visuals->mMuzzleNode.Get(), gfx::CScnLight::kPoint));
    const gfxScnPointLight point = light.GetPointLight();
    point.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Reach and strength of a flash: two units, full intensity.
    point.SetRange(2.0f);
    light.SetIntensity(1.0f);
    light.SetFlag800(true);
    visuals->mMuzzleLight = light;
  }
  visuals->mLastFlash = 0;
  visuals->HideFlashes();
  object.SetScale(TVec(scale, scale, scale), false);
  return visuals;
}

void CWeaponCarpet::Data::HideAll() {
  for (TVisuals* visuals : mVisuals) visuals->HideFlashes();
}

void CWeaponCarpet::Data::ListenOnCarrier(CChannel* carrier, bool listen) {
  carrier->RemoveCallback<TMsgShoot>(this, &Data::OnShoot);
  carrier->RemoveCallback<TMsgUpdateController>(this, &Data::OnTick);
  carrier->RemoveCallback<TMsgRenderEntities>(this, &Data::OnRender);
  carrier->RemoveCallback<TMsgSetVisible>(this, &Data::OnSetVisible);
  if (!listen) return;
  carrier->RegisterCallback<TMsgShoot>(this, &Data::OnShoot);
  carrier->RegisterCallback<TMsgUpdateController>(this, &Data::OnTick);
  carrier->RegisterCallback<TMsgRenderEntities>(this, &Data::OnRender);
  carrier->RegisterCallback<TMsgSetVisible>(this, &Data::OnSetVisible);
}

void CWeaponCarpet::Data::OnItem(const TMsgItem* msg) {
  if (msg->mItemId != mEntityId) return;
  switch (msg->mOperation) {
    case TMsgItem::kEquipped:
    case TMsgItem::kUnequipped: {
      HideAll();
      mCurrent = nullptr;
      // A weapon listens to one carrier at a time: equipped again elsewhere, it leaves the last.
      if (CChannel* last = mCarrier.Get()) ListenOnCarrier(last, false);
      mCarrier = WeakPtr<CChannel>();
      CChannel* carrier = msg->mCarrierChannel;
      if (!carrier) return;
      const bool equipped = msg->mOperation == TMsgItem::kEquipped;
      ListenOnCarrier(carrier, equipped);
      if (equipped) mCarrier = carrier;
      return;
    }
    case TMsgItem::kCarrierDied:
      if (mWeaponDesc && mWeaponDesc->GetHideOnParentDead())
        for (TVisuals* visuals : mVisuals) visuals->mObject.SetVisible(false, true);
      return;
    default: return;
  }
}

void CWeaponCarpet::Data::OnShoot(const TMsgShoot*) {
  if (mVisuals.empty()) return;
  if (mNextVisuals >= mVisuals.size()) mNextVisuals = 0;
  TVisuals* v = mVisuals[mNextVisuals];
  mNextVisuals = (mNextVisuals + 1) % u32(mVisuals.size());
  mCurrent = v;
  if (!v->mFlashes.empty()) {
    const u32 count = u32(v->mFlashes.size());
    u32 pick = u32(RandomInt(0, s32(count) - 1));
    if (pick >= count) pick = 0;
    // Never the same flash twice running, when there is another.
    if (pick == v->mLastFlash) pick = (pick + 1) % count;
    v->mFlashes[pick].SetVisible(true, true);
    v->mLastFlash = pick;
  }
  v->mMuzzleLight.SetEnabled(true);
}

void CWeaponCarpet::Data::OnTick(const TMsgUpdateController*) {
  if (mCurrent) mCurrent->HideFlashes();
  if (mHideAllFlashes) {
    mHideAllFlashes = false;
    HideAll();
  }
}

void CWeaponCarpet::Data::OnRender(const TMsgRenderEntities*) {
  // The flashes and light hang from the muzzle: bring its world place up to date for them.
  for (TVisuals* visuals : mVisuals) {
    if (visuals->mMuzzleNode.IsEmpty()) continue;
    GMat3x4<float> world;
    visuals->mMuzzleNode.GetWorldMatrix(world);
  }
}

void CWeaponCarpet::Data::OnSetVisible(const TMsgSetVisible*) { mHideAllFlashes = true; }

void CWeaponCarpet::Data::OnGetEntityZonePos(const TMsgGetEntityZonePos* message) {
  if (message->mZone != ZONE_WEAPON_CANNON) return;
  auto* msg = const_cast<TMsgGetEntityZonePos*>(message);
  msg->mPosition = TVec(0.0f, 0.0f, 0.0f);
  if (const TVisuals* visuals = CurrentOrFirst()) visuals->mMuzzleNode.GetWorldPosition(msg->mPosition);
  msg->mFound = true;
}

// ---------------------------------------------------------------------------------------------

CWeaponCarpet::CWeaponCarpet(s32 entityId, CChannel* channel, CChannel* levelChannel, const CEntityDesc* description)
    : mData(cfg::CreateObject<Data>(0, cfg::TMemoryMonitorInfo(), entityId, channel, levelChannel, description)) {}

CWeaponCarpet::~CWeaponCarpet() { cfg::DestroyObject(0, mData); }

u32 CWeaponCarpet::GetVisualsCount() const { return mData ? u32(mData->mVisuals.size()) : 0; }

gfxScnObj CWeaponCarpet::GetVisualsObject(u32 index) const {
  return index < GetVisualsCount() ? mData->mVisuals[index]->mObject : gfxScnObj();
}

const char* CWeaponCarpet::GetAttachPointName(u32 index) const {
  const dtl::vector<TName>* points = (mData && mData->mWeaponDesc) ? mData->mWeaponDesc->GetAttachPoints() : nullptr;
  if (!points || points->empty() || index >= GetVisualsCount() || index >= points->size()) return nullptr;
  return (*points)[index].c_str();
}

gfxScnFrame CWeaponCarpet::GetMuzzleNode() const {
  const Data::TVisuals* visuals = mData ? mData->CurrentOrFirst() : nullptr;
  return visuals ? visuals->mMuzzleNode : gfxScnFrame();
}

void CWeaponCarpet::HideFlashes() const {
  if (mData) mData->HideAll();
}

gfxScnObj CWeaponCarpet::GetProjectileObject() const { return mData ? mData->mProjectile : gfxScnObj(); }

}  // namespace qoz::game
