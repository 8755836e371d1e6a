#pragma once
// The suggestion packs of the buy-suggestion rules (data file "buy_suggestions", its "library"):
// named lists of shop items with the player levels they are used at and whether they keep to the
// player's tier. Slots name packs (or plain shop items) among their default suggestions.
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

struct TSuggestionsPack {
  // The rules file is outside data: a pack lists at most this many items.
  static constexpr u32 kMaxItems = 1024;

  u32 mMinLevel = 0;
  u32 mMaxLevel = 0xFFFFFFFFu;
  bool mCheckTier = false;
  dtl::vector<u32> mItems;

  // True when at least one item is known to the shop.
  bool Load(const char* name, const resLock& entry);
};

class CBuySuggestionsLibrary {
 public:
  static constexpr u32 kMaxPacks = 1024;

  struct TData {
    // Sorted by the names' identity, for the binary search.
    dtl::map<qot::HashStringNS, TSuggestionsPack*> mPacks;
  };

  CBuySuggestionsLibrary();
  ~CBuySuggestionsLibrary();
  CBuySuggestionsLibrary(const CBuySuggestionsLibrary&) = delete;
  CBuySuggestionsLibrary& operator=(const CBuySuggestionsLibrary&) = delete;

  // Adds (or replaces) a pack per pair of the dictionary; true when the library then holds a pack.
  bool Load(const resLock& dictionary);
  // Appends the pack's items in order; true when the list is then not empty, false for an unknown
  // name.
  bool GetPackItems(const qot::HashStringNS& name, dtl::vector<u32>* out) const;
  u32 GetMinLevel(const qot::HashStringNS& name) const;
  u32 GetMaxLevel(const qot::HashStringNS& name) const;
  bool GetCheckTier(const qot::HashStringNS& name) const;
  u32 GetPackCount() const { return mData ? mData->mPacks.size() : 0; }

 private:
  const TSuggestionsPack* Find(const qot::HashStringNS& name) const;

  TData* mData;
};

// A name read where the rules take one: an id or a string; empty for anything else.
qot::HashStringNS RuleName(const resLock& cell);

}  // namespace qoz::game
