#pragma once
// The program's matchmaking server ("quillbrawler -MatchmakingServer <port>"): hosts announce their
// servers and matches, browsers follow the list that fits their game name and mode, and quick
// matches are placed in a match with room or handed to the asker to host. It speaks the messages of
// the remote matchmaking connection (com/comMatchMaking.h) over the engine's message connections.
// Its state lives in memory: after a restart the hosts announce again.
//
// Peers are unauthenticated: each server id is bound to the connection that announced it, and every
// message about a server, its matches or their players acts only on that connection's own; what a
// connection makes the server hold is capped, and goes with the connection. A connection that has
// not yet announced a server, a browser or a quick match holds a place only for a while, and gives it
// up to a newcomer when every place is taken.
#include "com/comMatchServer.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::com {

class CMatchMakingServer {
 public:
  // How long a connection may stay without announcing a server, a browser or a quick match.
  static constexpr u32 kSilentTimeoutMs = 30000;
  // Matches one "CreateBrowser" is answered with: what a remote browser holds at most.
  static constexpr u32 kMaxListedMatches = 1024;

  struct TLimits {
    u32 mConnections = 1024;
    u32 mServers = 8;
    u32 mMatches = 32;
    u32 mPlayers = 64;
    u32 mBrowsers = 16;
    // How long a quick match waits for the match another asker was told to host before it is told
    // to host one itself.
    u32 mQuickWaitMs = 8000;
    u32 mSilentMs = kSilentTimeoutMs;
  };

  CMatchMakingServer() = default;
  ~CMatchMakingServer();
  CMatchMakingServer(const CMatchMakingServer&) = delete;
  CMatchMakingServer& operator=(const CMatchMakingServer&) = delete;

  // Starts listening (the result comes with the engine's updates: IsListening, HasFailed). A null
  // bind address is the loopback one.
  bool Listen(u16 port, const char* bindAddress, const TLimits& limits);
  void Stop();
  bool IsListening() const { return mListening; }
  bool HasFailed() const { return mFailed; }
  u16 GetPort() const;
  // Quick matches whose wait ended, connections silent too long; call now and then.
  void Update(u64 nowMs);

  // What the listener's events and the messages come to; public for the fuzz target and the bench.
  // At the cap, the longest-silent connection makes room; refused when every one has spoken.
  bool AcceptClient(const qotNetConnection& connection);
  bool AcceptClient(const qotNetConnection& connection, u64 nowMs);
  void LoseClient(const qotNetConnection& connection);
  // message: the position in kMatchMakingMsgs; a connection that is not a client is ignored.
  void Handle(const qotNetConnection& from, u32 message, const qotNetData& data, u64 nowMs);

  u32 GetClientCount() const { return mClients.size(); }
  u32 GetMatchCount() const;

 private:
  struct TMatch {
    CPropTable mTable;
    qotNetInt64 mServerId;
    qotNetInt64 mMatchId;
    dtl::vector<qotNetInt64> mPlayers;
    // The table as sent, made again only when it changes: a browser's list costs no serialising.
    qotNetData mWire;
  };
  struct TBrowser {
    qotNetInt64 mId;
    qot::HashStringNS mGameName;
    qot::HashStringNS mGameMode;
  };
  struct TClient {
    qotNetConnection mConnection;
    u64 mSinceMs = 0;
    // It announced a server, a browser or a quick match: it keeps its place however quiet.
    bool mSpoken = false;
    dtl::vector<comServerInfo> mServers;
    dtl::vector<TMatch> mMatches;
    dtl::vector<TBrowser> mBrowsers;
    // One quick match at a time: 0 none, 1 waiting for another's match, 2 told to host.
    s32 mQuick = 0;
    u64 mQuickDeadline = 0;
    CPropTable mQuickMatch;
    CPropTable mQuickPlayer;
  };

  void OnResult(qotNetConnection& listener, qotNetConnection& other, NetConnection::EResult result);
  void OnMessage(qotNetResponseParams* params);
  TClient* FindClient(const qotNetConnection& connection);
  void DropClient(u32 at);
  // Drops it and closes its link.
  void CloseClient(u32 at);

  void OnNewServer(TClient& client, const qotNetData& data);
  void Send(const qotNetConnection& to, u32 message, const qotNetData& data);
  void OnServerLost(TClient& client, const qotNetData& data);
  void OnServerCreatesMatch(TClient& client, const qotNetData& data);
  void OnMatchUpdated(TClient& client, const qotNetData& data);
  void OnPlayer(TClient& client, const qotNetData& data, s32 change);
  void OnCreateBrowser(TClient& client, const qotNetData& data);
  void OnRemoveBrowser(TClient& client, const qotNetData& data);
  void OnQuickMatch(TClient& client, const qotNetData& data, u64 nowMs);

  const comServerInfo* FindServer(const TClient& client, const qotNetInt64& id) const;
  TMatch* FindMatch(TClient& client, const qotNetInt64& serverId, const qotNetInt64& matchId);
  void LoseMatch(TClient& client, u32 at);
  // After a change of the match's table: makes its wire form again and passes it on.
  void Tell(const char* name, TMatch& match, const TClient* only);
  void Send(const qotNetConnection& to, const char* name, const qotNetData& data);
  void SendTable(const qotNetConnection& to, const char* name, CPropTable& table);
  // Places a waiting or new quick match: join, host or wait.
  void PlaceQuick(TClient& client, u64 nowMs, bool mayWait);

  TLimits mLimits;
  qotNetConnection mListener;
  dtl::vector<qotNetMsgDesc> mDescs;
  dtl::vector<TClient*> mClients;
  bool mListening = false;
  bool mFailed = false;
};

// The program's mode: starts the runtime's network, listens on the port (a null bind address is the
// loopback one) and serves until the stop flag is set (the program sets it on SIGINT and SIGTERM).
// Prints where it listens; answers the exit status (0 after a stop, 1 when it could not listen).
int RunMatchmakingServer(u16 port, const char* bindAddress, const volatile s32* stop);

}  // namespace qoz::com
