#pragma once
// The community name table: the message names and property keys the session code uses, interned
// once for the life of the process (they bind to the string table when it starts).
#include "qot/strings/HashString.h"

namespace qoz::com::names {

using qot::HashStringConst;

// LAN session messages.
extern HashStringConst kAskJoinGame;
extern HashStringConst kResJoinGame;
extern HashStringConst kInfPlayerAdded;
extern HashStringConst kInfPlayerRemoved;
extern HashStringConst kReadyToLoad;
extern HashStringConst kStartLoadNow;
extern HashStringConst kLoadFinished;
extern HashStringConst kEndGame;
extern HashStringConst kEndGameGoBackLobby;
extern HashStringConst kKickPlayer;
extern HashStringConst kRefreshInfoPlayer;
extern HashStringConst kRefreshMatchInfo;
extern HashStringConst kCancelLoad;
// The community type name.
extern HashStringConst kQozavia;
// Player and match keys.
extern HashStringConst kPlayerId;
extern HashStringConst kPlayerName;
extern HashStringConst kLanguage;
extern HashStringConst kIsReadyToLoad;
extern HashStringConst kIsLeader;
extern HashStringConst kIsBoot;
extern HashStringConst kFaction;
extern HashStringConst kMatchId;
extern HashStringConst kServerId;
extern HashStringConst kPartyId;
extern HashStringConst kLoadState;
extern HashStringConst kMatchName;
extern HashStringConst kMaxFactions;
extern HashStringConst kMinFactions;
extern HashStringConst kMaxPlayersForFaction;
extern HashStringConst kMinPlayersForFaction;
extern HashStringConst kPlayersCount;
extern HashStringConst kGameName;
extern HashStringConst kGameMode;
extern HashStringConst kVersion;
extern HashStringConst kIsQuickMatch;
extern HashStringConst kQuickMatchFilter_MyRealValue;
extern HashStringConst kQuickMatchFilter_OnlyForQuickMatch;
extern HashStringConst kServerAddr;
extern HashStringConst kServerPort;
extern HashStringConst kServerConnId;
extern HashStringConst kIp;
extern HashStringConst kPort;

}  // namespace qoz::com::names
