#include "com/comNames.h"

namespace qoz::com::names {

HashStringConst kAskJoinGame("AskJoinGame");
HashStringConst kResJoinGame("ResJoinGame");
HashStringConst kInfPlayerAdded("InfPlayerAdded");
HashStringConst kInfPlayerRemoved("InfPlayerRemoved");
HashStringConst kReadyToLoad("ReadyToLoad");
HashStringConst kStartLoadNow("StartLoadNow");
HashStringConst kLoadFinished("LoadFinished");
HashStringConst kEndGame("EndGame");
HashStringConst kEndGameGoBackLobby("EndGameGoBackLobby");
HashStringConst kKickPlayer("KickPlayer");
HashStringConst kRefreshInfoPlayer("RefreshInfoPlayer");
HashStringConst kRefreshMatchInfo("RefreshMatchInfo");
HashStringConst kCancelLoad("CancelLoad");
HashStringConst kQozavia("Qozavia");
HashStringConst kPlayerId("PlayerId");
HashStringConst kPlayerName("PlayerName");
HashStringConst kLanguage("Language");
HashStringConst kIsReadyToLoad("IsReadyToLoad");
HashStringConst kIsLeader("IsLeader");
HashStringConst kIsBoot("IsBoot");
HashStringConst kFaction("Faction");
HashStringConst kMatchId("MatchId");
HashStringConst kServerId("ServerId");
HashStringConst kPartyId("PartyId");
HashStringConst kLoadState("LoadState");
HashStringConst kMatchName("MatchName");
HashStringConst kMaxFactions("MaxFactions");
HashStringConst kMinFactions("MinFactions");
HashStringConst kMaxPlayersForFaction("MaxPlayersForFaction");
HashStringConst kMinPlayersForFaction("MinPlayersForFaction");
HashStringConst kPlayersCount("PlayersCount");
HashStringConst kGameName("GameName");
HashStringConst kGameMode("GameMode");
HashStringConst kVersion("Version");
HashStringConst kIsQuickMatch("IsQuickMatch");
HashStringConst kQuickMatchFilter_MyRealValue("QuickMatchFilter_MyRealValue");
HashStringConst kQuickMatchFilter_OnlyForQuickMatch("QuickMatchFilter_OnlyForQuickMatch");
HashStringConst kServerAddr("ServerAddr");
HashStringConst kServerPort("ServerPort");
HashStringConst kServerConnId("ServerConnId");
HashStringConst kIp("Ip");
HashStringConst kPort("Port");

}  // namespace qoz::com::names
