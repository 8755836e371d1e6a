#include "com/gcenter/CSession_GCenter.h"

#include "com/comDocuments.h"
#include "com/comNames.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "qot/mem/CreateObjects.h"
#include "res/EditRes.h"

namespace qoz::com {

namespace {

using qot::HashStringConst;

const char* const kLogName = "CSession_gCenter";
HashStringConst kLogin("login");
HashStringConst kLogout("logout");
HashStringConst kChangeAccountExtraInfo("ChangeAccountExtraInfo");
HashStringConst kConnectionError("CANT_NOT_CONNECT_COMM");
HashStringConst kConnectionErrorText("En Gcenter devolvio un error de conexion");
HashStringConst kUserCancelledText("El usuario pulso el boton de cancel en la pantalla de login en el gcenter");
HashStringConst kLogoutByHost("Logout By Host");

using TProcesses = CUniqueProcess<CSession_GCenter::eProcess, CSession_GCenter::eSubProcess>;

const TProcesses::TNamedProcess kAccepted[] = {
    {&kLogin.Get(), CSession_GCenter::eProcess_Login},
    {&kLogout.Get(), CSession_GCenter::eProcess_Logout},
    {&kChangeAccountExtraInfo.Get(), CSession_GCenter::eProcess_ChangeAccountExtraInfo},
};
constexpr u32 kAcceptedCount = sizeof kAccepted / sizeof kAccepted[0];

bool RequestAuthenticate(CGameKit& kit, const CGameKit::THandler& handler, void*) { return kit.Authenticate(handler); }

}  // namespace

// ---- SessionLogin_GameCenterManager ----

void SessionLogin_GameCenterManager::authenticateLocalUser() {
  if (!mQueryExec) return;
  const CGameKit* kit = GetGameKit();
  if (kit && kit->IsAuthenticated()) {
    Finish();
    return;
  }
  // No layer, or one that cannot take the request: nothing would ever answer, and the login would
  // hold the session's slot for good.
  if (!Send(0, &RequestAuthenticate)) mQueryExec->FinishConnectionError();
}

void SessionLogin_GameCenterManager::OnAnswer(s32, const TGKError& error, const resLock&) {
  if (!mQueryExec) return;
  if (!error.IsError() || error.mCode == CGameKit::kErrorInProgress) {
    Finish();
    return;
  }
  const bool urlDomain = error.mDomain == qot::HashStringNS(CGameKit::kURLDomain);
  // The player's cancel is told apart only when the platform did not lose its connection; every
  // other error of the platform is a failed connection to it, never a login left pending.
  if (error.mCode == CGameKit::kErrorCancelled && !urlDomain)
    mQueryExec->FinishUserCancelled();
  else
    mQueryExec->FinishConnectionError();
}

void SessionLogin_GameCenterManager::Finish() {
  const CGameKit* kit = GetGameKit();
  // The platform names no player until one is authenticated.
  if (!kit || !kit->IsAuthenticated() || kit->GetPlayerId().IsEmpty() || kit->GetAlias().IsEmpty()) {
    mQueryExec->FinishUserCancelled();
    return;
  }
  mQueryExec->FinishLogin(qot::HashStringNS(kit->GetPlayerId().c_str()), kit->GetAlias());
}

// ---- SessionLogin_GameCenterManagerStatic ----

void SessionLogin_GameCenterManagerStatic::UnLink() {
  // Only a layer still installed is still there to leave.
  if (mRegistered && mRegistered == GetGameKit())
    mRegistered->RemoveAuthObserver(CGameKit::TAuthObserver(this, &SessionLogin_GameCenterManagerStatic::authenticationChanged));
  mRegistered = nullptr;
  mSession = nullptr;
}

void SessionLogin_GameCenterManagerStatic::registerForAuthenticationNotification() {
  CGameKit* kit = GetGameKit();
  // Not skipped when the layer seems the one held: a layer made anew may sit where a gone one was.
  // The layer keeps an observer once however often it is added.
  if (!kit) return;
  kit->AddAuthObserver(CGameKit::TAuthObserver(this, &SessionLogin_GameCenterManagerStatic::authenticationChanged));
  mRegistered = kit;
}

void SessionLogin_GameCenterManagerStatic::authenticationChanged(CGameKit& kit) {
  if (!mSession || kit.IsAuthenticated()) return;
  mSession->OnAuthenticationLost();
}

// ---- CQueryExec_SessionLogin_GCenter ----

IQueryExec* CQueryExec_SessionLogin_GCenter::Create(IQueryExecContext* context) {
  CQueryExec_SessionLogin_GCenter* exec = cfg::CreateObject<CQueryExec_SessionLogin_GCenter>(0);
  if (exec) exec->Init(context);
  return exec;
}

bool CQueryExec_SessionLogin_GCenter::Init(IQueryExecContext* context) {
  End();
  mState = 0;
  mFinished = false;
  mPlatform.reset();
  return IQueryExec::Init(context);
}

void CQueryExec_SessionLogin_GCenter::DropPlatform() {
  if (!mPlatform) return;
  mPlatform->UnLink();
  mPlatform.reset();
}

void CQueryExec_SessionLogin_GCenter::End() {
  if (!mActive) return;
  DropPlatform();
  IQueryExec::End();
}

void CQueryExec_SessionLogin_GCenter::Update() {
  if (mState != 0) return;
  mState = 1;
  mPlatform = cfg::CreateObject<SessionLogin_GameCenterManager>(0);
  if (!mPlatform) {
    FinishUserCancelled();
    return;
  }
  mPlatform->Link(this);
  // Held: the platform may answer at once and so end this executor's work inside the call.
  const dtl::CRefPtr<SessionLogin_GameCenterManager> platform = mPlatform;
  platform->authenticateLocalUser();
}

void CQueryExec_SessionLogin_GCenter::Cancel(const qot::HashStringNS& reason) {
  if (!mFinished) DropPlatform();
  FinishWithError(reason, qot::HashStringNS::Format("Process canceled %s", reason.c_str()));
  mFinished = true;
}

void CQueryExec_SessionLogin_GCenter::FinishLogin(const qot::HashStringNS& playerId, const qot::HashStringCS& nick) {
  res::EditRes tree;
  res::EditRes extra;
  res::CRes extraInfo;
  TResultRecord record;
  record.mOk = true;
  if (!res::EditRes::ToRes(extra, extraInfo) ||
      !WriteLoginResult(tree.GetRoot(), record, playerId, nick.c_str(), resLock(&extraInfo)) ||
      !mQuery.IsValid() || !mQuery.Get()->SetResult(tree)) {
    FinishUserCancelled();
    return;
  }
  DropPlatform();
  mFinished = true;
}

void CQueryExec_SessionLogin_GCenter::FinishConnectionError() {
  FinishWithError(kConnectionError.Get(), kConnectionErrorText.Get());
  DropPlatform();
  mFinished = true;
}

void CQueryExec_SessionLogin_GCenter::FinishUserCancelled() {
  FinishWithError(qot::HashStringNS(), kUserCancelledText.Get());
  DropPlatform();
  mFinished = true;
}

// ---- CSession_GCenter ----

CSession_GCenter::~CSession_GCenter() { End(); }

qot::HashStringNS CSession_GCenter::GetType() const { return names::kGCenter.Get(); }

bool CSession_GCenter::Init(CSystem_GCenter* system) {
  End();
  if (!CSession::Init()) {
    End();
    return false;
  }
  mSystem = system;
  mContext.mSession = this;
  mManager = comQueryMgr(cfg::CreateObject<CQueryMgr>(0));
  if (!mManager.Init() ||
      !mManager.RegisterExec(TQueryExecFactory(&CQueryExec_SessionLogin_GCenter::Create), kLogin.Get(), &mContext) ||
      !mManager.RegisterExec(TQueryExecFactory(&CQueryExecImmediateOk::Create), kLogout.Get(), nullptr) ||
      !mManager.RegisterExec(TQueryExecFactory(&CQueryExecImmediateOk::Create), kChangeAccountExtraInfo.Get(),
                             nullptr)) {
    End();
    return false;
  }
  mProcesses.mManager = mManager;
  mObserver = cfg::CreateObject<SessionLogin_GameCenterManagerStatic>(0);
  if (mObserver) {
    mObserver->Link(this);
    mObserver->registerForAuthenticationNotification();
  }
  return true;
}

void CSession_GCenter::End() {
  if (!IsStarted()) return;
  if (mObserver) mObserver->UnLink();
  mObserver.reset();
  mLocalUser.Reset();
  // A running executor holds its query, which holds the manager: dropped here, or they would keep
  // each other for good.
  mManager.ClearExecs();
  mManager.End();
  CSession::Stop();
}

comQuery CSession_GCenter::SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                                     const comQuery::TResultDelegate& delegate) {
  return mProcesses.SendQuery(kLogName, kAccepted, kAcceptedCount, name, params,
                              comQuery::TResultDelegate(this, &CSession_GCenter::OnQueryFinished), delegate);
}

void CSession_GCenter::OnQueryFinished(const comQuery& query) {
  // Held: the caller's delegate, called from here, may let the session go.
  const comSession hold(this);
  const qot::HashStringNS name = query.GetName();
  if (name == kLogin.Get()) {
    if (mProcesses.GetSlot().mProcess == eProcess_Login && query.GetResult()) {
      const resLock result(const_cast<res::CRes*>(query.GetResult()));
      qot::HashStringNS playerId;
      if (ReadResultRecord(result).mOk && mSystem) {
        ReadLoginResult(result, &playerId, nullptr);
        comUser* user = mSystem->FindUser(playerId);
        if (user)
          mSystem->UpdateUser(*user, result);
        else
          user = mSystem->CreateUser(playerId, result);
        if (user) mLocalUser = *user;
        // The layer that logged the player in may have come after this session was made.
        if (mObserver) mObserver->registerForAuthenticationNotification();
      }
    }
    mProcesses.GenericFinishProcess(eProcess_Login);
  } else if (name == kLogout.Get()) {
    mProcesses.GenericFinishProcess(eProcess_Logout);
  } else if (name == kChangeAccountExtraInfo.Get()) {
    mProcesses.GenericFinishProcess(eProcess_ChangeAccountExtraInfo);
  }
}

void CSession_GCenter::OnAuthenticationLost() {
  if (!IsStarted() || !mLocalUser.IsValid()) return;
  // Held: a listener may drop the last outside handle of the session.
  const comSession hold(this);
  Notify(eSessionResult_LogoutByHost, kLogoutByHost.Get());
  mLocalUser.Reset();
}

}  // namespace qoz::com
