#pragma once
// "LobbyModule": the waiting room of one game session, before a match and between matches. On the
// host it decides when the next match starts (at least two occupied factions, then the countdown of
// the game parameter "next_match_timer"), picks the location of a public match (the locations picked
// less often are likelier, the last one is not picked again while another exists), publishes the
// match parameters ("MatchParam_*") and the countdown ("NextMatchTimer") into the session's match
// table and raises "TARVOCK_StartLoad" when the countdown ends. Every other device mirrors what the
// host published. It owns the lobby's player lists and the match-configuration provider.
#include "Modules/Multiplayer/CLobbyProvider.h"
#include "Modules/Multiplayer/CMatchConfigLobbyProvider.h"
#include "Game/WeakPtr.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "com/game_session/CGameSession.h"
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

struct TMsgFreeSession;
struct TMsgPlayerLevelUp;
struct TMsgAddFriendResponse;

class CLobbyModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "LobbyModule";
  // The last stretch of the countdown: the players are called back to the lobby, and the match is
  // about to start.
  static constexpr s32 kLastStretchMs = 5000;
  static constexpr s32 kRepublishMs = 1000;
  // The counters start over once they add up to this.
  static constexpr u32 kCounterReset = 100;

  struct TData;

  CLobbyModule();
  ~CLobbyModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  // The lobby's developer keys are the party module's test invitations (developer builds only).
  int OnKey(const qot::input::TInputEvent& event) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CLobbyModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // ---- what the screens and the tests read ----
  s32 GetTimer() const;
  const TMatchConfig& GetMatchConfig() const;
  const dtl::vector<u32>& GetLocationCounters() const;
  s32 GetLastPickedLocation() const;
  CMatchConfigLobbyProvider* GetMatchConfigProvider() const;
  CLobbyProvider* FindLobbyProvider(const qot::HashStringNS& name) const;

  // ---- the host's steps ----
  // Picks the next location among the available ones and tells the match configuration.
  s32 PickRandomLocation();
  // Whether enough players sit in enough factions; starts or stops the countdown.
  bool CheckEnoughPlayersToStart(const comGameSession& session, const qotNetInt64& excluded);

  void OnGameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                           const HashStringCS& text);
  void OnFreeSession(const TMsgFreeSession* msg);
  void OnPlayerLevelUp(const TMsgPlayerLevelUp* msg);
  void OnAddFriendResponse(const TMsgAddFriendResponse* msg);

  // Triggers.
  void CheckMatchStarting(const CPropTable& arguments);
  void AddFriend(const CPropTable& arguments);

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game
