#pragma once
// The pictures of single image files (icons, button images, skill pictures, animation frames) that
// the game's controls draw, kept loaded by file id so that asking again costs a binary search. The
// cache estimates what its textures take (width x height x 4 bytes) and, trimmed at most once a second
// by the application, evicts the largest and least recently used ones above an eviction floor once
// the estimate passes its limit. Sprites that a loaded atlas serves are never cached: the atlas holds
// them. Only the main thread uses it.
#include "Game/CSingleton.h"
#include "gfx/api/CGuiSprite.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"

namespace qoz::game {

class CGUIAssetsCache {
 public:
  enum EMode : s32 { MODE_NORMAL = 0, MODE_FLUSH = 1 };
  struct TLimits {
    s32 mLimit;
    s32 mReduction;
    s32 mEvictionFloor;
  };
  // One row per mode.
  static constexpr TLimits kLimits[2] = {{16777216, 2097152, 16384}, {0, 0, 0}};

  struct TCacheSlot {
    gfxGuiSpriteDesc mSprite;
    u32 mUses = 1;
    s32 mBytes = 0;
    u32 mLastUsed = 0;  // seconds of the game clock
  };
  struct TReportItem {
    resFileId mFile;
    u32 mUses = 0;
    s32 mBytes = 0;
    u32 mLastUsed = 0;
  };
  struct TCache {
    dtl::map<resFileId, TCacheSlot> mSlots;
  };
  // Milliseconds; null: the platform's clock.
  using TClock = u64 (*)();

  static CGUIAssetsCache* Get() {
    CSingleton<CGUIAssetsCache>::Create();
    return CSingleton<CGUIAssetsCache>::Get();
  }
  // Trims the existing cache with the flush row (everything of a positive size goes), then restores
  // the mode it found: after a language change every picture loads again. Nothing when no cache exists.
  static void FlushIfExists();

  CGUIAssetsCache();
  ~CGUIAssetsCache();
  CGUIAssetsCache(const CGUIAssetsCache&) = delete;
  CGUIAssetsCache& operator=(const CGUIAssetsCache&) = delete;

  // A copy of the file's sprite; the texture reference is counted. A sprite without a texture (no GUI
  // yet, a file that does not load) is answered and not kept, so a later request tries again.
  gfxGuiSpriteDesc GetSprite(const resFileId& file);
  // Above the mode's limit: evicts in report order, down to the limit less the reduction, never a slot
  // of the eviction floor or less.
  void Trim();
  // Every slot in eviction order: larger first, then older, then less used.
  dtl::vector<TReportItem> Report() const;
  void Erase(const resFileId& file);
  // Releases every slot (the application's end: textures go before the graphics do).
  void Clear();

  s32 GetMode() const { return mMode; }
  void SetMode(s32 mode) { mMode = mode; }
  u32 GetCount() const { return mData ? mData->mSlots.size() : 0; }
  // The sum of the slots' estimates.
  s64 GetTotalBytes() const;
  const TCacheSlot* FindSlot(const resFileId& file) const;
  // For tests: the clock of the last-used seconds.
  void SetClock(TClock clock) { mClock = clock; }

 private:
  u32 NowSeconds() const;

  s32 mMode = MODE_NORMAL;
  TCache* mData = nullptr;
  TClock mClock = nullptr;
};

}  // namespace qoz::game
