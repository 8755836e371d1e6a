#include "Profile/CCoinWallets.h"

#include "Data/DataReaders.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;
constexpr u32 kMaxAmount = 0xFFFFFFFFu;

}  // namespace

CCoinWallets::CCoinWallets(ECoinType coinType) : mData(cfg::CreateObject<TData>(0)), mCoinType(coinType) {
  // One wallet per source at most: the storage never grows after this.
  if (mData) mData->mWallets.reserve(kCoinSourceCount);
}

CCoinWallets::~CCoinWallets() { cfg::DestroyObject(0, mData); }

void CCoinWallets::Empty() {
  if (!mData) return;
  mData->mWallets.clear();
  mData->mTotal = 0;
}

CCoinWallets::TData::TWallet* CCoinWallets::Wallet(ECoinSource source) {
  if (!mData) return nullptr;
  auto& wallets = mData->mWallets;
  u32 at = 0;
  while (at < wallets.size() && wallets[at].first < source) ++at;
  if (at < wallets.size() && wallets[at].first == source) return &wallets[at].second;
  auto* added = wallets.insert(wallets.begin() + at, dtl::pair<ECoinSource, TData::TWallet>(source, TData::TWallet()));
  return added ? &added->second : nullptr;
}

u32 CCoinWallets::GetWalletAmount(s32 source) const {
  if (!mData) return 0;
  for (const auto& wallet : mData->mWallets)
    if (wallet.first == source) return wallet.second.mAmount;
  return 0;
}

ECoinSource CCoinWallets::GetWalletSource(u32 index) const {
  return mData && index < mData->mWallets.size() ? mData->mWallets[index].first : COIN_SOURCE_NONE;
}

// ---- the save tree ----

bool CCoinWallets::Load(const resLock& parent, s32 full) {
  Empty();
  const resLock node = parent.DictFind("coin_wallets");
  if (node.IsEmpty() || !mData) return false;
  mCoinType = CoinTypeFromName(node.DictFind("coin_type").AsString(nullptr));
  mData->mTotal = ResReadUInt(node.DictFind("total_money"), 0);
  if (full != 1) return true;
  const resLock wallets = node.DictFind("wallets");
  for (u32 i = 0; wallets.GetType() == res::TYPE_DICT && i < wallets.GetSize(); ++i) {
    const ECoinSource source = CoinSourceFromName(wallets.DictKey(i).AsString(nullptr));
    if (source == COIN_SOURCE_NONE) continue;
    if (TData::TWallet* wallet = Wallet(source)) wallet->mAmount = ResReadUInt(wallets.DictVal(i).DictFind("amount"), 0);
  }
  // The wallets together never hold more than the total can count: one past it is cut to the rest.
  u32 sum = 0;
  for (auto& wallet : mData->mWallets) {
    if (wallet.second.mAmount > kMaxAmount - sum) wallet.second.mAmount = kMaxAmount - sum;
    sum += wallet.second.mAmount;
  }
  if (sum < mData->mTotal) {
    if (TData::TWallet* unknown = Wallet(COIN_SOURCE_UNKNOWN)) unknown->mAmount += mData->mTotal - sum;
  } else if (sum > mData->mTotal) {
    mData->mTotal = sum;
  }
  return true;
}

bool CCoinWallets::Save(res::CEditResRef& parent, s32 full) const {
  res::EditRes* tree = parent.GetRes();
  if (!tree) return false;
  res::CEditResRef node = tree->NewCell(res::TYPE_DICT);
  node.AddPair(TName("coin_type"), res::StrData(CoinTypeName(mCoinType)));
  node.AddPair(TName("total_money"), GetTotal());
  if (full == 1) {
    res::CEditResRef wallets = tree->NewCell(res::TYPE_DICT);
    for (u32 i = 0; i < GetWalletCount(); ++i) {
      res::CEditResRef wallet = tree->NewCell(res::TYPE_DICT);
      wallet.AddPair(TName("amount"), mData->mWallets[i].second.mAmount);
      wallets.AddPairCell(TName(CoinSourceName(mData->mWallets[i].first)), wallet);
    }
    node.AddPairCell(TName("wallets"), wallets);
  }
  parent.AddPairCell(TName("coin_wallets"), node);
  return true;
}

// ---- coins in and out ----

void CCoinWallets::AddCoins(u32 amount, ECoinSource source) {
  if (source == COIN_SOURCE_BUY_ITEM || !mData) return;
  if (amount > kMaxAmount - mData->mTotal) amount = kMaxAmount - mData->mTotal;
  TData::TWallet* wallet = Wallet(source);
  if (!wallet) return;
  wallet->mAmount += amount;
  mData->mTotal += amount;
}

void CCoinWallets::RemoveCoins(u32 amount, TWithdrawList* out) {
  if (!mData || mData->mTotal < amount) return;
  auto& wallets = mData->mWallets;
  // The sources that paid in full, by position: at most one per wallet.
  bool used[kCoinSourceCount] = {};
  while (amount > 0) {
    s32 best = -1;
    s32 bestPriority = 0;
    for (u32 i = 0; i < wallets.size() && i < kCoinSourceCount; ++i) {
      if (wallets[i].second.mAmount == 0 || used[i]) continue;
      const s32 priority = CoinSourceSpendPriority(wallets[i].first);
      if (best < 0 || priority > bestPriority) {
        best = s32(i);
        bestPriority = priority;
      }
    }
    if (best < 0) return;
    TData::TWallet& wallet = wallets[u32(best)].second;
    const u32 taken = wallet.mAmount >= amount ? amount : wallet.mAmount;
    wallet.mAmount -= taken;
    mData->mTotal -= taken;
    if (out) out->push_back(TWalletWithdraw{wallets[u32(best)].first, taken});
    used[best] = true;
    amount -= taken;
  }
}

}  // namespace qoz::game
