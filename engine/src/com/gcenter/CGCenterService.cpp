#include "com/gcenter/CGCenterService.h"

#include "com/gcenter/CSession_GCenter.h"
#include "com/gcenter/CSystem_GCenter.h"

namespace qoz::com {

qot::HashStringNS GetGameCenterPlayerId(const CSystem_GCenter* system) {
  const CSession_GCenter* session = system ? system->GetGCenterSession() : nullptr;
  if (!session || !session->IsStarted()) return qot::HashStringNS();
  const comUser user = session->GetLocalUser();
  return user.IsValid() ? user.GetId() : qot::HashStringNS();
}

bool CQueryExec_GCenter::Init(IQueryExecContext* context) {
  End();
  mState = 0;
  mFinished = false;
  mPlatform.reset();
  if (IQueryExec::Init(context)) return true;
  End();
  return false;
}

void CQueryExec_GCenter::DropPlatform() {
  if (!mPlatform) return;
  mPlatform->UnLink();
  mPlatform.reset();
}

void CQueryExec_GCenter::End() {
  if (!mActive) return;
  DropPlatform();
  mRoot = res::CEditResRef();
  IQueryExec::End();
}

void CQueryExec_GCenter::TakePlatform(CGCenterPlatform* platform) {
  mPlatform = platform;
  if (platform) platform->Link(this);
}

void CQueryExec_GCenter::Update() {
  if (mState != 0) return;
  mState = 1;
  mStorage.Clear(0);
  mRoot = mStorage.GetRoot();
  const res::CRes* params = mQuery.GetParams();
  // The platform may answer inside Start and so finish this executor there.
  if (!Start(mQuery.GetName(), resLock(const_cast<res::CRes*>(params))) && !mFinished) FinishFailure();
}

void CQueryExec_GCenter::Cancel(const qot::HashStringNS& reason) {
  if (mFinished && !CancelReplacesResult()) return;
  if (!mFinished) DropPlatform();
  FinishWithError(reason, qot::HashStringNS::Format("Process canceled %s", reason.c_str()));
  mFinished = true;
}

void CQueryExec_GCenter::FinishSuccess() {
  mRoot = mStorage.GetRoot();
  if (!WriteResultRecord(mRoot, true, qot::HashStringNS(), qot::HashStringNS()) || !WriteSuccessPayload(mRoot) ||
      !mQuery.IsValid() || !mQuery.Get()->SetResult(mStorage)) {
    // A document that could not be written is no success.
    FinishFailure();
    return;
  }
  DropPlatform();
  mFinished = true;
}

void CQueryExec_GCenter::FinishFailure() {
  mStorage.Clear(0);
  mRoot = mStorage.GetRoot();
  WriteResultRecord(mRoot, false, qot::HashStringNS(), qot::HashStringNS());
  WriteFailurePayload(mRoot);
  if (mQuery.IsValid()) mQuery.Get()->SetResult(mStorage);
  DropPlatform();
  mFinished = true;
}

}  // namespace qoz::com
