#include "Level/CFXManager.h"

#include <cstdio>

#include "Actions/ActionMessages.h"
#include "Actions/CActionInfo.h"
#include "Data/CGameParams.h"
#include "Data/CLevelDesc.h"
#include "Data/StatIds.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CDebugDrawerModule.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CInventory.h"
#include "Entities/CMotor.h"
#include "Entities/CWeaponCarpet.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/CLevelCarpet.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;

// The fixed names are interned per use: a static name would outlive the string manager when the
// runtime restarts.
TEffectName Name(const char* text) { return TEffectName(text); }

TEffectName GroupNameOf(const CLevel* level) {
  char buffer[64];
  const CLevelDesc* desc = level ? level->GetDesc() : nullptr;
  std::snprintf(buffer, sizeof buffer, "FXManager_%s", desc ? desc->GetName().c_str() : "");
  return TEffectName(buffer);
}

TVec MotorPosition(const CEntity* entity) {
  const CMotor* motor = entity ? entity->GetComponent<CMotor>() : nullptr;
  return motor ? motor->GetPosition().mPosition : TVec();
}

const CWeaponDesc* WeaponOf(const CEntityDesc* desc) { return desc ? desc->GetComponent<CWeaponDesc>() : nullptr; }

const CEntityDesc* DescAt(s32 index) {
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  return (library && index >= 0) ? library->GetDesc(index) : nullptr;
}

}  // namespace

// ---- the manager ----

CFXManager::CFXManager(CLevel* level)
    : mData(cfg::CreateObject<Data>(0, cfg::TMemoryMonitorInfo(), level, GroupNameOf(level))) {}

CFXManager::~CFXManager() {
  if (!mData) return;
  if (mData->mLevel) {
    mData->mLevel->GetLevelChannel()->RemoveAllCallbacks(mData);
    mData->mLevel->GetEntitiesChannel()->RemoveAllCallbacks(mData);
  }
  mData->mEffects.UnloadAll();
  // Destroying the Data clears its weak references, which silences its handlers on entity channels.
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

bool CFXManager::Load(const resFileId& file) {
  ++mFiles;
  return mData && mData->mEffects.Load(file);
}

void CFXManager::PrepareTraces() {
  if (mData) mData->mEffects.PrepareTraces();
  mFinished = true;
}

TEffectName CFXManager::GetGroupName() const { return GroupNameOf(mData ? mData->mLevel : nullptr); }

CFXManager::Data::Data(CLevel* level, const TEffectName& groupName) : mLevel(level), mEffects(level, groupName) {
  if (!level) return;
  CChannel* lvl = level->GetLevelChannel();
  CChannel* entities = level->GetEntitiesChannel();
  lvl->RegisterCallback<TMsgLevelStatusChanged>(this, &Data::OnLevelStatusChanged);
  lvl->RegisterCallback<TMsgLaunchEffect>(this, &Data::OnLaunchEffect);
  lvl->RegisterCallback<TMsgUpdateEffect>(this, &Data::OnUpdateEffect);
  lvl->RegisterCallback<TMsgCancelEffect>(this, &Data::OnCancelEffect);
  lvl->RegisterCallback<TMsgShootResult>(this, &Data::OnLevelShootResult);
  lvl->RegisterCallback<TMsgLevelImpact>(this, &Data::OnLevelImpact);
  entities->RegisterCallback<TMsgExplosion>(this, &Data::OnExplosion);
  lvl->RegisterCallback<TMsgEndOfTickEvents>(this, &Data::OnUpdateTick);
  lvl->RegisterCallback<TMsgEntityCreated>(this, &Data::OnPlayerCreated);
  lvl->RegisterCallback<TMsgDamageDone>(this, &Data::OnDamageDone);
  lvl->RegisterCallback<TMsgEntityCreated>(this, &Data::OnEntityCreated);
  lvl->RegisterCallback<TMsgRequestPickUpResponse>(this, &Data::OnRequestPickUpResponse);
  entities->RegisterCallback<TMsgProjectileBounced>(this, &Data::OnProjectileBounced);
}

CEntity* CFXManager::Data::FindEntity(s32 id) const {
  const CEntityMgr* manager = mLevel ? mLevel->GetEntityMgr() : nullptr;
  return (manager && id != -1) ? manager->FindEntity(id) : nullptr;
}

s32 CFXManager::Data::LaunchOwned(CEntity* owner, const TEffectName& name, const TVec& position, const TVec& direction,
                                  s32 entityType) {
  mEffects.SetCurrentOwner(owner);
  const s32 id = mEffects.LaunchByName(name, position, direction, entityType);
  mEffects.SetCurrentOwner(nullptr);
  return id;
}

// ---- the handlers ----

void CFXManager::Data::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (msg->mStatus != kLevelReadyToPlay) return;
  const TEffectName start = Name("start");
  if (mEffects.FindDesc(start, -1)) LaunchOwned(nullptr, start, TVec(), TVec(), -1);
}

void CFXManager::Data::OnLaunchEffect(const TMsgLaunchEffect* msg) {
  CEntity* owner = msg->mEntityId != -1 ? FindEntity(msg->mEntityId) : nullptr;
  const TEffectName name(msg->mName ? msg->mName : "");
  const s32 id = LaunchOwned(owner, name, msg->mPosition, msg->mOffset, owner ? owner->GetType() : -1);
  const_cast<TMsgLaunchEffect*>(msg)->mInstance = id;
}

void CFXManager::Data::OnUpdateEffect(const TMsgUpdateEffect* msg) {
  CEntity* owner = msg->mEntityId != -1 ? FindEntity(msg->mEntityId) : nullptr;
  const bool found = mEffects.UpdateEffect(msg->mInstance, msg->mPosition, owner, msg->mRestart == 1);
  const_cast<TMsgUpdateEffect*>(msg)->mFound = found ? 1 : 0;
}

void CFXManager::Data::OnCancelEffect(const TMsgCancelEffect* msg) { mEffects.Cancel(msg->mInstance); }

void CFXManager::Data::OnUpdateTick(const TMsgEndOfTickEvents*) { mEffects.Update(kStepMs); }

void CFXManager::Data::OnLevelImpact(const TMsgLevelImpact* msg) {
  if (msg->mHitState == -1) return;
  const CWeaponDesc* weapon = WeaponOf(DescAt(msg->mWeaponIndex));
  if (!weapon) return;
  TEffectName name = weapon->GetOnLevelImpactEffect();
  if (name.IsEmpty()) name = Name("bullet_impact");
  LaunchOwned(nullptr, name, msg->mPoint + msg->mNormal * 0.1f, msg->mNormal, -1);
}

void CFXManager::Data::OnExplosion(const TMsgExplosion* msg) {
  const CEntityDesc* desc = DescAt(s32(msg->mValue));
  if (!desc || !desc->GetName()) return;
  char name[160];
  std::snprintf(name, sizeof name, "%s_explosion", desc->GetName());
  LaunchOwned(nullptr, TEffectName(name), msg->mPosition, TVec(0.0f, 0.0f, 1.0f), -1);
  // The drawer exists only in developers' configurations: its presence is the switch.
  if (gDebugDrawerModule) {
    gDebugDrawerModule->AddSphere(msg->mPosition, msg->mInnerRadius, 24, 24, GColor<float>(1.0f, 0.0f, 0.0f, 0.75f),
                                  GColor<float>(1.0f, 0.0f, 0.0f, 0.75f));
    gDebugDrawerModule->AddSphere(msg->mPosition, msg->mOuterRadius, 24, 24, GColor<float>(1.0f, 1.0f, 0.0f, 0.5f),
                                  GColor<float>(1.0f, 1.0f, 0.0f, 0.5f));
  }
}

void CFXManager::Data::OnDamageDone(const TMsgDamageDone* msg) {
  if (!(msg->mDamage > 0.0f)) return;
  CEntity* victim = FindEntity(msg->mVictimId);
  if (!victim || victim->GetType() != ENTITY_TYPE_PLAYER) return;
  const CGameParams* params = CGameParams::Get();
  victim->mChannel.SendMessage(TMsgShakeCamera{1, params ? params->GetParam(STAT_SHAKE_CAMERA_ON_DAMAGED) : 0.0f, 0});
  LaunchOwned(nullptr, Name("player_damaged"), MotorPosition(victim), TVec(), ENTITY_TYPE_PLAYER);
}

void CFXManager::Data::OnRequestPickUpResponse(const TMsgRequestPickUpResponse* msg) {
  if (!msg->mGranted) return;
  CEntity* pickUp = FindEntity(s32(msg->mPickUpId));
  CEntity* picker = FindEntity(s32(msg->mRequesterId));
  if (!pickUp || !picker) return;
  LaunchOwned(picker, TEffectName(pickUp->mName), MotorPosition(picker), TVec(0.0f, 0.0f, 1.0f), picker->GetType());
}

void CFXManager::Data::OnProjectileBounced(const TMsgProjectileBounced* msg) {
  if (!msg->mDesc || !msg->mDesc->GetName()) return;
  char name[160];
  std::snprintf(name, sizeof name, "%s_projectile_bounce", msg->mDesc->GetName());
  LaunchOwned(nullptr, TEffectName(name), msg->mPosition, TVec(0.0f, 0.0f, 1.0f), ENTITY_TYPE_PLAYER);
}

void CFXManager::Data::OnLevelShootResult(const TMsgShootResult* msg) {
  CEntity* firer = FindEntity(msg->mFirerId);
  const CInventory* inventory = firer ? firer->GetComponent<CInventory>() : nullptr;
  if (!inventory) return;
  const s32 item = inventory->FindItemByDescIndex(msg->mWeaponIndex, true);
  if (item == -1) return;
  CChannel* itemChannel = inventory->GetItemChannel(item);
  if (!itemChannel) return;
  TMsgGetEntityZonePos muzzle;
  muzzle.mEntityId = -1;
  muzzle.mZone = ZONE_WEAPON_CANNON;
  itemChannel->SendMessage(muzzle);
  const CWeaponDesc* weapon = WeaponOf(DescAt(msg->mWeaponIndex));
  if (!weapon) return;
  // Shot effects follow the muzzle that fired.
  const CEntity* itemEntity = inventory->GetItem(item);
  const CWeaponCarpet* carpet = itemEntity ? itemEntity->GetComponent<CWeaponCarpet>() : nullptr;
  const gfxScnFrame muzzleFrame = carpet ? carpet->GetMuzzleNode() : gfxScnFrame();
  const TEffectName* names = nullptr;
  const u32 count = weapon->GetOnShootEffects(&names);
  for (u32 i = 0; i < count; ++i) {
    mEffects.SetAttachFrame(muzzleFrame ? &muzzleFrame : nullptr);
    LaunchOwned(firer, names[i], muzzle.mFound ? muzzle.mPosition : msg->mOrigin, msg->mPoint, firer->GetType());
    mEffects.SetAttachFrame(nullptr);
  }
}

void CFXManager::Data::OnEntityShootResult(const TMsgShootResult* msg) {
  CEntity* hit = FindEntity(msg->mTargetId);
  if (!hit) return;
  const CEntityDesc* weapon = DescAt(msg->mWeaponIndex);
  const CEntityDesc* hitDesc = hit->mDescription;
  if (!weapon || !hitDesc) return;
  dtl::vector<TEffectName> names;
  if (weapon->GetNumTags() > 0) hitDesc->GetOnDamagedEffects(weapon, &names);
  if (const CWeaponDesc* w = WeaponOf(weapon)) w->GetOnEntityImpactEffects(hitDesc, &names);
  for (const TEffectName& name : names) LaunchOwned(hit, name, msg->mPoint, msg->mNormal, hit->GetType());
}

void CFXManager::Data::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity) return;
  const s32 type = entity->GetType();
  if (type >= 0 && type < ENTITY_TYPE_PROJECTILE)
    entity->mChannel.RegisterCallback<TMsgShootResult>(this, &Data::OnEntityShootResult);
  const TEffectName* names = nullptr;
  const u32 count = entity->mDescription ? entity->mDescription->GetOnCreatedEffects(&names) : 0;
  for (u32 i = 0; i < count; ++i)
    LaunchOwned(entity, names[i], msg->mPlacement.mPosition, msg->mPlacement.mDirection, type);
}

void CFXManager::Data::OnPlayerCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity || entity->GetType() != ENTITY_TYPE_PLAYER) return;
  entity->mChannel.RegisterCallback<TMsgActionEvent>(this, &Data::OnActionEvent);
  entity->mChannel.RegisterCallback<TMsgReload>(this, &Data::OnReload);
  entity->mChannel.RegisterCallback<TMsgActionNotification>(this, &Data::OnActionNotification);
  mEffects.SetLocalPlayer(entity);
}

void CFXManager::Data::OnActionEvent(const TMsgActionEvent* msg) {
  static constexpr s32 kShoot = 4;
  static constexpr s32 kCancelShoot = 7;
  CEntity* player = mEffects.GetLocalPlayer();
  if (msg->mEvent == kShoot) {
    if (player) mShooting = true;
    return;
  }
  if (msg->mEvent != kCancelShoot || !player || !mShooting || mReloading) return;
  mShooting = false;
  TEffectName name = Name("shoot_button_released");
  if (const CInventory* inventory = player->GetComponent<CInventory>()) {
    const CWeaponDesc* weapon = WeaponOf(DescAt(inventory->GetItemInSlot(TEffectName("weapon"), true)));
    if (weapon && weapon->GetReleaseShootButtonFX()) name = TEffectName(weapon->GetReleaseShootButtonFX());
  }
  if (!mEffects.FindDesc(name, player->GetType())) return;
  LaunchOwned(player, name, MotorPosition(player), TVec(0.0f, 0.0f, 1.0f), player->GetType());
}

void CFXManager::Data::OnReload(const TMsgReload* msg) {
  if (msg->mState == 0) mReloading = true;
  else if (msg->mState == 3) mReloading = false;
}

void CFXManager::Data::OnActionNotification(const TMsgActionNotification* msg) {
  if (msg->mKind == 2 && msg->mInfo && msg->mInfo->HasTag(Name("reload"))) mReloading = false;
}

}  // namespace qoz::game
