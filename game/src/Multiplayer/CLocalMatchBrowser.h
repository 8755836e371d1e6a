#pragma once
// The least match browser of the local network: it lists the matches that hosts announce with the
// LAN session server ("_qvagamev1._tcp" in "local"), each as the announced match table with the
// host's "ServerAddr" and "ServerPort" added, and it answers a quick match with the first listed
// match that has room (join) or, when none shows up within a short window, with the match to host.
#include "com/comMatchServer.h"
#include "com/zeroconf/qotNetService.h"
#include "qot/net/Net.h"
#include "qot/tasks/CTask.h"

namespace qoz::com {

class CLocalMatchBrowser : public IMatchBrowser {
 public:
  // How long a quick match waits for announcements before it hosts.
  static constexpr s32 kQuickMatchWindowMs = 3000;
  // Matches held at once: announcements are unauthenticated LAN input.
  static constexpr u32 kMaxMatches = 256;

  // The search table's "GameName" and "GameMode", when set, select the matches listed.
  static bool Create(comMatchBrowser& out, const CPropTable& search, const TOwnerDelegate& owner,
                     const TResultDelegate& listener);
  ~CLocalMatchBrowser() override;

  bool IsConnected() const override { return true; }
  bool BeginSearch(bool clear) override;
  void StopSearch() override;
  const dtl::vector<CPropTable>& GetResults() const override { return mMatches; }
  void AddResultDelegate(const TResultDelegate& listener) override;
  void RemoveResultDelegate(const TResultDelegate& listener) override;
  bool QuickMatch(const CPropTable& match, const CPropTable& player) override;
  bool QuickMatchCancel() override;
  void RemoveOwner() override { mOwner = TOwnerDelegate(); }

  void SetQuickMatchWindow(s32 ms) { mQuickMatchWindowMs = ms; }
  bool IsSearching() const { return mBrowser.IsValid(); }
  // The discovery browser's listener: a service found, changed or gone.
  void OnService(qotNetServiceBrowser& browser, qotNetServiceDesc* desc, NetServiceBrowser::EResult result);

 private:
  bool Init(const CPropTable& search, const TOwnerDelegate& owner, const TResultDelegate& listener);
  int RunUpdate(int run, qotTask task, dtl::any_ptr& parameter);
  void Report(EResult result, const CPropTable& match);
  bool Accepts(const CPropTable& match) const;
  s32 FindMatch(const qotNetInt64& serviceId) const;

  CPropTable mSearch;
  TOwnerDelegate mOwner;
  dtl::vector<TResultDelegate> mListeners;
  dtl::vector<CPropTable> mMatches;
  // The engine id of the service each match came from, in step with mMatches.
  dtl::vector<qotNetInt64> mServiceIds;
  qotNetServiceBrowser mBrowser;
  qotTask mTask;
  bool mQuickPending = false;
  qot::TTimeOut mQuickWindow;
  s32 mQuickMatchWindowMs = kQuickMatchWindowMs;
  CPropTable mQuickMatch;
  CPropTable mQuickPlayer;
};

}  // namespace qoz::com
