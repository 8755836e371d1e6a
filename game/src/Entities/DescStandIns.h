#pragma once
// The shop item of an entity description, whose reader comes with the shop. Until then it keeps the
// dictionary it was given for its reader, and accepts what it is given, so descriptions load and
// entities build.
#include "qot/dtl/vector.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CKeptDesc {
 public:
  // False only for an empty lock.
  bool Keep(const resLock& lock);
  // Replaces what is kept by the source's.
  void Assign(const CKeptDesc& source);
  // Appends the source's after this one's.
  void Merge(const CKeptDesc& source);
  // Writes the last kept dictionary under the key; false when there is none or it cannot be added.
  bool SaveUnder(res::CEditResRef& dictionary, const char* key) const;

  u32 GetKeptCount() const { return mKept.size(); }
  const resLock& GetKept(u32 i) const { return mKept[i]; }

 private:
  dtl::vector<resLock> mKept;
};

// A shop item read for a description; owned by the shop inventory. Until the shop's catalogue is
// read, an item answers its id and the entity template it equips in its own slot only when the
// catalogue was told them (AddCatalogueItem).
class CShopDesc : public CKeptDesc {
 public:
  ~CShopDesc();
  bool Save(res::CEditResRef& dictionary) const { return SaveUnder(dictionary, "shop"); }
  // Null when none.
  const char* GetOwnSlotEntityTemplate() const { return mEntityTemplate; }

  u32 mId = 0xFFFFFFFFu;
  char* mEntityTemplate = nullptr;
};

// The shop inventory's side of descriptions: it reads and owns their shop items.
class CShopInventory {
 public:
  static CShopInventory* Get();
  ~CShopInventory();
  // A new item owned by the inventory; null for an empty lock.
  CShopDesc* AddItemFromDesc(const resLock& lock, const char* descName);
  // A catalogue entry: the item of that id equips the named entity template in its own slot. Null
  // when there is no room.
  CShopDesc* AddCatalogueItem(u32 id, const char* entityTemplate);
  // Null when absent.
  const CShopDesc* FindItemById(u32 id) const;
  u32 GetItemCount() const { return mItems.size(); }
  void Clear();

 private:
  dtl::vector<CShopDesc*> mItems;
};

}  // namespace qoz::game
