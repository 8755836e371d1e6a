#include "Entities/CInventory.h"

#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CVisualDesc.h"
#include "Entities/EntityData.h"
#include "Game/CChannel.h"
#include "Game/CTagList.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

// The item's entry in any slot; null when the inventory does not hold it.
CInventory::TItem* FindEntry(CInventory::Data* data, s32 id) {
  if (id == -1) return nullptr;
  for (auto& slot : data->mItems)
    for (CInventory::TItem& entry : slot.second)
      if (CEntity* item = entry.mItem.Get(); item && item->mId == id) return &entry;
  return nullptr;
}

s32 IdOf(const CEntity* item) { return item ? item->mId : -1; }
s32 IndexOf(const CEntity* item) { return item ? item->mLibraryIndex : -1; }

constexpr s64 kEventOnAdd = 1;
constexpr s64 kEventOnEquip = 2;
constexpr s32 kBankParent = 1;

}  // namespace

CInventory::CInventory(CEntity* carrier) : mData(cfg::CreateObject<Data>(0, cfg::TMemoryMonitorInfo(), carrier)) {
  if (!mData || !carrier) return;
  mData->mLevelChannel = carrier->mLevelChannel;
  carrier->mChannel.RegisterCallback<TMsgItem>(mData, &Data::OnItem);
  carrier->mChannel.RegisterCallback<TMsgSwapWeapon>(mData, &Data::OnSwapWeapon);
  carrier->mChannel.RegisterCallback<TMsgEntityDead>(mData, &Data::OnEntityDead);
  if (CChannel* level = mData->mLevelChannel.Get()) {
    level->RegisterCallback<TMsgAddItem>(this, &CInventory::OnAddItem);
  }
  CEntityDesc::TItemsMap items;
  if (!carrier->mDescription || !carrier->mDescription->GetItems(&items)) return;
  for (const auto& slot : items)
    for (const TName& item : slot.second) {
      const TMsgAddItem request{item, slot.first};
      OnAddItem(&request);
    }
}

CInventory::~CInventory() {
  if (!mData) return;
  // The level may already be gone (its teardown destroys every entity itself).
  if (CChannel* level = mData->mLevelChannel.Get()) {
    dtl::vector<TMsgDestroyEntity> doomed;
    for (const auto& slot : mData->mItems)
      for (const TItem& entry : slot.second)
        if (CEntity* item = entry.mItem.Get()) doomed.push_back(TMsgDestroyEntity{item->mId, item->GetType()});
    for (const TMsgDestroyEntity& msg : doomed) {
      if (!mData->mLevelChannel.Get()) break;
      level->SendMessage(msg);
    }
  }
  mData->mItems.clear();
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

void CInventory::OnAddItem(const TMsgAddItem* msg) {
  CChannel* level = mData ? mData->mLevelChannel.Get() : nullptr;
  CEntity* owner = mData ? mData->mOwner.Get() : nullptr;
  if (!level || !owner) return;
  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  CopyTextCut(create.mDescName, TMsgCreateEntity::kNameSize, msg->mItem.c_str());
  CopyTextCut(create.mEntityName, TMsgCreateEntity::kNameSize, msg->mItem.c_str());
  create.mOwnerId = owner->mId;
  create.mOwnerType = owner->GetType();
  create.mOwnerGender = owner->mDescription ? owner->mDescription->mGender : -1;
  mData->mPendingRequest = s32(create.mRequest);
  mData->mPendingSlot = msg->mSlot;
  // Heard only while the request is out: a standing listener per inventory would make every
  // creation in the level visit every inventory, and a level's load cost the square of its size.
  // The level builds an entity while the request is sent, so its answer has come (or never will)
  // once the send returns.
  level->RemoveCallback(this, &CInventory::OnEntityCreated);
  level->RegisterCallback<TMsgEntityCreated>(this, &CInventory::OnEntityCreated);
  WeakPtr<CChannel> alive(level);
  WeakPtr<CInventory> self(this);
  level->SendMessage(create);
  if (!self || !mData) return;
  mData->mPendingRequest = -1;
  mData->mPendingSlot = TName();
  if (alive) level->RemoveCallback(this, &CInventory::OnEntityCreated);
}

void CInventory::OnEntityCreated(const TMsgEntityCreated* msg) {
  if (!mData || mData->mPendingRequest == -1 || s32(msg->mRequest) != mData->mPendingRequest) return;
  const TName slot = mData->mPendingSlot;
  mData->mPendingRequest = -1;
  mData->mPendingSlot = TName();
  AddNewItem(msg->mEntity, slot);
}

void CInventory::AddNewItem(CEntity* item, const TName& slot) {
  CEntity* owner = mData->mOwner.Get();
  if (!item || !owner) return;
  TItemsList* list = mData->mItems.get(slot);
  if (!list) list = &mData->mItems.insert(slot, TItemsList()).first->second;
  item->mChannel.SendMessage(TMsgSetVisible{false});
  TItem entry;
  entry.mItem = item;
  list->push_back(entry);
  TMsgItem added;
  added.mOperation = TMsgItem::kAdded;
  added.mItemId = item->mId;
  added.mItemType = item->GetType();
  added.mCarrierChannel = &owner->mChannel;
  added.mCarrierType = owner->GetType();
  added.mVisible = false;
  added.mApplyAnimTable = true;
  WeakPtr<CEntity> alive(item);
  owner->mChannel.SendMessage(added);
  // The carrier's handlers may have destroyed the item.
  if (alive.Get()) item->mChannel.SendMessage(added);
}

void CInventory::Data::OnItem(const TMsgItem* msg) {
  TItem* entry = FindEntry(this, msg->mItemId);
  CEntity* item = entry ? entry->mItem.Get() : nullptr;
  if (!item) return;
  WeakPtr<CEntity> alive(item);
  CEntity* owner = mOwner.Get();
  const s32 op = msg->mOperation;
  if (op == TMsgItem::kEquipped || op == TMsgItem::kUnequipped) {
    entry->mActive = op == TMsgItem::kEquipped;
    if (op == TMsgItem::kEquipped && owner)
      owner->mChannel.SendMessage(TMsgItemEquipped{item->mId, item->mLibraryIndex, &item->mChannel});
    if (!alive.Get()) return;
    item->mChannel.SendMessage(*msg);
    if (!alive.Get()) return;
  }
  const CEntityDesc* desc = item->mDescription;
  if (!desc) return;
  if ((op == TMsgItem::kAdded || op == TMsgItem::kEquipped) && owner) {
    if (const CAddVisualsDesc* visuals = desc->GetComponent<CAddVisualsDesc>()) {
      TMsgAddVisuals add;
      add.mSet = op;
      add.mName = desc->mName;
      add.mVisuals = visuals;
      add.mShaderParams = desc->GetComponent<CShaderParamsDesc>();
      add.mFlag = true;
      owner->mChannel.SendMessage(add);
      if (!alive.Get()) return;
    }
  }
  const CActionsDesc* actions = desc->GetComponent<CActionsDesc>();
  CChannel* carrier = msg->mCarrierChannel;
  if (!actions || !carrier) return;
  if (op == TMsgItem::kAdded || op == TMsgItem::kEquipped) {
    CActionsDesc::ActionsView view;
    actions->GetView(kBankParent, op == TMsgItem::kAdded ? kEventOnAdd : kEventOnEquip, msg->mCarrierType, &view);
    if (view.GetCount() > 0) carrier->SendMessage(TMsgAddInfoActions{view});
  } else if (op == TMsgItem::kUnequipped) {
    CActionsDesc::ActionsView view;
    actions->GetView(kBankParent, kEventOnEquip, msg->mCarrierType, &view);
    if (view.GetCount() > 0) carrier->SendMessage(TMsgRemoveInfoActions{view});
  }
}

void CInventory::Data::OnSwapWeapon(const TMsgSwapWeapon* msg) {
  CEntity* owner = mOwner.Get();
  if (msg->mState != 1 || !owner) return;
  TMsgItem item;
  item.mItemType = ENTITY_TYPE_WEAPON;
  item.mCarrierChannel = &owner->mChannel;
  item.mCarrierType = owner->GetType();
  item.mApplyAnimTable = true;
  item.mOperation = TMsgItem::kUnequipped;
  item.mItemId = msg->mOldItem;
  item.mVisible = false;
  WeakPtr<CEntity> alive(owner);
  owner->mChannel.SendMessage(item);
  if (!alive.Get()) return;
  item.mOperation = TMsgItem::kEquipped;
  item.mItemId = msg->mNewItem;
  item.mVisible = true;
  owner->mChannel.SendMessage(item);
}

void CInventory::Data::OnEntityDead(const TMsgEntityDead* msg) {
  CEntity* owner = mOwner.Get();
  // Only the carrier's own death: a death announced to every entity names someone else.
  if (!owner || msg->mEntityId != owner->mId) return;
  dtl::vector<WeakPtr<CEntity>> equipped;
  for (const auto& slot : mItems)
    for (const TItem& entry : slot.second)
      if (entry.mActive && entry.mItem.Get()) equipped.push_back(entry.mItem);
  TMsgItem died;
  died.mOperation = TMsgItem::kCarrierDied;
  died.mItemType = -1;
  died.mCarrierChannel = &owner->mChannel;
  died.mCarrierType = owner->GetType();
  died.mVisible = false;
  died.mApplyAnimTable = true;
  for (const WeakPtr<CEntity>& ref : equipped)
    if (CEntity* item = ref.Get()) {
      died.mItemId = item->mId;
      item->mChannel.SendMessage(died);
    }
}

// ---- look-ups ----

const CInventory::TItemsList* CInventory::FindSlot(const TName& slot) const {
  return mData ? mData->mItems.get(slot) : nullptr;
}

template <class F>
CEntity* CInventory::FindFirst(bool activeOnly, F&& accept) const {
  if (!mData) return nullptr;
  for (const auto& slot : mData->mItems)
    for (const TItem& entry : slot.second) {
      CEntity* item = entry.mItem.Get();
      if (item && (!activeOnly || entry.mActive) && accept(item)) return item;
    }
  return nullptr;
}

bool CInventory::GetItemIdsOfType(s32 type, dtl::vector<s32>* out, bool activeOnly) const {
  if (!out) return false;
  if (mData)
    for (const auto& slot : mData->mItems)
      for (const TItem& entry : slot.second)
        if (CEntity* item = entry.mItem.Get(); item && (!activeOnly || entry.mActive) && item->GetType() == type)
          out->push_back(item->mId);
  return !out->empty();
}

bool CInventory::GetItemIdsInSlot(const TName& slot, dtl::vector<s32>* out, bool activeOnly) const {
  if (!out) return false;
  if (const TItemsList* list = FindSlot(slot))
    for (const TItem& entry : *list)
      if (CEntity* item = entry.mItem.Get(); item && (!activeOnly || entry.mActive)) out->push_back(item->mId);
  return !out->empty();
}

bool CInventory::GetItemDescIndicesInSlot(const TName& slot, dtl::vector<s32>* out, bool activeOnly) const {
  if (!out) return false;
  if (const TItemsList* list = FindSlot(slot))
    for (const TItem& entry : *list)
      if (CEntity* item = entry.mItem.Get(); item && (!activeOnly || entry.mActive))
        out->push_back(item->mLibraryIndex);
  return !out->empty();
}

namespace {

const CEntity* FirstInList(const CInventory::TItemsList* list, bool activeOnly) {
  if (!list) return nullptr;
  for (const CInventory::TItem& entry : *list)
    if (CEntity* item = entry.mItem.Get(); item && (!activeOnly || entry.mActive)) return item;
  return nullptr;
}

}  // namespace

s32 CInventory::GetItemEntityInSlot(const TName& slot, bool activeOnly) const {
  return IdOf(FirstInList(FindSlot(slot), activeOnly));
}

s32 CInventory::GetItemInSlot(const TName& slot, bool activeOnly) const {
  return IndexOf(FirstInList(FindSlot(slot), activeOnly));
}

CChannel* CInventory::GetItemChannel(s32 id) const {
  CEntity* item = GetItem(id);
  return item ? &item->mChannel : nullptr;
}

CEntity* CInventory::GetItem(s32 id) const {
  return FindFirst(false, [&](const CEntity* e) { return e->mId == id; });
}

s32 CInventory::FindItemByDescIndex(s32 index, bool activeOnly) const {
  return IdOf(FindFirst(activeOnly, [&](const CEntity* e) { return e->mLibraryIndex == index; }));
}

s32 CInventory::FindItemByName(const char* name, bool activeOnly) const {
  if (!name) return -1;
  return IdOf(FindFirst(activeOnly, [&](const CEntity* e) { return sal::StrICmp(e->mName, name) == 0; }));
}

s32 CInventory::FindItemDescByName(const char* name, bool activeOnly) const {
  if (!name) return -1;
  return IndexOf(FindFirst(activeOnly, [&](const CEntity* e) { return sal::StrICmp(e->mName, name) == 0; }));
}

const char* CInventory::GetItemNameInSlot(const TName& slot, bool activeOnly) const {
  const CEntity* item = FirstInList(FindSlot(slot), activeOnly);
  return item ? item->mName : nullptr;
}

const char* CInventory::GetItemName(s32 id) const {
  const CEntity* item = FindFirst(false, [&](const CEntity* e) { return e->mId == id; });
  return item ? item->mName : nullptr;
}

s32 CInventory::FindItemByType(s32 type, bool activeOnly) const {
  return IdOf(FindFirst(activeOnly, [&](const CEntity* e) { return e->GetType() == type; }));
}

s32 CInventory::FindItemDescByType(s32 type, bool activeOnly) const {
  return IndexOf(FindFirst(activeOnly, [&](const CEntity* e) { return e->GetType() == type; }));
}

bool CInventory::HasActiveItemWithTag(const TName& tag) const {
  return FindFirst(true, [&](const CEntity* e) { return e->mDescription && e->mDescription->HasTag(tag); }) != nullptr;
}

}  // namespace qoz::game
