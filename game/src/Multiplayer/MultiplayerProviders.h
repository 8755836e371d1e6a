#pragma once
// The GUI data providers of the multiplayer screens: the players of one game session as a table
// ("lobby_players", or "lobby_players_faction_<n>" for one faction) and the matches the multiplayer
// module knows ("MatchesProvider"). Both answer queries from their own copies of the tables, made
// when results arrive.
#include "Multiplayer/CMultiplayerGameModule.h"
#include "com/game_session/CGameSession.h"
#include "gut/GuiServices.h"
#include "qot/dtl/vector.h"

namespace qoz::gut {

struct TLobbyPlayerInfoData {
  qotNetInt64 mPlayerId;
  CPropTable mPlayer;
};
struct TLobbyPlayerInfoDataNotFilter {
  qotNetInt64 mPlayerId;
};

// A property of a table as text (at most kTextBuffer - 1 characters); false when absent.
bool PropertyText(const CPropTable& table, const qot::HashStringNS& key, char* out, u32 capacity);

class CLobbyPlayersProvider : public gui::IGameDataProvider {
 public:
  static constexpr u32 kTextBuffer = 1024;
  static constexpr s32 kMaxColumns = 2;

  CLobbyPlayersProvider(const comGameSession& session, s32 columns, u8 titleRows, s32 faction, s32 fakePlayers);
  ~CLobbyPlayersProvider() override;

  qot::HashStringNS GetName() override;
  void SetGameSession(const comGameSession& session);
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;
  u32 GetChangeStamp() override { return mChangeTime; }

  void OnGameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                           const HashStringCS& text);
  const dtl::vector<TLobbyPlayerInfoData>& GetShown() const { return mShown; }
  // The rows the lobby's lists show (title rows included), and one row's property as text: the
  // empty text for a row past the list or a property the player has not.
  u32 GetRowCount() const { return mShown.size() + mTitleRows; }
  const char* GetRowText(u32 row, const qot::HashStringNS& key);
  const dtl::vector<TLobbyPlayerInfoDataNotFilter>& GetAll() const { return mAll; }
  s32 GetColumns() const { return mColumns; }

 private:
  bool Passes(const CPropTable& player) const;
  bool Filter(const comPlayerInfo& player);
  void Touch();

  comGameSession mSession;
  dtl::vector<TLobbyPlayerInfoData> mShown;
  dtl::vector<TLobbyPlayerInfoDataNotFilter> mAll;
  u32 mChangeTime = 0;
  s32 mColumns = 0;
  u8 mTitleRows = 0;
  s32 mFaction = -1;
  s32 mFakePlayers = -1;
  gui::CGameDataManager* mManager = nullptr;
  char mText[kTextBuffer] = {};
};

class CMatchesProvider : public gui::IGameDataProvider {
 public:
  static constexpr u32 kTextBuffer = 1024;
  static constexpr s32 kColumns = 2;

  struct TInfoData {
    CPropTable mMatch;
    qotNetInt64 mMatchId;
  };

  explicit CMatchesProvider(CMultiplayerGameModule* module);
  ~CMatchesProvider() override;

  qot::HashStringNS GetName() override { return qot::HashStringNS("MatchesProvider"); }
  void SetMultiplayerModule(CMultiplayerGameModule* module);
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;
  u32 GetChangeStamp() override { return mChangeTime; }

  void OnMatchResult(MultiplayerGameModule::EMatchResult result, const CPropTable* match);
  const dtl::vector<TInfoData>& GetMatches() const { return mMatches; }

 private:
  s32 Find(const qotNetInt64& id) const;
  void Touch();

  dtl::vector<TInfoData> mMatches;
  u32 mChangeTime = 0;
  CMultiplayerGameModule* mModule = nullptr;
  gui::CGameDataManager* mManager = nullptr;
  char mText[kTextBuffer] = {};
};

}  // namespace qoz::gut
