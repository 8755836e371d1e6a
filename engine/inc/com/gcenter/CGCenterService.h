#pragma once
// The skeleton the Game Center services share (achievements, leaderboards, friends): a service
// that takes named queries through its own query manager and one-process table, an executor per
// query that starts the work on the platform at its first update, and a platform object per run
// that makes the layer's calls and writes the answer into the executor's result document.
//
// Every path that cannot reach the platform (no platform object, no layer, a layer that refuses
// the request) finishes the query with failure, so the service's slot is always freed.
#include "com/CUniqueProcess.h"
#include "com/comCommunityObjects.h"
#include "com/comDocuments.h"
#include "com/gcenter/CCommunityService.h"
#include "com/gcenter/CGameKitObject.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/mem/CreateObjects.h"
#include "res/EditRes.h"

namespace qoz::com {

class CSystem_GCenter;

// The local player's id as the services need it: the session's local user when the session is
// active, else the empty id.
qot::HashStringNS GetGameCenterPlayerId(const CSystem_GCenter* system);

class CQueryExec_GCenter;

// A platform object linked to a skeleton executor.
class CGCenterPlatform : public CGameKitObject {
 public:
  void Link(CQueryExec_GCenter* exec) { mQueryExec = exec; }
  void UnLink() { mQueryExec = nullptr; }
  CQueryExec_GCenter* GetQueryExec() const { return mQueryExec; }

 protected:
  CQueryExec_GCenter* mQueryExec = nullptr;
};

// The executor of a service: state 0 until the platform work has started, then 1.
class CQueryExec_GCenter : public IQueryExec {
 public:
  ~CQueryExec_GCenter() override { CQueryExec_GCenter::End(); }

  bool Init(IQueryExecContext* context);
  void End() override;
  void Update() override;
  bool IsFinished() const override { return mFinished; }
  void Cancel(const qot::HashStringNS& reason) override;

  // The platform object's answers: "Response" 1 or 0 without messages beside the payload. The
  // payload a success carries is what the platform object wrote through the executor's cursors;
  // a failure carries none of it.
  void FinishSuccess();
  void FinishFailure();
  // The result document the platform object writes into.
  res::CEditResRef GetRoot() const { return mRoot; }

  s32 GetState() const { return mState; }
  CGCenterPlatform* GetPlatform() const { return mPlatform.get(); }

 protected:
  // Makes the cursors the query needs in the result document, creates and links the platform
  // object and sends it its start; false when the work cannot start (the query then fails).
  virtual bool Start(const qot::HashStringNS& name, const resLock& params) = 0;
  // What a success adds after the result record, and what a failure carries.
  virtual bool WriteSuccessPayload(res::CEditResRef) { return true; }
  virtual void WriteFailurePayload(res::CEditResRef) {}
  // Links the new platform object to this executor and keeps it for the run.
  void TakePlatform(CGCenterPlatform* platform);
  // After a finish: the friends executor lets a cancel replace its stored result.
  virtual bool CancelReplacesResult() const { return false; }
  // Unlinks and lets the platform object go.
  virtual void DropPlatform();

  s32 mState = 0;
  dtl::CRefPtr<CGCenterPlatform> mPlatform;
  bool mFinished = false;
  res::EditRes mStorage;
  res::CEditResRef mRoot;
};

// The service: TBase is the online layer's object of its kind, TProcess its process numbers.
template <class TBase, class TProcess>
class CGCenterService : public TBase, public CCommunityService {
 public:
  enum eSubProcess : s32 { eSubProcess_None = 0 };
  using TProcesses = CUniqueProcess<TProcess, eSubProcess>;
  using TNamedProcess = typename TProcesses::TNamedProcess;
  struct TContext : IQueryExecContext {
    CGCenterService* mService = nullptr;
  };

  ~CGCenterService() override { End(); }

  bool Init(CSystem_GCenter* system) {
    End();
    const bool base = TBase::Init();
    mSystem = system;
    mContext.mService = this;
    mManager = comQueryMgr(cfg::CreateObject<CQueryMgr>(0));
    u32 count = 0;
    const TNamedProcess* names = GetNames(count);
    bool registered = mManager.Init();
    for (u32 i = 0; registered && i < count; ++i)
      registered = mManager.RegisterExec(TQueryExecFactory(this, &CGCenterService::MakeExec), *names[i].mName,
                                         &mContext);
    mProcesses.mManager = mManager;
    if (!base || !registered) {
      End();
      return false;
    }
    return true;
  }

  // The lists and the process table stay until the object goes.
  void End() {
    if (!TBase::IsStarted()) return;
    OnEnd();
    // Its executors work for this service: none runs on after it.
    mManager.ClearExecs();
    mManager.End();
    TBase::Stop();
  }
  void Stop() override { End(); }

  comQuery SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                     const comQuery::TResultDelegate& delegate) override {
    u32 count = 0;
    const TNamedProcess* names = GetNames(count);
    return mProcesses.SendQuery(GetLogName(), names, count, name, params, Callback(), delegate);
  }
  bool IsBusy() const override { return mProcesses.IsBusy(); }

  CSystem_GCenter* GetSystem() const { return mSystem; }
  const comQueryMgr& GetQueryMgr() const { return mManager; }

 protected:
  virtual const char* GetLogName() const = 0;
  virtual const TNamedProcess* GetNames(u32& count) const = 0;
  virtual CQueryExec_GCenter* CreateExec() = 0;
  // The service's bookkeeping of a finished query, before its process is finished.
  virtual void OnFinished(const comQuery&) {}
  // What the service drops at its End.
  virtual void OnEnd() {}

  comQuery::TResultDelegate Callback() { return comQuery::TResultDelegate(this, &CGCenterService::OnQueryFinished); }
  // A refusal of the service's own checks: the process starts and fails at the next tick.
  comQuery StartError(TProcess process, const qot::HashStringNS& name, const res::CRes* params,
                      const qot::HashStringNS& message, const comQuery::TResultDelegate& delegate) {
    return mProcesses.GenericStartProcessGenericReturnError(process, eSubProcess_None, name, params, Callback(),
                                                            delegate, qot::HashStringNS(), message);
  }
  comQuery Start(TProcess process, const qot::HashStringNS& name, const res::CRes* params,
                 const comQuery::TResultDelegate& delegate) {
    return mProcesses.GenericStartProcess(process, eSubProcess_None, name, params, Callback(), delegate);
  }

  comQueryMgr mManager;
  TContext mContext;
  CSystem_GCenter* mSystem = nullptr;
  TProcesses mProcesses;

 private:
  IQueryExec* MakeExec(IQueryExecContext* context) {
    CQueryExec_GCenter* exec = CreateExec();
    if (exec) exec->Init(context);
    return exec;
  }
  void OnQueryFinished(const comQuery& query) {
    // Held: the caller's delegate, called from here, may let the service go.
    const dtl::CRefPtr<TBase> hold(this);
    OnFinished(query);
    u32 count = 0;
    const TNamedProcess* names = GetNames(count);
    mProcesses.FinishNamed(names, count, query);
  }
};

}  // namespace qoz::com
