#include "Game/CComponentContainer.h"

#include "qot/debug/assert.h"

namespace qoz::game {

namespace {
const dtl::TTypeIdInfo* gComponentTypes[CComponentContainer::kMaxComponentTypes];
}  // namespace

CComponentContainer::CComponentContainer()
    : mSlots(cfg::CreateObjects<TComponentPointer>(0, kMaxComponentTypes)), mList(cfg::CreateObject<TContainerList>(0)) {
  if (mSlots)
    for (u32 i = 0; i < kMaxComponentTypes; ++i) mSlots[i] = {};
}

CComponentContainer::~CComponentContainer() {
  DestroyComponents();
  cfg::DestroyObjects(0, mSlots);
  cfg::DestroyObject(0, mList);
}

u32 CComponentContainer::GetComponentTypeIndex(const dtl::TTypeIdInfo* key) {
  if (!key) return kNoIndex;
  for (u32 i = 0; i < kMaxComponentTypes; ++i) {
    if (gComponentTypes[i] == key) return i;
    if (!gComponentTypes[i]) {
      gComponentTypes[i] = key;
      return i;
    }
  }
  // Sharing the last index would let two classes overwrite each other's slot.
  QOZ_ASSERT_MSG(false, "more than %u component classes", kMaxComponentTypes);
  return kNoIndex;
}

bool CComponentContainer::Attach(u32 index, void* component, void (*destroy)(void*)) {
  if (!component) return false;
  TComponentPointer* slot = (mSlots && mList && index < kMaxComponentTypes) ? &mSlots[index] : nullptr;
  if (slot && slot->mComponent == component) return true;
  if (!slot || slot->mComponent) {
    QOZ_ASSERT_MSG(false, "component refused: %s", slot ? "its class is already attached" : "no slot for its class");
    destroy(component);
    return false;
  }
  slot->mComponent = component;
  slot->mDestroy = destroy;
  AddComponentPointer(slot);
  return true;
}

void CComponentContainer::Detach(u32 index) {
  if (!mSlots || index >= kMaxComponentTypes) return;
  TComponentPointer* slot = &mSlots[index];
  void* component = slot->mComponent;
  if (!component) return;
  slot->mComponent = nullptr;
  RemoveComponentPointer(slot);
  slot->mDestroy(component);
}

void CComponentContainer::AddComponentPointer(TComponentPointer* slot) {
  if (mList) mList->push_back(slot);
}

void CComponentContainer::RemoveComponentPointer(TComponentPointer* slot) {
  if (!mList) return;
  if (TComponentPointer** found = mList->find(slot); found != mList->end()) mList->erase(found);
}

void CComponentContainer::DestroyComponents() {
  if (!mList) return;
  // A destructor may detach other components, so the list is read again at every step; the slot
  // is emptied before its component dies so that nothing destroys it twice. A destructor may also
  // attach one, behind the walk: the walk starts over until no component is left, a bounded number
  // of times so that components re-attaching each other for ever cannot hold the container.
  constexpr u32 kMaxPasses = 64;
  bool left = true;
  for (u32 pass = 0; left && pass < kMaxPasses; ++pass) {
    left = false;
    for (u32 i = mList->size(); i > 0;) {
      --i;
      if (i >= mList->size()) {
        i = mList->size();
        continue;
      }
      TComponentPointer* slot = (*mList)[i];
      if (void* component = slot->mComponent) {
        slot->mComponent = nullptr;
        slot->mDestroy(component);
      }
    }
    for (u32 i = 0; i < mList->size() && !left; ++i) left = (*mList)[i]->mComponent != nullptr;
  }
  QOZ_ASSERT_MSG(!left, "components kept attaching others while being destroyed");
  mList->clear();
}

}  // namespace qoz::game
