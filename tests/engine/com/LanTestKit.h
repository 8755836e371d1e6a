#pragma once
// What the LAN session tests share: result and connection logs, the LAN protocol's messages as a
// scripted peer registers them, and player tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComTest.h"
#include "com/comNames.h"
#include "com/game_session/CGameSession.h"
#include "com/game_session/LanProtocol.h"
#include "qot/dtl/TypeId.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetMsgReg.h"

namespace qoz::test::lan {
using EResult = comGameSession::EResult;
using qot::HashStringNS;

struct TEvent {
  EResult result;
  s64 player;
  std::string text;
};

struct TLog {
  std::vector<TEvent> events;
  void On(comGameSession&, comPlayerInfo* p, EResult r, const HashStringCS& text) {
    events.push_back({r, p ? s64(p->GetPlayerId().GetValue()) : -1, text.c_str()});
  }
  comGameSession::TResultDelegate Delegate() { return {this, &TLog::On}; }
  int Count(EResult r) const {
    return int(std::count_if(events.begin(), events.end(), [&](const TEvent& e) { return e.result == r; }));
  }
};

struct TConnLog {
  std::vector<NetConnection::EResult> results;
  std::vector<qotNetConnection> others;
  void On(qotNetConnection&, qotNetConnection& other, NetConnection::EResult r) {
    results.push_back(r);
    others.push_back(other);
  }
  qotNetConnection::TResultDelegate Delegate() { return {this, &TConnLog::On}; }
  bool Has(NetConnection::EResult r) const { return std::find(results.begin(), results.end(), r) != results.end(); }
  std::vector<qotNetConnection> Clients() const {
    std::vector<qotNetConnection> out;
    for (size_t i = 0; i < results.size(); ++i)
      if (results[i] == NetConnection::eResult_NewClient) out.push_back(others[i]);
    return out;
  }
};

// What the host received, by name.
struct TReceived {
  std::string name;
  u32 flags;
  qotNetData data;
};

struct TMsg {
  const char* name;
  const dtl::TTypeIdInfo* type;
  s32 size;
};

inline const dtl::TTypeIdInfo* TableType() { return dtl::TypeId<CPropTable>::Get(); }

inline std::vector<TMsg> Messages() {
  return {{"AskJoinGame", TableType(), -2},
          {"ResJoinGame", dtl::TypeId<com::TJoinGameResult>::Get(), 12},
          {"InfPlayerAdded", TableType(), -2},
          {"InfPlayerRemoved", dtl::TypeId<qotNetInt64>::Get(), 8},
          {"KickPlayer", dtl::TypeId<com::TTypeKickPlayer>::Get(), 4},
          {"RefreshInfoPlayer", TableType(), -2},
          {"RefreshMatchInfo", TableType(), -2},
          {"StartLoadNow", TableType(), -2},
          {"ReadyToLoad", TableType(), -2},
          {"LoadFinished", dtl::TypeId<qotNetInt64>::Get(), 8},
          {"EndGame", dtl::TypeId<qotNetInt64>::Get(), 8},
          {"EndGameGoBackLobby", dtl::TypeId<qotNetInt64>::Get(), 8},
          {"CancelLoad", nullptr, 0},
          {"Chat", nullptr, -2}};
}

inline qotNetMsgDesc Desc(const qotNetConnection& c, const char* name) {
  for (const TMsg& m : Messages())
    if (std::string(m.name) == name) return c.FindMsg(HashStringNS(name), m.type, m.size);
  return qotNetMsgDesc();
}

inline CPropTable Player(long long id, bool leader, s32 loadState, const char* name) {
  CPropTable t;
  t.CreateBody();
  comPlayerInfo::SetPlayerId(t, qotNetInt64(id));
  comPlayerInfo::SetPlayerName(t, HashStringCS(name));
  comPlayerInfo::SetIsLeader(t, leader);
  if (loadState >= 0) comPlayerInfo::SetLoadState(t, loadState);
  return t;
}

inline qotNetData Table(CPropTable t) { return qotNetData::CreateFromPropTable(t); }

// The table with `keys` more entries and, when nameBytes is not 0, a name of that many bytes.
inline CPropTable Bloated(CPropTable t, int keys, size_t nameBytes) {
  for (int i = 0; i < keys; ++i) test::AddKey<u16>(t, ("k" + std::to_string(i)).c_str(), u16(i));
  if (nameBytes) comPlayerInfo::SetPlayerName(t, HashStringCS(std::string(nameBytes, 'n').c_str()));
  return t;
}

// What a session's own "Chat" handler heard.
struct TChatLog {
  std::vector<comMsgParams> got;
  void On(const comMsgParams& p) { got.push_back(p); }
  // Adds the application's id table, then subscribes in a new container of the session: its key,
  // or -1.
  s32 Subscribe(comGameSession& session) {
    static const comMsgReg::TIdTableData kTable[] = {{"Chat", 201}};
    session.AddIdTable(kTable, 1);
    const s32 key = session.AddMsgDescContainer();
    if (key < 0 || !session.SubscribeData(key, HashStringNS("Chat"), TComMsgHandler(this, &TChatLog::On))) return -1;
    return key;
  }
};

// A scripted peer on a talker connection: what it receives, by name and flags.
struct TRawPeer {
  qotNetConnection c;
  TConnLog log;
  std::vector<TReceived> got;

  void On(qotNetResponseParams* p) {
    got.push_back({p->mDesc.GetName().c_str(), u32(p->mHeader[2]) | u32(p->mHeader[3]) << 8, p->mData});
  }
  bool Connect(u32 port) {
    if (!c.Connect("127.0.0.1", port, log.Delegate(), true)) return false;
    for (const TMsg& m : Messages()) Desc(c, m.name).AddHandler(TNetMsgHandler(this, &TRawPeer::On));
    return true;
  }
  void Send(const char* name, const qotNetData& data, u32 flags) const { c.Send(Desc(c, name), data, flags); }
  int Count(const std::string& name) const {
    return int(std::count_if(got.begin(), got.end(), [&](const TReceived& r) { return r.name == name; }));
  }
  const TReceived* Last(const std::string& name) const {
    for (size_t i = got.size(); i-- > 0;)
      if (got[i].name == name) return &got[i];
    return nullptr;
  }
};

}  // namespace qoz::test::lan
