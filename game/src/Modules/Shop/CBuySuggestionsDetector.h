#pragma once
// What proposes candidate items to a buy-suggestion slot from what happens in the game (the weapons
// that killed the player, an item running out, the coins the player has, the running mission's
// items), and what makes a slot wait for a number of matches. Each is read from its entry of the
// rules file; one that does not load is dropped.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CBuySuggestionSlot;
struct TMsgFinishedMatchResults;
struct TMsgMissionEvent;
struct TMsgPlayerKilled;
struct TMsgStartMatch;

constexpr u32 kNoSuggestion = 0xFFFFFFFFu;

class CBuySuggestionsDetector {
 public:
  explicit CBuySuggestionsDetector(CBuySuggestionSlot* slot) : mSlot(slot) {}
  virtual ~CBuySuggestionsDetector() = default;
  CBuySuggestionsDetector(const CBuySuggestionsDetector&) = delete;
  CBuySuggestionsDetector& operator=(const CBuySuggestionsDetector&) = delete;

  virtual void OnStartMatch(const TMsgStartMatch* msg) { (void)msg; }
  virtual void OnMatchResults(const TMsgFinishedMatchResults* msg) { (void)msg; }
  virtual void OnPlayerKilled(const TMsgPlayerKilled* msg) { (void)msg; }
  virtual void Reset() {}
  // An item id, kNoSuggestion for none.
  virtual u32 GetSuggestion() = 0;
  virtual bool Load(const char* name, const resLock& entry) {
    (void)name;
    return entry.IsValid();
  }

 protected:
  CBuySuggestionSlot* mSlot;
};

class CBuySuggestionsDetector_KillerWeapons final : public CBuySuggestionsDetector {
 public:
  enum EMode : s32 { kKillCount = 0, kLastWeaponOnly = 1 };
  struct TWeapon {
    u32 mItem;
    u32 mKills;
  };
  using CBuySuggestionsDetector::CBuySuggestionsDetector;

  void OnStartMatch(const TMsgStartMatch* msg) override;
  void OnPlayerKilled(const TMsgPlayerKilled* msg) override;
  void Reset() override { mWeapons.clear(); }
  u32 GetSuggestion() override;
  bool Load(const char* name, const resLock& entry) override;
  const dtl::vector<TWeapon>& GetWeapons() const { return mWeapons; }

 private:
  s32 mMode = kKillCount;
  dtl::vector<TWeapon> mWeapons;
};

class CBuySuggestionsDetector_ItemSupply final : public CBuySuggestionsDetector {
 public:
  using CBuySuggestionsDetector::CBuySuggestionsDetector;
  u32 GetSuggestion() override;
  bool Load(const char* name, const resLock& entry) override;

 private:
  u32 mItem = kNoSuggestion;
  s32 mSlotType = -1;
  u32 mThreshold = 0;
};

class CBuySuggestionsDetector_Coins final : public CBuySuggestionsDetector {
 public:
  static constexpr u32 kMaxIntervals = 256;
  struct TInterval {
    u32 mThreshold;
    u32 mItem;
  };
  using CBuySuggestionsDetector::CBuySuggestionsDetector;
  u32 GetSuggestion() override;
  bool Load(const char* name, const resLock& entry) override;

 private:
  s32 mCurrency = -1;
  dtl::vector<TInterval> mIntervals;
};

class CBuySuggestionsDetector_Mission final : public CBuySuggestionsDetector, public CWeakRefTarget {
 public:
  explicit CBuySuggestionsDetector_Mission(CBuySuggestionSlot* slot);
  ~CBuySuggestionsDetector_Mission() override;
  void Reset() override { mShownItems.clear(); }
  u32 GetSuggestion() override;
  bool Load(const char* name, const resLock& entry) override;
  void OnMissionEvent(const TMsgMissionEvent* msg);

 private:
  WeakPtr<CChannel> mApplication;
  s32 mMissionSlot = -1;
  dtl::vector<u32> mShownItems;
  dtl::vector<u32> mCandidates;
};

class CBuySuggestionTrigger {
 public:
  CBuySuggestionTrigger() = default;
  virtual ~CBuySuggestionTrigger() = default;
  CBuySuggestionTrigger(const CBuySuggestionTrigger&) = delete;
  CBuySuggestionTrigger& operator=(const CBuySuggestionTrigger&) = delete;

  virtual bool IsReady() const { return mRemaining < 1; }
  virtual void Reset() { mRemaining = s32(mCount > 0x7FFFFFFFu ? 0x7FFFFFFFu : mCount); }
  virtual void OnStartMatch(const TMsgStartMatch* msg);
  virtual bool Load(const resLock& entry);
  s32 GetRemaining() const { return mRemaining; }

 private:
  u32 mCount = 0;
  s32 mRemaining = 0;
  s32 mGameMode = -1;
};

// A loaded detector of the entry's "type", or null.
CBuySuggestionsDetector* CreateDetector(const char* name, const resLock& entry, CBuySuggestionSlot* slot);
// A loaded trigger of that kind ("on_start_match" only), or null.
CBuySuggestionTrigger* CreateTrigger(const qot::HashStringNS& kind, const resLock& entry);

}  // namespace qoz::game
