#pragma once
// The unique-process table of a community back end: the back end runs one process at a time, started
// through its query manager, and answers any other request while it runs with an error query. The
// back end's own completion callback is the query's delegate; once it has taken what it needs from
// the result it calls GenericFinishProcess, which frees the slot and only then calls the caller's
// delegate, so the caller may start the next process from there.
//
// One slot: nothing ever used more, and a second slot would never be reached.
#include "com/comQuery.h"

namespace qoz::com {

// Why a back end refuses a request.
enum EQueryRefusal : s32 {
  eQueryRefusal_Busy = 0,
  eQueryRefusal_Unregistered = 1,
  eQueryRefusal_UnknownError = 2,
};

// The developer message of a refusal: the back end's log name, then the refusal's text naming the query.
qot::HashStringNS FormatRefusal(const char* logName, EQueryRefusal refusal, const qot::HashStringNS& queryName);

template <class EProcess, class ESubProcess>
class CUniqueProcess {
 public:
  struct TProcess {
    s32 mLastFinished = -1;
    s32 mProcess = -1;
    s32 mSubProcess = -1;
    comQuery mQuery;
    comQuery::TResultDelegate mFinish;
  };
  // One name a back end accepts and the process it starts.
  struct TNamedProcess {
    const qot::HashStringNS* mName;
    EProcess mProcess;
  };

  // An empty query while a process runs; nothing is changed then.
  comQuery GenericStartProcess(EProcess process, ESubProcess subProcess, const qot::HashStringNS& name,
                               const res::CRes* params, const comQuery::TResultDelegate& resultDelegate,
                               const comQuery::TResultDelegate& finishDelegate) {
    if (!Claim(process, subProcess)) return comQuery();
    return Started(mManager.CreateQuery(name, params, resultDelegate), finishDelegate);
  }
  comQuery GenericStartProcessGenericReturnError(EProcess process, ESubProcess subProcess,
                                                 const qot::HashStringNS& name, const res::CRes* params,
                                                 const comQuery::TResultDelegate& resultDelegate,
                                                 const comQuery::TResultDelegate& finishDelegate,
                                                 const qot::HashStringNS& code, const qot::HashStringNS& message) {
    if (!Claim(process, subProcess)) return comQuery();
    return Started(mManager.CreateErrorQuery(name, params, code, message, resultDelegate), finishDelegate);
  }

  void GenericFinishProcess(EProcess process) {
    if (mIndex < 0 || mSlot.mProcess != s32(process)) return;
    mSlot.mLastFinished = s32(process);
    mSlot.mProcess = -1;
    if (mIndex > 0) {
      --mIndex;
      return;
    }
    if (mSlot.mFinish.is_null()) return;
    // Taken out of the slot before the call: the delegate may start the next process, whose query and
    // delegate take the slot and must survive this call.
    const comQuery query = mSlot.mQuery;
    const comQuery::TResultDelegate finish = mSlot.mFinish;
    mSlot.mFinish.reset();
    finish(query);
  }

  bool IsBusy() const { return mIndex >= 0 && mSlot.mProcess != -1 && !IsDropped(); }

  // The request path of a back end: refused while busy; otherwise the first accepted name equal to
  // the request starts its process (sub-process 0) with the back end's completion callback; a name
  // it does not accept, or a process that could not start, is refused. Every refusal is an error
  // query with an empty code and the log name's message, completing through the caller's delegate.
  comQuery SendQuery(const char* logName, const TNamedProcess* accepted, u32 count, const qot::HashStringNS& name,
                     const res::CRes* params, const comQuery::TResultDelegate& ownerCallback,
                     const comQuery::TResultDelegate& delegate) {
    if (IsBusy()) return Refuse(logName, eQueryRefusal_Busy, name, params, delegate);
    comQuery query;
    bool known = false;
    for (u32 i = 0; i < count && !known; ++i) {
      if (*accepted[i].mName != name) continue;
      known = true;
      query = GenericStartProcess(accepted[i].mProcess, ESubProcess(0), name, params, ownerCallback, delegate);
    }
    if (!known) query = Refuse(logName, eQueryRefusal_Unregistered, name, params, delegate);
    if (!query.IsValid()) query = Refuse(logName, eQueryRefusal_UnknownError, name, params, delegate);
    return query;
  }

  // What the owner's completion callback does after its own bookkeeping: finishes the process of
  // the first accepted name equal to the query's.
  void FinishNamed(const TNamedProcess* accepted, u32 count, const comQuery& query) {
    const qot::HashStringNS name = query.GetName();
    for (u32 i = 0; i < count; ++i) {
      if (*accepted[i].mName != name) continue;
      GenericFinishProcess(accepted[i].mProcess);
      return;
    }
  }

  comQuery Refuse(const char* logName, EQueryRefusal refusal, const qot::HashStringNS& name, const res::CRes* params,
                  const comQuery::TResultDelegate& delegate) const {
    return mManager.CreateErrorQuery(name, params, qot::HashStringNS(), FormatRefusal(logName, refusal, name),
                                     delegate);
  }

  const TProcess& GetSlot() const { return mSlot; }
  s32 GetIndex() const { return mIndex; }

  comQueryMgr mManager;

 private:
  // A process whose query can no longer finish (its executors were cleared, or the manager went):
  // nothing will ever call GenericFinishProcess for it, so it holds the slot no longer.
  bool IsDropped() const { return mSlot.mQuery.IsValid() && mSlot.mQuery.Get()->IsDropped(); }

  bool Claim(EProcess process, ESubProcess subProcess) {
    if (IsBusy()) return false;
    mSlot.mProcess = s32(process);
    mSlot.mSubProcess = s32(subProcess);
    mSlot.mFinish.reset();
    return true;
  }

  comQuery Started(const comQuery& query, const comQuery::TResultDelegate& finishDelegate) {
    mSlot.mQuery = query;
    if (!query.IsValid()) {
      // No executor serves the name: nothing would ever finish the process.
      mSlot.mProcess = -1;
      return query;
    }
    mSlot.mFinish = finishDelegate;
    return query;
  }

  TProcess mSlot;
  s32 mIndex = 0;
};

}  // namespace qoz::com
