#pragma once
// The LAN back end's own browser: the back end's view (IMatchBrowser: connected, failed, quick match
// host / join / none, the connection a hosted match is announced through) over a matchmaking
// connection. Over a local connection the quick match is decided here: the first match of the local
// network with room is joined, and when none shows up within a short window this device hosts. Over
// a remote one the matchmaking server decides, and its answers are passed on only while a quick
// match waits.
#include "com/CMatchBrowser.h"
#include "com/comMatchMaking.h"
#include "qot/net/Net.h"
#include "qot/tasks/CTask.h"

namespace qoz::com {

class CMatchMakingBrowser : public IMatchBrowser {
 public:
  // How long a local quick match waits for announcements before it hosts.
  static constexpr s32 kQuickMatchWindowMs = 3000;

  static bool Create(comMatchBrowser& out, const comMatchMaking& matchMaking, const TOwnerDelegate& owner);
  ~CMatchMakingBrowser() override;

  bool IsConnected() const override;
  bool BeginSearch(bool clear) override;
  void StopSearch() override;
  const dtl::vector<CPropTable>& GetResults() const override { return mList.GetResults(); }
  bool QuickMatch(const CPropTable& match, const CPropTable& player) override;
  bool QuickMatchCancel() override;
  void RemoveOwner() override { mOwner = TOwnerDelegate(); }
  CMatchMaking* GetMatchMaking() const override { return mMatchMaking.Get(); }

  void SetQuickMatchWindow(s32 ms) { mQuickMatchWindowMs = ms; }
  void OnMatchMaking(comMatchMaking& matchMaking, EMatchMakingResult result, const void* data,
                     const qot::HashStringNS& text);

 private:
  bool Init(const comMatchMaking& matchMaking, const TOwnerDelegate& owner);
  int RunUpdate(int run, qotTask task, dtl::any_ptr& parameter);
  void Tell(s32 result, const CPropTable& table, const char* text);

  comMatchMaking mMatchMaking;
  TOwnerDelegate mOwner;
  // The local network's matches, browsed from the first search or quick match on.
  comMatchBrowser mList;
  qotTask mTask;
  bool mConnected = false;
  bool mQuickPending = false;
  qot::TTimeOut mQuickWindow;
  s32 mQuickMatchWindowMs = kQuickMatchWindowMs;
  CPropTable mQuickMatch;
  CPropTable mQuickPlayer;
};

}  // namespace qoz::com
