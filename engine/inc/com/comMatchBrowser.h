#pragma once
// qoz::comMatchBrowser: the game's handle on a live list of matches that fit a filter (the local
// network, a matchmaking server or the rooms of a room server). The browsers themselves are in
// com/CMatchBrowser.h; the multiplayer back ends hold one more object behind the same interface,
// their own browser, which also answers quick matches and names the matchmaking connection a
// hosting session announces itself through.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz {

class comMatchBrowser;

namespace com {

class CMatchMaking;

class IMatchBrowser : public dtl::CRefCount {
 public:
  // What a browser reports: (browser, result, match table).
  enum EResult : s32 { eResult_MatchAdded = 0, eResult_MatchRemoved = 1, eResult_MatchUpdated = 2, eResult_ConnectionError = 3 };
  using TResultDelegate = dtl::delegate<void(comMatchBrowser&, EResult, const CPropTable&)>;
  // What the owner (a multiplayer back end) of a back end's own browser hears: (result, table, text).
  enum EOwnerResult : s32 {
    eOwner_Connected = 0,
    eOwner_Error = 1,
    eOwner_MatchCreated = 2,
    eOwner_QuickMatchHost = 7,
    eOwner_QuickMatchJoin = 8,
    eOwner_NoMatches = 9,
  };
  using TOwnerDelegate = dtl::delegate<void(s32, const CPropTable&, const qot::HashStringCS&)>;

  virtual bool IsConnected() const = 0;
  // The list goes on being kept live; false when the browser cannot browse.
  virtual bool BeginSearch(bool clear) = 0;
  virtual void StopSearch() = 0;
  // The source's own refresh and pause; false and nothing unless the source has them.
  virtual bool Refresh() { return false; }
  virtual void Pause() {}
  // The matches the browser holds; empty for one that keeps none.
  virtual const dtl::vector<CPropTable>& GetResults() const;
  virtual void AddResultDelegate(const TResultDelegate& listener) { (void)listener; }
  // Every equal listener; one removed during a report is not called after its removal.
  virtual void RemoveResultDelegate(const TResultDelegate& listener) { (void)listener; }
  // Answered through the owner's delegate (7 host, 8 join, 9 none); false when it cannot start.
  virtual bool QuickMatch(const CPropTable& match, const CPropTable& player) {
    (void)match, (void)player;
    return false;
  }
  virtual bool QuickMatchCancel() { return false; }
  // The owner is going: its delegate is not called any more.
  virtual void RemoveOwner() {}
  // The matchmaking connection a hosting session announces its server through; null when none.
  virtual CMatchMaking* GetMatchMaking() const { return nullptr; }
};

}  // namespace com

class comMatchBrowser {
 public:
  using EResult = com::IMatchBrowser::EResult;
  using TResultDelegate = com::IMatchBrowser::TResultDelegate;

  comMatchBrowser() = default;
  explicit comMatchBrowser(com::IMatchBrowser* browser) : mBrowser(browser) {}
  bool IsValid() const { return mBrowser.get() != nullptr; }
  bool IsConnected() const { return mBrowser && mBrowser->IsConnected(); }
  // An empty handle answers false, nothing, or an empty list.
  bool BeginSearch(bool clear) const { return mBrowser && mBrowser->BeginSearch(clear); }
  void StopSearch() const {
    if (mBrowser) mBrowser->StopSearch();
  }
  bool Refresh() const { return mBrowser && mBrowser->Refresh(); }
  void Pause() const {
    if (mBrowser) mBrowser->Pause();
  }
  const dtl::vector<CPropTable>& GetResults() const;
  const dtl::vector<CPropTable>& GetMatches() const { return GetResults(); }
  void AddResultDelegate(const TResultDelegate& listener) const {
    if (mBrowser) mBrowser->AddResultDelegate(listener);
  }
  void RemoveResultDelegate(const TResultDelegate& listener) const {
    if (mBrowser) mBrowser->RemoveResultDelegate(listener);
  }
  void RemoveListener(const TResultDelegate& listener) const { RemoveResultDelegate(listener); }
  bool QuickMatch(const CPropTable& match, const CPropTable& player) const {
    return mBrowser && mBrowser->QuickMatch(match, player);
  }
  bool QuickMatchCancel() const { return mBrowser && mBrowser->QuickMatchCancel(); }
  bool operator==(const comMatchBrowser& other) const { return mBrowser.get() == other.mBrowser.get(); }
  void Reset() { mBrowser.reset(); }
  com::IMatchBrowser* Get() const { return mBrowser.get(); }

 private:
  dtl::CRefPtr<com::IMatchBrowser> mBrowser;
};

}  // namespace qoz
