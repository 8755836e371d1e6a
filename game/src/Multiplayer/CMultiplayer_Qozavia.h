#pragma once
// qoz::com::CMultiplayer_Qozavia ("Qozavia"): the multiplayer back end over the engine's own
// connections. Local mode finds matches on the local network with the local match browser and
// hosts them with a listening LAN session server announced by zero-conf. Directory mode asks the
// community directory service through "DirectoryConn" and connects to the matchmaking server its
// "MatchMaking" entry names (the local network when there is none): matches are listed and placed
// by that server, hosted by a listening session announced through a match server, and joined by
// their "ServerAddr" and "ServerPort". A directory that fails, or a server that cannot be reached or
// is lost, is result 1 "SERVER_UNREACHABLE", state 6.
#include "Multiplayer/comMultiplayer.h"
#include "com/comMatchMaking.h"
#include "qot/tasks/CTask.h"

namespace qoz::com {

// Registers the factory once; every comMultiplayer handle makes sure of it.
void RegisterQozaviaFactory();

class CMultiplayer_Qozavia : public CMultiplayer {
 public:
  static constexpr const char* kName = "Qozavia";
  // The directory entry of the relay's balancer, where a match is hosted without a matchmaking server.
  static constexpr const char* kBridgeBalance = "Bridge_Balance";
  enum EState : s32 {
    eState_Ready = 0,
    eState_WaitDirectory = 1,
    eState_WaitBrowser = 2,
    eState_LocalStarting = 3,
    eState_CloseRequested = 4,
    eState_Closed = 5,
    eState_Failed = 6,
  };

  ~CMultiplayer_Qozavia() override;

  bool Init(const resLock& config, bool directory, const TListener& owner, comMultiplayerCallBackInterface* callbacks);
  void Stop() override;
  qot::HashStringNS GetName() const override { return qot::HashStringNS(kName); }
  bool HasAttribute(const qot::HashStringNS& attribute) const override {
    (void)attribute;
    return true;
  }
  s32 GetTimeout(s32 operation) const override {
    return operation == eTimeout_QuickMatch ? -1 : CMultiplayer::GetTimeout(operation);
  }
  void DestroyGameSession(const comGameSession& session) override { (void)session; }
  bool CreateHostSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                         const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) override;
  // Hosted directly when a matchmaking server lists the match, otherwise behind the relay the
  // directory's "Bridge_Balance" entry names ("Ip", "Port"); false, and said on the output, when the
  // directory names none.
  bool CreateHostSessionRemote(comGameSession& out, const CPropTable& match, const CPropTable& player,
                               const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) override;
  bool CreateClientSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                           const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) override;
  bool CreateClientSessionById(comGameSession& out, const CPropTable& match, const CPropTable& player,
                               const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) override;
  bool QuickMatch(comGameSession& out, const CPropTable& match, const CPropTable& player, const TSessionOwner& owner,
                  comGameSessionCallBackInterface* callbacks) override;
  bool QuickMatchCancel() override { return mBrowser.QuickMatchCancel(); }
  bool CreateMatchBrowser(comMatchBrowser& out, const CPropTable& search,
                          const IMatchBrowser::TResultDelegate& listener) override;
  // Also drops a quick match still waiting: a closing back end opens no session.
  void RequestClose() override;

  s32 GetState() const { return mState; }
  bool IsDirectoryMode() const { return mDirectory; }
  const comMatchBrowser& GetBrowser() const { return mBrowser; }
  const comMatchMaking& GetMatchMaking() const { return mMatchMaking; }
  // Answers of the back end's own browser.
  void OnBrowser(s32 result, const CPropTable& table, const HashStringCS& text);

 private:
  int RunUpdate(int run, qotTask task, dtl::any_ptr& parameter);
  void UpdateDirectory();
  void StartLocal();
  void CreateGameQuickMatch(const CPropTable& match, const CPropTable& player);
  void JoinGameQuickMatch(const CPropTable& match, const CPropTable& player);

  qotTask mTask;
  comMatchMaking mMatchMaking;
  comMatchBrowser mBrowser;
  s32 mState = eState_Failed;
  bool mDirectory = false;
  u16 mPort = 0;
  // The quick match waiting for the browser's answer.
  comGameSession* mPendingSession = nullptr;
  TSessionOwner mPendingOwner;
  comGameSessionCallBackInterface* mPendingCallbacks = nullptr;
};

}  // namespace qoz::com
