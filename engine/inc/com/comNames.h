#pragma once
// The community name table: the session message names, community type names, property-table keys,
// query-result keys and back-end request fields of the online layer, interned once for the life of
// the process. They bind when the string table starts (until then each equals the empty name) and
// compare by identity, without regard to case: every reader and writer of one of these keys uses
// the constant, never a text of its own. Some texts are Spanish and some misspelt: stored files and
// peers spell them so, and another spelling would not match.
#include "qot/strings/HashString.h"

namespace qoz::com::names {

using qot::HashStringConst;

// Session messages: the join, lobby, loading and end-of-game exchange.
extern HashStringConst kAskJoinGame;
extern HashStringConst kResJoinGame;
extern HashStringConst kInfPlayerAdded;
extern HashStringConst kInfPlayerRemoved;
extern HashStringConst kReadyToLoad;
extern HashStringConst kStartLoadNow;
extern HashStringConst kResStartLoad;
extern HashStringConst kLoadFinished;
extern HashStringConst kEndGame;
extern HashStringConst kEndGameGoBackLobby;
extern HashStringConst kKickPlayer;
extern HashStringConst kReadyToStart;
extern HashStringConst kRefreshInfoPlayer;
extern HashStringConst kRefreshMatchInfo;
extern HashStringConst kStartGameNow;
extern HashStringConst kCancelLoad;
extern HashStringConst kEndGameNow;

// Community type names.
extern HashStringConst kGlenwick;
extern HashStringConst kGCenter;
extern HashStringConst kDummy;
extern HashStringConst kGlenwicklite;
extern HashStringConst kQozavia;
extern HashStringConst kRakNet;

// Player table keys.
extern HashStringConst kPlayerId;
extern HashStringConst kPlayerName;
extern HashStringConst kLanguage;
extern HashStringConst kIsReadyToLoad;
extern HashStringConst kIsLeader;
extern HashStringConst kFaction;

// Match table keys (with "LoadState" and "IsBoot" of the player table).
extern HashStringConst kMatchId;
extern HashStringConst kServerId;
extern HashStringConst kPartyId;
extern HashStringConst kLoadState;
extern HashStringConst kMatchName;
extern HashStringConst kMaxFactions;
extern HashStringConst kQuickMatchFilter_MyRealValue;
extern HashStringConst kQuickMatchFilter_OnlyForQuickMatch;
extern HashStringConst kMinFactions;
extern HashStringConst kMaxPlayersForFaction;
extern HashStringConst kMinPlayersForFaction;
extern HashStringConst kMatchPassword;
extern HashStringConst kPasswordRequired;
extern HashStringConst kPlayersCount;
extern HashStringConst kGameName;
extern HashStringConst kGameMode;
extern HashStringConst kIsBoot;
extern HashStringConst kIsServer;
extern HashStringConst kIsQuickMatch;
extern HashStringConst kMatchBrowserId;

// Further keys.
extern HashStringConst kSession;
extern HashStringConst kDeviceType;
extern HashStringConst kSOVersion;
extern HashStringConst kTextStat;
extern HashStringConst kValues;
extern HashStringConst kState;

// Session, account and friend-list query keys, leaderboard configuration.
extern HashStringConst kMsgQuerySession;
extern HashStringConst kLoginName;
extern HashStringConst kResponse;
extern HashStringConst kNick;
extern HashStringConst kFriends;
extern HashStringConst kPassword;
extern HashStringConst kIsDevelop;
extern HashStringConst kCategories;
extern HashStringConst kCategory;
extern HashStringConst kRank;
extern HashStringConst kTimeScope;
extern HashStringConst kPlayerScope;

// 64-bit ids split in two 32-bit halves, and the server address of a match.
extern HashStringConst kMatchIdL;
extern HashStringConst kMatchIdH;
extern HashStringConst kServerIdLow;
extern HashStringConst kServerIdHigh;
extern HashStringConst kServerConnIdL;
extern HashStringConst kServerConnIdH;
extern HashStringConst kPartyIdL;
extern HashStringConst kPartyIdH;
extern HashStringConst kServerAddr;
extern HashStringConst kServerPort;
extern HashStringConst kAddr;
extern HashStringConst kServerConnId;
extern HashStringConst kMigrationAddr;
extern HashStringConst kMigrationPort;

// Leaderboard pages and stored push notifications.
extern HashStringConst kMsgQueryLeaderboard;
extern HashStringConst kID;
extern HashStringConst kPlayerIdRemitente;
extern HashStringConst kNickRemitente;
extern HashStringConst kUser;
extern HashStringConst kFriend;
extern HashStringConst kExtraInfo;
extern HashStringConst kColumnVal;
extern HashStringConst kColumnFormattedVal;
extern HashStringConst kColumns;
extern HashStringConst kDate;
extern HashStringConst kRows;
extern HashStringConst kRange;
extern HashStringConst kMyPlayerScore;
extern HashStringConst kValores;
extern HashStringConst kIdInGameCat;
extern HashStringConst kTextCat;
extern HashStringConst kMaxRows;
extern HashStringConst kNumColumns;
extern HashStringConst kColumnTexts;

// Query result error keys and query messages.
extern HashStringConst kMsgError;
extern HashStringConst kMsgDeveloperError;
extern HashStringConst kMsgQueryAchievement;
extern HashStringConst kMsgQueryFriends;

// Achievement descriptions and progress.
extern HashStringConst kAchievements;
extern HashStringConst kIdAchievement;
extern HashStringConst kTitleAch;
extern HashStringConst kProgress;
extern HashStringConst kImageAch;
extern HashStringConst kAchieved_desc;
extern HashStringConst kUnachieved_desc;
extern HashStringConst kMaxPointsAch;
extern HashStringConst kHiddenAch;
extern HashStringConst kCompleted;
extern HashStringConst kReportAchivementProgress;

// Back-end request fields: system queries, pending reports, directory documents, connection sections.
extern HashStringConst kConnect;
extern HashStringConst kType;
extern HashStringConst kParams;
extern HashStringConst kTransaccion;
extern HashStringConst kProgram;
extern HashStringConst kSubKey;
extern HashStringConst kIdioma;
extern HashStringConst kVersion;
extern HashStringConst kTexto;
extern HashStringConst kTipoMsg;
extern HashStringConst kIp;
extern HashStringConst kBaseDatos;
extern HashStringConst kPort;
extern HashStringConst kData;

// Test and platform session messages.
extern HashStringConst kTesting_gcenter;
extern HashStringConst kInfPlayerAdded_gcenter;
extern HashStringConst kInfPlayerRemoved_gcenter;
extern HashStringConst kSetMyPlayerInfo_gcenter;
extern HashStringConst kTesting_RakNet;
extern HashStringConst kEXTERNAL_ID_CONNECTED_TYPE;

// Push-notification store, offline query cache and report queue files; the queries whose
// parameters carry a password.
extern HashStringConst kPushNotification;
extern HashStringConst kNextPushNotificationID;
extern HashStringConst kDefaultPlayerId;
extern HashStringConst kPlayers;
extern HashStringConst kDataOffLine;
extern HashStringConst kParam;
extern HashStringConst kResult;
extern HashStringConst kDateTime;
extern HashStringConst kReportPendings;
extern HashStringConst kReportOffLine;
extern HashStringConst kLogin;
extern HashStringConst kCreateAccount;
extern HashStringConst kChangeAccountInfo;
extern HashStringConst kChangeAccountExtraInfo;

}  // namespace qoz::com::names
