#pragma once
// The match browser and the match-server entry a host holds while its match is registered with a
// remote match-making server. Only the interfaces the sessions call are here; the browsers
// themselves come with the multiplayer back ends.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz {

class comMatchBrowser;

namespace com {

class IMatchServer : public dtl::CRefCount {
 public:
  // Each is sent only while the browser's server connection is up.
  virtual void AnnounceNewPlayer(const qotNetData& player) = 0;
  virtual void AnnouncePlayerLost(const qotNetData& player) = 0;
  virtual void AnnouncePlayerUpdated(const qotNetData& player) = 0;
  virtual void AnnounceMatch(CPropTable& match) = 0;
  // Writes "MatchId" (a new one when invalid) and "ServerId" into the table and sends it.
  virtual qotNetInt64 CreateMatch(CPropTable& match) = 0;
};

// What a host tells the match browser about its server when it registers its match.
struct TMatchServerInfo {
  char mAddress[64] = {};
  u16 mPort = 0;
  qotNetInt64 mNetId;
  qot::HashStringNS mGameName;
  qot::HashStringNS mGameMode;
  qotNetInt64 mServerId;
};

class IMatchBrowser : public dtl::CRefCount {
 public:
  // (result, match id): 0 the server entry is ready for the match, 2 a match was registered.
  using TMatchServerResult = dtl::delegate<void(s32, const qotNetInt64&)>;
  // What a search reports: (browser, result, match table).
  enum EResult : s32 { eResult_MatchAdded = 0, eResult_MatchRemoved = 1, eResult_MatchUpdated = 2, eResult_ConnectionError = 3 };
  using TResultDelegate = dtl::delegate<void(comMatchBrowser&, EResult, const CPropTable&)>;
  // What the browser's owner (a multiplayer back end) hears: (result, table, text).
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
  virtual bool BeginSearch(bool clear) = 0;
  virtual void StopSearch() = 0;
  // The matches the search holds; empty for a browser that keeps none.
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
  // A match-server entry for that server, or null when the browser cannot make one.
  virtual IMatchServer* CreateMatchServer(const TMatchServerInfo& info, const TMatchServerResult& result) {
    (void)info, (void)result;
    return nullptr;
  }
  // The owner of that delegate is going: it is not called any more.
  virtual void RemoveMatchServerResult(const TMatchServerResult& result) { (void)result; }
};

}  // namespace com

class comMatchServer {
 public:
  comMatchServer() = default;
  explicit comMatchServer(com::IMatchServer* server) : mServer(server) {}
  bool IsValid() const { return mServer.get() != nullptr; }
  void AnnounceNewPlayer(const qotNetData& player) const {
    if (mServer) mServer->AnnounceNewPlayer(player);
  }
  void AnnouncePlayerLost(const qotNetData& player) const {
    if (mServer) mServer->AnnouncePlayerLost(player);
  }
  void AnnouncePlayerUpdated(const qotNetData& player) const {
    if (mServer) mServer->AnnouncePlayerUpdated(player);
  }
  void AnnounceMatch(CPropTable& match) const {
    if (mServer) mServer->AnnounceMatch(match);
  }
  qotNetInt64 CreateMatch(CPropTable& match) const { return mServer ? mServer->CreateMatch(match) : qotNetInt64(); }
  void Reset() { mServer.reset(); }

 private:
  dtl::CRefPtr<com::IMatchServer> mServer;
};

class comMatchBrowser {
 public:
  comMatchBrowser() = default;
  explicit comMatchBrowser(com::IMatchBrowser* browser) : mBrowser(browser) {}
  bool IsValid() const { return mBrowser.get() != nullptr; }
  bool IsConnected() const { return mBrowser && mBrowser->IsConnected(); }
  // An empty handle answers false, nothing, or an empty list.
  bool BeginSearch(bool clear) const { return mBrowser && mBrowser->BeginSearch(clear); }
  void StopSearch() const {
    if (mBrowser) mBrowser->StopSearch();
  }
  const dtl::vector<CPropTable>& GetResults() const;
  void AddResultDelegate(const com::IMatchBrowser::TResultDelegate& listener) const {
    if (mBrowser) mBrowser->AddResultDelegate(listener);
  }
  void RemoveResultDelegate(const com::IMatchBrowser::TResultDelegate& listener) const {
    if (mBrowser) mBrowser->RemoveResultDelegate(listener);
  }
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
