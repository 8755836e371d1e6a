#pragma once
// One of the seven places of the screens that recommend a shop item: its detectors, triggers,
// default suggestions and purchase checks from the rules file, the dry-run purchase test against the
// shop, and the choice among candidates, weighted towards items recommended less often.
#include "Modules/Shop/CBuySuggestionsDetector.h"
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Shop/ShopMessages.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::game {

class CBuySuggestionsLibrary;

enum EBuySuggestionSlot : s32 {
  BUY_SUGGESTION_SLOT_MATCH_RESULTS_LEFT = 0,
  BUY_SUGGESTION_SLOT_MATCH_RESULTS_RIGHT,
  BUY_SUGGESTION_SLOT_RESPAWN,
  BUY_SUGGESTION_SLOT_PLAY_SINGLEPLAYER,
  BUY_SUGGESTION_SLOT_MISSION_FIDELITY,
  BUY_SUGGESTION_SLOT_MISSION_SKILL,
  BUY_SUGGESTION_SLOT_MISSION_WILDCARD,
};
constexpr u32 kBuySuggestionSlotCount = 7;
// -1 for any other text (also null).
s32 SlotIndexFromName(const char* name);
// "UNKNOWN SLOT" above 6.
const char* SlotName(s32 index);

class CBuySuggestionSlot : public CWeakRefTarget {
 public:
  enum ECheckFlags : s32 { kCheckLevel = 1, kCheckMoney = 2, kCheckServerSynch = 4 };
  // What one slot entry may list: the rules file is outside data.
  static constexpr u32 kMaxDetectors = 64;
  static constexpr u32 kMaxTriggers = 64;
  static constexpr u32 kMaxNames = 256;

  struct TData {
    const CBuySuggestionsLibrary* mLibrary = nullptr;
    dtl::vector<u32> mCandidates;
    dtl::vector<u32> mPackItems;
    dtl::vector<CBuySuggestionsDetector*> mDetectors;
    dtl::vector<CBuySuggestionTrigger*> mTriggers;
    dtl::vector<qot::HashStringNS> mDefaultSuggestions;
    s32 mCheckFlags = 0;
    dtl::vector<qot::HashStringNS> mIgnoreCheckTags;
    bool mIgnoreHidden = true;
    CChannel mChannel;
    TMsgBuyResponse mLastResponse;
    dtl::map<u32, u32> mCounts;
    u32 mLastChoice = kNoSuggestion;
    // (item, position) pairs of the pack items' de-duplication.
    dtl::vector<u64> mOrder;
  };

  explicit CBuySuggestionSlot(const CBuySuggestionsLibrary* library);
  ~CBuySuggestionSlot();
  CBuySuggestionSlot(const CBuySuggestionSlot&) = delete;
  CBuySuggestionSlot& operator=(const CBuySuggestionSlot&) = delete;

  // 1 when the entry loads, else 0.
  s32 Load(const char* name, const resLock& entry);
  // An item id or kNoSuggestion.
  u32 GetBestSuggestion();
  // The dry-run purchase test.
  bool CheckItem(u32 item);
  u32 ChooseWeighted(const dtl::vector<u32>& candidates);

  void OnStartMatch(const TMsgStartMatch* msg);
  void OnMatchResults(const TMsgFinishedMatchResults* msg);
  void OnPlayerKilled(const TMsgPlayerKilled* msg);
  void ResetDetectors();
  void OnBuyResponse(const TMsgBuyResponse* msg);

  TData* GetData() const { return mData; }

 private:
  TData* mData;
};

}  // namespace qoz::game
