#pragma once
// The items an entity carries (weapons, gadgets, skills), each an entity of its own, kept in named
// slots with the ones equipped marked active. The inventory creates the items its description
// lists, turns equips, unequips and weapon swaps into item messages that the items' components
// follow, hands the items' carrier-side actions and visuals to the carrier, tells equipped items
// when the carrier dies and destroys its items with it. Items and carrier are held weakly: the
// level may destroy either first.
#include "Entities/ComponentMessages.h"
#include "Entities/CActionsDesc.h"
#include "Entities/EntityMessages.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CActionInfo;
class CChannel;
class CEntity;

// The carrier takes or drops the action files its item hands it. A remembered set is dropped by
// itself once no action of its files runs.
struct TMsgAddInfoActions {
  CActionsDesc::ActionsView mView;
  bool mRemember = false;
  // When given: the descriptions the carrier holds already are not taken again, and the ones taken
  // are listed here, so that the sender can give back exactly those.
  dtl::vector<const CActionInfo*>* mAdded = nullptr;
};
struct TMsgRemoveInfoActions {
  CActionsDesc::ActionsView mView;
  // When given: only these descriptions go, in place of everything of the set's files.
  const dtl::vector<const CActionInfo*>* mOnly = nullptr;
};

class CInventory : public CWeakRefTarget {
 public:
  using TName = qot::HashStringNS;
  struct TItem {
    WeakPtr<CEntity> mItem;
    bool mActive = false;
  };
  using TItemsList = dtl::vector<TItem>;

  class Data : public CWeakRefTarget {
   public:
    explicit Data(CEntity* owner) : mOwner(owner) {}
    void OnItem(const TMsgItem* msg);
    void OnSwapWeapon(const TMsgSwapWeapon* msg);
    void OnEntityDead(const TMsgEntityDead* msg);

    WeakPtr<CEntity> mOwner;
    WeakPtr<CChannel> mLevelChannel;
    dtl::map<TName, TItemsList> mItems;
    s32 mPendingRequest = -1;
    TName mPendingSlot;
  };

  explicit CInventory(CEntity* carrier);
  ~CInventory();
  CInventory(const CInventory&) = delete;
  CInventory& operator=(const CInventory&) = delete;

  void OnAddItem(const TMsgAddItem* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);

  // Each appends what it finds; true when the vector is then not empty.
  bool GetItemIdsOfType(s32 type, dtl::vector<s32>* out, bool activeOnly) const;
  bool GetItemIdsInSlot(const TName& slot, dtl::vector<s32>* out, bool activeOnly) const;
  bool GetItemDescIndicesInSlot(const TName& slot, dtl::vector<s32>* out, bool activeOnly) const;
  // The slot's first item: its id, or its description index; -1 when none.
  s32 GetItemEntityInSlot(const TName& slot, bool activeOnly) const;
  s32 GetItemInSlot(const TName& slot, bool activeOnly) const;
  // Active or not; null when the inventory holds no such item.
  CChannel* GetItemChannel(s32 id) const;
  CEntity* GetItem(s32 id) const;
  s32 FindItemByDescIndex(s32 index, bool activeOnly) const;
  // Entity names compare ignoring case.
  s32 FindItemByName(const char* name, bool activeOnly) const;
  s32 FindItemDescByName(const char* name, bool activeOnly) const;
  const char* GetItemNameInSlot(const TName& slot, bool activeOnly) const;
  const char* GetItemName(s32 id) const;
  s32 FindItemByType(s32 type, bool activeOnly) const;
  s32 FindItemDescByType(s32 type, bool activeOnly) const;
  bool HasActiveItemWithTag(const TName& tag) const;

  Data* GetData() const { return mData; }

 private:
  void AddNewItem(CEntity* item, const TName& slot);
  // The first item, in slot order and then list order, that the test accepts.
  template <class F>
  CEntity* FindFirst(bool activeOnly, F&& accept) const;
  const TItemsList* FindSlot(const TName& slot) const;

  Data* mData;
};

}  // namespace qoz::game
