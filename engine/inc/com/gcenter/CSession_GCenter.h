#pragma once
// The Game Center login session: the object behind a comSession of the Game Center community. It
// logs the local player in through the platform layer (CGameKit), keeps that player as its local
// user, and answers "login", "logout" and "ChangeAccountExtraInfo", one at a time. Its observer
// hears the layer lose the player's authentication and tells the session's listeners "Logout By
// Host".
#include "com/CUniqueProcess.h"
#include "com/comCommunityObjects.h"
#include "com/gcenter/CCommunityService.h"
#include "com/gcenter/CGameKitObject.h"
#include "qot/dtl/CRefPtr.h"

namespace qoz::com {

class CSystem_GCenter;
class CSession_GCenter;
class CQueryExec_SessionLogin_GCenter;

// One authentication of the local player for one login executor.
class SessionLogin_GameCenterManager : public CGameKitObject {
 public:
  void Link(CQueryExec_SessionLogin_GCenter* exec) { mQueryExec = exec; }
  void UnLink() { mQueryExec = nullptr; }
  void authenticateLocalUser();

 protected:
  void OnAnswer(s32 op, const TGKError& error, const resLock& answer) override;

 private:
  // Step 4: the local player's identifier and alias decide.
  void Finish();

  CQueryExec_SessionLogin_GCenter* mQueryExec = nullptr;
};

// The observer of the player's authentication, linked to its session.
class SessionLogin_GameCenterManagerStatic : public dtl::CRefCount {
 public:
  ~SessionLogin_GameCenterManagerStatic() override { UnLink(); }
  void Link(CSession_GCenter* session) { mSession = session; }
  // Also leaves the layer it registered with.
  void UnLink();
  void registerForAuthenticationNotification();
  void authenticationChanged(CGameKit& kit);

 private:
  CSession_GCenter* mSession = nullptr;
  CGameKit* mRegistered = nullptr;
};

class CQueryExec_SessionLogin_GCenter : public IQueryExec {
 public:
  static IQueryExec* Create(IQueryExecContext* context);
  ~CQueryExec_SessionLogin_GCenter() override { CQueryExec_SessionLogin_GCenter::End(); }

  bool Init(IQueryExecContext* context);
  void End() override;
  void Update() override;
  bool IsFinished() const override { return mFinished; }
  void Cancel(const qot::HashStringNS& reason) override;

  // The platform object's answers.
  void FinishLogin(const qot::HashStringNS& playerId, const qot::HashStringCS& nick);
  void FinishConnectionError();
  void FinishUserCancelled();

  s32 GetState() const { return mState; }

 private:
  void DropPlatform();

  s32 mState = 0;
  dtl::CRefPtr<SessionLogin_GameCenterManager> mPlatform;
  bool mFinished = false;
};

class CSession_GCenter : public CSession, public CCommunityService {
 public:
  enum eProcess : s32 { eProcess_Login = 0, eProcess_Logout = 1, eProcess_ChangeAccountExtraInfo = 2 };
  enum eSubProcess : s32 { eSubProcess_None = 0 };

  ~CSession_GCenter() override;

  bool Init(CSystem_GCenter* system);
  void End();
  void Stop() override { End(); }

  qot::HashStringNS GetType() const override;
  comUser GetLocalUser() const override { return mLocalUser; }
  comQuery SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                     const comQuery::TResultDelegate& delegate) override;
  bool IsBusy() const override { return mProcesses.IsBusy(); }

  // From the observer: the layer no longer holds the local player as authenticated.
  void OnAuthenticationLost();

  CSystem_GCenter* GetSystem() const { return mSystem; }
  const comQueryMgr& GetQueryMgr() const { return mManager; }
  SessionLogin_GameCenterManagerStatic* GetObserver() const { return mObserver.get(); }

 private:
  struct TContext : IQueryExecContext {
    CSession_GCenter* mSession = nullptr;
  };
  void OnQueryFinished(const comQuery& query);

  dtl::CRefPtr<SessionLogin_GameCenterManagerStatic> mObserver;
  comQueryMgr mManager;
  TContext mContext;
  CSystem_GCenter* mSystem = nullptr;
  comUser mLocalUser;
  CUniqueProcess<eProcess, eSubProcess> mProcesses;
};

}  // namespace qoz::com
