#include "Entities/DescStandIns.h"

#include "Entities/EntityData.h"
#include "Game/CSingleton.h"
#include "qot/debug/assert.h"
#include "res/EType.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

namespace qoz::game {

bool CKeptDesc::Keep(const resLock& lock) {
  if (lock.IsEmpty()) return false;
  return mKept.push_back(lock) != nullptr;
}

void CKeptDesc::Assign(const CKeptDesc& source) {
  if (&source == this) return;
  mKept = source.mKept;
}

void CKeptDesc::Merge(const CKeptDesc& source) {
  if (&source == this) return;
  for (const resLock& lock : source.mKept) mKept.push_back(lock);
}

bool CKeptDesc::SaveUnder(res::CEditResRef& dictionary, const char* key) const {
  res::EditRes* tree = dictionary.GetRes();
  if (!tree || mKept.empty()) return false;
  res::CEditResRef cell = tree->NewCell(res::TYPE_NULL);
  if (cell.IsEmpty() || !cell.SetVal<resLock>(mKept.back())) return false;
  return dictionary.AddPairCell(qot::HashStringNS(key), cell).ok;
}

CShopDesc::~CShopDesc() { FreeText(mEntityTemplate); }

CShopInventory* CShopInventory::Get() {
  CSingleton<CShopInventory>::Create();
  return CSingleton<CShopInventory>::Get();
}

CShopInventory::~CShopInventory() { Clear(); }

CShopDesc* CShopInventory::AddItemFromDesc(const resLock& lock, const char*) {
  if (lock.IsEmpty()) return nullptr;
  CShopDesc* item = cfg::CreateObject<CShopDesc>(0);
  if (!item) return nullptr;
  if (!item->Keep(lock) || !mItems.push_back(item)) {
    cfg::DestroyObject(0, item);
    return nullptr;
  }
  return item;
}

CShopDesc* CShopInventory::AddCatalogueItem(u32 id, const char* entityTemplate) {
  CShopDesc* item = cfg::CreateObject<CShopDesc>(0);
  if (!item) return nullptr;
  item->mId = id;
  item->mEntityTemplate = CopyText(entityTemplate);
  if (!mItems.push_back(item)) {
    cfg::DestroyObject(0, item);
    return nullptr;
  }
  return item;
}

const CShopDesc* CShopInventory::FindItemById(u32 id) const {
  for (const CShopDesc* item : mItems)
    if (item->mId == id) return item;
  return nullptr;
}

void CShopInventory::Clear() {
  for (CShopDesc* item : mItems) cfg::DestroyObject(0, item);
  mItems.clear();
}

}  // namespace qoz::game
