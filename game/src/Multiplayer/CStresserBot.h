#pragma once
// qoz::gut::CStresserBot: one simulated player of the server stress test. It owns a multiplayer
// back end (made from the stress module's description), quick-matches through it, sits in the
// lobby, "loads", sends the recorded game traffic to the other bots of its match as
// "StresserBot_GAMEMSG" messages, ends the game ("StresserBot_EndGame" from the host) and goes back
// to the lobby or leaves, as the module's probabilities say. Failures reach the module's event
// counters: 8 for a lost connection or unreachable peers, 6 for every other failure and for a phase
// that timed out.
//
// States: 0 waiting for its start, 1 logging in, 3 quick-matching (then waiting in the lobby until
// the session is ready), 4 in the lobby, 6 in the game (loading, then playing), 7 its game time is
// over, 9 ended the game, 8 the game ended, 11 left the match (waiting for the session's close),
// 13 out of the match, waiting to quick-match again. Tick is the driver: it applies the durations
// and time-outs of the phases, from the bot's own stopwatches.
#include "Multiplayer/CMultiplayerGameModule.h"
#include "Multiplayer/comMultiplayer.h"
#include "com/comMsgDesc.h"
#include "com/game_session/CGameSession.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/Net.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::gut {

class CStresserBot {
 public:
  // One recorded game message: its offset from the first one, its size and its sequence number.
  struct TInfoGameMsg {
    s64 mTime = 0;
    s32 mSize = 0;
    s32 mSequence = 0;
  };
  // (event number, the bot's player name).
  using TEventCallback = dtl::delegate<void(u32, const HashStringCS&)>;

  static constexpr u16 kEndGameId = 201;
  static constexpr u16 kGameMsgId = 202;
  static constexpr const char* kEndGameName = "StresserBot_EndGame";
  static constexpr const char* kGameMsgName = "StresserBot_GAMEMSG";
  static const comMsgReg::TIdTableData kIdTable[2];
  static constexpr u32 kEventFailure = 6;
  static constexpr u32 kEventConnection = 8;
  // A recorded size is sent as it is, up to what one session frame carries.
  static constexpr s32 kMaxGameMsgBytes = 65535 - 8;
  // How long a host whose game time is over waits before it ends the game: its players started
  // their clocks when its load start reached them.
  static constexpr s64 kHostEndGameDelayMs = 1000;
  // A back end that failed is made again after this wait.
  static constexpr s64 kReconnectDelayMs = 1000;

  enum EState : u32 {
    eState_Waiting = 0,
    eState_LoggingIn = 1,
    eState_NoSession = 2,
    eState_QuickMatch = 3,
    eState_Lobby = 4,
    eState_InGame = 6,
    eState_GameTimeOver = 7,
    eState_GameEnded = 8,
    eState_EndingGame = 9,
    eState_Leaving = 11,
    eState_Left = 13,
  };

  struct TStopwatch {
    s64 mStart = 0;
    bool mStopped = false;
    void Restart(s64 now) {
      mStopped = false;
      mStart = now;
    }
    s64 Elapsed(s64 now) const {
      if (mStopped) return mStart;
      return now > mStart ? now - mStart : 0;
    }
  };

  CStresserBot(const TMultiplayerInfo* multiplayer, const resLock& timeParams, const CPropTable& match,
               const CPropTable& player, const TEventCallback& events, const dtl::vector<TInfoGameMsg>* traffic);
  ~CStresserBot();
  CStresserBot(const CStresserBot&) = delete;
  CStresserBot& operator=(const CStresserBot&) = delete;

  void Setup(u32 percentGoBackLobby, u32 startOffset, u32 serverLeavesInLobby, u32 serverLeavesInGame,
             u32 clientLeavesInLobby, u32 clientLeavesInGame);

  // The driver, once a step.
  void Tick();

  // ---- the reactions ----
  void OnSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                       const HashStringCS& text);
  void OnGameMessage(const comMsgParams& message);
  void OnMultiplayerResult(comMultiplayer& backEnd, com::CMultiplayer::EResult result, const HashStringCS& key,
                           const HashStringCS& text, const HashStringCS& extra);
  void EnterState(u32 state);
  void RegisterGameMessages();
  void LeaveMatch();
  void OnSessionClosed(const comGameSession& session);
  void RecomputeAllReady();
  void EndGame();
  void SendInGameCounter();

  // ---- for the module and the tests ----
  u32 GetState() const { return mState; }
  HashStringCS GetName() const { return comPlayerInfo::GetPlayerName(mPlayer); }
  const CPropTable& GetPlayer() const { return mPlayer; }
  const CPropTable& GetMatch() const { return mMatch; }
  u32 GetStartOffset() const { return mStartOffset; }
  s64 GetGameLength() const { return mGameLength; }
  u32 GetGameEndedTime() const { return mGameEndedTime; }
  u32 GetLobbyTime() const { return mLobbyTime; }
  u32 GetLoadingTime() const { return mLoadingTime; }
  bool AreAllPlayersReady() const { return mAllPlayersReady; }
  const comGameSession& GetSession() const { return mSession; }
  const comMultiplayer& GetBackEnd() const { return mBackEnd; }
  u32 GetMatchesEnded() const { return mMatchesEnded; }
  u32 GetGameMessagesSent() const { return mGameMessagesSent; }
  u32 GetGameMessagesReceived() const { return mGameMessagesReceived; }
  // Tests put a session (and a back end) in place as the driver would.
  void SetSession(const comGameSession& session) { mSession = session; }
  void SetBackEnd(const comMultiplayer& backEnd) { mBackEnd = backEnd; }
  void ForceState(u32 state) { mState = state; }
  // Called when the bot, as host, ends a match (the module counts the matches played).
  void SetMatchCallback(const dtl::delegate<void()>& callback) { mOnMatchEnded = callback; }

 private:
  comGameSession::TResultDelegate ResultDelegate() {
    return comGameSession::TResultDelegate(this, &CStresserBot::OnSessionResult);
  }
  com::CMultiplayer::TListener BackEndListener() {
    return com::CMultiplayer::TListener(this, &CStresserBot::OnMultiplayerResult);
  }
  void Report(u32 event);
  void LeaveWithState11();
  void StartBackEnd();
  void DropBackEnd();
  void StartQuickMatch();
  void SendTraffic(s64 gameTime);
  u32 MinPlayers() const;
  bool Draw(u32 percent) const;
  s64 Now() const;

  u32 mState = eState_Waiting;
  qot::HashStringNS mMultiplayerType;
  resLock mMultiplayerConfig;
  bool mDevelop = false;
  comMultiplayer mBackEnd;
  comGameSession mSession;
  CPropTable mPlayer;
  CPropTable mMatch;
  dtl::vector<comGameSession> mSessionsLeft;
  dtl::vector<comGameSession> mSessionsClosed;
  bool mAllPlayersReady = false;
  TStopwatch mPhase;
  TStopwatch mStateWatch;
  TEventCallback mEvents;
  u32 mPercentGoBackLobby = 0;
  u32 mServerLeavesInLobby = 0;
  u32 mClientLeavesInLobby = 0;
  u32 mServerLeavesInGame = 0;
  u32 mClientLeavesInGame = 0;
  u32 mLobbyTime = 5000;
  u32 mLoadingTime = 5000;
  s64 mGameLength = 10000;
  u32 mGameEndedTime = 5000;
  s64 mPhasePair[2] = {10000, 5000};
  u8 mCheckCount = 0;
  u32 mLeftMatchLobbyTime = 0;
  u32 mLeftMatchGameTime = 0;
  u32 mStartOffset = 0;
  u32 mConnectingTimeOut = 15000;
  u32 mLobbyTimeOut = 20000;
  u32 mLookingForQMTimeOut = 25000;
  u32 mReturningLobbyTimeOut = 25000;
  u32 mInGameTimeOut = 50000;
  u32 mEndingGameTimeOut = 15000;
  s32 mChannel = -1;
  const dtl::vector<TInfoGameMsg>* mTraffic = nullptr;
  qot::TTimeOut mInGameCounter;

  // ---- the driver's own ----
  // Whether this round's leave was drawn, and when (ms into the phase) it happens.
  bool mLeaving = false;
  s64 mLeaveAt = 0;
  bool mLoaded = false;
  bool mHadOthers = false;
  bool mBackToLobbyAsked = false;
  u32 mNextMessage = 0;
  u32 mMatchesEnded = 0;
  u32 mGameMessagesSent = 0;
  u32 mGameMessagesReceived = 0;
  dtl::delegate<void()> mOnMatchEnded;
};

}  // namespace qoz::gut
