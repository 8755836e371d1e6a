#pragma once
// One player list of the lobby screen, an information provider: all players
// ("LobbyProvider_UnorderedPlayers"), the local player's team ("LobbyProvider_MyTeam") or one enemy
// team ("LobbyProvider_EnemyTeam<n>"). It keeps no rows: it forwards to the lobby's players provider
// of that list and adds "is_player" (the local player), "friend" and "is_player_squad" (a member of
// the local party), and "developer_mode".
#include "com/game_session/CGameSession.h"
#include "gui/widgets/IInformationProvider.h"
#include "qot/dtl/map.h"
#include "qot/strings/HashString.h"

namespace qoz::gut {
class CLobbyPlayersProvider;
}

namespace qoz::game {

// The lobby's players providers by faction; kAllPlayersKey holds the one of every player.
using TLobbyPlayersMap = dtl::map<u16, gut::CLobbyPlayersProvider*>;

class CLobbyProvider final : public gui::IInformationProvider {
 public:
  enum EKind : s32 { kNoKind = -1, kMyTeam = 0, kEnemyTeam = 1, kAllPlayers = 2 };
  static constexpr u16 kAllPlayersKey = 65535;

  CLobbyProvider() = default;
  ~CLobbyProvider() override;

  // Registers the provider under the name; false (nothing registered) for an invalid session, a
  // null or empty map or no kind.
  bool Init(const qot::HashStringNS& name, const comGameSession& session, s32 kind, const TLobbyPlayersMap* map,
            s32 factionIndex);
  void SetGameSession(const comGameSession& session) { mSession = session; }
  const qot::HashStringNS& GetName() const { return mName; }

  // The players provider this list shows; null when there is none.
  gut::CLobbyPlayersProvider* FindPlayersProvider() const;

  s32 GetCount() override;
  void SetCurrentItem(s32 index) override { mCurrent = index; }
  float GetValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  u32 GetChangeStamp() const override;

  // The row's "UserId" text, for the selected row ("TARVOCK_AddFriend"); empty when there is none.
  const char* GetSelectedUserId();

 private:
  const TLobbyPlayersMap* mMap = nullptr;
  s32 mCurrent = 0;
  s32 mKind = kNoKind;
  comGameSession mSession;
  s32 mFactionIndex = -1;
  qot::HashStringNS mName;
};

}  // namespace qoz::game
