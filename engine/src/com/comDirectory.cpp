#include "com/comDirectory.h"

#include "com/CQueryOffLine.h"
#include "com/comDocuments.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/qotNetData.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz {

namespace {

qot::HashStringConst kSendMeVersion("MsgSendMeVersion");
qot::HashStringConst kSendMeAll("MsgSendMeAllIpAndPort");
qot::HashStringConst kVersionAnswer("MsgResponseSendMeVersion");
qot::HashStringConst kVersionError("MsgResponseSendMeVersionError");
qot::HashStringConst kServicesAnswer("MsgResponseSendMeAllIpAndPort");

constexpr u32 kMaxDepth = 32;
// What one cell counts against a tree's bound, besides its own bytes.
constexpr u32 kCellBytes = 8;

// Adds what copying the tree would take to used; false past the budget or too deep. Every visit
// costs at least a cell, so a tree whose branches share cells is walked within the budget too.
bool Measure(const resLock& cell, u32 depth, u32 budget, u32& used) {
  if (depth > kMaxDepth) return false;
  used += kCellBytes;
  if (used > budget) return false;
  switch (cell.GetType()) {
    case res::TYPE_STRING: {
      const char* text = cell.GetString();
      used += text ? sal::StrLen(text) : 0;
      break;
    }
    case res::TYPE_ARRAY:
      for (u32 i = 0; i < cell.GetSize(); ++i)
        if (!Measure(cell.Item(i), depth + 1, budget, used)) return false;
      break;
    case res::TYPE_DICT:
      for (u32 i = 0; i < cell.GetSize(); ++i)
        if (!Measure(cell.DictKey(i), depth + 1, budget, used) || !Measure(cell.DictVal(i), depth + 1, budget, used))
          return false;
      break;
    default:
      // Typed arrays and binary blocks carry their elements inline.
      used += cell.GetSize() * cell.GetElemSize();
      break;
  }
  return used <= budget;
}

}  // namespace

// ---- the handle ----

bool comDirectory::Init(const qot::HashStringNS& country, const qot::HashStringNS& language,
                        const dtl::vector<TDirectoyIpPort>& servers, const qot::HashStringNS& program,
                        const qot::HashStringNS& subKey) {
  if (!mObject) {
    com::CDirectory* made = cfg::CreateObject<com::CDirectory>(0);
    if (!made) return false;
    mObject = dtl::CRefPtr<com::CDirectory>(made);
  }
  return mObject->Init(country, language, servers, program, subKey);
}

s32 comDirectory::GetResult() const { return mObject ? mObject->mResult : 2; }

const comDirectory::TDirectoryData* comDirectory::FindService(const qot::HashStringNS& name) const {
  if (!mObject) return nullptr;
  for (u32 i = mObject->mServices.size(); i > 0; --i)
    if (mObject->mServices[i - 1].mService == name) return &mObject->mServices[i - 1];
  return nullptr;
}

bool comDirectory::Start(bool force) { return mObject && mObject->Start(force); }
u32 comDirectory::GetMessageType() const { return mObject ? mObject->mMessageType : 3; }
qot::HashStringNS comDirectory::GetMessage() const { return mObject ? mObject->mMessage : qot::HashStringNS(); }
void comDirectory::Decide(s32 stop) {
  if (mObject) mObject->Decide(stop);
}
void comDirectory::AddResultDelegate(const TResultDelegate& delegate) {
  if (mObject && delegate) mObject->mDelegates.push_back(delegate);
}

namespace com {

namespace {

// The framework's listener: a message for the player does not hold the game's services back.
void GoOnPastTheMessage(comDirectory& client, EDirectoryResult result) {
  if (result == eDirectoryResult_VersionMessage && (client.GetResult() == 0 || client.GetResult() == 2))
    client.Decide(0);
}

dtl::CRefCount* StartDirectoryClient(const gut::TDirectoryConfig& config) {
  dtl::vector<TDirectoyIpPort> servers;
  for (const gut::TDirectoryIpPort& s : config.mServers)
    servers.push_back({s.mIp, u16(s.mPort <= 0xffff ? s.mPort : 0)});
  comDirectory client;
  if (!client.Init(config.mCountry, config.mLanguage, servers, config.mProgram, config.mSubkey)) return nullptr;
  client.AddResultDelegate(TDirectoryResultDelegate(&GoOnPastTheMessage));
  if (!client.Start(false)) return nullptr;
  client.Get()->AddRef();
  return client.Get();
}

void RestartDirectoryClient(dtl::CRefCount* client) {
  if (client) static_cast<CDirectory*>(client)->Start(false);
}

s32 DirectoryClientResult(const dtl::CRefCount* client) {
  return client ? static_cast<const CDirectory*>(client)->mResult : 2;
}

}  // namespace

gut::TDirectoryClientHooks GetDirectoryClientHooks() {
  gut::TDirectoryClientHooks hooks;
  hooks.mStart = &StartDirectoryClient;
  hooks.mResult = &DirectoryClientResult;
  hooks.mRestart = &RestartDirectoryClient;
  return hooks;
}

bool ReadDirectoryServices(const resLock& answer, dtl::vector<TDirectoryData>& out) {
  out.clear();
  const resLock services = answer.DictFind("Services");
  if (!services.IsValid()) return true;
  if (services.GetType() != res::TYPE_ARRAY || services.GetSize() > CDirectory::kMaxServices) return false;
  // Every bound is checked before anything is copied.
  for (u32 i = 0; i < services.GetSize(); ++i) {
    const resLock item = services.Item(i);
    const char* name = item.DictFind("Service").AsString("");
    u32 used = 0;
    const resLock params = item.DictFind("Params");
    if (!name || sal::StrLen(name) > CDirectory::kMaxNameBytes ||
        (params.IsValid() && !Measure(params, 0, CDirectory::kMaxParamsBytes, used)))
      return false;
  }
  out.resize(services.GetSize());
  for (u32 i = 0; i < services.GetSize(); ++i) {
    const resLock item = services.Item(i);
    out[i].mService = qot::HashStringNS(item.DictFind("Service").AsString(""));
    const resLock params = item.DictFind("Params");
    if (params.IsValid()) out[i].mParams = res::CRes(params);
  }
  return true;
}

bool CDirectory::Init(const qot::HashStringNS& country, const qot::HashStringNS& language,
                      const dtl::vector<TDirectoyIpPort>& servers, const qot::HashStringNS& program,
                      const qot::HashStringNS& subKey) {
  End();
  mServers = servers;
  mProgram = program;
  mSubKey = subKey;
  mServices.clear();
  mTransaction = 1;
  mVersion = qot::HashStringNS("0.9.4");
  mResult = 0;
  mState = eState_NotStarted;
  CreateIdleTask(qot::HashStringNS("CDirectory"), mQueue, mTask, qot::TTaskDelegate(this, &CDirectory::OnTask));
  mActive = true;
  mServerIndex = 0;
  mCountry = country;
  mLanguage = language;
  return true;
}

void CDirectory::End() {
  if (!mActive) return;
  mMessages = qotNetMsgDescContainer();
  if (mConnection.IsValid()) mConnection.RemoveListener(qotNetConnection::TResultDelegate(this, &CDirectory::OnConnection));
  mConnection.Reset();
  RemoveIdleTask(mQueue, mTask);
  mServices.clear();
  mActive = false;
}

int CDirectory::OnTask(int, qotTask, dtl::any_ptr&) {
  Update();
  return qot::ETaskState_Running;
}

bool CDirectory::Start(bool force) {
  if (!mActive) return false;
  if (mState != eState_NotStarted && mState != eState_Failed && !(mState == eState_Done && force)) return true;
  RestartStopwatch();
  mServerIndex = 0;
  mResult = 0;
  mState = eState_Connect;
  // Without servers there is nothing to try: the client fails at once, as after the last one.
  if (mServers.empty()) Next(eDirectoryResult_CouldNotConnect);
  return true;
}

void CDirectory::Decide(s32 stop) {
  if (mState != eState_WaitDecision) return;
  if (stop == 1) {
    mResult = 2;
    mState = eState_Failed;
    // Nothing more is asked of the server.
    mConnection.Reset();
  } else if (stop == 0) {
    mState = eState_SendServices;
  }
}

void CDirectory::RestartStopwatch() {
  mStopwatchMs = sal::GetTickMs();
  mStopwatchHeld = false;
}

u64 CDirectory::Elapsed() const {
  if (mStopwatchHeld) return mStopwatchMs;
  const u64 now = sal::GetTickMs();
  return now >= mStopwatchMs ? now - mStopwatchMs : 0;
}

bool CDirectory::SendRequest(const char* message, bool version) {
  const s32 transaction = mTransaction;
  mTransaction = mTransaction == 0x7fffffff ? 1 : mTransaction + 1;
  (version ? mVersionTransaction : mServicesTransaction) = transaction;
  res::EditRes edit;
  res::CRes payload;
  char idioma[128];
  sal::SPrintf(idioma, s32(sizeof idioma), "%s_%s", mLanguage.c_str(), mCountry.c_str());
  const bool built = (version ? WriteVersionRequest(edit.GetRoot(), mProgram, mSubKey, qot::HashStringNS(idioma))
                              : WriteAddressRequest(edit.GetRoot(), mProgram, mSubKey)) &&
                     WriteTransaction(edit.GetRoot(), transaction) && res::EditRes::ToRes(edit, payload);
  if (!built) return false;
  const qotNetData data = qotNetData::CreateFromRes(payload, 0, false);
  return data.IsValid() && mConnection.Send(mMessages.GetMsgDesc(qot::HashStringNS(message)), data, 0);
}

void CDirectory::Update() {
  switch (mState) {
    case eState_Connect: {
      mServices.clear();
      const TDirectoyIpPort& server = mServers[u32(mServerIndex)];
      qotNetConnection connection;
      if (!connection.Connect(server.mAddress.c_str(), server.mPort,
                              qotNetConnection::TResultDelegate(this, &CDirectory::OnConnection), false)) {
        Next(eDirectoryResult_CouldNotConnect);
        return;
      }
      mConnection = connection;
      mState = eState_Connecting;
      mMessages.Attach(mConnection.GetMsgReg());
      mMessages.SetDefaultHandler(TNetMsgHandler(this, &CDirectory::OnMessage));
      mMessages.RegisterMsgRes(kSendMeVersion.Get());
      mMessages.RegisterMsgRes(kSendMeAll.Get());
      mMessages.SubscribeRes(kVersionAnswer.Get());
      mMessages.SubscribeRes(kVersionError.Get());
      mMessages.SubscribeRes(kServicesAnswer.Get());
      break;
    }
    case eState_SendServices:
      SendRequest(kSendMeAll.Get().c_str(), false);
      mState = eState_WaitServices;
      RestartStopwatch();
      break;
    case eState_SendVersion:
      SendRequest(kSendMeVersion.Get().c_str(), true);
      mState = eState_WaitVersion;
      RestartStopwatch();
      break;
    case eState_WaitVersion:
    case eState_WaitServices:
      if (Elapsed() >= kAnswerTimeOutMs) Next(eDirectoryResult_TimeOut);
      break;
    default:
      break;
  }
}

void CDirectory::OnConnection(qotNetConnection& connection, qotNetConnection&, NetConnection::EResult result) {
  if (connection != mConnection) return;
  switch (result) {
    case NetConnection::eResult_Connected:
      mState = eState_SendVersion;
      break;
    case NetConnection::eResult_Lost:
      if (mState != eState_Done) Next(eDirectoryResult_Lost);
      break;
    case NetConnection::eResult_Error:
      if (mState != eState_Done) Next(eDirectoryResult_CouldNotConnect);
      break;
    case NetConnection::eResult_CouldNotConnect:
      if (mState != eState_Done) Next(eDirectoryResult_TimeOut);
      break;
    case NetConnection::eResult_Incompatible:
      Next(eDirectoryResult_Incompatible);
      break;
    default:
      break;
  }
}

void CDirectory::OnMessage(qotNetResponseParams* params) {
  if (!params || params->mConnection != mConnection) return;
  const qotNetData& data = params->mData;
  if (!data.IsValid() || data.GetTypeId() != dtl::TypeId<res::CRes>::Get()) return;
  res::CRes tree;
  if (!data.ToRes(tree)) return;
  const resLock answer(&tree);
  const qot::HashStringNS name = params->mDesc.GetName();
  if (name == kVersionError.Get()) {
    Next(eDirectoryResult_VersionRejected);
    return;
  }
  if (name == kServicesAnswer.Get()) {
    if (mState != eState_WaitServices || ReadTransaction(answer) != mServicesTransaction) return;
    dtl::vector<TDirectoryData> services;
    if (!ReadDirectoryServices(answer, services)) return;
    mServices.swap(services);
    mResult = 1;
    mState = eState_Done;
    // Held to the end of this call: the connection is the one calling.
    const qotNetConnection done = mConnection;
    mConnection.Reset();
    return;
  }
  if (name == kVersionAnswer.Get()) {
    if (mState != eState_WaitVersion || ReadTransaction(answer) != mVersionTransaction) return;
    qot::HashStringNS version, text;
    u32 type = 0;
    ReadVersionAnswer(answer, &version, &text, &type);
    if (mVersion != qot::HashStringNS("*") && mVersion != version) {
      Next(eDirectoryResult_VersionRejected);
      return;
    }
    if (type == 3) {
      mState = eState_SendServices;
      return;
    }
    mState = eState_WaitDecision;
    mMessage = text;
    mMessageType = type;
    Notify(eDirectoryResult_VersionMessage);
  }
}

void CDirectory::Next(EDirectoryResult code) {
  ++mServerIndex;
  if (u32(mServerIndex) < mServers.size()) {
    // The next update connects to the next server; this one's connection goes.
    if (mConnection.IsValid()) {
      const qotNetConnection old = mConnection;
      mConnection.Reset();
    }
    mState = eState_Connect;
    return;
  }
  mResult = 2;
  mState = eState_Failed;
  mMessage = qot::HashStringNS();
  if (mConnection.IsValid()) {
    const qotNetConnection old = mConnection;
    mConnection.Reset();
  }
  Notify(code);
}

void CDirectory::Notify(EDirectoryResult code) {
  // Held during the calls: a delegate may let the last handle go. A copy: one may add another.
  const dtl::CRefPtr<CDirectory> hold(this);
  const dtl::vector<TDirectoryResultDelegate> delegates = mDelegates;
  comDirectory handle(this);
  for (const TDirectoryResultDelegate& d : delegates) d(handle, code);
}

}  // namespace com
}  // namespace qoz
