#pragma once
// "FactionBalancerModule": on the hosting device, decides which faction every player of the game
// session plays in, when the module is enabled and whenever a player joins or leaves. Friends who
// joined as a party stay together; otherwise players are spread so that every faction gets about
// the same total rating ("QuickMatchFilter_MyRealValue") without passing the session's
// "MaxPlayersForFaction". The choice goes into each player's "Faction" in the session, from where
// every device reads it; players whose faction does not change get no update.
#include "MatchConfig/MatchConfigMessages.h"
#include "Game/WeakPtr.h"
#include "com/game_session/CGameSession.h"
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"

namespace qoz::game {

struct TMsgFreeSession;

namespace faction_balance {

constexpr u16 kNoFaction = 0xFFFF;

struct TFactionInfo {
  u16 mFaction = 0;
  s64 mTotalElo = 0;  // wide enough for any number of 32-bit ratings
  u32 mCount = 0;
};

struct TPlayerInfo {
  s32 mElo = -1;
  u16 mFaction = kNoFaction;  // kept when below the number of factions
  u16 mNewFaction = kNoFaction;
  qotNetInt64 mPlayerId;
  qotNetInt64 mPartyId;  // invalid: not in a party
};

enum EMethod : s32 { kRefused = -1, kByElo = 0, kByParties = 1 };

// Fills each player's mNewFaction for `factions` factions of at most `perFaction` players (both at
// least 1, else nothing is placed and the answer is kRefused); answers the method used.
EMethod Distribute(u32 factions, u32 perFaction, dtl::vector<TPlayerInfo>& players);

}  // namespace faction_balance

class CFactionBalancerModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "FactionBalancerModule";

  CFactionBalancerModule();
  ~CFactionBalancerModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CFactionBalancerModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // Places the session's players (but the excluded one, who is leaving) and writes the factions
  // that change. Nothing unless this device hosts a valid session. A match table with no factions
  // is refused: factions stay as they are, and it is reported once.
  void Redistribute(const comGameSession& session, const qotNetInt64& excluded);
  const TMatchConfig& GetMatchConfig() const { return mConfig; }

  void OnGameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                           const HashStringCS& text);
  void OnFreeSession(const TMsgFreeSession* msg);

 private:
  void RemoveResultDelegate();

  TMatchConfig mConfig;
  comGameSession mListened;  // the session the result delegate was added to
};

}  // namespace qoz::game
