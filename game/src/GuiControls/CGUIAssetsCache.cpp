#include "GuiControls/CGUIAssetsCache.h"

#include "gui/CAssetManager.h"
#include "gui/CGuiSystem.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"

namespace qoz::game {
namespace {

// Width x height x 4, truncated; a picture too large for the estimate's 32 bits counts as the largest.
s32 EstimateBytes(const gfxGuiSpriteDesc& sprite) {
  const double bytes = double(sprite.mWidth) * double(sprite.mHeight) * 4.0;
  if (!(bytes > 0.0)) return 0;
  return bytes >= 2147483647.0 ? 0x7FFFFFFF : s32(bytes);
}

bool EvictsBefore(const CGUIAssetsCache::TReportItem& a, const CGUIAssetsCache::TReportItem& b) {
  if (a.mBytes != b.mBytes) return a.mBytes > b.mBytes;
  if (a.mLastUsed != b.mLastUsed) return a.mLastUsed < b.mLastUsed;
  return a.mUses < b.mUses;
}

}  // namespace

void CGUIAssetsCache::FlushIfExists() {
  CGUIAssetsCache* cache = CSingleton<CGUIAssetsCache>::Get();
  if (!cache) return;
  const s32 mode = cache->mMode;
  cache->mMode = MODE_FLUSH;
  cache->Trim();
  cache->mMode = mode;
}

CGUIAssetsCache::CGUIAssetsCache() : mData(cfg::CreateObject<TCache>(0)) {}

CGUIAssetsCache::~CGUIAssetsCache() { cfg::DestroyObject(0, mData); }

u32 CGUIAssetsCache::NowSeconds() const { return u32((mClock ? mClock() : sal::GetTimeMs()) / 1000u); }

gfxGuiSpriteDesc CGUIAssetsCache::GetSprite(const resFileId& file) {
  if (mData) {
    if (TCacheSlot* slot = mData->mSlots.get(file)) {
      ++slot->mUses;
      slot->mLastUsed = NowSeconds();
      return slot->mSprite;
    }
  }
  gui::CGuiSystem* system = gui::CGuiSystem::Get();
  gui::CAssetManager* assets = system ? system->GetAssetManager() : nullptr;
  if (!assets) return gfxGuiSpriteDesc();
  bool fromAtlas = false;
  const gfxGuiSpriteDesc sprite = assets->GetSprite(file, &fromAtlas);
  // An empty answer kept at 0 bytes would never be evicted, not even by a flush: the picture would
  // stay missing for the rest of the run.
  if (fromAtlas || sprite.mTexture.IsEmpty() || !mData) return sprite;
  TCacheSlot slot;
  slot.mSprite = sprite;
  slot.mBytes = EstimateBytes(sprite);
  slot.mLastUsed = NowSeconds();
  mData->mSlots.insert(file, slot);
  return sprite;
}

s64 CGUIAssetsCache::GetTotalBytes() const {
  s64 total = 0;
  if (mData)
    for (const auto& entry : mData->mSlots) total += entry.second.mBytes;
  return total;
}

const CGUIAssetsCache::TCacheSlot* CGUIAssetsCache::FindSlot(const resFileId& file) const {
  return mData ? mData->mSlots.get(file) : nullptr;
}

dtl::vector<CGUIAssetsCache::TReportItem> CGUIAssetsCache::Report() const {
  dtl::vector<TReportItem> items;
  if (!mData) return items;
  items.reserve(mData->mSlots.size());
  for (const auto& entry : mData->mSlots) {
    TReportItem item;
    item.mFile = entry.first;
    item.mUses = entry.second.mUses;
    item.mBytes = entry.second.mBytes;
    item.mLastUsed = entry.second.mLastUsed;
    items.push_back(item);
  }
  if (!items.empty()) dtl::heap_sort(items.begin(), items.end(), [](const TReportItem& a, const TReportItem& b) {
    // The heap sort orders ascending by its "less": what evicts first must compare smallest.
    return EvictsBefore(a, b);
  });
  return items;
}

void CGUIAssetsCache::Trim() {
  if (!mData) return;
  const TLimits& row = kLimits[mMode == MODE_FLUSH ? MODE_FLUSH : MODE_NORMAL];
  // 64 bits: many slots near the 32-bit estimate would overflow a 32-bit sum.
  s64 total = GetTotalBytes();
  if (total <= row.mLimit) return;
  const s64 target = s64(row.mLimit) - row.mReduction;
  const dtl::vector<TReportItem> order = Report();
  u32 evicted = 0;
  for (const TReportItem& item : order) {
    if (item.mBytes <= row.mEvictionFloor) break;
    // Marked here and compacted once below: erasing one by one would move the array each time.
    if (TCacheSlot* slot = mData->mSlots.get(item.mFile)) {
      slot->mBytes = -1;
      ++evicted;
    }
    total -= item.mBytes;
    if (total <= target) break;
  }
  if (evicted == 0) return;
  TCache* kept = cfg::CreateObject<TCache>(0);
  if (!kept) {
    // Without memory for the compacted copy the slots go one by one.
    for (const TReportItem& item : order)
      if (const TCacheSlot* slot = mData->mSlots.get(item.mFile); slot && slot->mBytes < 0) Erase(item.mFile);
    return;
  }
  for (const auto& entry : mData->mSlots)
    if (entry.second.mBytes >= 0) kept->mSlots.insert(entry.first, entry.second);
  cfg::DestroyObject(0, mData);
  mData = kept;
}

void CGUIAssetsCache::Erase(const resFileId& file) {
  if (mData) mData->mSlots.erase(file);
}

void CGUIAssetsCache::Clear() {
  if (!mData) return;
  TCache* empty = cfg::CreateObject<TCache>(0);
  if (empty) {
    cfg::DestroyObject(0, mData);
    mData = empty;
  } else {
    while (mData->mSlots.size() > 0) mData->mSlots.erase(mData->mSlots.begin());
  }
}

}  // namespace qoz::game
