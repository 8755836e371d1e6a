#include "Shop/CRentalProvider.h"

#include "Game/CSingleton.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

constexpr s32 kRentalSlot = 10;

const qot::HashStringConst kGrind("grind");
const qot::HashStringConst kPremium("premium");
const qot::HashStringConst kPrice("price");
const qot::HashStringConst kTime("time");

const CShopDesc* FindItem(u32 id) {
  const CShopInventory* catalogue = CSingleton<CShopInventory>::Get();
  return catalogue ? catalogue->FindItemById(id) : nullptr;
}

struct TOption {
  u32 mId;
  u32 mDays;
};

// The shortest rental first; equal ones in no particular order.
bool CompareRentalAmount(const TOption& a, const TOption& b) { return a.mDays < b.mDays; }

void SortByAmount(dtl::vector<u32>& ids) {
  dtl::vector<TOption> options;
  if (!options.reserve(ids.size())) return;
  for (u32 id : ids) {
    const CShopDesc* option = FindItem(id);
    options.push_back(TOption{id, option ? option->GetAmount() : 0});
  }
  dtl::heap_sort(options.begin(), options.end(), CompareRentalAmount);
  for (u32 i = 0; i < ids.size(); ++i) ids[i] = options[i].mId;
}

}  // namespace

struct CRentalProvider::TData {
  s32 mItem = -1;
  dtl::vector<u32> mOptions;
  CShopInventory::TIdList mScratch;
};

CRentalProvider::CRentalProvider() : mData(cfg::CreateObject<TData>(0)) { MarkChanged(); }

CRentalProvider::~CRentalProvider() {
  Unregister(this);
  cfg::DestroyObject(0, mData);
}

s32 CRentalProvider::GetCount() { return mData ? s32(mData->mOptions.size()) : 0; }

s32 CRentalProvider::GetOptionIdAt(s32 index) const {
  if (!mData || index < 0 || u32(index) >= mData->mOptions.size()) return -1;
  return s32(mData->mOptions[u32(index)]);
}

float CRentalProvider::GetValue(const TKey& key) {
  const s32 id = GetOptionIdAt(mCurrent);
  const CShopDesc* option = id == -1 ? nullptr : FindItem(u32(id));
  if (!option) return 0.0f;
  if (key == kGrind.Get()) return option->GetCoin() == COIN_TYPE_GRIND ? 1.0f : 0.0f;
  if (key == kPremium.Get()) return option->GetCoin() == COIN_TYPE_PREMIUM ? 1.0f : 0.0f;
  if (key == kPrice.Get()) return float(option->GetPrice());
  if (key == kTime.Get()) return float(option->GetAmount());
  return 0.0f;
}

void CRentalProvider::SetItem(s32 id) {
  if (!mData || id == mData->mItem) return;
  mData->mOptions.clear();
  const CShopInventory* catalogue = CSingleton<CShopInventory>::Get();
  if (catalogue) {
    // Only options made for any body: the listing asks for body type -1.
    catalogue->GetItemsOfSlot(-1, kRentalSlot, &mData->mScratch, true, -1, -1, false, false, nullptr);
    for (u32 rental : mData->mScratch) {
      const CShopDesc* option = catalogue->FindItemById(rental);
      if (option && option->BundleContains(u32(id))) mData->mOptions.push_back(rental);
    }
  }
  if (mData->mOptions.size() > 1) SortByAmount(mData->mOptions);
  mData->mItem = id;
  MarkChanged();
}

s32 CRentalProvider::GetItem() const { return mData ? mData->mItem : -1; }

s32 CRentalProvider::GetSelectedOptionId() { return GetOptionIdAt(GetHighlightObject()); }

}  // namespace qoz::game
