#pragma once
// The live-events game module ("EventsGameModule"): asks the online services which event runs now,
// starts it from the events library with the player's saved progress (user-profile data slot 2),
// applies what the event changes in the shop while it runs, passes every result of the event on to
// "Application", keeps the prizes of completed tiers until they are claimed (through the shop, as
// free purchases) or run out on the reference clock, reminds the player of the claim that runs out
// last, and carries the event's completion into the players' match info of a multiplayer match.
// Game states drive it through its script functions and hear it through raised result actions.
#include "Events/CEventLeaderboardProvider.h"
#include "Events/CEventPrizesProvider.h"
#include "Events/EventMessages.h"
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Shop/CShopProvider.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class CPropTable;
class CGameStates;
namespace res {
class CEditResRef;
}
}  // namespace qoz

namespace qoz::game {

class CEvent;
struct TMsgBuyResponse;
struct TMsgClaimableItemResult;
struct TMsgEquipResponse;
struct TMsgGetActiveEventsResponse;
struct TMsgOnAppToForeground;
struct TMsgPlayerProfileSet;
struct TMsgQueryActiveEvent;
struct TMsgQueryItemClaimable;
struct TMsgQueryItemRecommended;
struct TMsgRefTimeUpdated;
struct TMsgUserProfileSet;

// One prize won and not yet claimed.
struct TClaimableItem {
  static constexpr u32 kNever = 0xFFFFFFFFu;
  qot::HashStringNS mEvent;
  u32 mTier = 0;
  u32 mItem = 0;
  s32 mAmount = -1;
  u32 mExpiration = kNever;
  bool mNew = false;

  // Latest expiration first (never-expiring prizes lead), so that every prize after one that ran
  // out has run out too.
  static bool SortByExpirationTime(const TClaimableItem& a, const TClaimableItem& b) {
    return a.mExpiration > b.mExpiration;
  }
};

class CEventsGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "EventsGameModule";
  static constexpr u32 kEventsDataSlot = 2;
  // A request the online services never answer fails after this much engine time.
  static constexpr u32 kRequestTimeOutMs = 30000;
  // Slot-2 data is read this far: it may come from another device through the online profile.
  static constexpr u32 kMaxSavedPrizes = 1024;
  static constexpr u32 kMaxSavedCompleted = 1024;
  static constexpr u32 kMaxSavedNameLength = 255;
  static constexpr u32 kRemainingTextSize = 128;

  // The GUI data provider "ActiveEventProvider": [ActiveEventProvider key]; "name" gives the running
  // event's name as the online services sent it.
  class TEventProvider final : public gui::IGameDataProvider {
   public:
    qot::HashStringNS GetName() override { return qot::HashStringNS("ActiveEventProvider"); }
    bool GetBool(const gui::CGameDataQuery& query) override;
    float GetFloat(const gui::CGameDataQuery& query) override;
    using gui::IGameDataProvider::GetString;
    const char* GetString(const gui::CGameDataQuery& query) override;
    void Changed() { Touch(); }
    // "%dd %02dh %02dm %02ds" of the seconds.
    static void FormatRemaining(u32 seconds, char* out, u32 size);

    CEvent* mEvent = nullptr;
    s32 mRemaining = 0;

   private:
    char mText[kRemainingTextSize] = {};
  };

  struct TData {
    dtl::vector<qot::HashStringNS> mCompletedEvents;
    dtl::vector<TClaimableItem> mClaimable;
    dtl::vector<u32> mExpired;
    CEventLeaderboardProvider mMatchLeaderboard;
    TEventProvider mActiveEventProvider;
    CShopProvider mEventItems;
    CEventPrizesProvider mEventPrizes;
    CEventPrizesProvider mMatchResultsPrizes;
    dtl::vector<u32> mEventItemIds;
    s32 mPendingClaim = -1;
  };

  CEventsGameModule();
  ~CEventsGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CEventsGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  CEvent* GetCurrentEvent() const { return mCurrentEvent; }
  TData* GetData() const { return mData; }
  s32 GetPendingRequest() const { return mPendingRequest; }
  CChannel* GetEventsChannel() { return &mEventsChannel; }

  // ---- messages ----
  void OnMsgEventResult(const TMsgEventResult* msg);
  void OnMsgGetActiveEventsResponse(const TMsgGetActiveEventsResponse* msg, CChannel* channel);
  void OnMsgQueryActiveEvent(const TMsgQueryActiveEvent* msg);
  void OnMsgBuyResponse(const TMsgBuyResponse* msg, CChannel* channel);
  void OnMsgEquipResponse(const TMsgEquipResponse* msg);
  void OnMsgQueryItemClaimable(const TMsgQueryItemClaimable* msg);
  void OnMsgQueryItemRecommended(const TMsgQueryItemRecommended* msg);
  void OnMsgRefTimeUpdated(const TMsgRefTimeUpdated* msg, CChannel* channel);
  void OnMsgUserProfileSet(const TMsgUserProfileSet* msg);
  void OnMsgAppToForeground(const TMsgOnAppToForeground* msg, CChannel* channel);
  void OnMsgClaimableItemResult(const TMsgClaimableItemResult* msg, CChannel* channel);
  void OnMsgPlayerProfileSet(const TMsgPlayerProfileSet* msg);

  // ---- script functions ----
  void OnTriggerGetActiveEvent();
  void OnTriggerCheckEventIsSynched();
  void OnTriggerClaimSelectedPrize(const CPropTable& arguments);
  void OnTriggerClearEvent(const CPropTable& arguments);
  void OnTriggerCheckEventIsActive(const CPropTable& arguments);
  void OnTriggerSendEventProgress(const CPropTable& arguments);
  void OnTriggerFillEventLeaderboard(const CPropTable& arguments);
  // The filled match leaderboard on the program's output, one line.
  void PrintMatchLeaderboard(const qot::HashStringNS& event);
  void OnTriggerMarkActiveEventAsNotNew(const CPropTable& arguments);
  void OnTriggerCheckEventProgressAvailable(const CPropTable& arguments);
  void OnTriggerEventDeveloperActions(const CPropTable& arguments);
  void OnTriggerCheckEventPrizesNotifications(const CPropTable& arguments);
  void OnTriggerResetEventPrizesNotifications();
  void OnTriggerCheckIfNeedsEquipPopup(const CPropTable& arguments);
  void OnTriggerSetRecommendedItem(const CPropTable& arguments);

  // ---- the event and its data ----
  int ReleaseCurrentEvent();
  bool SaveEventsData(u32 saveClass);
  void RefreshEventItems();
  s32 GetSelectedItemId(const qot::HashStringNS& source);
  bool ExpireClaims(u32 now, CChannel* channel);

  // Slot 2's "completed" and "claimable_prizes" into the lists (emptied first), within the bounds;
  // prizes whose item the catalogue does not know are dropped. The claimable list ends sorted.
  static void ReadEventsData(const resLock& root, TData& data);
  // A player's match info as the leaderboard reads it: false unless it follows the event (its
  // "ActiveEvent" names it) and both values are finite; the values are clamped to [0, 1], a missing
  // or mistyped one counts 0.
  static bool ReadMatchInfo(const CPropTable& info, const qot::HashStringNS& event, const qot::HashStringNS& startKey,
                            const qot::HashStringNS& endKey, float* start, float* end);

 private:
  void RegisterAll(bool on);
  void GrantTierPrizes(const TMsgEventResult& msg);
  void RevertShopChanges();
  void FailPendingRequest();
  void Raise(const char* action) const;

  CEvent* mCurrentEvent = nullptr;
  CChannel mEventsChannel;
  TData* mData = nullptr;
  s32 mPendingRequest = -1;
  s32 mShopChangesId = -1;
  // Engine time the pending request has waited.
  u32 mPendingMs = 0;
  // Set while a launched event initialises: its first results must not save slot 2 without it.
  bool mLaunching = false;
  bool mRegistered = false;
  // Slot 2's prizes and completed events are in the lists (the profile announced itself, or they
  // were read on first use).
  bool mProfileDataRead = false;
  bool mDeveloperMode = false;
};

}  // namespace qoz::game
