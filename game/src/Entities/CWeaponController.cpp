#include "Entities/CWeaponController.h"

#include <cmath>

#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CAnimDesc.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/ComponentStandIns.h"
#include "Shop/CShopInventory.h"
#include "Game/CChannel.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

// Toward zero, as a float-to-int conversion would, but defined for every value data can hold.
s32 ToIntTowardZero(float value) {
  if (!(value > -2147483648.0f)) return value < 0.0f ? s32(-2147483647 - 1) : 0;
  if (value >= 2147483648.0f) return 2147483647;
  return s32(value);
}

}  // namespace

CWeaponController::CWeaponController(CEntity* weapon, CChannel* levelChannel)
    : mWeapon(weapon),
      mLevelChannel(levelChannel),
      mRayCount(ToIntTowardZero(CGameParams::Get()->GetParam(STAT_SHOT_RAYS_COUNT))) {
  if (!weapon) return;
  weapon->mChannel.RegisterCallback<TMsgItem>(this, &CWeaponController::OnItem);
  RegisterShot(&weapon->mChannel);
}

CWeaponController::~CWeaponController() {
  if (mShootResults) cfg::DestroyObject(0, mShootResults);
  mShootResults = nullptr;
}

const CWeaponDesc* CWeaponController::GetWeaponDesc() const {
  return (mWeapon && mWeapon->mDescription) ? mWeapon->mDescription->GetComponent<CWeaponDesc>() : nullptr;
}

float CWeaponController::Stat(u32 id, float def) const { return mWeapon ? mWeapon->GetStat(id, def) : def; }

// The shot handler of the weapon's shot type; false when the weapon has none.
bool CWeaponController::RegisterShot(CChannel* channel) {
  const CWeaponDesc* desc = GetWeaponDesc();
  if (!desc || !channel) return false;
  // An item equipped twice without an unequip must still fire once per shot.
  RemoveShot(channel);
  switch (desc->mShootType) {
    case SHOOT_BULLET: return channel->RegisterCallback<TMsgShoot>(this, &CWeaponController::OnShootBullet);
    case SHOOT_PROJECTILE: return channel->RegisterCallback<TMsgShoot>(this, &CWeaponController::OnShootProjectile);
    case SHOOT_CONE: return channel->RegisterCallback<TMsgShoot>(this, &CWeaponController::OnShootCone);
    case SHOOT_DUMMY: return channel->RegisterCallback<TMsgShoot>(this, &CWeaponController::OnShootDummy);
    default: return false;
  }
}

void CWeaponController::RemoveShot(CChannel* channel) {
  if (channel) channel->RemoveCallback<TMsgShoot>(this, &CWeaponController::OnShootDummy);
}

void CWeaponController::OnItem(const TMsgItem* msg, CChannel*) {
  if (!mWeapon || msg->mItemId != mWeapon->mId) return;
  switch (msg->mOperation) {
    case TMsgItem::kAdded: OnAdded(msg); break;
    case TMsgItem::kEquipped: OnEquipped(msg); break;
    case TMsgItem::kUnequipped: OnUnequipped(msg); break;
    default: break;
  }
}

void CWeaponController::OnAdded(const TMsgItem* msg) {
  mCarrierChannel = msg->mCarrierChannel;
  InitAmmo(&mWeapon->mChannel);
  mCarrierType = msg->mCarrierType;
  if (!GetWeaponDesc()) return;
  CChannel* carrier = mCarrierChannel.Get();
  SyncParentStats(carrier);
  if (carrier) {
    carrier->RemoveCallback<TMsgGadgetResupply>(this, &CWeaponController::OnGadgetResupply);
    carrier->RegisterCallback<TMsgGadgetResupply>(this, &CWeaponController::OnGadgetResupply);
  }
  mWeapon->mChannel.RemoveCallback<TMsgAddAmmo>(this, &CWeaponController::OnAddAmmo);
  mWeapon->mChannel.RegisterCallback<TMsgAddAmmo>(this, &CWeaponController::OnAddAmmo);
}

void CWeaponController::OnEquipped(const TMsgItem* msg) {
  CChannel* carrier = msg->mCarrierChannel;
  const CWeaponDesc* desc = GetWeaponDesc();
  CWeaponCarpet* carpet = mWeapon->GetComponent<CWeaponCarpet>();
  if (carpet && carrier) carrier->SendMessage(TMsgAttachWeapon{carpet, false, 0});
  if (mWeapon->mDescription) {
    const CAnimDesc* anim = mWeapon->mDescription->GetAnimDesc(msg->mCarrierType);
    if (anim && carrier) {
      if (msg->mApplyAnimTable) carrier->SendMessage(TMsgSetAnimTable{anim});
      if (anim->GetDetectors()) carrier->SendMessage(TMsgAddAnimationDetectors{anim});
    }
    if (desc && carrier) {
      RegisterShot(carrier);
      carrier->RemoveCallback<TMsgReload>(this, &CWeaponController::OnReload);
      carrier->RegisterCallback<TMsgReload>(this, &CWeaponController::OnReload);
    }
  }
  if (desc && carrier) carrier->SendMessage(TMsgSetAnimMode{desc->GetAnimationMode(), true, false});
  mWeapon->mChannel.SendMessage(TMsgSetVisible{msg->mVisible});
  if (const CStatsTable* stats = mWeapon->GetComponent<CStatsTable>(); stats && carrier)
    carrier->SendMessage(TMsgAddStats{stats});
}

void CWeaponController::OnUnequipped(const TMsgItem* msg) {
  CChannel* carrier = msg->mCarrierChannel;
  const CWeaponDesc* desc = GetWeaponDesc();
  if (CWeaponCarpet* carpet = mWeapon->GetComponent<CWeaponCarpet>(); carpet && carrier)
    carrier->SendMessage(TMsgAttachWeapon{carpet, false, 1});
  if (const CStatsTable* stats = mWeapon->GetComponent<CStatsTable>(); stats && carrier)
    carrier->SendMessage(TMsgRemoveStats{stats});
  mWeapon->mChannel.SendMessage(TMsgSetVisible{msg->mVisible});
  if (carrier) carrier->SendMessage(TMsgSetAnimMode{desc ? desc->GetAnimationMode() : nullptr, false, false});
  if (desc && carrier) {
    RemoveShot(carrier);
    carrier->RemoveCallback<TMsgReload>(this, &CWeaponController::OnReload);
  }
  const CAnimDesc* anim = mWeapon->mDescription ? mWeapon->mDescription->GetAnimDesc(msg->mCarrierType) : nullptr;
  if (anim && carrier && anim->GetDetectors()) carrier->SendMessage(TMsgRemoveAnimationDetectors{anim});
}

void CWeaponController::InitAmmo(CChannel* channel) {
  if (!channel) return;
  const float capacity = Stat(STAT_CARTRIDGE_CAPACITY);
  const float cartridges = Stat(STAT_MAX_CARTRIDGES_MULTIPLIER, 1.0f) * Stat(STAT_MAX_CARTRIDGES);
  const float reserve = capacity * cartridges - capacity;
  channel->SendMessage(TMsgSetStat{STAT_CURRENT_AMMO, capacity, false});
  // One cartridge is in use; a weapon of one cartridge or none keeps no reserve, never a negative one.
  channel->SendMessage(TMsgSetStat{STAT_EXTRA_AMMO, reserve > 0.0f ? reserve : 0.0f, false});
}

void CWeaponController::SyncParentStats(CChannel* carrier) {
  const CWeaponDesc* desc = GetWeaponDesc();
  const auto* map = desc ? desc->GetParentStatsMap() : nullptr;
  if (!map || !carrier) return;
  bool applied = false;
  for (const auto& entry : *map) {
    TMsgGetStat query{entry.second.mParentStat, false, 0.0f};
    carrier->SendMessage(query);
    if (!query.mAnswered) continue;
    float value = query.mValue;
    if (entry.second.mLocalMaxStat != 0xFFFFFFFFu) {
      const float limit = Stat(entry.second.mLocalMaxStat);
      if (value > limit) value = limit;
    }
    mWeapon->mChannel.SendMessage(TMsgSetStat{entry.first, value, false});
    applied = true;
  }
  if (applied) InitAmmo(&mWeapon->mChannel);
}

void CWeaponController::ConsumeAmmo(CChannel* channel, float amount) {
  if (!channel || !mWeapon) return;
  const TMsgAddStatBonus spend{STAT_CURRENT_AMMO, -amount, false};
  channel->SendMessage(spend);
  if (channel != &mWeapon->mChannel) mWeapon->mChannel.SendMessage(spend);
  if (CChannel* carrier = mCarrierChannel.Get()) carrier->SendMessage(TMsgAmmoConsumed{mWeapon->mDescription, amount});
}

void CWeaponController::OnReload(const TMsgReload* msg, CChannel* channel) {
  if (msg->mState != TMsgReload::kCompleted || !mWeapon) return;
  const float extra = Stat(STAT_EXTRA_AMMO);
  if (extra <= 0.0f) return;
  const CWeaponDesc* desc = GetWeaponDesc();
  float moved = 1.0f;
  if (!desc || desc->GetReloadType() != RELOAD_ROUND) {
    moved = Stat(STAT_CARTRIDGE_CAPACITY) - Stat(STAT_CURRENT_AMMO);
    if (moved > extra) moved = extra;
  }
  const TMsgAddStatBonus in{STAT_CURRENT_AMMO, moved, false};
  const TMsgAddStatBonus out{STAT_EXTRA_AMMO, -moved, false};
  if (channel) {
    channel->SendMessage(in);
    channel->SendMessage(out);
  }
  mWeapon->mChannel.SendMessage(in);
  mWeapon->mChannel.SendMessage(out);
}

void CWeaponController::OnAddAmmo(const TMsgAddAmmo* msg) {
  if (mWeapon) mWeapon->mChannel.SendMessage(TMsgAddStatBonus{STAT_EXTRA_AMMO, msg->mAmount, false});
}

void CWeaponController::OnGadgetResupply(const TMsgGadgetResupply* msg) {
  if (!mWeapon) return;
  const CShopDesc* item = CShopInventory::Get()->FindItemById(msg->mShopItemId);
  const char* equips = item ? item->GetEntityTemplate() : nullptr;
  if (!equips || sal::StrICmp(equips, mWeapon->mName) != 0) return;
  mWeapon->mChannel.SendMessage(TMsgAddStatBonus{STAT_CURRENT_AMMO, float(msg->mCount), false});
}

}  // namespace qoz::game
