#pragma once
// "Bindings" on a debug client: the local inspector (the exposer core, CExpose.h) shows the server's
// inspector. Every report the server's bindings service forwards is replayed on the local core;
// remote objects stand there as mirrors and remote event handlers as proxy delegates
// (CClientRemoteForm.h), so the local tools read, edit and fire them like their own, and this service
// turns each such use into a request to the server, waiting (up to kWaitMs, pumping the network) where
// the request needs an answer.
//
// The nested pump means the server's other messages are handled during a wait: those that would
// change the inspector are queued while a wait runs and carried out in arrival order by the next
// Update in which the service is idle. One wait at a time: an exposer event that wants an answer
// while another wait runs is queued too.
//
// Everything from the server is checked: texts longer than kMaxText bytes are dropped (a cut name
// could name another attach), "RegisterImage" is read within its payload and inflates to exactly
// its pixels, numbers need their 4 bytes, and tables nested deeper than kMaxDepth are dropped.
#include "qot/debug/CClientRemoteForm.h"
#include "qot/debug/CDebugService.h"

namespace qoz::qot::dbg {

class CDebugService_ClientBindings : public CDebugService_Client, public IRemoteBindingsClient {
 public:
  enum EWaitState : int {
    eWaitActions = 0,
    eWaitProperties = 1,
    eWaitHandlerResponse = 2,
    eWaitActionResponse = 3,
    eIdle = 4,
  };
  // The kinds of pending task, by the message that made them.
  enum EPendingKind : int {
    ePendingAttach = 0,
    ePendingDetach = 1,
    ePendingDelete = 2,
    ePendingRefreshBinding = 3,
    ePendingRefreshType = 4,
    ePendingRefreshAttach = 5,
    ePendingExposerEvent = 6,
  };

  static constexpr u32 kWaitMs = 20000;
  static constexpr u32 kWaitStepMs = 10;
  static constexpr u32 kMaxText = 1024;
  static constexpr u32 kMaxImageSide = 4096;
  static constexpr u32 kMaxDepth = CClientRemoteForm::kMaxDepth;
  // What one session of the server can make this client hold: its attaches, the requests queued
  // behind a wait (each message at most one network payload) and its images (counted and by their
  // pixels). Past a limit the message is dropped.
  static constexpr u32 kMaxAttaches = 4096;
  static constexpr u32 kMaxPending = 1024;
  static constexpr u32 kMaxImages = 1024;
  static constexpr u64 kMaxImageBytes = u64(128) << 20;

  // The clock the waits measure, in ms (tests drive it).
  using TClock = u64 (*)();

  CDebugService_ClientBindings();
  ~CDebugService_ClientBindings() override;

  bool Init(CDebugMgr* manager);
  void Shutdown();
  void Detach() override;

  void OnConnected() override;
  void OnDisconnected() override;
  void Update() override;

  // IRemoteBindingsClient: the local inspector's uses of mirrors and proxies.
  void RequestGetProperties(CPropTable& out, CRemoteBindedObj& object) override;
  void RequestSetProperties(CRemoteBindedObj& object, CPropTable& values) override;
  void RequestGetActions(CPropTable& out, CRemoteBindedObj& object) override;
  void RequestDoAction(CRemoteBindedObj& object, CPropTable& params, const HashStringNS& name) override;
  void SendAttachEvent(const CPropTable& message) override;
  void SendPropertyEvent(const CPropTable& message) override;
  void SendActionEvent(const CPropTable& message) override;
  void SendNodeEvent(const CPropTable& message) override;
  void SendRequest(const CPropTable& message) override;

  // The server's messages as they arrive (public for the fuzz target and tests).
  void OnDettachBinding(qotNetConnection& from, const u8* bytes, s32 size);
  void OnDeleteBinding(qotNetConnection& from, const u8* bytes, s32 size);
  void OnFocusAttachedControl(qotNetConnection& from, const u8* bytes, s32 size);
  void OnStopLoadingLock(qotNetConnection& from, const u8* bytes, s32 size);
  void OnRegisterImage(qotNetConnection& from, const u8* bytes, s32 size);
  void OnUnRegisterImage(qotNetConnection& from, const u8* bytes, s32 size);
  void OnRefreshBindingsType(qotNetConnection& from, const u8* bytes, s32 size);
  void OnBeginLayoutEdit(qotNetConnection& from, const u8* bytes, s32 size);
  void OnEndLayoutEdit(qotNetConnection& from, const u8* bytes, s32 size);
  void OnIsInsideLayoutEdit(qotNetConnection& from, const u8* bytes, s32 size);
  void OnRefreshAttach(qotNetConnection& from, resLock& root);
  void OnAttachBinding(qotNetConnection& from, resLock& root);
  void OnBindingActions(qotNetConnection& from, resLock& root);
  void OnBindingProperties(qotNetConnection& from, resLock& root);
  void OnQueryUserValue(qotNetConnection& from, resLock& root);
  void OnStartLoadingLock(qotNetConnection& from, resLock& root);
  void OnSetFileSystemRoot(qotNetConnection& from, resLock& root);
  void OnSendAttachCmd(qotNetConnection& from, resLock& root);
  void OnRefreshBinding(qotNetConnection& from, resLock& root);
  void OnEventHandlerResponse(qotNetConnection& from, resLock& root);
  void OnDoActionResponse(qotNetConnection& from, resLock& root);
  void OnShowMsgBox(qotNetConnection& from, CPropTable& table);

  // The client attach of that id ("parent::child" inside "SubAttaches"); an attach with an empty
  // table when none.
  qotBB_Attach FindAttach(const HashStringNS& id);

  CClientRemoteForm& GetRemoteForm() { return mForm; }
  const dtl::vector<qotBB_Attach>& GetAttaches() const { return mAttaches; }
  int GetWaitState() const { return mState; }
  bool IsSessionConnected() const { return mConnected; }
  bool IsDisconnectPending() const { return mDisconnectPending; }
  u32 GetPendingCount() const;
  CRemoteBindedObj* GetFileSystemRootMirror() const { return mRootMirror; }
  void SetClock(TClock clock) { mClock = clock; }

 private:
  struct TMessages;
  struct TPendingTask {
    int mKind = 0;
    CPropTable mTable;
    HashStringNS mName;
    s32 mPointer = 0;
    u32 mType = 0;
    dtl::vector<HashStringNS> mStrings;
  };
  struct TImageEntry {
    HashStringNS mName;
    u64 mBytes = 0;
  };

  bool IsIdle() const { return mState == eIdle; }
  bool CanRequest() const { return mInitialised && mConnected && !mDisconnectPending; }
  // The received table read back from the remote form; false to drop the message.
  bool LoadMessage(const resLock& root, CPropTable& out, bool convert);
  // Converts (unless told not to) and sends a table as a resource message.
  void SendTable(const qotNetMsgDesc& desc, CPropTable& table);
  // A copy of the event table in remote form, sent.
  void SendEvent(const qotNetMsgDesc& desc, const CPropTable& message);
  void WaitForResponse();
  void EndWait();
  // A new task; null when the queue is full.
  TPendingTask* NewTask(int kind);
  void Queue(TPendingTask* task);
  // The task is out of the queue: its place is free again.
  void Release();
  void RunTask(TPendingTask& task);
  void DestroyPending();

  void DoAttach(const CPropTable& attach);
  void DoDetach(const HashStringNS& id);
  void DoDelete(s32 pointer);
  void DoRefreshBinding(s32 pointer, u32 type);
  void DoRefreshAttach(const HashStringNS& id, const CPropTable& attach);
  void DoExposerEvent(const CPropTable& event);
  // Every mirror goes: the inspector forgets each first.
  void ForgetMirrors(const dtl::vector<CRemoteBindedObj*>& mirrors);
  void ForgetImages();
  void SubscribeHandlers();
  void UnsubscribeHandlers();
  void Reset();

  bool mInitialised = false;
  int mState = eIdle;
  s32 mAwaitedPointer = 0;
  u32 mAwaitedType = 0;
  HashStringNS mAwaitedHandler;
  bool mResponseReceived = true;
  CPropTable mResponse;
  CRemoteBindedObj* mRootMirror = nullptr;
  CClientRemoteForm mForm;
  dtl::vector<qotBB_Attach> mAttaches;
  TMessages* mMsgs = nullptr;
  bool mSubscribed = false;
  dtl::vector<TPendingTask*> mPending;
  // Tasks before this index were taken out (their slots are null).
  u32 mPendingHead = 0;
  u32 mPendingCount = 0;
  // The images this session registered, so that they are bounded and go with it.
  dtl::vector<TImageEntry> mImages;
  u64 mImageBytes = 0;
  bool mDisconnectPending = false;
  // A new session was reported while a wait of the old one ran: the next Update begins it.
  bool mReconnectPending = false;
  bool mConnected = false;
  // The inspector's own state was kept when the session began, to be given back when it ends.
  bool mSnapshotKept = false;
  qotBindedObj mOwnRoot;
  TClock mClock;
};

}  // namespace qoz::qot::dbg
