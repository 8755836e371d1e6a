#include "qot/debug/CDebugService_ClientBindings.h"

#include "numeric/GVec.h"
#include "qot/bindings/CExpose.h"
#include "qot/debug/RemoteFormTables.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/net/NetUpdate.h"
#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

namespace bp = qot::bindingparams;

struct CDebugService_ClientBindings::TMessages {
  // Sent.
  qotNetMsgDesc isInsideLayoutEditRes, doBindingAction, doSetProperties, propertyChanged, actionChanged, treeNodeEvent,
      exposerEvent, queryUserValueRes, attachEvent, requestActions, requestProperties;
  // Handled.
  qotNetMsgDesc dettachBinding, deleteBinding, focusAttachedControl, stopLoadingLock, registerImage, unRegisterImage,
      refreshBindingsType, beginLayoutEdit, endLayoutEdit, isInsideLayoutEdit;
  qotNetMsgDesc refreshAttach, attachBinding, bindingActions, bindingProperties, queryUserValue, startLoadingLock,
      setFileSystemRoot, sendAttachCmd, refreshBinding, eventHandlerResponse, doActionResponse;
  qotNetMsgDesc showMsgBox;
};

namespace {

HashStringNS N(const char* text) { return HashStringNS(text); }

using remoteform::NewTable;

u64 SystemClock() { return sal::GetTickMs(); }

// A text payload: the bytes up to the first NUL. False for one longer than the name buffer's
// kMaxText characters: a cut name could name another attach.
bool ReadText(const u8* bytes, s32 size, HashStringNS& out) {
  if (size < 0 || u32(size) > CDebugService_ClientBindings::kMaxText || (size > 0 && !bytes)) return false;
  u32 length = 0;
  while (length < u32(size) && bytes[length]) ++length;
  out = length ? HashStringNS(reinterpret_cast<const char*>(bytes), length) : HashStringNS();
  return true;
}

bool ReadU32(const u8* bytes, s32 size, u32 at, u32& out) {
  if (!bytes || size < 0 || u64(at) + 4 > u64(size)) return false;
  out = u32(bytes[at]) | u32(bytes[at + 1]) << 8 | u32(bytes[at + 2]) << 16 | u32(bytes[at + 3]) << 24;
  return true;
}

template <class T>
T ValueOr(const CPropTable& table, const char* name, const T& fallback) {
  const T* value = table.HasBody() ? table.FindValue<T>(N(name)) : nullptr;
  return value ? *value : fallback;
}

// A bound object parameter that is one of the given mirrors.
bool IsMirrorIn(const qotBindedObj& value, const dtl::vector<CRemoteBindedObj*>& mirrors) {
  if (!value.IsValid()) return false;
  for (const CRemoteBindedObj* mirror : mirrors)
    if (value.GetConstObject() == mirror) return true;
  return false;
}

void ClearValueIn(CPropTable& table, const dtl::vector<CRemoteBindedObj*>& mirrors) {
  if (!table.HasBody()) return;
  const int pos = table.Find<qotBindedObj>(bp::Value<qotBindedObj>::Name());
  if (pos < 0) return;
  const qotBindedObj* value = table.GetValue<qotBindedObj>(u32(pos));
  if (value && IsMirrorIn(*value, mirrors)) *table.GetValueW<qotBindedObj>(u32(pos)) = qotBindedObj();
}

HashStringNS AttachIdOf(const CPropTable& table) {
  const HashStringNS* id = table.HasBody() ? table.FindValue<HashStringNS>(bp::AttachId::Name()) : nullptr;
  return id ? *id : HashStringNS();
}

// The attach among the tables of a "SubAttaches" vector; depth-bounded, since the tables came from
// the server.
bool FindIn(const CPropTable& table, const HashStringNS& id, CPropTable& out, u32 depth) {
  if (depth > CDebugService_ClientBindings::kMaxDepth) return false;
  const dtl::vector<CPropTable>* subs =
      table.HasBody() ? table.FindValue<dtl::vector<CPropTable>>(bp::SubAttaches::Name()) : nullptr;
  if (!subs) return false;
  for (const CPropTable& sub : *subs) {
    const HashStringNS subId = AttachIdOf(sub);
    if (subId == id) {
      out = sub;
      return true;
    }
    HashStringNS rest;
    if (MatchAttachId(subId, id, rest) == kAttachIdDescend) return FindIn(sub, rest, out, depth + 1);
  }
  return false;
}

}  // namespace

CDebugService_ClientBindings::CDebugService_ClientBindings() : mClock(&SystemClock) {
  mForm.SetClient(this);
  mForm.SetAttachLookup(CClientRemoteForm::TAttachLookup(this, &CDebugService_ClientBindings::FindAttach));
}

CDebugService_ClientBindings::~CDebugService_ClientBindings() { CDebugService_ClientBindings::Detach(); }

bool CDebugService_ClientBindings::Init(CDebugMgr* manager) {
  Shutdown();
  if (!CDebugService::Attach(manager, N("Bindings"))) {
    Detach();
    return false;
  }
  mMsgs = cfg::CreateObject<TMessages>(0);
  if (!mMsgs) {
    Detach();
    return false;
  }
  mInitialised = true;
  mRootMirror = nullptr;
  mDisconnectPending = false;
  mConnected = false;
  RegisterRemoteBindedObjBindings();
  return true;
}

void CDebugService_ClientBindings::Shutdown() {
  if (mInitialised) {
    // A session still open gives the inspector back what it had.
    if (mSnapshotKept) {
      Reset();
    } else {
      EndWait();
      UnsubscribeHandlers();
      DestroyPending();
      ForgetImages();
      ForgetMirrors(mForm.GetMirrors());
      mForm.Clear();
      mRootMirror = nullptr;
      mAttaches.clear();
    }
    mConnected = false;
    mDisconnectPending = false;
    mReconnectPending = false;
    UnregisterRemoteBindedObjBindings();
    ExposeDeleteAttachSet(N("AntesConexion"));
    mInitialised = false;
  }
  if (mMsgs) cfg::DestroyObject(0, mMsgs);
  mMsgs = nullptr;
}

void CDebugService_ClientBindings::Detach() {
  Shutdown();
  CDebugService::Detach();
}

u32 CDebugService_ClientBindings::GetPendingCount() const {
  u32 count = 0;
  for (u32 i = mPendingHead; i < mPending.size(); ++i) count += mPending[i] ? 1 : 0;
  return count;
}

// ---- the session ----

void CDebugService_ClientBindings::OnConnected() {
  if (!mInitialised) return;
  // A second report of the same session changes nothing.
  if (mConnected && mSubscribed) return;
  if (mDisconnectPending) {
    // The wait under way still reads the old session's mirrors: it ends first (the link is still
    // down for it), and the next Update resets and begins this session.
    if (!IsIdle()) {
      mReconnectPending = true;
      return;
    }
    Reset();
  }
  mConnected = true;
  if (!mSnapshotKept) {
    ExposeStoreAttachSet(N("AntesConexion"));
    mOwnRoot = ExposeGetFileSystemRoot();
    mSnapshotKept = true;
  }
  ExposeDetachAll();
  SubscribeHandlers();
}

void CDebugService_ClientBindings::OnDisconnected() {
  mReconnectPending = false;
  if (!mInitialised || (!mConnected && !mSubscribed)) return;
  if (IsIdle()) {
    Reset();
    return;
  }
  // Ends the wait under way; the next Update cleans up.
  mDisconnectPending = true;
  mConnected = false;
}

void CDebugService_ClientBindings::SubscribeHandlers() {
  if (mSubscribed || !mMsgs) return;
  TMessages& m = *mMsgs;
  m.isInsideLayoutEditRes = GetMsgDesc("IsInsideLayOutEditRes", nullptr);
  m.doBindingAction = GetMsgDescRes("DoBindingAction");
  m.doSetProperties = GetMsgDescRes("DoSetProperties");
  m.propertyChanged = GetMsgDescRes("PropertyChangedDelegate");
  m.actionChanged = GetMsgDescRes("ActionChangedDelegate");
  m.treeNodeEvent = GetMsgDescRes("TreeNodeEventDelegate");
  m.exposerEvent = GetMsgDescRes("ExposerEventDelegate");
  m.queryUserValueRes = GetMsgDescRes("QueryUserValueRes");
  m.attachEvent = GetMsgDescRes("AttachEventHandlerDelegate");
  m.requestActions = GetMsgDescRes("RequestActions");
  m.requestProperties = GetMsgDescRes("RequestProperties");
  using S = CDebugService_ClientBindings;
  m.dettachBinding = RegisterRawHandler("DettachBinding", TRawHandler(this, &S::OnDettachBinding));
  m.deleteBinding = RegisterRawHandler("DeleteBinding", TRawHandler(this, &S::OnDeleteBinding));
  m.focusAttachedControl = RegisterRawHandler("FocusAttachedControl", TRawHandler(this, &S::OnFocusAttachedControl));
  m.stopLoadingLock = RegisterRawHandler("StopLoadingLock", TRawHandler(this, &S::OnStopLoadingLock));
  m.registerImage = RegisterRawHandler("RegisterImage", TRawHandler(this, &S::OnRegisterImage));
  m.unRegisterImage = RegisterRawHandler("UnRegisterImage", TRawHandler(this, &S::OnUnRegisterImage));
  m.refreshBindingsType = RegisterRawHandler("RefreshBindingsType", TRawHandler(this, &S::OnRefreshBindingsType));
  m.beginLayoutEdit = RegisterRawHandler("BeginLayOutEdit", TRawHandler(this, &S::OnBeginLayoutEdit));
  m.endLayoutEdit = RegisterRawHandler("EndLayoutEdit", TRawHandler(this, &S::OnEndLayoutEdit));
  m.isInsideLayoutEdit = RegisterRawHandler("IsInsideLayoutEdit", TRawHandler(this, &S::OnIsInsideLayoutEdit));
  m.refreshAttach = RegisterResHandler("RefreshAttach", TResHandler(this, &S::OnRefreshAttach));
  m.attachBinding = RegisterResHandler("AttachBinding", TResHandler(this, &S::OnAttachBinding));
  m.bindingActions = RegisterResHandler("BindingActions", TResHandler(this, &S::OnBindingActions));
  m.bindingProperties = RegisterResHandler("BindingProperties", TResHandler(this, &S::OnBindingProperties));
  m.queryUserValue = RegisterResHandler("QueryUserValue", TResHandler(this, &S::OnQueryUserValue));
  m.startLoadingLock = RegisterResHandler("StartLoadingLock", TResHandler(this, &S::OnStartLoadingLock));
  m.setFileSystemRoot = RegisterResHandler("SetFileSystemRoot", TResHandler(this, &S::OnSetFileSystemRoot));
  m.sendAttachCmd = RegisterResHandler("SendAttachCmd", TResHandler(this, &S::OnSendAttachCmd));
  m.refreshBinding = RegisterResHandler("RefreshBinding", TResHandler(this, &S::OnRefreshBinding));
  m.eventHandlerResponse = RegisterResHandler("EventHandlerResponse", TResHandler(this, &S::OnEventHandlerResponse));
  m.doActionResponse = RegisterResHandler("DoActionResponse", TResHandler(this, &S::OnDoActionResponse));
  m.showMsgBox = RegisterPropTableHandler("ShowMsgBox", TPropTableHandler(this, &S::OnShowMsgBox));
  mSubscribed = true;
}

void CDebugService_ClientBindings::UnsubscribeHandlers() {
  if (!mSubscribed || !mMsgs) return;
  mSubscribed = false;
  TMessages& m = *mMsgs;
  using S = CDebugService_ClientBindings;
  UnregisterRawHandler(m.dettachBinding, TRawHandler(this, &S::OnDettachBinding));
  UnregisterRawHandler(m.deleteBinding, TRawHandler(this, &S::OnDeleteBinding));
  UnregisterRawHandler(m.focusAttachedControl, TRawHandler(this, &S::OnFocusAttachedControl));
  UnregisterRawHandler(m.stopLoadingLock, TRawHandler(this, &S::OnStopLoadingLock));
  UnregisterRawHandler(m.registerImage, TRawHandler(this, &S::OnRegisterImage));
  UnregisterRawHandler(m.unRegisterImage, TRawHandler(this, &S::OnUnRegisterImage));
  UnregisterRawHandler(m.refreshBindingsType, TRawHandler(this, &S::OnRefreshBindingsType));
  UnregisterRawHandler(m.beginLayoutEdit, TRawHandler(this, &S::OnBeginLayoutEdit));
  UnregisterRawHandler(m.endLayoutEdit, TRawHandler(this, &S::OnEndLayoutEdit));
  UnregisterRawHandler(m.isInsideLayoutEdit, TRawHandler(this, &S::OnIsInsideLayoutEdit));
  UnregisterResHandler(m.refreshAttach, TResHandler(this, &S::OnRefreshAttach));
  UnregisterResHandler(m.attachBinding, TResHandler(this, &S::OnAttachBinding));
  UnregisterResHandler(m.bindingActions, TResHandler(this, &S::OnBindingActions));
  UnregisterResHandler(m.bindingProperties, TResHandler(this, &S::OnBindingProperties));
  UnregisterResHandler(m.queryUserValue, TResHandler(this, &S::OnQueryUserValue));
  UnregisterResHandler(m.startLoadingLock, TResHandler(this, &S::OnStartLoadingLock));
  UnregisterResHandler(m.setFileSystemRoot, TResHandler(this, &S::OnSetFileSystemRoot));
  UnregisterResHandler(m.sendAttachCmd, TResHandler(this, &S::OnSendAttachCmd));
  UnregisterResHandler(m.refreshBinding, TResHandler(this, &S::OnRefreshBinding));
  UnregisterResHandler(m.eventHandlerResponse, TResHandler(this, &S::OnEventHandlerResponse));
  UnregisterResHandler(m.doActionResponse, TResHandler(this, &S::OnDoActionResponse));
  UnregisterPropTableHandler(m.showMsgBox, TPropTableHandler(this, &S::OnShowMsgBox));
  *mMsgs = TMessages();
}

void CDebugService_ClientBindings::ForgetMirrors(const dtl::vector<CRemoteBindedObj*>& mirrors) {
  const dtl::vector<CRemoteBindedObj*> held(mirrors);
  for (CRemoteBindedObj* mirror : held) {
    if (mirror == mRootMirror) {
      // The inspector's root must not name a mirror that is going.
      ExposeSetFileSystemRoot(mOwnRoot);
      mRootMirror = nullptr;
    }
    if (mirror->GetBindedObj().IsValid()) ExposeObjectDestroyed(mirror->GetBindedObj());
  }
}

void CDebugService_ClientBindings::Reset() {
  mDisconnectPending = false;
  mReconnectPending = false;
  mConnected = false;
  EndWait();
  mResponse = CPropTable();
  UnsubscribeHandlers();
  DestroyPending();
  // The server's attaches go whatever they are marked: one marked "IgnoreDettachAll" would outlive
  // the session with delegates to the proxies destroyed below.
  for (const qotBB_Attach& attach : dtl::vector<qotBB_Attach>(mAttaches)) ExposeDetach(attach.GetAttachId());
  ForgetImages();
  ForgetMirrors(mForm.GetMirrors());
  mForm.Clear();
  mRootMirror = nullptr;
  ExposeDetachAll();
  mAttaches.clear();
  if (mSnapshotKept) {
    ExposeSetFileSystemRoot(mOwnRoot);
    ExposeRestoreAttachSet(N("AntesConexion"));
    ExposeDeleteAttachSet(N("AntesConexion"));
    mOwnRoot = qotBindedObj();
    mSnapshotKept = false;
  }
}

void CDebugService_ClientBindings::Update() {
  if (!mInitialised) return;
  // Each frame's first look at a mirror asks the server again.
  for (CRemoteBindedObj* mirror : mForm.GetMirrors()) mirror->ResetTimes();
  if (!IsIdle()) return;
  if (mDisconnectPending) {
    const bool again = mReconnectPending;
    Reset();
    if (again) OnConnected();
    return;
  }
  if (!mConnected) return;
  while (IsIdle() && mConnected && !mDisconnectPending && mPendingHead < mPending.size()) {
    TPendingTask* task = mPending[mPendingHead];
    mPending[mPendingHead++] = nullptr;
    if (mPendingHead == mPending.size()) {
      mPending.clear();
      mPendingHead = 0;
    }
    if (!task) continue;
    Release();
    RunTask(*task);
    cfg::DestroyObject(0, task);
  }
}

// ---- waiting ----

void CDebugService_ClientBindings::EndWait() {
  mState = eIdle;
  mAwaitedPointer = 0;
  mAwaitedType = 0;
  mAwaitedHandler = HashStringNS();
  mResponseReceived = true;
}

void CDebugService_ClientBindings::WaitForResponse() {
  const u64 start = mClock();
  u32 rounds = 0;
  for (;;) {
    NetUpdate();
    CQueueManager::Update(GetQueueManager());
    sal::SleepMs(kWaitStepMs);
    ++rounds;
    const u64 now = mClock();
    const u64 elapsed = now >= start ? now - start : 0;
    // A stepped clock stands still within a frame: the rounds count the time instead.
    if (elapsed >= kWaitMs || (sal::IsClockStepped() && rounds >= kWaitMs / kWaitStepMs)) {
      EndWait();
      return;
    }
    if (mResponseReceived || !mConnected) return;
  }
}

// ---- requests of the local inspector ----

void CDebugService_ClientBindings::RequestGetProperties(CPropTable& out, CRemoteBindedObj& object) {
  // One wait at a time: a query made while another waits gets what the mirror holds.
  if (CanRequest() && IsIdle() && !object.PropertiesReceived()) {
    mAwaitedPointer = s32(object.GetRemotePointer());
    mAwaitedType = object.GetRemoteTypeId();
    mState = eWaitProperties;
    mResponseReceived = false;
    CPropTable request = NewTable();
    CClientRemoteForm::WriteRemoteId(object, request);
    SendTable(mMsgs->requestProperties, request);
    WaitForResponse();
    EndWait();
  }
  // A copy: the binding manager empties the caller's table before each query, which would empty the
  // cache itself for a caller asking twice with the same table.
  CPropTable cached;
  object.GetProperties(cached);
  out = cached.HasBody() ? cached.Clone() : NewTable();
}

void CDebugService_ClientBindings::RequestGetActions(CPropTable& out, CRemoteBindedObj& object) {
  if (CanRequest() && IsIdle() && !object.ActionsReceived()) {
    mAwaitedPointer = s32(object.GetRemotePointer());
    mAwaitedType = object.GetRemoteTypeId();
    mState = eWaitActions;
    mResponseReceived = false;
    CPropTable request = NewTable();
    CClientRemoteForm::WriteRemoteId(object, request);
    SendTable(mMsgs->requestActions, request);
    WaitForResponse();
    EndWait();
  }
  CPropTable cached;
  object.GetActions(cached);
  out = cached.HasBody() ? cached.Clone() : NewTable();
}

void CDebugService_ClientBindings::RequestSetProperties(CRemoteBindedObj& object, CPropTable& values) {
  if (!CanRequest()) return;
  CPropTable request = NewTable();
  CClientRemoteForm::WriteRemoteId(object, request);
  request.Add<CPropTable>(N("properties"), values.HasBody() ? values.Clone() : NewTable());
  object.ResetTimes();
  SendTable(mMsgs->doSetProperties, request);
}

void CDebugService_ClientBindings::RequestDoAction(CRemoteBindedObj& object, CPropTable& params,
                                                   const HashStringNS& name) {
  if (!CanRequest()) return;
  CPropTable request = NewTable();
  CClientRemoteForm::WriteRemoteId(object, request);
  request.Add<HashStringNS>(N("action"), name);
  request.Add<CPropTable>(N("params"), params.HasBody() ? params.Clone() : NewTable());
  object.ResetTimes();
  SendTable(mMsgs->doBindingAction, request);
  if (!ValueOr<bool>(params, "WaitForResponse", false) || !IsIdle()) return;
  mAwaitedPointer = s32(object.GetRemotePointer());
  mAwaitedType = object.GetRemoteTypeId();
  mState = eWaitActionResponse;
  mResponseReceived = false;
  mResponse = CPropTable();
  WaitForResponse();
  EndWait();
  const CPropTable* answer = mResponse.HasBody() ? mResponse.FindValue<CPropTable>(N("Params")) : nullptr;
  if (answer && answer->HasBody()) {
    const CPropTable copy = answer->Clone();
    params.Clear();
    params.CopyValuesFrom(copy);
  }
}

void CDebugService_ClientBindings::SendEvent(const qotNetMsgDesc& desc, const CPropTable& message) {
  if (!mInitialised || !mMsgs) return;
  CPropTable copy = message.HasBody() ? message.Clone() : NewTable();
  SendTable(desc, copy);
}

void CDebugService_ClientBindings::SendAttachEvent(const CPropTable& message) {
  if (mMsgs) SendEvent(mMsgs->attachEvent, message);
}

void CDebugService_ClientBindings::SendPropertyEvent(const CPropTable& message) {
  if (mMsgs) SendEvent(mMsgs->propertyChanged, message);
}

void CDebugService_ClientBindings::SendActionEvent(const CPropTable& message) {
  if (mMsgs) SendEvent(mMsgs->actionChanged, message);
}

void CDebugService_ClientBindings::SendNodeEvent(const CPropTable& message) {
  if (mMsgs) SendEvent(mMsgs->treeNodeEvent, message);
}

void CDebugService_ClientBindings::SendRequest(const CPropTable& message) {
  if (!CanRequest()) return;
  const CPropTable* params = message.HasBody() ? message.FindValue<CPropTable>(N("Params")) : nullptr;
  const bool wait = params && ValueOr<bool>(*params, "WaitForResponse", false);
  if (wait && !IsIdle()) {
    // Never a wait inside a wait: it goes out once this one is over.
    TPendingTask* task = NewTask(ePendingExposerEvent);
    if (!task) return;
    task->mTable = message;
    CClientRemoteForm::KeepStrings(message, task->mStrings);
    Queue(task);
    return;
  }
  DoExposerEvent(message);
}

void CDebugService_ClientBindings::DoExposerEvent(const CPropTable& message) {
  if (!CanRequest()) return;
  const CPropTable* params = message.HasBody() ? message.FindValue<CPropTable>(N("Params")) : nullptr;
  const bool wait = params && ValueOr<bool>(*params, "WaitForResponse", false);
  if (!wait || !IsIdle()) {
    SendEvent(mMsgs->exposerEvent, message);
    return;
  }
  const CPropTable* aux = message.FindValue<CPropTable>(N("ParamsAux"));
  mAwaitedHandler = aux ? ValueOr<HashStringNS>(*aux, "Id", HashStringNS()) : HashStringNS();
  mState = eWaitHandlerResponse;
  mResponseReceived = false;
  mResponse = CPropTable();
  SendEvent(mMsgs->exposerEvent, message);
  WaitForResponse();
  EndWait();
  const CPropTable* answer = mResponse.HasBody() ? mResponse.FindValue<CPropTable>(N("Params")) : nullptr;
  // The caller's own table is the event's "Params": it gets the answer's entries.
  CPropTable callers = params ? *params : CPropTable();
  if (answer && answer->HasBody() && callers.HasBody()) {
    const CPropTable copy = answer->Clone();
    callers.Clear();
    callers.CopyValuesFrom(copy);
  }
}

// ---- sending and receiving tables ----

void CDebugService_ClientBindings::SendTable(const qotNetMsgDesc& desc, CPropTable& table) {
  if (!mForm.ToRemoteForm(table)) return;
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  if (!CPropTable::SaveToRes(root, table, nullptr, nullptr)) return;
  res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  if (!resource) return;
  resource->AddRef();
  if (res::EditRes::ToRes(edit, *resource)) SendResToAll(desc, *resource, 0);
  resource->ReleaseRef();
}

bool CDebugService_ClientBindings::LoadMessage(const resLock& root, CPropTable& out, bool convert) {
  if (!mInitialised) return false;
  out = NewTable();
  const u32 bytes = root.res ? root.res->GetApproxSize() : 0;
  if (!CPropTable::LoadFromResWithin(out, root, bytes)) return false;
  return !convert || mForm.FromRemoteForm(out, nullptr);
}

CDebugService_ClientBindings::TPendingTask* CDebugService_ClientBindings::NewTask(int kind) {
  // A wait lasts up to kWaitMs, and the server may send as fast as the link carries.
  if (mPendingCount >= kMaxPending) return nullptr;
  TPendingTask* task = cfg::CreateObject<TPendingTask>(0);
  if (!task) return nullptr;
  task->mKind = kind;
  return task;
}

void CDebugService_ClientBindings::Queue(TPendingTask* task) {
  if (!mPending.push_back(task)) {
    cfg::DestroyObject(0, task);
    return;
  }
  ++mPendingCount;
}

void CDebugService_ClientBindings::Release() {
  if (mPendingCount) --mPendingCount;
}

void CDebugService_ClientBindings::DestroyPending() {
  const dtl::vector<TPendingTask*> tasks(mPending);
  const u32 head = mPendingHead;
  mPending.free_mem();
  mPendingHead = 0;
  mPendingCount = 0;
  for (u32 i = head; i < tasks.size(); ++i)
    if (tasks[i]) cfg::DestroyObject(0, tasks[i]);
}

void CDebugService_ClientBindings::RunTask(TPendingTask& task) {
  switch (task.mKind) {
    case ePendingAttach:
      CClientRemoteForm::RestoreStrings(task.mTable, task.mStrings);
      DoAttach(task.mTable);
      break;
    case ePendingDetach:
      DoDetach(task.mName);
      break;
    case ePendingDelete:
      DoDelete(task.mPointer);
      break;
    case ePendingRefreshBinding:
      DoRefreshBinding(task.mPointer, task.mType);
      break;
    case ePendingRefreshType:
      ExposeRefreshType(task.mType);
      break;
    case ePendingRefreshAttach:
      CClientRemoteForm::RestoreStrings(task.mTable, task.mStrings);
      DoRefreshAttach(task.mName, task.mTable);
      break;
    default:
      CClientRemoteForm::RestoreStrings(task.mTable, task.mStrings);
      DoExposerEvent(task.mTable);
      break;
  }
}

qotBB_Attach CDebugService_ClientBindings::FindAttach(const HashStringNS& id) {
  for (const qotBB_Attach& attach : mAttaches) {
    const HashStringNS own = attach.GetAttachId();
    if (own == id) return attach;
    HashStringNS rest;
    CPropTable found;
    if (MatchAttachId(own, id, rest) == kAttachIdDescend && FindIn(attach.GetTable(), rest, found, 1))
      return qotBB_Attach(found);
  }
  return qotBB_Attach(NewTable());
}

// ---- what the server's inspector does ----

void CDebugService_ClientBindings::DoAttach(const CPropTable& table) {
  const qotBB_Attach attach(table);
  const HashStringNS id = attach.GetAttachId();
  bool replaced = false;
  for (qotBB_Attach& each : mAttaches) {
    if (each.GetAttachId() != id) continue;
    each = attach;
    replaced = true;
    break;
  }
  if (!replaced) {
    // Every attach of the session's distinct ids is held until it ends.
    if (mAttaches.size() >= kMaxAttaches) return;
    mAttaches.push_back(attach);
  }
  ExposeAttach(attach);
}

void CDebugService_ClientBindings::DoDetach(const HashStringNS& id) {
  // Only one of the session's attaches: the client's own (those kept through the session) are not
  // the server's to take away.
  for (u32 i = 0; i < mAttaches.size(); ++i) {
    if (mAttaches[i].GetAttachId() != id) continue;
    mAttaches.erase(mAttaches.begin() + i);
    ExposeDetach(id);
    return;
  }
}

void CDebugService_ClientBindings::DoDelete(s32 pointer) {
  dtl::vector<CRemoteBindedObj*> mirrors;
  mForm.GetMirrorsOf(pointer, mirrors);
  // Queued work that would name the object goes with it.
  for (u32 i = mPendingHead; i < mPending.size(); ++i) {
    TPendingTask* task = mPending[i];
    if (!task) continue;
    if (task->mKind == ePendingRefreshBinding && task->mPointer == pointer) {
      Release();
      cfg::DestroyObject(0, task);
      mPending[i] = nullptr;
    } else if (task->mKind == ePendingAttach || task->mKind == ePendingRefreshAttach) {
      ClearValueIn(task->mTable, mirrors);
    }
  }
  if (mirrors.empty()) return;
  for (qotBB_Attach& attach : mAttaches) {
    CPropTable& table = attach.GetTable();
    ClearValueIn(table, mirrors);
    const int pos = table.Find<dtl::vector<CPropTable>>(bp::SubAttaches::Name());
    if (dtl::vector<CPropTable>* subs = pos >= 0 ? table.GetValueW<dtl::vector<CPropTable>>(u32(pos)) : nullptr)
      for (CPropTable& sub : *subs) ClearValueIn(sub, mirrors);
  }
  ForgetMirrors(mirrors);
  mForm.DestroyMirrors(mirrors);
}

void CDebugService_ClientBindings::DoRefreshBinding(s32 pointer, u32 type) {
  if (CRemoteBindedObj* mirror = mForm.FindOrCreateMirror(pointer, type)) ExposeNotifyObject(mirror->GetBindedObj());
}

void CDebugService_ClientBindings::DoRefreshAttach(const HashStringNS& id, const CPropTable& attach) {
  qotBB_Attach found = FindAttach(id);
  if (found.GetTable().Size() == 0) return;
  CPropTable& table = found.GetTable();
  if (!table.SharesBodyWith(attach)) {
    const CPropTable copy = attach.HasBody() ? attach : NewTable();
    table.Clear();
    table.CopyValuesFrom(copy);
  }
  ExposeRefreshAttach(id, 1);
}

// ---- the server's messages ----

void CDebugService_ClientBindings::OnDettachBinding(qotNetConnection&, const u8* bytes, s32 size) {
  HashStringNS name;
  if (!mInitialised || !ReadText(bytes, size, name)) return;
  if (IsIdle()) {
    DoDetach(name);
    return;
  }
  TPendingTask* task = NewTask(ePendingDetach);
  if (!task) return;
  task->mName = name;
  Queue(task);
}

void CDebugService_ClientBindings::OnDeleteBinding(qotNetConnection&, const u8* bytes, s32 size) {
  u32 pointer = 0;
  if (!mInitialised || !ReadU32(bytes, size, 0, pointer)) return;
  if (IsIdle()) {
    DoDelete(s32(pointer));
    return;
  }
  TPendingTask* task = NewTask(ePendingDelete);
  if (!task) return;
  task->mPointer = s32(pointer);
  Queue(task);
}

void CDebugService_ClientBindings::OnFocusAttachedControl(qotNetConnection&, const u8* bytes, s32 size) {
  HashStringNS name;
  if (mInitialised && ReadText(bytes, size, name)) ExposeFocusAttach(name);
}

void CDebugService_ClientBindings::OnStopLoadingLock(qotNetConnection&, const u8*, s32) {
  if (mInitialised) ExposeStopLoadingLock();
}

void CDebugService_ClientBindings::OnRegisterImage(qotNetConnection&, const u8* bytes, s32 size) {
  if (!mInitialised || !bytes || size < 0) return;
  u32 n = 0, width = 0, height = 0, m = 0;
  if (!ReadU32(bytes, size, 0, n) || n == 0 || n > kMaxText || u64(4) + n + 12 > u64(size)) return;
  const char* name = reinterpret_cast<const char*>(bytes + 4);
  u32 length = 0;
  while (length < n && name[length]) ++length;
  // The name's terminator lies inside its n bytes.
  if (length == n) return;
  if (!ReadU32(bytes, size, 4 + n, width) || !ReadU32(bytes, size, 8 + n, height) ||
      !ReadU32(bytes, size, 12 + n, m))
    return;
  if (width < 1 || width > kMaxImageSide || height < 1 || height > kMaxImageSide) return;
  const u64 at = u64(16) + n;
  if (at + m > u64(size)) return;
  const u32 pixels = width * height * 4;
  // A few compressed bytes may stand for the largest image: the session's images are bounded.
  if (mImages.size() >= kMaxImages || mImageBytes + pixels > kMaxImageBytes) return;
  u8* buffer = static_cast<u8*>(mem::Alloc(pixels, 0, nullptr));
  if (!buffer) return;
  CMemInputStream source(bytes + at, m);
  CCompressedInputStream inflater(&source);
  bool ok = inflater.GetSource() != nullptr && inflater.Read(buffer, pixels) == pixels;
  // Exactly the pixels: nothing may follow them.
  u8 more = 0;
  ok = ok && inflater.Read(&more, 1) == 0 && !inflater.HasError();
  inflater.SetSource(nullptr);
  const HashStringNS key(name, length);
  // A name already shown (the client's own image or one of the session's) is refused by the
  // inspector and counts for nothing here.
  if (ok && ExposeRegisterImage(width, height, reinterpret_cast<const GVec4<unsigned char>*>(buffer), key)) {
    TImageEntry entry;
    entry.mName = key;
    entry.mBytes = pixels;
    if (mImages.push_back(entry)) mImageBytes += pixels;
  }
  mem::Free(buffer, nullptr);
}

void CDebugService_ClientBindings::OnUnRegisterImage(qotNetConnection&, const u8* bytes, s32 size) {
  HashStringNS name;
  if (!mInitialised || !ReadText(bytes, size, name)) return;
  // Only an image of the session: the client's own are not the server's to take away.
  for (u32 i = 0; i < mImages.size(); ++i) {
    if (mImages[i].mName != name) continue;
    mImageBytes -= mImages[i].mBytes;
    mImages.erase(mImages.begin() + i);
    ExposeUnregisterImage(name);
    return;
  }
}

void CDebugService_ClientBindings::ForgetImages() {
  const dtl::vector<TImageEntry> images(mImages);
  mImages.free_mem();
  mImageBytes = 0;
  for (const TImageEntry& image : images) ExposeUnregisterImage(image.mName);
}

void CDebugService_ClientBindings::OnRefreshBindingsType(qotNetConnection&, const u8* bytes, s32 size) {
  u32 type = 0;
  if (!mInitialised || mDisconnectPending || !mConnected || !ReadU32(bytes, size, 0, type)) return;
  if (IsIdle()) {
    ExposeRefreshType(type);
    return;
  }
  TPendingTask* task = NewTask(ePendingRefreshType);
  if (!task) return;
  task->mType = type;
  Queue(task);
}

void CDebugService_ClientBindings::OnBeginLayoutEdit(qotNetConnection&, const u8*, s32) {
  if (mInitialised) ExposeBeginLayoutEdit();
}

void CDebugService_ClientBindings::OnEndLayoutEdit(qotNetConnection&, const u8*, s32) {
  if (mInitialised) ExposeEndLayoutEdit();
}

void CDebugService_ClientBindings::OnIsInsideLayoutEdit(qotNetConnection&, const u8*, s32) {
  if (!mInitialised || !mMsgs) return;
  const u8 inside = ExposeIsInsideLayoutEdit() ? 1 : 0;
  SendRawToAll(mMsgs->isInsideLayoutEditRes, &inside, 1, 0);
}

void CDebugService_ClientBindings::OnRefreshAttach(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (!LoadMessage(root, message, true)) return;
  const HashStringNS id = ValueOr<HashStringNS>(message, "Id", HashStringNS());
  const CPropTable attach = ValueOr<CPropTable>(message, "Attach", CPropTable());
  if (IsIdle()) {
    DoRefreshAttach(id, attach);
    return;
  }
  TPendingTask* task = NewTask(ePendingRefreshAttach);
  if (!task) return;
  task->mName = id;
  task->mTable = attach.HasBody() ? attach : NewTable();
  CClientRemoteForm::KeepStrings(task->mTable, task->mStrings);
  Queue(task);
}

void CDebugService_ClientBindings::OnAttachBinding(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (!LoadMessage(root, message, true)) return;
  // A value the server could not send stands as its text: it is no value here.
  const auto eraseUnsent = [](CPropTable& table) {
    const int pos = table.HasBody() ? table.Find<HashStringNS>(bp::Value<HashStringNS>::Name()) : -1;
    if (pos < 0) return;
    const HashStringNS value = *table.GetValue<HashStringNS>(u32(pos));
    if (value == N("Sin Value") || value == N("Valor no soportado")) table.Erase(u32(pos), u32(pos) + 1);
  };
  eraseUnsent(message);
  const CPropTable* given = message.FindValue<CPropTable>(N("Attach"));
  if (!given || !given->HasBody()) return;
  CPropTable attach = *given;
  eraseUnsent(attach);
  if (AttachIdOf(attach).IsEmpty()) return;
  if (IsIdle()) {
    DoAttach(attach);
    return;
  }
  TPendingTask* task = NewTask(ePendingAttach);
  if (!task) return;
  task->mTable = attach;
  CClientRemoteForm::KeepStrings(task->mTable, task->mStrings);
  Queue(task);
}

void CDebugService_ClientBindings::OnBindingActions(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (!LoadMessage(root, message, false)) return;
  s32 pointer = 0;
  u32 type = 0;
  CClientRemoteForm::ReadRemoteId(message, pointer, type);
  CRemoteBindedObj* mirror = pointer ? mForm.FindMirror(pointer, type) : nullptr;
  if (!mirror) return;
  CPropTable actions = ValueOr<CPropTable>(message, "Actions", CPropTable());
  CPropTable properties = ValueOr<CPropTable>(message, "Properties", CPropTable());
  if (!actions.HasBody()) actions = NewTable();
  if (!mForm.FromRemoteForm(actions, &message)) return;
  mirror = mForm.FindMirror(pointer, type);
  if (!mirror) return;
  mirror->SetActions(actions);
  if (properties.HasBody()) {
    if (!mForm.FromRemoteForm(properties, &message)) return;
    if ((mirror = mForm.FindMirror(pointer, type))) mirror->SetProperties(properties);
  }
  if (mState == eWaitActions && pointer == mAwaitedPointer && type == mAwaitedType) mResponseReceived = true;
}

void CDebugService_ClientBindings::OnBindingProperties(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (!LoadMessage(root, message, false)) return;
  s32 pointer = 0;
  u32 type = 0;
  CClientRemoteForm::ReadRemoteId(message, pointer, type);
  if (!mForm.FindMirror(pointer, type)) return;
  CPropTable properties = ValueOr<CPropTable>(message, "Properties", CPropTable());
  if (!properties.HasBody()) properties = NewTable();
  if (!mForm.FromRemoteForm(properties, &message)) return;
  if (CRemoteBindedObj* mirror = mForm.FindMirror(pointer, type)) mirror->SetProperties(properties);
  if (mState == eWaitProperties && pointer == mAwaitedPointer && type == mAwaitedType) mResponseReceived = true;
}

void CDebugService_ClientBindings::OnQueryUserValue(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (!LoadMessage(root, message, true) || !mMsgs) return;
  qotBindedProperty property = ValueOr<qotBindedProperty>(message, "Property", qotBindedProperty());
  if (!property.IsValid()) property = qotBindedProperty(NewTable());
  ExposeInputDialog(property.GetTable(), ValueOr<HashStringNS>(message, "Message", HashStringNS()));
  CPropTable answer = NewTable();
  answer.Add<qotBindedProperty>(N("Property"), property);
  SendTable(mMsgs->queryUserValueRes, answer);
}

void CDebugService_ClientBindings::OnStartLoadingLock(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (LoadMessage(root, message, true)) ExposeStartLoadingLock(qotBB(message));
}

void CDebugService_ClientBindings::OnSetFileSystemRoot(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (!LoadMessage(root, message, false)) return;
  const CPropTable form = ValueOr<CPropTable>(message, "FileSystemRoot", CPropTable());
  const CPropTable aux = ValueOr<CPropTable>(form, "ParamsAux", CPropTable());
  s32 pointer = 0;
  u32 type = 0;
  CClientRemoteForm::ReadRemoteId(aux, pointer, type);
  if (pointer != 0) {
    CRemoteBindedObj* mirror = mForm.CreateMirror(pointer, type);
    if (!mirror) return;
    mRootMirror = mirror;
    ExposeSetFileSystemRoot(mirror->GetBindedObj());
    return;
  }
  if (mRootMirror) mRootMirror->GetBindedObj() = qotBindedObj();
  mRootMirror = nullptr;
  ExposeSetFileSystemRoot(qotBindedObj());
}

void CDebugService_ClientBindings::OnSendAttachCmd(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (!LoadMessage(root, message, false)) return;
  const CPropTable params = ValueOr<CPropTable>(message, "Params", CPropTable());
  ExposeSendAttachCmd(ValueOr<HashStringNS>(message, "AttachId", HashStringNS()), params.HasBody() ? params : NewTable());
}

void CDebugService_ClientBindings::OnRefreshBinding(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (!LoadMessage(root, message, true)) return;
  s32 pointer = 0;
  u32 type = 0;
  CClientRemoteForm::ReadRemoteId(message, pointer, type);
  if (pointer == 0) return;
  if (IsIdle()) {
    DoRefreshBinding(pointer, type);
    return;
  }
  TPendingTask* task = NewTask(ePendingRefreshBinding);
  if (!task) return;
  task->mPointer = pointer;
  task->mType = type;
  Queue(task);
}

void CDebugService_ClientBindings::OnEventHandlerResponse(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (mState != eWaitHandlerResponse || !LoadMessage(root, message, true)) return;
  // A late answer to an earlier, timed-out event is not this one's.
  const CPropTable aux = ValueOr<CPropTable>(message, "ParamsAux", CPropTable());
  if (ValueOr<HashStringNS>(aux, "Id", HashStringNS()) != mAwaitedHandler) return;
  mResponse = message;
  mResponseReceived = true;
}

void CDebugService_ClientBindings::OnDoActionResponse(qotNetConnection&, resLock& root) {
  CPropTable message;
  if (mState != eWaitActionResponse || !LoadMessage(root, message, true)) return;
  // A late answer to an earlier, timed-out action (of this object or another) is not this one's.
  s32 pointer = 0;
  u32 type = 0;
  CClientRemoteForm::ReadRemoteId(message, pointer, type);
  if (pointer != mAwaitedPointer || type != mAwaitedType) return;
  mResponse = message;
  mResponseReceived = true;
}

void CDebugService_ClientBindings::OnShowMsgBox(qotNetConnection&, CPropTable& table) {
  if (!mInitialised) return;
  const auto number = [&table](const char* name) {
    if (const unsigned int* value = table.HasBody() ? table.FindValue<unsigned int>(N(name)) : nullptr)
      return int(*value);
    return ValueOr<int>(table, name, 0);
  };
  ExposeMessageBox(ValueOr<HashStringNS>(table, "Message", HashStringNS()),
                   ValueOr<HashStringNS>(table, "Tittle", HashStringNS()), number("IdButtons"), number("IdIcon"));
}

}  // namespace qoz::qot::dbg
