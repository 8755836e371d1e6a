#pragma once
// qoz::comMatchServer: a hosting device's entry on a matchmaking server. It describes the server
// once ("NewServer"), reports the matches it creates and the players that join, change or leave,
// and withdraws ("ServerLost") when it stops; the server's acceptances reach its listeners. Made by
// a remote matchmaking connection (comMatchMaking::CreateServer).
#include "com/comMatchBrowser.h"
#include "com/comMatchMaking.h"
#include "qot/net/qotNetInt64.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz {

class comPlayerInfo;

// The server description; on the wire ("NewServer") 92 bytes, little-endian: host text (64, with
// its NUL), port (2), padding (2), connection id (8), two words the sender once filled with its own
// string pointers (8, sent as zeros: the matchmaking server learns game name and mode from the
// match tables), server id (8).
struct comServerInfo {
  static constexpr u32 kWireSize = 92;
  static constexpr u32 kHostBytes = 64;

  char mHostName[kHostBytes] = {};
  u16 mPort = 0;
  u16 mPadding = 0;
  qotNetInt64 mConnectionId;
  qot::HashStringNS mGameName;
  qot::HashStringNS mGameMode;
  qotNetInt64 mServerId;

  // The host text is copied only when it fits with its terminator; port and id always.
  void SetAddress(const char* host, u16 port, const qotNetInt64& connectionId);
  void SetGame(const qot::HashStringNS& name, const qot::HashStringNS& mode);
  void Assign(const comServerInfo& other);

  void Write(u8 (&out)[kWireSize]) const;
  // False, leaving the description as it was, unless the bytes are exactly one description whose
  // host text ends within its 64 bytes.
  bool Read(const u8* bytes, s32 size);
};

namespace com {

class CMatchServer : public CComObject {
 public:
  ~CMatchServer() override;
  bool Start(const comMatchMaking& matchMaking, const comServerInfo& info, const TMatchServerDelegate& listener);
  void Stop();

  void NewPlayer(CPropTable& player);
  void PlayerLost(comPlayerInfo& player);
  qotNetInt64 CreateMatch(CPropTable& match);
  void MatchUpdated(CPropTable& match);
  void PlayerUpdated(CPropTable& player);

  const comServerInfo& GetInfo() const { return mInfo; }
  const dtl::vector<qotNetInt64>& GetCreatedMatches() const { return mCreatedMatches; }
  void OnMatchMaking(comMatchMaking& matchMaking, EMatchMakingResult result, const void* data,
                     const qot::HashStringNS& text);

 private:
  bool IsConnected() const;
  void Send(const char* name, CPropTable& table) const;
  void Notify(EMatchServerResult result, const qotNetInt64& id);

  comMatchMaking mMatchMaking;
  comServerInfo mInfo;
  dtl::vector<TMatchServerDelegate> mListeners;
  dtl::vector<qotNetInt64> mCreatedMatches;
};

}  // namespace com

class comMatchServer : public comHandle<com::CMatchServer> {
 public:
  using EResult = com::EMatchServerResult;
  using TListener = com::TMatchServerDelegate;
  using comHandle::comHandle;

  // On an empty handle these send nothing; CreateMatch answers the invalid id.
  void NewPlayer(CPropTable& player) const;
  void PlayerLost(comPlayerInfo& player) const;
  qotNetInt64 CreateMatch(CPropTable& match) const;
  void MatchUpdated(CPropTable& match) const;
  void PlayerUpdated(CPropTable& player) const;
};

}  // namespace qoz
