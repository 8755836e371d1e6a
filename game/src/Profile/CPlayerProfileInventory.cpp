// The player profile's equipment rules: what is owned, unlocked and available, how items are worn,
// tried on and taken off through TMsgEquipRequest, how a worn item blocks other slot types, and how
// the loadout, the skills and the skins dress the entity description of the player's character.
#include <math.h>

#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannelRegistry.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/ProfileReports.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CSkill.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "qot/debug/assert.h"
#include "qot/dtl/set.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;
using TEquipmentList = CPlayerProfile::TEquipmentList;
constexpr u32 kSlots = TEquipmentList::kSlotCount;
constexpr u32 kEmpty = TEquipmentList::kEmpty;

const CShopInventory* Shop() { return CSingleton<CShopInventory>::Get(); }

// The item the shop knows, with a slot type of the table; null otherwise.
const CShopDesc* Known(u32 id) {
  const CShopInventory* shop = Shop();
  const CShopDesc* item = shop && id != kEmpty ? shop->FindItemById(id) : nullptr;
  return item && u32(item->GetSlot()) < kSlots ? item : nullptr;
}

u32 SlotBit(s32 slot) { return u32(slot) < kSlots ? 1u << slot : 0; }

// The bits of the item's slot type and of its bundle parts' slot types.
u32 UsedSlots(const CShopDesc* item) {
  u32 used = SlotBit(item->GetSlot());
  if (const CShopDesc::TBundleInfo* bundle = item->GetBundleInfo())
    for (const CShopDesc::TBundleItem& part : *bundle)
      if (const CShopDesc* known = Known(part.mId)) used |= SlotBit(known->GetSlot());
  return used;
}

void Respond(CChannel* channel, s32 item, s32 previous, s32 result, s32 slot, s32 position) {
  if (channel) channel->SendMessage(TMsgEquipResponse{item, previous, result, slot, position});
}

u32 ProfileLevel(const CPlayerProfile& profile) {
  return CPlayerProgression::Get()->GetLevelForXP(ClampFloatToUInt(profile.GetStat(STAT_EXPERIENCE_POINTS, 0.0f)));
}

}  // namespace

// ---- the list ----

u32 TEquipmentList::GetBlockedSlots() const {
  u32 blocked = 0;
  for (u32 slot = 0; slot < kSlots; ++slot)
    for (u32 p = 0; p < GetPositionCount(s32(slot)); ++p)
      if (const CShopDesc* item = Known(mPositions[slot][p])) blocked |= item->GetOverriddenSlots();
  return blocked;
}

void TEquipmentList::AutoEquipRandomItemOnSlot(s32 slot) {
  const u32 positions = GetPositionCount(slot);
  if (positions == 0 || mOwned[slot].empty()) return;
  dtl::vector<u32> candidates;
  for (const auto& entry : mOwned[slot])
    if (FindPosition(slot, entry.first) < 0) candidates.push_back(entry.first);
  for (u32 p = 0; p < positions && !candidates.empty(); ++p) {
    if (mPositions[slot][p] != kEmpty) continue;
    const u32 r = u32(RandomInt(0, s32(candidates.size()) - 1));
    mPositions[slot][p] = candidates[r];
    candidates.erase(candidates.begin() + r);
  }
}

// ---- queries ----

u32 CPlayerProfile::GetLevel() const { return ProfileLevel(*this); }

bool CPlayerProfile::IsItemOwned(s32 slot, u32 itemId) const {
  if (slot == -1) {
    const CShopDesc* item = Known(itemId);
    if (!item) return false;
    slot = item->GetSlot();
  }
  return GetItemCount(slot, itemId) > 0.0f;
}

bool CPlayerProfile::IsItemUnlocked(s32 slot, u32 itemId) const {
  const TEquipmentList* equipment = GetEquipment();
  if (!equipment || u32(slot) >= kSlots) return false;
  for (u32 id : equipment->mUnlocked[slot])
    if (id == itemId) return true;
  return false;
}

bool CPlayerProfile::IsItemAvailable(s32 slot, u32 itemId) const {
  if (!GetEquipment()) return false;
  if (IsItemOwned(slot, itemId) || IsItemUnlocked(slot, itemId)) return true;
  const CShopDesc* item = Known(itemId);
  return item && (GetLevel() >= item->GetLevel() || item->GetCoin() == COIN_TYPE_REAL_MONEY);
}

bool CPlayerProfile::IsItemLevelReached(u32 itemId) const {
  const CShopDesc* item = Known(itemId);
  return item && GetEquipment() && GetLevel() >= item->GetLevel();
}

s32 CPlayerProfile::GetEquippedItem(s32 slot, u32 position, bool ignoreBlocking) const {
  const TEquipmentList* equipment = GetEquipment();
  const u32 positions = TEquipmentList::GetPositionCount(slot);
  if (!equipment || positions == 0) return -1;
  if (IsSkinSlotType(slot)) {
    const u32* skin = equipment->mSkins.get(position);
    return skin ? s32(*skin) : -1;
  }
  if (!ignoreBlocking && (equipment->GetBlockedSlots() & SlotBit(slot))) return -1;
  if (position >= positions) return -1;
  return s32(equipment->mPositions[slot][position]);
}

bool CPlayerProfile::GetOwnedItemsOfSlot(s32 slot, dtl::vector<u32>* out) const {
  const TEquipmentList* equipment = GetEquipment();
  if (!out || !equipment || u32(slot) >= kSlots) return false;
  for (const auto& entry : equipment->mOwned[slot]) out->push_back(entry.first);
  return !out->empty();
}

bool CPlayerProfile::HasEquippedItemWithTag(const qot::HashStringNS& tag, s32 slot) const {
  const TEquipmentList* equipment = GetEquipment();
  if (!equipment) return false;
  const CEntityDescLibrary* library = CSingleton<CEntityDescLibrary>::Get();
  if (!library) return false;
  for (u32 s = 0; s < kSlots; ++s) {
    if (slot != -1 && s32(s) != slot) continue;
    for (u32 p = 0; p < TEquipmentList::GetPositionCount(s32(s)); ++p) {
      const CShopDesc* item = Known(equipment->mPositions[s][p]);
      const CEntityDesc* desc = item && item->GetName() ? library->FindDesc(item->GetName(), nullptr) : nullptr;
      if (desc && desc->HasTag(tag)) return true;
    }
  }
  return false;
}

bool CPlayerProfile::IsPreviewed(s32 slot, s32 itemId) const {
  const TEquipmentList* equipment = GetEquipment();
  return equipment && u32(slot) < kSlots && equipment->mPreview[slot] == itemId;
}

bool CPlayerProfile::HasPreview() const {
  const TEquipmentList* equipment = GetEquipment();
  for (u32 slot = 0; equipment && slot < kSlots; ++slot)
    if (equipment->mPreview[slot] != -1) return true;
  return false;
}

void CPlayerProfile::SetPreview(s32 slot, s32 itemId) {
  TEquipmentList* equipment = GetEquipment();
  if (equipment && u32(slot) < kSlots) equipment->mPreview[slot] = itemId;
}

void CPlayerProfile::ClearEquipment() {
  TEquipmentList* equipment = GetEquipment();
  if (!equipment) return;
  for (u32 slot = 0; slot < kSlots; ++slot) {
    equipment->mOwned[slot].clear();
    equipment->mUnlocked[slot].clear();
    equipment->mPreview[slot] = -1;
    for (u32 p = 0; p < TEquipmentList::kMaxPositions; ++p) equipment->mPositions[slot][p] = kEmpty;
  }
}

void CPlayerProfile::AutoEquipDefaults() {
  TEquipmentList* equipment = GetEquipment();
  if (!equipment) return;
  for (s32 slot : {SLOT_TYPE_HEAD, SLOT_TYPE_BODY, SLOT_TYPE_LEGS, SLOT_TYPE_WEAPON}) equipment->AutoEquipRandomItemOnSlot(slot);
}

void CPlayerProfile::AddOwnedItem(s32 slot, u32 itemId, u32 count) {
  TEquipmentList* equipment = GetEquipment();
  if (!equipment || u32(slot) >= kSlots) return;
  const float* owned = equipment->FindOwned(slot, itemId);
  const float now = (owned ? *owned : 0.0f) + float(count);
  equipment->SetOwnedCount(slot, itemId, now);
  if (slot != SLOT_TYPE_GADGET) return;
  if (const CShopDesc* item = Known(itemId); item && ProfileReports().mGadgetCount) ProfileReports().mGadgetCount(item->GetName(), now);
  if (itemId == kEmpty) return;
  CChannelRegistry* channels = CChannelRegistry::Get();
  CChannel* player = channels ? channels->FindChannel("PlayerChannel") : nullptr;
  if (!player) return;
  player->SendMessage(TMsgAddStatBonus{STAT_GADGET_AMOUNT, float(count), false});
  player->SendMessage(TMsgGadgetResupply{itemId, count});
}

void CPlayerProfile::RemoveOwnedItem(u32 itemId) {
  TEquipmentList* equipment = GetEquipment();
  const CShopDesc* item = Known(itemId);
  if (!equipment || !item) return;
  const s32 slot = item->GetSlot();
  TEquipmentList::TOwned& owned = equipment->mOwned[slot];
  for (u32 i = 0; i < owned.size(); ++i)
    if (owned[i].first == itemId) {
      owned.erase(owned.begin() + i);
      break;
    }
  if (IsSkinSlotType(slot)) {
    // A skin no longer owned dresses nothing: the items fall back to their default skin.
    for (auto it = equipment->mSkins.begin(); it != equipment->mSkins.end();) {
      if (it->second == itemId) it = equipment->mSkins.erase(it);
      else ++it;
    }
    return;
  }
  const s32 position = equipment->FindPosition(slot, itemId);
  if (position < 0) return;
  s32 replacement = -1;
  for (const auto& entry : owned)
    if (entry.second > 0.0f) {
      replacement = s32(entry.first);
      break;
    }
  // A hidden (blocked) position is not worn in sight: it is emptied without a replacement.
  const bool visible = GetEquippedItem(slot, u32(position), false) == s32(itemId);
  if (replacement != -1 && visible) {
    const TMsgEquipRequest request{replacement, TMsgEquipRequest::kEquip, position};
    OnEquipRequest(&request, mAttached);
    return;
  }
  // Left in place, an item no longer owned would stay worn for good.
  equipment->mPositions[slot][position] = kEmpty;
  Respond(mAttached, s32(itemId), -1, TMsgEquipResponse::kTakenOff, slot, position);
  MarkChanged(0);
}

bool CPlayerProfile::IsRentalActive(u32 itemId) const {
  const TEquipmentList* equipment = GetEquipment();
  return equipment && equipment->mActiveRentals.get(itemId) != nullptr;
}

s32 CPlayerProfile::GetSkinOfItem(u32 itemId) const {
  const TEquipmentList* equipment = GetEquipment();
  const CShopDesc* item = Known(itemId);
  if (!equipment || !item) return -1;
  const s32 skinSlot = GetSkinSlotType(item->GetSlot());
  if (skinSlot == -1) return -1;
  if (const u32* skin = equipment->mSkins.get(itemId)) return s32(*skin);
  const u32 empty = Shop()->GetEmptyItemOfSlot(skinSlot);
  return empty == CShopInventory::kNoItem ? -1 : s32(empty);
}

void CPlayerProfile::GetOwnedSkins(const CShopDesc* item, dtl::vector<u32>* out, const dtl::vector<u32>& candidates) const {
  const TEquipmentList* equipment = GetEquipment();
  if (!equipment || !item || !out) return;
  const s32 skinSlot = GetSkinSlotType(item->GetSlot());
  if (skinSlot == -1) return;
  const u32 empty = Shop()->GetEmptyItemOfSlot(skinSlot);
  if (empty != CShopInventory::kNoItem) out->push_back(empty);
  for (u32 id : candidates)
    if (equipment->FindOwned(skinSlot, id)) out->push_back(id);
}

bool CPlayerProfile::IsSkillOwned(const qot::HashStringNS& skillName) const {
  const CSkillRegistry* registry = CSingleton<CSkillRegistry>::Get();
  const u32 id = registry ? registry->GetSkillIdByName(skillName.c_str()) : CSkill::kNoId;
  return id != CSkill::kNoId && IsSkillIdOwned(id);
}

bool CPlayerProfile::IsSkillIdOwned(u32 skillId) const {
  const TEquipmentList* equipment = GetEquipment();
  return equipment && equipment->FindOwned(SLOT_TYPE_SKILL, skillId) != nullptr;
}

bool CPlayerProfile::HasSkillForLevel() const {
  const CSkillRegistry* registry = CSingleton<CSkillRegistry>::Get();
  if (!registry || !GetEquipment()) return false;
  const u32 level = GetLevel();
  for (u32 i = 0; i < registry->GetNumSkills(); ++i) {
    const u32 needed = registry->GetSkill(i)->GetLevel();
    if (needed != 0 && needed <= level) return true;
  }
  return false;
}

// ---- wearing ----

bool CPlayerProfile::UnequipBlockers(const CShopDesc* item, CChannel* channel) {
  TEquipmentList* equipment = GetEquipment();
  if (!equipment || !item) return false;
  const u32 clash = UsedSlots(item) & equipment->GetBlockedSlots();
  bool taken = false;
  for (u32 bit = 0; bit < kSlots; ++bit) {
    if (!((clash >> bit) & 1)) continue;
    for (u32 slot = 0; slot < kSlots; ++slot)
      for (u32 p = 0; p < TEquipmentList::GetPositionCount(s32(slot)); ++p) {
        const u32 id = equipment->mPositions[slot][p];
        const CShopDesc* worn = Known(id);
        if (!worn || !((worn->GetOverriddenSlots() >> bit) & 1)) continue;
        Respond(channel, s32(id), -1, TMsgEquipResponse::kTakenOff, s32(slot), s32(p));
        equipment->mPositions[slot][p] = kEmpty;
        taken = true;
      }
  }
  return taken;
}

void CPlayerProfile::OnEquipRequest(const TMsgEquipRequest* msg, CChannel* channel) {
  TEquipmentList* equipment = GetEquipment();
  if (!equipment || !msg) return;
  bool hadPreview = false;
  for (u32 slot = 0; slot < kSlots; ++slot) {
    hadPreview |= equipment->mPreview[slot] != -1;
    equipment->mPreview[slot] = -1;
  }
  const s32 id = msg->mItemId;
  const CShopDesc* item = id == -1 ? nullptr : Known(u32(id));
  const s32 slot = item ? item->GetSlot() : -1;
  const s32 position = msg->mPosition;
  const s32 kind = msg->mKind;
  if (u32(kind) > u32(TMsgEquipRequest::kEquipAlone)) return;

  if (kind == TMsgEquipRequest::kPreview) {
    if (!item) return;
    equipment->mPreview[slot] = id;
    if (const CShopDesc::TBundleInfo* bundle = item->GetBundleInfo())
      for (const CShopDesc::TBundleItem& part : *bundle)
        if (const CShopDesc* known = Known(part.mId))
          if (IsWearableSlotType(known->GetSlot())) equipment->mPreview[known->GetSlot()] = s32(known->GetId());
    // The metrics collector reports the previewed item from this answer.
    Respond(channel, id, -1, TMsgEquipResponse::kPreviewShown, slot, position);
    return;
  }
  if (kind == TMsgEquipRequest::kClearPreview) {
    if (hadPreview) Respond(channel, id, -1, TMsgEquipResponse::kPreviewCleared, slot, position);
    return;
  }

  if (!item || !equipment->FindOwned(slot, u32(id))) {
    Respond(channel, id, -1, TMsgEquipResponse::kNotOwned, slot, position);
    return;
  }
  // A position the slot type lacks would store nothing: refused before anything comes off, rather
  // than answered as worn.
  const u32 positions = TEquipmentList::GetPositionCount(slot);
  if (!IsSkinSlotType(slot) && positions != 0 && u32(position) >= positions) {
    Respond(channel, id, -1, TMsgEquipResponse::kNotOwned, slot, position);
    return;
  }
  bool taken = false;
  if (kind == TMsgEquipRequest::kEquip) {
    taken = UnequipBlockers(item, channel);
    // What the new item covers comes off too: a helmet is not kept on under a full-body suit. Equip
    // alone leaves it, hidden, in its position.
    const u32 covered = item->GetOverriddenSlots();
    for (u32 other = 0; covered && other < kSlots; ++other) {
      if (!((covered >> other) & 1) || s32(other) == slot) continue;
      for (u32 p = 0; p < TEquipmentList::GetPositionCount(s32(other)); ++p) {
        const u32 worn = equipment->mPositions[other][p];
        if (worn == kEmpty) continue;
        Respond(channel, s32(worn), -1, TMsgEquipResponse::kTakenOff, s32(other), s32(p));
        equipment->mPositions[other][p] = kEmpty;
        taken = true;
      }
    }
  }
  const s32 current = GetEquippedItem(slot, u32(position), true);
  s32 result = TMsgEquipResponse::kEquipped;
  s32 previous = -1;
  if (current == id) {
    if (taken) MarkChanged(0);
    result = taken ? TMsgEquipResponse::kEquipped : TMsgEquipResponse::kAlreadyEquipped;
  } else {
    if (current != -1) Respond(channel, current, -1, TMsgEquipResponse::kTakenOff, slot, position);
    if (IsSkinSlotType(slot)) equipment->mSkins.set(u32(position), u32(id));
    else equipment->SetPosition(slot, u32(position), u32(id));
    const CShopDesc::TBundleInfo* bundle = item->GetBundleInfo();
    if (kind == TMsgEquipRequest::kEquip && !IsSkinSlotType(slot) && bundle) {
      for (const CShopDesc::TBundleItem& part : *bundle) {
        const CShopDesc* known = Known(part.mId);
        const s32 partSlot = known ? known->GetSlot() : -1;
        const u32 positions = TEquipmentList::GetPositionCount(partSlot);
        if (positions == 0) continue;
        const u32 partId = known->GetId();
        s32 at = equipment->FindPosition(partSlot, partId);
        for (u32 p = 0; at < 0 && p < positions; ++p)
          if (equipment->mPositions[partSlot][p] == kEmpty) at = s32(p);
        if (at < 0) at = 0;
        const u32 there = equipment->mPositions[partSlot][at];
        if (there != kEmpty && there != partId) Respond(channel, s32(there), -1, TMsgEquipResponse::kTakenOff, partSlot, at);
        equipment->mPositions[partSlot][at] = partId;
      }
    }
    MarkChanged(0);
    previous = current;
  }
  Respond(channel, id, previous, result, slot, position);
}

// ---- dressing the character ----

void CPlayerProfile::GetPowerupAmounts(float* health, float* accuracy, float* speed) const {
  *health = *accuracy = *speed = 0.0f;
  // Powerups come from what is worn, never from a preview.
  const CEntityDescLibrary* library = CSingleton<CEntityDescLibrary>::Get();
  for (s32 slot : {SLOT_TYPE_BODY, SLOT_TYPE_HEAD, SLOT_TYPE_LEGS, SLOT_TYPE_ARMOR}) {
    for (u32 p = 0; library && p < TEquipmentList::GetPositionCount(slot); ++p) {
      const s32 id = GetEquippedItem(slot, p, false);
      const CShopDesc* item = id == -1 ? nullptr : Known(u32(id));
      const char* name = item ? item->GetEntityTemplate() : nullptr;
      const CEntityDesc* desc = name ? library->FindDesc(name, nullptr) : nullptr;
      if (!desc) continue;
      const CStatsTable& stats = desc->GetStats();
      *health += stats.GetStat(STAT_POWERUP_HEALTH, 0.0f);
      *speed += stats.GetStat(STAT_POWERUP_SPEED, 0.0f);
      *accuracy += stats.GetStat(STAT_POWERUP_ACCURACY, 0.0f);
    }
  }
}

void CPlayerProfile::ApplyEquipmentToEntityDesc(bool usePreviews, CEntityDesc* description) {
  TEquipmentList* equipment = GetEquipment();
  if (!equipment || !description) return;
  description->SetBodyType(mBodyType);

  auto& resolved = equipment->mResolved;
  for (u32 slot = 0; slot < kSlots; ++slot) {
    const u32 positions = TEquipmentList::GetPositionCount(s32(slot));
    for (u32 p = 0; p < TEquipmentList::kMaxPositions; ++p) resolved[slot][p] = nullptr;
    if (positions == 0) continue;
    if (usePreviews && equipment->mPreview[slot] != -1) {
      resolved[slot][0] = Known(u32(equipment->mPreview[slot]));
      continue;
    }
    for (u32 p = 0; p < positions; ++p) resolved[slot][p] = Known(equipment->mPositions[slot][p]);
  }
  if (usePreviews) {
    // A previewed item shows whole: what the rest of the loadout wears over the slot types it uses
    // is left off. Other previews stay.
    for (u32 slot = 0; slot < kSlots; ++slot) {
      const CShopDesc* previewed = resolved[slot][0];
      if (equipment->mPreview[slot] == -1 || !previewed || s32(previewed->GetId()) != equipment->mPreview[slot]) continue;
      const u32 used = UsedSlots(previewed);
      for (u32 other = 0; other < kSlots; ++other)
        for (u32 p = 0; p < TEquipmentList::kMaxPositions; ++p) {
          const CShopDesc* item = resolved[other][p];
          if (!item || (equipment->mPreview[other] != -1 && s32(item->GetId()) == equipment->mPreview[other])) continue;
          if (item->GetOverriddenSlots() & used) resolved[other][p] = nullptr;
        }
    }
  }
  u32 blocked = 0;
  for (u32 slot = 0; slot < kSlots; ++slot)
    for (u32 p = 0; p < TEquipmentList::kMaxPositions; ++p)
      if (resolved[slot][p]) blocked |= resolved[slot][p]->GetOverriddenSlots();
  for (u32 slot = 0; slot < kSlots; ++slot)
    if ((blocked >> slot) & 1)
      for (u32 p = 0; p < TEquipmentList::kMaxPositions; ++p) resolved[slot][p] = nullptr;

  for (u32 slot = 0; slot < kSlots; ++slot)
    for (u32 p = 0; p < TEquipmentList::kMaxPositions; ++p) {
      const CShopDesc* item = resolved[slot][p];
      const CShopDesc::TEntityTemplatesMap* templates = item ? item->GetEntityTemplates() : nullptr;
      // The skin chosen for the item dresses the slot names its own templates name in them, in place
      // of the item's (the look it gives); the item's other slot names keep the item's templates.
      const CShopDesc* skin = item ? ChosenSkinLook(item) : nullptr;
      const CShopDesc::TEntityTemplatesMap* looks = skin ? skin->GetEntityTemplates() : nullptr;
      if (templates)
        for (const auto& entry : *templates) {
          if (looks && looks->find(entry.first) != looks->end()) continue;
          for (const char* name : entry.second)
            if (name) description->AddEquipment(TName(name), entry.first);
        }
      if (looks)
        for (const auto& entry : *looks)
          for (const char* name : entry.second)
            if (name) description->AddEquipment(TName(name), entry.first);
    }

  CStatsTable loadout("Player Loadout");
  if (const CStatsTable* stats = GetStats()) loadout.AddStats(*stats);
  const u32 gadget = equipment->mPositions[SLOT_TYPE_GADGET][0];
  const float* gadgets = gadget == kEmpty ? nullptr : equipment->FindOwned(SLOT_TYPE_GADGET, gadget);
  loadout.DefineStat(STAT_GADGET_AMOUNT, gadgets ? *gadgets : 0.0f, 1.0f, 0);

  float health = 0.0f, accuracy = 0.0f, speed = 0.0f;
  GetPowerupAmounts(&health, &accuracy, &speed);
  health = isfinite(health) ? health / 100.0f : 0.0f;
  speed = isfinite(speed) ? speed / 100.0f : 0.0f;
  accuracy = isfinite(accuracy) ? accuracy / 100.0f : 0.0f;
  accuracy = accuracy < 0.0f ? 0.0f : accuracy > 1.0f ? 1.0f : accuracy;

  CStatsTable& target = description->GetStats();
  const float life = target.GetStat(STAT_LIFE, 0.0f) * (1.0f + health);
  const float pace = target.GetStat(STAT_SPEED, 0.0f) * (1.0f + speed);
  if (isfinite(life)) target.DefineStat(STAT_LIFE, life, 1.0f, 0);
  if (isfinite(pace)) target.DefineStat(STAT_SPEED, pace, 1.0f, 0);
  // Accuracy stats are spreads: the powerup narrows each by its share, whatever the templates gave.
  CStatsTable narrowing("Accuracy Powerup");
  for (u32 stat : {STAT_ACCURACY, STAT_MOVE_ACCURACY, STAT_CROUCH_ACCURACY, STAT_MOVE_CROUCH_ACCURACY, STAT_AIM_ACCURACY})
    narrowing.DefineStat(stat, 0.0f, 1.0f - accuracy, 0);
  target.AddStats(narrowing);
  target.DefineStat(STAT_POWERUP_HEALTH, health, 1.0f, 0);
  target.DefineStat(STAT_POWERUP_SPEED, speed, 1.0f, 0);
  target.DefineStat(STAT_POWERUP_ACCURACY, accuracy, 1.0f, 0);

  description->AddStatsToBase(loadout);
  target.DefineStat(STAT_LIFE_MAX, target.GetStat(STAT_LIFE, 0.0f), 1.0f, 0);
}

void CPlayerProfile::ApplySkillsToEntityDesc(CEntityDesc* description) const {
  const TEquipmentList* equipment = GetEquipment();
  const CSkillRegistry* registry = CSingleton<CSkillRegistry>::Get();
  if (!equipment || !registry || !description) return;
  const TEquipmentList::TOwned& owned = equipment->mOwned[SLOT_TYPE_SKILL];
  dtl::set<TName> overrides;
  for (const auto& entry : owned)
    if (const CSkill* skill = registry->GetSkillById(entry.first))
      if (const char* superseded = skill->GetOverride()) overrides.insert(TName(superseded));
  for (const auto& entry : owned) {
    const CSkill* skill = registry->GetSkillById(entry.first);
    if (!skill) continue;
    const char* name = skill->GetName();
    // Interned names compare without regard to case.
    if (name && overrides.contains(TName(name))) continue;
    skill->Apply(description, false);
  }
}

const CShopDesc* CPlayerProfile::ChosenSkinLook(const CShopDesc* item) const {
  const s32 skinSlot = GetSkinSlotType(item->GetSlot());
  if (skinSlot == -1) return nullptr;
  const s32 skin = GetSkinOfItem(item->GetId());
  if (skin == -1 || u32(skin) == Shop()->GetEmptyItemOfSlot(skinSlot)) return nullptr;
  const CShopDesc* skinItem = Known(u32(skin));
  return skinItem && skinItem->GetEntityTemplates() ? skinItem : nullptr;
}

void CPlayerProfile::ApplySkinToEntityDesc(CEntityDesc* description) const {
  const CShopDesc* item = description ? description->mShopItem : nullptr;
  if (!item || !GetEquipment()) return;
  const s32 skinSlot = GetSkinSlotType(item->GetSlot());
  if (skinSlot == -1) return;
  const s32 skin = GetSkinOfItem(item->GetId());
  if (skin == -1 || u32(skin) == Shop()->GetEmptyItemOfSlot(skinSlot)) return;
  const CShopDesc* skinItem = Known(u32(skin));
  if (skinItem && skinItem->GetName()) description->AddTag(TName(skinItem->GetName()), 0);
}

}  // namespace qoz::game
