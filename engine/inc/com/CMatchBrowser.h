#pragma once
// The match browsers behind qoz::comMatchBrowser. Each keeps the matches that fit its filter ("GameName",
// "GameMode", "Version" of the table given at Start) as property tables, in arrival order, and tells
// its listeners 0 added, 1 removed (the entry still listed during the call), 2 changed, 3 failed.
// - local: zero-configuration discovery of "_qvagamev1._tcp" in "local" (the LAN session servers'
//   announcements);
// - remote: a matchmaking server's list, through a remote matchmaking connection;
// - rooms: the rooms plugin's search by filter, through the networking-kit back end.
#include "com/comMatchMaking.h"
#include "com/zeroconf/qotNetService.h"
#include "qot/net/qotNetInt64.h"

namespace qoz::com {

namespace kit {
class SearchByFilter_Func;
}

class CMatchBrowser : public IMatchBrowser {
 public:
  ~CMatchBrowser() override;
  virtual bool Start(const comMatchMaking& matchMaking, const CPropTable& filter, const TResultDelegate& listener);
  virtual void Stop();

  // The landed interface's view: a browser lists while it is active.
  bool IsConnected() const override { return mActive; }
  bool BeginSearch(bool clear) override;
  void StopSearch() override { Pause(); }
  const dtl::vector<CPropTable>& GetResults() const override { return mMatches; }
  void AddResultDelegate(const TResultDelegate& listener) override;
  void RemoveResultDelegate(const TResultDelegate& listener) override;
  CMatchMaking* GetMatchMaking() const override { return mMatchMaking.Get(); }

  bool IsActive() const { return mActive; }
  const qotNetInt64& GetBrowserId() const { return mBrowserId; }
  const CPropTable& GetFilter() const { return mFilter; }

 protected:
  // Every listener registered when the pass starts and still registered at its turn, with a
  // reference held on the browser.
  void Notify(EResult result, const CPropTable& match);
  // The first (or last) match with these ids; -1 when none.
  s32 FindMatch(const qotNetInt64& serverId, const qotNetInt64& matchId, bool last) const;
  // Tells the listeners the match leaves, then takes it out.
  void RemoveMatch(u32 at);

  comMatchMaking mMatchMaking;
  CPropTable mFilter;
  qotNetInt64 mBrowserId;
  dtl::vector<CPropTable> mMatches;
  dtl::vector<TResultDelegate> mListeners;
  bool mActive = false;
};

class CMatchBrowserLocal : public CMatchBrowser {
 public:
  static constexpr const char* kServiceType = "_qvagamev1._tcp";
  static constexpr const char* kServiceDomain = "local";
  // Announcements are unauthenticated LAN input.
  static constexpr u32 kMaxMatches = 256;

  ~CMatchBrowserLocal() override;
  bool Start(const comMatchMaking& matchMaking, const CPropTable& filter, const TResultDelegate& listener) override;
  void Stop() override;
  bool Refresh() override { return false; }
  void Pause() override {}

  void OnService(qotNetServiceBrowser& browser, qotNetServiceDesc* desc, NetServiceBrowser::EResult result);
  bool IsBrowsing() const { return mBrowser.IsValid(); }

 private:
  bool Accepts(const CPropTable& match) const;
  s32 FindService(const qotNetInt64& serviceId) const;
  void Drop(u32 at);

  qotNetServiceBrowser mBrowser;
  // The discovery id of the service each match came from, in step with the matches: a service found
  // twice stays one entry.
  dtl::vector<qotNetInt64> mServiceIds;
};

class CMatchBrowserRemote : public CMatchBrowser {
 public:
  // Matches held at once: the list is outside input.
  static constexpr u32 kMaxMatches = 1024;

  ~CMatchBrowserRemote() override;
  bool Start(const comMatchMaking& matchMaking, const CPropTable& filter, const TResultDelegate& listener) override;
  void Stop() override;
  // Asks the server for the list ("CreateBrowser"); true also when nothing could be sent.
  bool Refresh() override;
  // The server stops sending this browser's changes ("RemoveBrowser").
  void Pause() override;

  void OnMatchMaking(comMatchMaking& matchMaking, EMatchMakingResult result, const void* data,
                     const qot::HashStringNS& text);

 private:
  bool Fits(const CPropTable& match) const;
};

// How the rooms browser reaches the rooms plugin: the networking-kit back end sets the call's caller
// to its own kit GUID and executes it; false when it cannot.
class IRoomsSearch {
 public:
  virtual ~IRoomsSearch() = default;
  virtual bool ExecuteSearch(kit::SearchByFilter_Func& call) = 0;
};

}  // namespace qoz::com
