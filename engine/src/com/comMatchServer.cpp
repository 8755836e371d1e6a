#include "com/comMatchServer.h"

#include "com/comPlayerInfo.h"
#include "qot/net/Net.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetMsgReg.h"
#include "sal/crt.h"

namespace qoz {

// ---- the server description ----

void comServerInfo::SetAddress(const char* host, u16 port, const qotNetInt64& connectionId) {
  u32 length = 0;
  while (host && length < kHostBytes && host[length]) ++length;
  if (host && length < kHostBytes) {
    for (u32 i = 0; i < length; ++i) mHostName[i] = host[i];
    mHostName[length] = '\0';
  }
  mPort = port;
  mConnectionId = connectionId;
}

void comServerInfo::SetGame(const qot::HashStringNS& name, const qot::HashStringNS& mode) {
  mGameName = name;
  mGameMode = mode;
}

void comServerInfo::Assign(const comServerInfo& other) {
  if (this == &other) return;
  SetAddress(other.mHostName, other.mPort, other.mConnectionId);
  mPadding = other.mPadding;
  mGameName = other.mGameName;
  mGameMode = other.mGameMode;
  mServerId = other.mServerId;
}

namespace {
void PutU32(u8* at, u32 value) {
  for (u32 i = 0; i < 4; ++i) at[i] = u8(value >> (8 * i));
}
u32 GetU32(const u8* at) { return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24; }
}  // namespace

void comServerInfo::Write(u8 (&out)[kWireSize]) const {
  for (u32 i = 0; i < kWireSize; ++i) out[i] = 0;
  for (u32 i = 0; i < kHostBytes && mHostName[i]; ++i) out[i] = u8(mHostName[i]);
  out[kHostBytes - 1] = 0;
  out[64] = u8(mPort);
  out[65] = u8(mPort >> 8);
  PutU32(out + 68, mConnectionId.mLow);
  PutU32(out + 72, mConnectionId.mHigh);
  // Bytes 76-83 stay zero: they were the sender's own string references, meaningless elsewhere.
  PutU32(out + 84, mServerId.mLow);
  PutU32(out + 88, mServerId.mHigh);
}

bool comServerInfo::Read(const u8* bytes, s32 size) {
  if (!bytes || size != s32(kWireSize)) return false;
  u32 length = 0;
  while (length < kHostBytes && bytes[length]) ++length;
  if (length >= kHostBytes) return false;
  for (u32 i = 0; i < kHostBytes; ++i) mHostName[i] = i < length ? char(bytes[i]) : '\0';
  mPort = u16(bytes[64] | bytes[65] << 8);
  mPadding = 0;
  mConnectionId.mLow = GetU32(bytes + 68);
  mConnectionId.mHigh = GetU32(bytes + 72);
  mGameName = qot::HashStringNS();
  mGameMode = qot::HashStringNS();
  mServerId.mLow = GetU32(bytes + 84);
  mServerId.mHigh = GetU32(bytes + 88);
  return true;
}

namespace com {

CMatchServer::~CMatchServer() { Stop(); }

bool CMatchServer::IsConnected() const {
  return mMatchMaking.IsValid() && mMatchMaking.GetConnection().IsValid() && mMatchMaking.GetMsgContainer();
}

bool CMatchServer::Start(const comMatchMaking& matchMaking, const comServerInfo& info,
                         const TMatchServerDelegate& listener) {
  Stop();
  mInfo.Assign(info);
  mMatchMaking = matchMaking;
  if (!listener.is_null()) mListeners.push_back(listener);
  if (mMatchMaking.IsValid()) {
    mMatchMaking.AddListener(TMatchMakingDelegate(this, &CMatchServer::OnMatchMaking));
    if (IsConnected()) {
      u8 bytes[comServerInfo::kWireSize];
      mInfo.Write(bytes);
      mMatchMaking.GetConnection().Send(
          mMatchMaking.GetMsgContainer()->GetMsgDesc(qot::HashStringNS("NewServer")),
          qotNetData::CreateWithData(dtl::TypeId<comServerInfo>::Get(), s32(comServerInfo::kWireSize), bytes,
                                     s32(comServerInfo::kWireSize)),
          0);
    }
  }
  mActive = true;
  return true;
}

void CMatchServer::Stop() {
  if (!mActive) return;
  mListeners.clear();
  mCreatedMatches.clear();
  if (mMatchMaking.IsValid()) {
    mMatchMaking.RemoveListener(TMatchMakingDelegate(this, &CMatchServer::OnMatchMaking));
    if (IsConnected())
      mMatchMaking.GetConnection().Send(mMatchMaking.GetMsgContainer()->GetMsgDesc(qot::HashStringNS("ServerLost")),
                                        MakeIdPayload(mInfo.mServerId), 0);
  }
  mActive = false;
}

void CMatchServer::Send(const char* name, CPropTable& table) const {
  if (!IsConnected()) return;
  const qotNetData data = qotNetData::CreateFromPropTable(table);
  if (!data.IsValid() || data.GetSize() <= 0) return;
  mMatchMaking.GetConnection().Send(mMatchMaking.GetMsgContainer()->GetMsgDesc(qot::HashStringNS(name)), data, 0);
}

void CMatchServer::NewPlayer(CPropTable& player) { Send("NewPlayer", player); }

void CMatchServer::PlayerLost(comPlayerInfo& player) {
  if (!IsConnected()) return;
  comPlayerInfo::TouchPlayerId(player.mProperties);
  comTableInfo::TouchServerId(player.mProperties);
  comTableInfo::TouchMatchId(player.mProperties);
  const qotNetData data = qotNetData::CreateFromPropTable(player.mProperties, &player.mExtra);
  if (!data.IsValid() || data.GetSize() <= 0) return;
  mMatchMaking.GetConnection().Send(mMatchMaking.GetMsgContainer()->GetMsgDesc(qot::HashStringNS("PlayerLost")), data,
                                    0);
}

qotNetInt64 CMatchServer::CreateMatch(CPropTable& match) {
  qotNetInt64 id = comTableInfo::GetMatchId(match);
  if (!id.IsValid()) id = qot::GenerateNetId();
  comTableInfo::SetMatchId(match, id);
  comTableInfo::SetServerId(match, mInfo.mServerId);
  mCreatedMatches.push_back(id);
  Send("ServerCreatesMatch", match);
  return id;
}

void CMatchServer::MatchUpdated(CPropTable& match) {
  if (!IsConnected()) return;
  comTableInfo::TouchMatchId(match);
  comTableInfo::TouchServerId(match);
  Send("MatchUpdated", match);
}

void CMatchServer::PlayerUpdated(CPropTable& player) {
  if (!IsConnected()) return;
  comPlayerInfo::TouchPlayerId(player);
  comTableInfo::TouchMatchId(player);
  comTableInfo::TouchServerId(player);
  Send("PlayerUpdated", player);
}

void CMatchServer::Notify(EMatchServerResult result, const qotNetInt64& id) {
  comMatchServer self(this);
  const dtl::vector<TMatchServerDelegate> pass = mListeners;
  for (const TMatchServerDelegate& listener : pass) {
    bool registered = false;
    for (const TMatchServerDelegate& l : mListeners) registered = registered || l == listener;
    if (registered) listener(self, result, id);
  }
}

void CMatchServer::OnMatchMaking(comMatchMaking& matchMaking, EMatchMakingResult result, const void* data,
                                 const qot::HashStringNS& text) {
  (void)matchMaking, (void)text;
  // Only these two carry an id; the others, and an acceptance whose payload was not one, are ignored.
  if (!data || (result != eMatchMaking_MatchAccepted && result != eMatchMaking_ServerAccepted)) return;
  const qotNetInt64 id = *static_cast<const qotNetInt64*>(data);
  if (result == eMatchMaking_MatchAccepted) {
    for (u32 i = mCreatedMatches.size(); i-- > 0;) {
      if (mCreatedMatches[i] != id) continue;
      comMatchServer hold(this);
      Notify(eMatchServer_MatchAccepted, id);
      // A listener may have stopped the server, which empties the list.
      if (i < mCreatedMatches.size() && mCreatedMatches[i] == id) mCreatedMatches.erase(mCreatedMatches.begin() + i);
      return;
    }
  } else if (result == eMatchMaking_ServerAccepted) {
    if (id == mInfo.mServerId) Notify(eMatchServer_Accepted, qotNetInt64(0ull));
  }
}

}  // namespace com

void comMatchServer::NewPlayer(CPropTable& player) const {
  if (mObject) mObject->NewPlayer(player);
}
void comMatchServer::PlayerLost(comPlayerInfo& player) const {
  if (mObject) mObject->PlayerLost(player);
}
qotNetInt64 comMatchServer::CreateMatch(CPropTable& match) const {
  return mObject ? mObject->CreateMatch(match) : qotNetInt64();
}
void comMatchServer::MatchUpdated(CPropTable& match) const {
  if (mObject) mObject->MatchUpdated(match);
}
void comMatchServer::PlayerUpdated(CPropTable& player) const {
  if (mObject) mObject->PlayerUpdated(player);
}

}  // namespace qoz
