#pragma once
// The directory-service client: before the game uses its own online services it asks a directory
// server where they are. The client connects to the configured servers in order over the engine's
// message connection, checks that its protocol version is accepted (the server may answer a text
// for the player, and the client then waits for the game's Decide), asks for every service's
// parameters and keeps them by service name. A server that cannot be reached, is lost, times out
// (15 s without an answer) or rejects the version moves the client to the next one; only the last
// server's failure reaches the result delegates.
//
// Answers are read from outside input: one with another transaction number than the request's is
// dropped, and a services answer is bounded (kMaxServices services, names of kMaxNameBytes,
// parameter trees of kMaxParamsBytes) before anything is copied; an answer past a bound is dropped
// as a whole.
#include "com/comHandle.h"
#include "gut/CDirectoryConn.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/strings/HashString.h"
#include "qot/tasks/CTask.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz {

class comDirectory;

namespace com {

// One directory server.
struct TDirectoyIpPort {
  qot::HashStringNS mAddress;
  u16 mPort = 0;
};
// One service: its name and a private copy of its "Params" tree.
struct TDirectoryData {
  TDirectoryData() : mParams(false) {}
  qot::HashStringNS mService;
  res::CRes mParams;
};
enum EDirectoryResult : s32 {
  eDirectoryResult_TimeOut = 0,
  eDirectoryResult_VersionRejected = 1,
  eDirectoryResult_VersionMessage = 2,
  eDirectoryResult_Incompatible = 3,
  eDirectoryResult_Lost = 4,
  eDirectoryResult_CouldNotConnect = 5,
};
using TDirectoryResultDelegate = dtl::delegate<void(comDirectory&, EDirectoryResult)>;

class CDirectory : public dtl::CRefCount {
 public:
  static constexpr u64 kAnswerTimeOutMs = 15001;
  static constexpr u32 kMaxServices = 256;
  static constexpr u32 kMaxNameBytes = 256;
  static constexpr u32 kMaxParamsBytes = 64u << 10;

  enum EState : s32 {
    eState_NotStarted = 0,
    eState_Connect = 1,
    eState_Connecting = 2,
    eState_SendServices = 3,
    eState_WaitDecision = 4,
    eState_SendVersion = 5,
    eState_WaitVersion = 6,
    eState_WaitServices = 7,
    eState_Done = 8,
    eState_Failed = 9,
  };

  ~CDirectory() override { End(); }

  bool Init(const qot::HashStringNS& country, const qot::HashStringNS& language,
            const dtl::vector<TDirectoyIpPort>& servers, const qot::HashStringNS& program,
            const qot::HashStringNS& subKey);
  void End();
  bool Start(bool force);
  void Decide(s32 stop);
  // The task's update: one step of the current state.
  void Update();

  s32 mResult = 2;
  s32 mState = eState_NotStarted;
  qotTaskQueue mQueue;
  qotTask mTask;
  dtl::vector<TDirectoyIpPort> mServers;
  s32 mServerIndex = 0;
  qot::HashStringNS mProgram;
  qot::HashStringNS mSubKey;
  u64 mStopwatchMs = 0;
  bool mStopwatchHeld = false;
  s32 mTransaction = 1;
  qot::HashStringNS mVersion;
  qot::HashStringNS mCountry;
  qot::HashStringNS mLanguage;
  bool mActive = false;
  qot::HashStringNS mMessage;
  u32 mMessageType = 0;
  dtl::vector<TDirectoryResultDelegate> mDelegates;
  qotNetConnection mConnection;
  dtl::vector<TDirectoryData> mServices;
  s32 mServicesTransaction = 0;
  s32 mVersionTransaction = 0;
  qotNetMsgDescContainer mMessages;

 private:
  int OnTask(int, qotTask, dtl::any_ptr&);
  void OnConnection(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnMessage(qotNetResponseParams* params);
  void Next(EDirectoryResult code);
  void Notify(EDirectoryResult code);
  void RestartStopwatch();
  u64 Elapsed() const;
  bool SendRequest(const char* message, bool version);
};

// What the directory connection service of the application framework calls to start this client
// (gut::SetDirectoryClientHooks): the client made from its configuration and started.
gut::TDirectoryClientHooks GetDirectoryClientHooks();

// The services of a "MsgResponseSendMeAllIpAndPort" answer, in order; false (out emptied) when the
// answer passes a bound. An answer without "Services" has none.
bool ReadDirectoryServices(const resLock& answer, dtl::vector<TDirectoryData>& out);

}  // namespace com

class comDirectory : public comHandle<com::CDirectory> {
 public:
  using TDirectoyIpPort = com::TDirectoyIpPort;
  using TDirectoryData = com::TDirectoryData;
  using EResult = com::EDirectoryResult;
  using TResultDelegate = com::TDirectoryResultDelegate;

  using comHandle::comHandle;

  // Creates the client on first use, then starts it over with these settings.
  bool Init(const qot::HashStringNS& country, const qot::HashStringNS& language,
            const dtl::vector<TDirectoyIpPort>& servers, const qot::HashStringNS& program,
            const qot::HashStringNS& subKey);
  // 0 working, 1 services received, 2 failed (also for an empty handle).
  s32 GetResult() const;
  // The last service of that name, or null.
  const TDirectoryData* FindService(const qot::HashStringNS& name) const;
  // Starts from the first server unless already working or done (a done client starts again only
  // when forced). A client without servers fails at once with eResult_CouldNotConnect.
  bool Start(bool force);
  // The type of the server's message for the player (3 for an empty handle); its text.
  u32 GetMessageType() const;
  qot::HashStringNS GetMessage() const;
  // Waiting after a version message: 1 stops (failed), 0 goes on to the services.
  void Decide(s32 stop);
  void AddResultDelegate(const TResultDelegate& delegate);
};

}  // namespace qoz
