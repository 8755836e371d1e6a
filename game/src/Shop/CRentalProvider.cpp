#include "Shop/CRentalProvider.h"

#include "Game/CSingleton.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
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

u32 DaysOf(u32 id) {
  const CShopDesc* option = FindItem(id);
  return option ? option->GetAmount() : 0;
}

// Heap sort by amount, the shortest rental first.
void SortByAmount(dtl::vector<u32>& ids) {
  const u32 n = ids.size();
  dtl::vector<u32> days;
  if (!days.resize(n, 0u)) return;
  for (u32 i = 0; i < n; ++i) days[i] = DaysOf(ids[i]);
  auto swap = [&](u32 a, u32 b) {
    const u32 id = ids[a], d = days[a];
    ids[a] = ids[b], days[a] = days[b];
    ids[b] = id, days[b] = d;
  };
  auto sift = [&](u32 root, u32 end) {
    for (;;) {
      u32 child = root * 2 + 1;
      if (child >= end) return;
      if (child + 1 < end && days[child] < days[child + 1]) ++child;
      if (!(days[root] < days[child])) return;
      swap(root, child);
      root = child;
    }
  };
  for (u32 start = n / 2; start-- > 0;) sift(start, n);
  for (u32 end = n; end > 1; --end) {
    swap(0, end - 1);
    sift(0, end - 1);
  }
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
