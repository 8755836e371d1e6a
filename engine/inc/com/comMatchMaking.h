#pragma once
// qoz::comMatchMaking: the online layer's link to a matchmaking service. The local kind has no
// server and only makes local-network browsers; the remote kind is an engine message connection to
// a matchmaking server (the program's "-MatchmakingServer" mode) over which match servers announce
// themselves, remote browsers follow the server's list and quick matches are placed. What the
// server answers reaches the listeners as numbered events.
#include "com/comHandle.h"
#include "com/comMatchBrowser.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz {

class comMatchMaking;
class comMatchServer;
struct comServerInfo;

namespace com {

// Events of a matchmaking connection, with what the data pointer points at.
enum EMatchMakingResult : s32 {
  eMatchMaking_Connected = 0,
  // The connection failed or was lost; it does not come back by itself.
  eMatchMaking_ConnectionError = 1,
  // A qotNetInt64 server id, or null when the payload was not one.
  eMatchMaking_ServerAccepted = 2,
  // A qotNetInt64 match id, or null.
  eMatchMaking_MatchAccepted = 3,
  // A CPropTable, empty when the payload did not parse.
  eMatchMaking_NewMatch = 4,
  eMatchMaking_MatchUpdated = 5,
  // A resLock on the root of the received resource.
  eMatchMaking_MatchLost = 6,
  // A CPropTable {"MatchParams", "PlayerParams"}.
  eMatchMaking_CreateServerQuickMatch = 7,
  eMatchMaking_JoinQuickMatch = 8,
  eMatchMaking_NoMatchesQuickMatchFound = 9,
};
using TMatchMakingDelegate =
    dtl::delegate<void(comMatchMaking&, EMatchMakingResult, const void*, const qot::HashStringNS&)>;

// What a match server tells its listeners, with a 64-bit id.
enum EMatchServerResult : s32 {
  // The matchmaking server accepted this server (id 0).
  eMatchServer_Accepted = 0,
  // It accepted a match of this server (the match's id).
  eMatchServer_MatchAccepted = 2,
};
using TMatchServerDelegate = dtl::delegate<void(comMatchServer&, EMatchServerResult, qotNetInt64)>;

// The messages between a matchmaking connection and its server, in registration order. The server
// registers the same names.
struct TMatchMakingMsg {
  const char* mName;
  // 0 none, 1 a qotNetInt64, 2 a property table, 3 a resource, 4 a server description.
  u8 mPayload;
  bool mReceived;
};
extern const TMatchMakingMsg kMatchMakingMsgs[18];
// The payload kinds of TMatchMakingMsg.
enum : u8 { eMsgPayload_None = 0, eMsgPayload_Id = 1, eMsgPayload_Table = 2, eMsgPayload_Res = 3, eMsgPayload_ServerInfo = 4 };
// Registers a message of that table in a container (sending side) or subscribes it with the
// container's default handler (received side).
void RegisterMatchMakingMsg(qotNetMsgDescContainer& container, const TMatchMakingMsg& msg, bool subscribe);
// The 8-byte id payload of "ServerLost", "RemoveBrowser", "ServerAccepted" and "MatchAccepted".
qotNetData MakeIdPayload(const qotNetInt64& id);
// True, with the id, when the payload is the 8-byte id payload.
bool ReadIdPayload(const qotNetData& payload, qotNetInt64& out);

class CMatchMaking : public CComObject {
 public:
  ~CMatchMaking() override;
  virtual s32 Reserved() { return 0; }
  // Forgets the listeners and becomes inactive.
  void End() override;
  virtual bool CreateServer(comMatchServer& out, const comServerInfo& info, const TMatchServerDelegate& listener);
  virtual bool CreateBrowser(comMatchBrowser& out, const CPropTable& filter, const IMatchBrowser::TResultDelegate& listener);
  virtual bool RequestQuickMatch(const CPropTable& match, const CPropTable& player);
  virtual void CancelQuickMatch() {}
  virtual qotNetConnection GetConnection() const { return qotNetConnection(); }
  virtual qotNetMsgDescContainer* GetMsgContainer() { return nullptr; }
  virtual bool IsRemote() const { return false; }

  bool Init(const TMatchMakingDelegate& listener);
  void AddListener(const TMatchMakingDelegate& listener);
  void RemoveListener(const TMatchMakingDelegate& listener);
  // Every listener registered when the pass starts and still registered at its turn, with a
  // reference held on this object meanwhile.
  void Notify(EMatchMakingResult result, const void* data);

 protected:
  dtl::vector<TMatchMakingDelegate> mListeners;
};

class CMatchMakingLocal : public CMatchMaking {
 public:
  static bool Create(comMatchMaking& out, const TMatchMakingDelegate& listener);
  bool CreateBrowser(comMatchBrowser& out, const CPropTable& filter, const IMatchBrowser::TResultDelegate& listener) override;
};

class CMatchMakingRemote : public CMatchMaking {
 public:
  // A host text holds at most this many bytes with its terminator.
  static constexpr u32 kMaxHostBytes = 64;

  static bool Create(comMatchMaking& out, const char* host, u16 port, const TMatchMakingDelegate& listener);
  ~CMatchMakingRemote() override;
  bool Connect(const char* host, u16 port, const TMatchMakingDelegate& listener);
  void End() override;
  bool CreateServer(comMatchServer& out, const comServerInfo& info, const TMatchServerDelegate& listener) override;
  bool CreateBrowser(comMatchBrowser& out, const CPropTable& filter, const IMatchBrowser::TResultDelegate& listener) override;
  bool RequestQuickMatch(const CPropTable& match, const CPropTable& player) override;
  void CancelQuickMatch() override;
  qotNetConnection GetConnection() const override { return mConnection; }
  qotNetMsgDescContainer* GetMsgContainer() override { return mMessages.IsValid() ? &mMessages : nullptr; }
  bool IsRemote() const override { return true; }

  void OnConnection(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnMessage(qotNetResponseParams* params);

 private:
  qotNetConnection mConnection;
  qotNetMsgDescContainer mMessages;
};

}  // namespace com

class comMatchMaking : public comHandle<com::CMatchMaking> {
 public:
  using EResult = com::EMatchMakingResult;
  using TListener = com::TMatchMakingDelegate;
  using comHandle::comHandle;

  bool CreateServer(comMatchServer& out, const comServerInfo& info, const com::TMatchServerDelegate& listener) const;
  bool CreateBrowser(comMatchBrowser& out, const CPropTable& filter, const com::IMatchBrowser::TResultDelegate& listener) const;
  bool RequestQuickMatch(const CPropTable& match, const CPropTable& player) const;
  void CancelQuickMatch() const;
  qotNetConnection GetConnection() const;
  qotNetMsgDescContainer* GetMsgContainer() const;
  bool IsRemote() const;
  void AddListener(const TListener& listener) const;
  void RemoveListener(const TListener& listener) const;
};

}  // namespace qoz
