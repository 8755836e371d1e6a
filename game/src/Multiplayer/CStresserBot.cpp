#include "Multiplayer/CStresserBot.h"

#include "com/comPlayerInfo.h"
#include "gut/CGameApp.h"
#include "qot/dtl/TypeId.h"
#include "qot/net/qotNetData.h"
#include "qot/random.h"
#include "sal/clock.h"

namespace qoz::gut {
namespace {
using NS = qot::HashStringNS;

// The bytes of a game message say nothing: only their count and timing load the server.
const u8 kFiller[CStresserBot::kMaxGameMsgBytes] = {};
}  // namespace

const comMsgReg::TIdTableData CStresserBot::kIdTable[2] = {{kEndGameName, kEndGameId}, {kGameMsgName, kGameMsgId}};

CStresserBot::CStresserBot(const TMultiplayerInfo* multiplayer, const resLock& timeParams, const CPropTable& match,
                           const CPropTable& player, const TEventCallback& events,
                           const dtl::vector<TInfoGameMsg>* traffic)
    : mEvents(events), mTraffic(traffic) {
  if (multiplayer) {
    mMultiplayerType = multiplayer->mType;
    mMultiplayerConfig = multiplayer->mConfig;
  }
  mMatch = match.HasBody() ? match.Clone() : CPropTable();
  if (!mMatch.HasBody()) mMatch.CreateBody();
  mPlayer.CreateBody();
  if (player.HasBody()) CPropTable::Merge(mPlayer, player);
  if (timeParams.IsValid()) {
    const auto read = [&](const char* key, u32& value) { value = timeParams.DictFind(key).AsUInt(value); };
    read("Lobby_Time", mLobbyTime);
    read("Loading_Time", mLoadingTime);
    read("GameEnded_Time", mGameEndedTime);
    read("Connecting_TimeOut", mConnectingTimeOut);
    read("Lobby_TimeOut", mLobbyTimeOut);
    read("LookingForQM_TimeOut", mLookingForQMTimeOut);
    read("ReturningLobby_TimeOut", mReturningLobbyTimeOut);
    read("InGame_TimeOut", mInGameTimeOut);
    read("EndingGame_TimeOut", mEndingGameTimeOut);
    read("LeftMatchLobby_Time", mLeftMatchLobbyTime);
    read("LeftMatchGame_Time", mLeftMatchGameTime);
  }
  if (mTraffic && !mTraffic->empty()) mGameLength = s64(s32(u32(u64(mTraffic->back().mTime)))) + 5000;
  if (const CGameApp* app = CGameApp::GetInstance())
    mDevelop = app->GetConfigRoot().DictFind("Multiplayer").DictFind("Develop").AsUInt(0) != 0;
  const s64 now = Now();
  mPhase.Restart(now);
  mStateWatch.Restart(now);
  mPhasePair[0] = mGameLength;
  mPhasePair[1] = mLobbyTime;
}

CStresserBot::~CStresserBot() {
  for (const comGameSession& session : mSessionsLeft) {
    session.RemoveResultDelegate(ResultDelegate());
    if (mBackEnd.IsValid() && session.IsValid()) mBackEnd.DestroyGameSession(session);
  }
  if (mSession.IsValid()) {
    mSession.RemoveResultDelegate(ResultDelegate());
    if (mBackEnd.IsValid()) mBackEnd.DestroyGameSession(mSession);
  }
  mSessionsLeft.clear();
  mSessionsClosed.clear();
  mSession.Reset();
  DropBackEnd();
}

void CStresserBot::Setup(u32 percentGoBackLobby, u32 startOffset, u32 serverLeavesInLobby, u32 serverLeavesInGame,
                         u32 clientLeavesInLobby, u32 clientLeavesInGame) {
  mPercentGoBackLobby = percentGoBackLobby;
  mStartOffset = startOffset;
  mServerLeavesInLobby = serverLeavesInLobby;
  mServerLeavesInGame = serverLeavesInGame;
  mClientLeavesInLobby = clientLeavesInLobby;
  mClientLeavesInGame = clientLeavesInGame;
  mInGameCounter.Start(1000, 5);
}

s64 CStresserBot::Now() const { return s64(sal::GetTickMs()); }

bool CStresserBot::Draw(u32 percent) const { return percent && u32(qot::RandomFloat() * 100.0f) < percent; }

u32 CStresserBot::MinPlayers() const {
  const u32 n = u32(comTableInfo::GetMinFactions(mMatch)) * u32(comTableInfo::GetMinPlayersForFaction(mMatch));
  return n ? n : 1;
}

void CStresserBot::Report(u32 event) {
  if (mEvents) mEvents(event, GetName());
}

// ---- the reactions ----

void CStresserBot::EnterState(u32 state) {
  const s64 now = Now();
  mStateWatch.Restart(now);
  mPhase.Restart(now);
  mPhasePair[0] = mGameLength;
  mPhasePair[1] = mLobbyTime;
  mCheckCount = 0;
  mState = state;
  mBackToLobbyAsked = false;
  // What the driver decides on entering a phase: whether this round ends by leaving, and when.
  const bool host = mSession.IsValid() && mSession.IsHost();
  if (state == eState_Lobby) {
    mLeaving = Draw(host ? mServerLeavesInLobby : mClientLeavesInLobby);
    mLeaveAt = mLeftMatchLobbyTime;
  } else if (state == eState_InGame) {
    mLeaving = Draw(host ? mServerLeavesInGame : mClientLeavesInGame);
    mLeaveAt = s64(mLoadingTime) + mLeftMatchGameTime;
    mLoaded = false;
    mNextMessage = 0;
  } else if (state == eState_QuickMatch) {
    mHadOthers = false;
    mLeaving = false;
  }
}

void CStresserBot::OnSessionResult(comGameSession& session, comPlayerInfo*, comGameSession::EResult result,
                                   const HashStringCS&) {
  if (result == comGameSession::eResult_Closed) {
    // A current session that closes without being left is left now, so it goes the same way.
    if (mSession.IsValid() && session == mSession) LeaveWithState11();
    OnSessionClosed(session);
    if (mState == eState_Leaving) EnterState(eState_Left);
    return;
  }
  if (!mSession.IsValid() || session != mSession) return;
  switch (result) {
    case comGameSession::eResult_SessionReady:
      if (mState != eState_QuickMatch) return;
      RegisterGameMessages();
      if (!mSession.IsHost()) mSession.SetReadyToLoad(true);
      EnterState(eState_Lobby);
      return;
    case comGameSession::eResult_BackToLobby: EnterState(eState_Lobby); return;
    case comGameSession::eResult_PlayerAdded:
      if (mSession.IsHost()) RecomputeAllReady();
      return;
    case comGameSession::eResult_ConnectionError:
    case comGameSession::eResult_PeersUnreachable:
      Report(kEventConnection);
      LeaveWithState11();
      return;
    case comGameSession::eResult_JoinRefusedFull:
    case comGameSession::eResult_JoinRefusedClosed:
    case comGameSession::eResult_KickedByHost:
    case comGameSession::eResult_KickedByPing:
    case comGameSession::eResult_JoinRefusedDuplicate:
    case comGameSession::eResult_NoMatchesFound:
    case comGameSession::eResult_PartyLeaderRequired:
    case comGameSession::eResult_InvitedMatchNotJoinable:
      Report(kEventFailure);
      LeaveWithState11();
      return;
    case comGameSession::eResult_LoadStarted:
      if (mState != eState_Lobby) return;
      EnterState(eState_InGame);
      return;
    case comGameSession::eResult_StartLoadReceived: EnterState(eState_InGame); return;
    case comGameSession::eResult_ReadyChanged: RecomputeAllReady(); return;
    case comGameSession::eResult_GameEnded:
    case comGameSession::eResult_LoadCancelled: EnterState(eState_GameEnded); return;
    default: return;
  }
}

void CStresserBot::LeaveWithState11() {
  EnterState(eState_Leaving);
  LeaveMatch();
}

void CStresserBot::LeaveMatch() {
  if (mSession.IsValid()) {
    // Listed first: a session that closes at once reports while it is being left.
    const comGameSession leaving = mSession;
    mSessionsLeft.push_back(leaving);
    mSession.Reset();
    leaving.RequestClose();
  }
  mSession.Reset();
  mAllPlayersReady = false;
  mGameEndedTime = u32(qot::RandomFloat() * 10000.0f) + u32(qot::RandomFloat() * 1000.0f);
}

void CStresserBot::OnSessionClosed(const comGameSession& session) {
  if (session.IsValid()) {
    session.RemoveMsgDescContainer(mChannel);
    session.RemoveIdTable(kIdTable, 2);
  }
  for (u32 i = mSessionsLeft.size(); i-- > 0;) {
    if (mSessionsLeft[i] != session) continue;
    const comGameSession entry = mSessionsLeft[i];
    entry.RemoveResultDelegate(ResultDelegate());
    if (mBackEnd.IsValid() && entry.IsValid()) mBackEnd.DestroyGameSession(entry);
    mSessionsClosed.push_back(entry);
    mSessionsLeft.erase(mSessionsLeft.begin() + i);
  }
  // Nothing reads the closed ones again: they go once their close is through.
  mSessionsClosed.clear();
}

void CStresserBot::RegisterGameMessages() {
  if (!mSession.IsValid()) return;
  mSession.AddIdTable(kIdTable, 2);
  mChannel = mSession.AddMsgDescContainer();
  const TComMsgHandler handler(this, &CStresserBot::OnGameMessage);
  mSession.SubscribeTyped(mChannel, NS(kEndGameName), dtl::TypeId<qotNetInt64>::Get(), 8, handler);
  mSession.SubscribeData(mChannel, NS(kGameMsgName), handler);
}

void CStresserBot::OnGameMessage(const comMsgParams& message) {
  if (!mSession.IsValid()) return;
  const comMsgDesc endGame = mSession.GetMsgDesc(mChannel, NS(kEndGameName));
  if (!endGame.IsValid() || message.GetId() != endGame.GetId()) {
    ++mGameMessagesReceived;
    return;
  }
  // Only the match's host ends it, and it names itself.
  const qotNetInt64 host = mSession.GetHostId();
  if (!host.IsValid() || !(message.mSender == host)) return;
  if (message.mData.GetSize() != 8 || !message.mData.GetBuffer()) return;
  const u8* bytes = message.mData.GetBuffer();
  u64 named = 0;
  for (u32 i = 0; i < 8; ++i) named |= u64(bytes[i]) << (8 * i);
  if (named != u64(host.GetValue())) return;
  if (mState == eState_GameTimeOver) {
    EndGame();
    return;
  }
  LeaveWithState11();
}

void CStresserBot::EndGame() {
  if (!mSession.IsValid()) {
    EnterState(eState_NoSession);
    return;
  }
  mSession.EndGame();
  if (mSession.IsValid() && mSession.IsHost()) {
    const u64 me = u64(mSession.GetLocalPlayerId().GetValue());
    u8 bytes[8];
    for (u32 i = 0; i < 8; ++i) bytes[i] = u8(me >> (8 * i));
    const comMsgDesc desc = mSession.GetMsgDesc(mChannel, NS(kEndGameName));
    const qotNetData data = qotNetData::CreateWithData(dtl::TypeId<qotNetInt64>::Get(), 8, bytes, 8);
    if (desc.IsValid() && data.IsValid()) mSession.Broadcast(desc, data, 0);
    ++mMatchesEnded;
    if (mOnMatchEnded) mOnMatchEnded();
  }
  // The end-of-game result may have come already (it is queued, not sent, by the session).
  if (mState != eState_GameEnded) EnterState(eState_EndingGame);
  SendInGameCounter();
}

void CStresserBot::SendInGameCounter() {
  if (!mInGameCounter.HasExpired()) return;
  if (mSession.IsValid() && mSession.IsHost()) {
    CPropTable table;
    table.CreateBody();
    table.Add<s64>(NS("ContadorInGame"), mStateWatch.Elapsed(Now()));
    mSession.SetMatchInfo(table);
  }
  mInGameCounter.Restart();
}

void CStresserBot::RecomputeAllReady() {
  if (!mSession.IsValid()) return;
  const dtl::vector<comPlayerInfo>& players = mSession.GetPlayers();
  bool all = !players.empty();
  for (const comPlayerInfo& p : players) all = all && comPlayerInfo::IsReadyToLoad(p.mProperties);
  mAllPlayersReady = all;
}

void CStresserBot::OnMultiplayerResult(comMultiplayer& backEnd, com::CMultiplayer::EResult result, const HashStringCS&,
                                       const HashStringCS&, const HashStringCS&) {
  if (backEnd != mBackEnd) return;
  if (result == com::CMultiplayer::eResult_Ready) {
    if (mState == eState_LoggingIn) StartQuickMatch();
    return;
  }
  if (result != com::CMultiplayer::eResult_ConnectionError && result != com::CMultiplayer::eResult_Closed) return;
  Report(kEventConnection);
  if (mSession.IsValid()) LeaveMatch();
  for (const comGameSession& session : mSessionsLeft) session.RemoveResultDelegate(ResultDelegate());
  mSessionsLeft.clear();
  DropBackEnd();
  mStartOffset = u32(kReconnectDelayMs);
  EnterState(eState_Waiting);
}

// ---- the driver ----

void CStresserBot::StartBackEnd() {
  com::CMultiplayerFactory::TCreate args;
  args.mConfig = mMultiplayerConfig;
  args.mDevelop = mDevelop;
  args.mLocalPlayer = mPlayer;
  args.mBase = mMatch.Clone();
  args.mOwner = BackEndListener();
  if (mMultiplayerType.IsEmpty() || !comMultiplayer::Create(mBackEnd, mMultiplayerType, args)) {
    Report(kEventFailure);
    mStartOffset = u32(kReconnectDelayMs);
    EnterState(eState_Waiting);
    return;
  }
  EnterState(eState_LoggingIn);
}

void CStresserBot::DropBackEnd() {
  if (!mBackEnd.IsValid()) return;
  const comMultiplayer backEnd = mBackEnd;
  mBackEnd.Reset();
  backEnd.RemoveListener(BackEndListener());
  backEnd.Stop();
}

void CStresserBot::StartQuickMatch() {
  CPropTable match = mMatch.Clone();
  comTableInfo::SetIsQuickMatch(match, true);
  comGameSession session;
  if (!mBackEnd.IsValid() || !mBackEnd.QuickMatch(session, match, mPlayer, ResultDelegate(), nullptr)) {
    Report(kEventFailure);
    EnterState(eState_Left);
    return;
  }
  mSession = session;
  EnterState(eState_QuickMatch);
}

void CStresserBot::SendTraffic(s64 gameTime) {
  if (!mTraffic || !mSession.IsValid()) return;
  const comMsgDesc desc = mSession.GetMsgDesc(mChannel, NS(kGameMsgName));
  while (mNextMessage < mTraffic->size() && (*mTraffic)[mNextMessage].mTime <= gameTime) {
    const s32 recorded = (*mTraffic)[mNextMessage].mSize;
    const s32 size = recorded < 0 ? 0 : recorded > kMaxGameMsgBytes ? kMaxGameMsgBytes : recorded;
    ++mNextMessage;
    if (!desc.IsValid()) continue;
    const qotNetData data = qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, kFiller, size);
    if (data.IsValid() && mSession.Broadcast(desc, data, 0)) ++mGameMessagesSent;
  }
}

void CStresserBot::Tick() {
  const s64 phase = mPhase.Elapsed(Now());
  const bool host = mSession.IsValid() && mSession.IsHost();
  switch (mState) {
    case eState_Waiting:
      if (phase >= s64(mStartOffset)) StartBackEnd();
      return;
    case eState_LoggingIn:
      if (phase < s64(mConnectingTimeOut)) return;
      Report(kEventFailure);
      DropBackEnd();
      mStartOffset = u32(kReconnectDelayMs);
      EnterState(eState_Waiting);
      return;
    case eState_QuickMatch:
      if (phase < s64(mLookingForQMTimeOut)) return;
      Report(kEventFailure);
      LeaveWithState11();
      return;
    case eState_Lobby: {
      if (!mSession.IsValid()) {
        EnterState(eState_Left);
        return;
      }
      const u32 players = mSession.GetPlayers().size();
      if (players >= 2) mHadOthers = true;
      if (mLeaving && phase >= mLeaveAt) {
        LeaveWithState11();
        return;
      }
      // Everybody else went: the room is not worth waiting in.
      if (mHadOthers && players < 2 && phase >= s64(mLobbyTime)) {
        LeaveWithState11();
        return;
      }
      if (host && phase >= s64(mLobbyTime) && players >= MinPlayers()) {
        RecomputeAllReady();
        // A player still ending the last game would not be taken into this one by the session.
        bool inLobby = true;
        for (const comPlayerInfo& p : mSession.GetPlayers()) inLobby = inLobby && p.mState == ePlayer_Lobby;
        if (mAllPlayersReady && inLobby && mSession.StartLoad()) return;
      }
      if (phase < s64(mLobbyTimeOut)) return;
      Report(kEventFailure);
      LeaveWithState11();
      return;
    }
    case eState_InGame: {
      if (mLeaving && phase >= mLeaveAt) {
        LeaveWithState11();
        return;
      }
      if (!mLoaded && phase >= s64(mLoadingTime)) {
        mLoaded = true;
        if (mSession.IsValid()) mSession.LoadFinished();
      }
      if (!mLoaded) return;
      const s64 gameTime = phase - s64(mLoadingTime);
      SendTraffic(gameTime);
      if (host) SendInGameCounter();
      if (gameTime >= mGameLength) EnterState(eState_GameTimeOver);
      return;
    }
    case eState_GameTimeOver:
      if (host) {
        if (phase >= kHostEndGameDelayMs) EndGame();
        return;
      }
      if (phase < s64(mInGameTimeOut)) return;
      Report(kEventFailure);
      LeaveWithState11();
      return;
    case eState_EndingGame:
      if (phase < s64(mEndingGameTimeOut)) return;
      Report(kEventFailure);
      LeaveWithState11();
      return;
    case eState_GameEnded:
      if (mBackToLobbyAsked) {
        // The session answers with its back-to-lobby result; without it the bot leaves.
        if (phase < s64(mGameEndedTime) + s64(mReturningLobbyTimeOut)) return;
        Report(kEventFailure);
        LeaveWithState11();
        return;
      }
      if (phase < s64(mGameEndedTime)) return;
      if (mSession.IsValid() && Draw(mPercentGoBackLobby)) {
        mBackToLobbyAsked = true;
        mSession.BackToLobby();
        return;
      }
      LeaveWithState11();
      return;
    case eState_Leaving:
      if (phase < s64(mReturningLobbyTimeOut)) return;
      Report(kEventFailure);
      for (const comGameSession& session : mSessionsLeft) {
        session.RemoveResultDelegate(ResultDelegate());
        if (mBackEnd.IsValid() && session.IsValid()) mBackEnd.DestroyGameSession(session);
      }
      mSessionsLeft.clear();
      EnterState(eState_Left);
      return;
    case eState_NoSession:
    case eState_Left:
      if (phase < s64(mGameEndedTime)) return;
      if (mBackEnd.IsValid()) {
        StartQuickMatch();
      } else {
        mStartOffset = 0;
        EnterState(eState_Waiting);
      }
      return;
    default: return;
  }
}

}  // namespace qoz::gut
