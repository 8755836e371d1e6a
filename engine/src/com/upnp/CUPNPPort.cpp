#include <cstdio>
#include <cstring>

#include "com/upnp/CUPNP.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/StrData.h"

namespace qoz::qot {

namespace {

using res::CEditResRef;
using res::StrData;

constexpr const char* kAddPortMapping = "AddPortMapping";
constexpr const char* kDeletePortMapping = "DeletePortMapping";
constexpr const char* kGetSpecific = "GetSpecificPortMappingEntry";

CEditResRef AddElement(CEditResRef& children, const char* name) {
  const auto added = children.AddPair(StrData(name), res::TYPE_DICT);
  return added.ok ? added.value : CEditResRef();
}

CEditResRef AddChildren(CEditResRef& element) {
  const auto added = element.AddPair(CEditResRef::TId("Value"), res::TYPE_DICT);
  return added.ok ? added.value : CEditResRef();
}

void AddAttribute(CEditResRef& element, const char* name, const char* value) {
  CEditResRef attributes = element.Find(CEditResRef::TId("Attributes"));
  if (attributes.IsEmpty()) {
    const auto added = element.AddPair(CEditResRef::TId("Attributes"), res::TYPE_DICT);
    if (!added.ok) return;
    attributes = added.value;
  }
  attributes.AddPair(StrData(name), StrData(value));
}

void AddText(CEditResRef& children, const char* name, const char* text) {
  CEditResRef element = AddElement(children, name);
  if (!element.IsEmpty()) element.AddPair(CEditResRef::TId("Value"), StrData(text));
}

void AddNumber(CEditResRef& children, const char* name, s32 value) {
  CEditResRef element = AddElement(children, name);
  if (!element.IsEmpty()) element.AddPair(CEditResRef::TId("Value"), value);
}

}  // namespace

// The SOAP 1.1 envelope of an action, its arguments in the action's order.
bool WriteUPnPEnvelope(CDynamicMemOutputStream& out, const char* action, const char* serviceType,
                       const CUPNPPort* port) {
  res::EditRes edit;
  CEditResRef root = edit.GetRoot();
  root.SetType(res::TYPE_DICT);
  CEditResRef envelope = AddElement(root, "s:Envelope");
  if (envelope.IsEmpty()) return false;
  AddAttribute(envelope, "xmlns:s", "http://schemas.xmlsoap.org/soap/envelope/");
  AddAttribute(envelope, "s:encodingStyle", "http://schemas.xmlsoap.org/soap/encoding/");
  CEditResRef envelopeChildren = AddChildren(envelope);
  CEditResRef body = AddElement(envelopeChildren, "s:Body");
  CEditResRef bodyChildren = AddChildren(body);
  char name[64];
  std::snprintf(name, sizeof(name), "u:%s", action);
  CEditResRef call = AddElement(bodyChildren, name);
  if (call.IsEmpty()) return false;
  AddAttribute(call, "xmlns:u", serviceType);
  if (port) {
    CEditResRef args = AddChildren(call);
    AddText(args, "NewRemoteHost", "");
    AddNumber(args, "NewExternalPort", port->mExternalPort);
    AddText(args, "NewProtocol", "UDP");
    if (std::strcmp(action, kAddPortMapping) == 0) {
      AddNumber(args, "NewInternalPort", port->mInternalPort);
      AddText(args, "NewInternalClient", port->GetLocalAddress());
      AddNumber(args, "NewEnabled", 1);
      AddText(args, "NewPortMappingDescription", "MPTheQuillbrawler");
      if (port->mLeaseFlag) AddNumber(args, "NewLeaseDuration", s32(port->mLease / 1000));
    }
  }
  return EditResToXML(&out, root) == 1;
}

bool SendUPnPAction(qotNetConnectionHttp& connection, const char* url, const char* action, const char* serviceType,
                    const CUPNPPort* port, s32 timeOut, const qotNetConnectionHttp::TResultDelegate& delegate,
                    s32 trace, const void* user, u32 size) {
  connection.Reset();
  CDynamicMemOutputStream body;
  if (!WriteUPnPEnvelope(body, action, serviceType, port)) return false;
  char soapAction[320];
  std::snprintf(soapAction, sizeof(soapAction), "%s#%s", serviceType, action);
  THttpRequestDesc desc;
  desc.mUserAgent = "QVA-Qozavia";
  desc.mMaxAttempts = 3;
  desc.mSpare = 1000;
  desc.mTimeOut = timeOut;
  desc.mContentType = "text/xml";
  desc.mSOAPAction = soapAction;
  desc.mConnection = "Close";
  desc.mCacheControl = "no-cache";
  desc.mPragma = "no-cache";
  qotHttpRequest request;
  if (!StartHttpPOSTRequest(request, url, body, desc)) return false;
  return connection.RequestXML(request, delegate, trace, user, size);
}

CUPNPPort::~CUPNPPort() {
  RemoveTimeOutTask(mRefreshTask);
  mConnection.Reset();
}

const char* CUPNPPort::GetLocalAddress() const {
  return mAddressIndex < mGateway.mLocalAddresses.size() ? mGateway.mLocalAddresses[mAddressIndex].c_str() : "";
}

void CUPNPPort::Report(s32 result, s32 value) {
  const dtl::CRefPtr<CUPNPPort> hold(this);
  if (!mResult.is_null()) mResult(this, result, value);
}

void CUPNPPort::Send(const char* action, s32 timeOut) {
  const qotNetConnectionHttp::TResultDelegate delegate(this, &CUPNPPort::OnHttpResult);
  if (!SendUPnPAction(mConnection, mGateway.mControlUrl.c_str(), action, mGateway.mServiceType.c_str(), this, timeOut,
                      delegate, mTrace, action, u32(std::strlen(action) + 1)))
    Report(std::strcmp(action, kDeletePortMapping) == 0 ? eUPNPPort_DeleteFailed : eUPNPPort_Refused, 0);
}

void CUPNPPort::SendAddPortMapping(u8 leaseValue, u16 addressIndex) {
  // An index learned on an earlier gateway may lie past this one's list.
  if (addressIndex != 0xFFFF) mAddressIndex = addressIndex < mGateway.mLocalAddresses.size() ? addressIndex : 0;
  mLeaseFlag = leaseValue;
  ++mAttempts;
  Send(kAddPortMapping, 30000);
}

void CUPNPPort::SendDeletePortMapping() {
  RemoveTimeOutTask(mRefreshTask);
  mRefreshTask.Reset();
  Send(kDeletePortMapping, 80000);
}

void CUPNPPort::SendGetSpecificPortMappingEntry() { Send(kGetSpecific, 30000); }

void CUPNPPort::OnRefresh(qotNetInt64 id) {
  if (!(id == mRefreshTask)) return;
  mRefreshTask.Reset();
  Report(eUPNPPort_RenewalDue, 0);
}

void CUPNPPort::OnHttpResult(qotNetConnectionHttp&, qotNetConnectionHttp::EResult result, qotHttpResult* http,
                             void* user) {
  const dtl::CRefPtr<CUPNPPort> hold(this);
  const char* action = user ? static_cast<const char*>(user) : "";
  const bool deleting = std::strcmp(action, kDeletePortMapping) == 0;
  switch (result) {
    case qotNetConnectionHttp::eResult_Connected: mConnection.Start(); break;
    case qotNetConnectionHttp::eResult_Failed: Report(deleting ? eUPNPPort_DeleteFailed : eUPNPPort_Refused, 0); break;
    case qotNetConnectionHttp::eResult_TimeOut: Report(eUPNPPort_NoAnswer, 0); break;
    case qotNetConnectionHttp::eResult_MoreData:
      // A reply is a few hundred bytes: one that runs on is dropped.
      if (http && u32(http->GetReceived()) > mMaxReplyBytes) {
        mConnection.Reset();
        Report(deleting ? eUPNPPort_DeleteFailed : eUPNPPort_Refused, 0);
      }
      break;
    case qotNetConnectionHttp::eResult_Complete: OnResponse(action, http); break;
    default: break;
  }
}

void CUPNPPort::OnResponse(const char* action, qotHttpResult* http) {
  res::EditRes edit;
  TUPnPReply reply;
  if (http && http->Parse(&edit)) ReadSoapReply(edit.GetRoot(), reply);
  const bool deleting = std::strcmp(action, kDeletePortMapping) == 0;
  if (reply.mErrorCode != 0xFFFF && !deleting) {
    Report(eUPNPPort_Refused, reply.mErrorCode);
  } else if (std::strcmp(action, kAddPortMapping) == 0) {
    // A mapping counts as made only once it is read back.
    SendGetSpecificPortMappingEntry();
  } else if (std::strcmp(action, kGetSpecific) == 0) {
    const char* mine = GetLocalAddress();
    bool same = reply.mHasClient && reply.mInternalPort != 0 && *mine;
    for (u32 i = 0; same; ++i) {
      char a = reply.mInternalClient[i], b = mine[i];
      if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
      if (a != b) same = false;
      if (!a || !b) break;
    }
    if (!same) {
      // Another device's mapping, or a reply that names none: not ours.
      Report(eUPNPPort_Refused, 0);
      return;
    }
    if (mLeaseFlag) {
      RemoveTimeOutTask(mRefreshTask);
      mRefreshTask = AddTimeOutTask(TTimeOutCallback(this, &CUPNPPort::OnRefresh), s32(mLease - mLease / 3));
    }
    Report(eUPNPPort_Confirmed, 0);
  } else if (deleting) {
    Report(eUPNPPort_Deleted, 0);
  }
}

}  // namespace qoz::qot
