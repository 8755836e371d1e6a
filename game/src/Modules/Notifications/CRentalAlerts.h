#pragma once
// Rental alerts of the notifications module: rental events (TMsgRentalItemEvent) become one pending
// alert per item at the level of the configured alert they reached (the alert's "timeToAlert", 0 for
// an expired rental); the states take them one at a time and show them through the texts of
// "NotificationsProvider". The configuration (the online storage's "/alerts" answer, also kept in the
// save with the alerts already shown) reads
//   "displayed": { item name: level, ... }
//   "alerts": [ { "message": { iso: [prefix, suffix] }, "title": { iso: text }, "timeToAlert": s }, ... ]
// Outside data is bounded before use: at most kMaxAlerts alerts, kMaxLanguages languages each,
// kMaxDisplayed displayed items and texts of kMaxTextBytes; unknown items and languages are skipped.
#include "qot/dtl/map.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/string.h"
#include "qot/dtl/svector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

struct TRentalAlert {
  // Language index -> (prefix, suffix).
  dtl::map<u32, dtl::pair<dtl::string, dtl::string>> mMessage;
  dtl::map<u32, dtl::string> mTitle;
  s32 mTimeToAlert = 0;

  static bool SortByTimeToAlert(const TRentalAlert& a, const TRentalAlert& b) { return a.mTimeToAlert < b.mTimeToAlert; }
};

class CRentalAlerts {
 public:
  static constexpr u32 kMaxAlerts = 32;
  static constexpr u32 kMaxLanguages = 64;
  static constexpr u32 kMaxDisplayed = 1024;
  static constexpr u32 kMaxTextBytes = 256;

  using TPair = dtl::pair<u32, s32>;  // item id, level
  // An item id is the CRC of its name held in an s32, so about half the ids are negative: only -1 is
  // no item.
  static constexpr s32 kNoItem = -1;

  // Language codes <-> indexes and item names <-> ids; the game's (languages list, shop) unless a
  // test installs its own (null restores the game's).
  struct TLookups {
    s32 (*mLanguageIndex)(const char* iso) = nullptr;  // -1 when unknown
    const char* (*mLanguageIso)(u32 index) = nullptr;  // null when none
    s32 (*mItemId)(const char* name) = nullptr;        // -1 when not in the shop
    const char* (*mItemName)(u32 id) = nullptr;        // null when not in the shop
  };
  static void SetLookups(const TLookups& lookups);

  // Reads "displayed" (appended) and, when present, "alerts" (replacing the configuration).
  void Read(const resLock& dictionary);
  void Write(res::CEditResRef& dictionary) const;

  // The level an event reaches, then the pending list (see the header's comment). Kinds 0 (started)
  // and 1 (extended) clear the item's history first; they answer true, the caller then tells the
  // online storage of the rental's new end.
  bool OnEvent(s32 kind, s32 item, u32 now, u32 end);
  // The next pending alert becomes the current one (true), or none is left (false).
  bool Next();

  // The alert whose timeToAlert is the current level; null when none.
  const TRentalAlert* CurrentAlert() const;
  s32 GetCurrentItem() const { return mCurrentItem; }  // kNoItem when none
  s32 GetCurrentLevel() const { return mCurrentLevel; }
  const dtl::svector<TRentalAlert>& GetAlerts() const { return mAlerts; }
  const dtl::svector<TPair>& GetDisplayed() const { return mDisplayed; }
  const dtl::svector<TPair>& GetPending() const { return mPending; }

  // Index of the item in the list, -1 when absent.
  static s32 Find(const dtl::svector<TPair>& list, u32 item);

  static s32 LanguageIndex(const char* iso);
  static const char* LanguageIso(u32 index);
  static s32 ItemId(const char* name);
  static const char* ItemName(u32 id);

 private:
  void Forget(u32 item);

  dtl::svector<TRentalAlert> mAlerts;
  dtl::svector<TPair> mDisplayed;
  dtl::svector<TPair> mPending;
  s32 mCurrentItem = kNoItem;
  s32 mCurrentLevel = 0;
};

}  // namespace qoz::game
