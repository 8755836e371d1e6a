#include "com/CReportOffLine.h"

#include "com/CQueryOffLine.h"
#include "com/comDocuments.h"
#include "com/comNames.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ResFile.h"

namespace qoz::com {

namespace {
const char* kLogName = "CReportOffLine";
}  // namespace

CReportOffLine::~CReportOffLine() { CReportOffLine::End(); }

void CReportOffLine::End() {
  if (!mActive) return;
  // The replay's executor points at this queue: it goes before the queue does.
  mManager.ClearExecs();
  mManager.End();
  mSystem.Reset();
  RemoveIdleTask(mQueue, mTask);
  mPending.clear();
  mAdded.clear();
  mFile = res::CRes();
  mCursor = 0;
  mActive = false;
}

int CReportOffLine::RunTask(int, qotTask, dtl::any_ptr&) { return qot::ETaskState_Running; }

bool CReportOffLine::Init(const qot::HashStringNS& communityName, s32 instance) {
  End();
  mActive = true;
  mCommunityName = communityName;
  mInstance = instance;
  CreateIdleTask(qot::HashStringNS(kLogName), mQueue, mTask, qot::TTaskDelegate(this, &CReportOffLine::RunTask));
  mContext.mQueue = this;
  mManager = comQueryMgr(cfg::CreateObject<CQueryMgr>(0));
  mManager.Init();
  mManager.RegisterExec(TQueryExecFactory(&CQueryExecReportOffLine::Create), names::kReportOffLine.Get(), &mContext);
  mProcesses.mManager = mManager;
  return true;
}

bool CReportOffLine::GetFile(char* path, u32 capacity) const {
  return MakeCommunityFile(path, capacity, "ReportOffLine_%s_%d.cfg", mCommunityName.c_str(), mInstance);
}

bool CReportOffLine::Load() {
  mPending.clear();
  mAdded.clear();
  mCursor = 0;
  mFile = res::CRes();
  char path[1024];
  if (!GetFile(path, sizeof path)) return false;
  const qot::io::CFileId id(path);
  if (qot::io::CFileSystem::Instance()->Exists(id)) {
    const bool read = res::LoadResFile(resFileId(id), mFile);
    const resLock root(&mFile);
    const resLock list = root.DictFind(names::kReportPendings.Get());
    bool sound = read && (mFile.GetCellCount() == 0 || (root.GetType() == res::TYPE_DICT &&
                                                          (!list.IsValid() || list.GetType() == res::TYPE_ARRAY))) &&
                 list.GetSize() <= kMaxPending;
    // An entry that is no report cannot be sent, but the reports beside it are still the players':
    // they stay, and only the stray entries are left out of the next save.
    u32 stray = 0;
    for (u32 i = 0; sound && i < list.GetSize(); ++i) {
      if (list.Item(i).GetType() != res::TYPE_DICT) ++stray;
      else sound = mPending.push_back(list.Item(i)) != nullptr;
    }
    if (!sound) {
      mPending.clear();
      QOZ_ASSERT_MSG(false, "%s: \"%s\" is damaged; its reports are not sent and the next save replaces it", kLogName,
                     path);
    } else if (stray) {
      QOZ_ASSERT_MSG(false, "%s: \"%s\" holds %u entries that are no reports; the next save leaves them out", kLogName,
                     path, stray);
    }
  }
  if (!mPending.empty()) return true;
  mFile = res::CRes();
  return false;
}

bool CReportOffLine::Save() {
  char path[1024];
  if (!GetFile(path, sizeof path)) return false;
  res::EditRes edit;
  auto list = edit.GetRoot().AddPair(names::kReportPendings.Get(), res::TYPE_ARRAY);
  bool built = list.ok;
  for (u32 i = 0; built && i < mPending.size(); ++i) built = list.value.Add(mPending[i]).ok;
  for (u32 i = 0; built && i < mAdded.size(); ++i) built = list.value.Add(resLock(&mAdded[i])).ok;
  res::CRes flat;
  if (!built || !res::EditRes::ToRes(edit, flat)) return false;
  return res::SaveResFile(resFileId(qot::io::CFileId(path)), flat, res::ECompressionType::NONE);
}

bool CReportOffLine::Add(const qot::HashStringNS& reportName, const res::CRes* params) {
  if (!mUser.IsValid() || CarriesPassword(reportName)) return false;
  const bool replaying = mProcesses.IsBusy();
  if (!replaying) Load();
  if (mPending.size() + mAdded.size() >= kMaxPending) {
    if (!replaying) {
      mPending.clear();
      mFile = res::CRes();
    }
    return false;
  }
  // The record on its own, so that it can sit after the list without being part of its walk.
  res::EditRes edit;
  auto holder = edit.GetRoot().AddPair(names::kReportPendings.Get(), res::TYPE_ARRAY);
  res::CRes record;
  res::CRes paramsCopy;
  if (params) paramsCopy = *params;
  const resLock paramsLock = paramsCopy.GetCellCount() ? resLock(&paramsCopy) : resLock();
  res::CRes wrapped;
  if (!holder.ok || !WritePendingReport(holder.value, mUser.GetId(), reportName, paramsLock) ||
      !res::EditRes::ToRes(edit, wrapped))
    return false;
  record = res::CRes(resLock(&wrapped).DictFind(names::kReportPendings.Get()).Item(0u));
  if (record.GetCellCount() == 0 || !mAdded.push_back(record)) return false;
  const bool saved = Save();
  if (!replaying) {
    mPending.clear();
    mAdded.clear();
    mFile = res::CRes();
  } else if (!saved) {
    // Not written: the caller hears so, and it must not reach the file with a later save.
    mAdded.pop_back();
  }
  return saved;
}

bool CReportOffLine::RemoveAtCursor() {
  if (mCursor >= mPending.size()) return false;
  mPending.erase(mPending.begin() + mCursor);
  return Save();
}

comQuery CReportOffLine::SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                                   const comQuery::TResultDelegate& delegate) {
  if (name != names::kReportOffLine.Get() || mProcesses.IsBusy()) return comQuery();
  const comQuery query = mProcesses.GenericStartProcess(eProcess_ReportOffLine, eSubProcess_None, name, params,
                                                        comQuery::TResultDelegate(this, &CReportOffLine::OnReplayDone),
                                                        delegate);
  if (!query.IsValid()) return query;
  mUser = mSystem.GetSession().GetLocalUser();
  Load();
  return query;
}

void CReportOffLine::OnReplayDone(const comQuery& query) {
  if (query.GetName() != names::kReportOffLine.Get()) return;
  // What was added during the walk is in the file now; the next Load reads it from there.
  mAdded.clear();
  mProcesses.GenericFinishProcess(eProcess_ReportOffLine);
}

// ---- the replay ----

IQueryExec* CQueryExecReportOffLine::Create(IQueryExecContext* context) {
  CQueryExecReportOffLine* exec = cfg::CreateObject<CQueryExecReportOffLine>(0);
  if (!exec) return nullptr;
  exec->Init(context);
  exec->mQueue = context ? static_cast<CReportOffLine::TContext*>(context)->mQueue : nullptr;
  return exec;
}

void CQueryExecReportOffLine::SendNext() {
  CReportOffLine* queue = mQueue;
  const comUser& user = queue->GetUser();
  const qot::HashStringNS me = user.GetId();
  while (user.IsValid()) {
    const resLock* record = queue->GetPendingAtCursor();
    if (!record) break;
    qot::HashStringNS playerId, type;
    resLock params;
    ReadPendingReport(*record, &playerId, &type, &params);
    if (playerId != me) {
      queue->SkipAtCursor();
      continue;
    }
    const res::CRes copy = params.IsValid() ? res::CRes(params) : res::CRes();
    mSent = queue->GetSystem().SendQuery(type, &copy, comQuery::TResultDelegate());
    mState = mSent.IsValid() ? 2 : 3;
    return;
  }
  mState = 3;
}

void CQueryExecReportOffLine::OnSent() {
  const comQuery sent = mSent;
  mSent.Reset();
  const bool accepted = sent.IsFinished() && ReadResultRecord(resLock(const_cast<res::CRes*>(sent.GetResult()))).mOk;
  if (accepted) {
    const bool saved = mQueue->RemoveAtCursor();
    mState = !saved || mCancelRequested ? 3 : 1;
    return;
  }
  if (mCancelRequested) {
    mState = 3;
    return;
  }
  mQueue->SkipAtCursor();
  mState = 1;
}

void CQueryExecReportOffLine::Update() {
  if (mFinished || !mQueue) return;
  switch (mState) {
    case 0:
      mState = 1;
      return;
    case 1:
      SendNext();
      break;
    case 2: {
      // A report query dropped by its manager will never finish: it counts as refused.
      if (mSent.IsFinished() || (mSent.IsValid() && mSent.Get()->IsDropped())) {
        OnSent();
        break;
      }
      const comSystem& system = mQueue->GetSystem();
      if ((!system.IsValid() || !system.IsConnected()) && !mCancelRequested)
        Cancel(qot::HashStringNS("CANT_NOT_CONNECT_COMM"));
      return;
    }
    default:
      break;
  }
  if (mState == 3 && !mFinished) {
    mFinished = true;
    FinishOk();
  }
}

void CQueryExecReportOffLine::Cancel(const qot::HashStringNS& reason) {
  if (mFinished) return;
  if (mState == 2 && mSent.IsValid()) {
    mCancelRequested = true;
    mSent.Cancel(reason);
    return;
  }
  mFinished = true;
  FinishWithError(reason, qot::HashStringNS::Format("Process canceled %s", reason.c_str()));
}

}  // namespace qoz::com
