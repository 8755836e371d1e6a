#include "qot/bindings/CRemoteBindedObj.h"

#include "qot/bindings/TBindManager.h"
#include "qot/dtl/TypeId.h"
#include "sal/clock.h"

#include <unordered_set>

namespace qoz::qot {

namespace {
// Addresses only, never the objects: it empties itself as the mirrors go.
std::unordered_set<const void*>& LiveMirrors() {
  static std::unordered_set<const void*> sLive;
  return sLive;
}
}  // namespace

void TRemoteStopwatch::Restart() {
  mStopped = false;
  mStart = sal::GetTickMs();
}

u64 TRemoteStopwatch::Age() const {
  if (mStopped) return mStart;
  const u64 now = sal::GetTickMs();
  return now < mStart ? 0 : now - mStart;
}

CRemoteBindedObj::CRemoteBindedObj() {
  mPropertiesWatch.Restart();
  mActionsWatch.Restart();
  LiveMirrors().insert(this);
}

CRemoteBindedObj::~CRemoteBindedObj() { LiveMirrors().erase(this); }

bool CRemoteBindedObj::IsLive(const void* object) { return object && LiveMirrors().count(object) != 0; }

void CRemoteBindedObj::SetOwner(IRemoteBindingsClient* client, const HashStringNS& remoteType, u32 remotePointer) {
  mClient = client;
  mRemoteType = remoteType;
  mRemotePointer = remotePointer;
}

void CRemoteBindedObj::SetProperties(const CPropTable& table) {
  mProperties = table.Clone();
  mPropertiesWatch.Restart();
  mPropertiesReceived = true;
}

void CRemoteBindedObj::SetActions(const CPropTable& table) {
  mActions = table.Clone();
  mActionsWatch.Restart();
  mActionsReceived = true;
}

void CRemoteBindedObj::ResetTimes() {
  const u64 now = sal::GetTickMs();
  mPropertiesWatch.mStart = now;
  mActionsWatch.mStart = now;
  ClearReceived();
}

// ---- events ----

void CRemoteBindedDelegate::Set(IRemoteBindingsClient* client, const HashStringNS& id, const HashStringNS& name) {
  mClient = client;
  mId = id;
  mName = name;
}

CPropTable CRemoteBindedDelegate::Message(const CPropTable& params) const {
  CPropTable aux;
  aux.CreateBody();
  aux.Add(HashStringNS("Id"), mId);
  aux.Add(HashStringNS("Name"), mName);
  CPropTable message;
  message.CreateBody();
  message.Add(HashStringNS("ParamsAux"), aux);
  message.Add(HashStringNS("Params"), params);
  return message;
}

void CRemoteBindedDelegate::SendAttach(const HashStringNS& attachId) const {
  if (!mClient) return;
  CPropTable params;
  params.CreateBody();
  params.Add(HashStringNS("IdAttach"), attachId);
  mClient->SendAttachEvent(Message(params));
}

void CRemoteBindedDelegate::SendPropertyChanged(const HashStringNS& propertyName,
                                                const qotBindedProperty& property) const {
  if (!mClient) return;
  CPropTable params;
  params.CreateBody();
  params.Add(HashStringNS("PropertyName"), propertyName);
  params.Add(HashStringNS("Property"), property);
  mClient->SendPropertyEvent(Message(params));
}

void CRemoteBindedDelegate::SendActionChanged(const qotBindedProperty& owner, const HashStringNS& actionName,
                                              const CPropTable& actionParams, const HashStringNS& changedParam) const {
  if (!mClient) return;
  CPropTable params;
  params.CreateBody();
  params.Add(HashStringNS("ActionOwner"), owner);
  params.Add(HashStringNS("ActionName"), actionName);
  params.Add(HashStringNS("ActionParams"), actionParams);
  params.Add(HashStringNS("ChangedParam"), changedParam);
  mClient->SendActionEvent(Message(params));
}

void CRemoteBindedDelegate::SendNodeValueChanged(const qotBindedProperty& value, const HashStringNS& nodeName,
                                                 const dtl::vector<HashStringNS>& nodePath) const {
  if (!mClient) return;
  CPropTable params;
  params.CreateBody();
  params.Add(HashStringNS("NodeValue"), value);
  params.Add(HashStringNS("NodeName"), nodeName);
  params.Add(HashStringNS("NodePath"), nodePath);
  mClient->SendNodeEvent(Message(params));
}

void CRemoteBindedDelegate::SendRequest(const CPropTable& params) const {
  if (!mClient) return;
  mClient->SendRequest(Message(params));
}

// ---- the handler set ----

namespace {
IRemoteBindingsClient* ClientOf(const void* object) {
  return CRemoteBindedObj::IsLive(object) ? static_cast<const CRemoteBindedObj*>(object)->GetClient() : nullptr;
}

TBindingMethods Methods() {
  TBindingMethods m;
  m.mGetProperties = TBindGetHandler(&TRemoteBindedObjBindings::GetProperties);
  m.mSetProperties = TBindSetHandler(&TRemoteBindedObjBindings::SetProperties);
  m.mGetActions = TBindGetHandler(&TRemoteBindedObjBindings::GetActions);
  m.mDoAction = TBindActionHandler(&TRemoteBindedObjBindings::DoAction);
  return m;
}
}  // namespace

bool TRemoteBindedObjBindings::GetProperties(u32, CPropTable& out, const void* object) {
  if (IRemoteBindingsClient* client = ClientOf(object))
    client->RequestGetProperties(out, *const_cast<CRemoteBindedObj*>(static_cast<const CRemoteBindedObj*>(object)));
  return true;
}

bool TRemoteBindedObjBindings::SetProperties(u32, CPropTable& in, void* object) {
  if (IRemoteBindingsClient* client = ClientOf(object))
    client->RequestSetProperties(*static_cast<CRemoteBindedObj*>(object), in);
  return true;
}

bool TRemoteBindedObjBindings::GetActions(u32, CPropTable& out, const void* object) {
  if (IRemoteBindingsClient* client = ClientOf(object))
    client->RequestGetActions(out, *const_cast<CRemoteBindedObj*>(static_cast<const CRemoteBindedObj*>(object)));
  return true;
}

bool TRemoteBindedObjBindings::DoAction(u32, CPropTable& params, void* object, const HashStringNS& name) {
  if (IRemoteBindingsClient* client = ClientOf(object))
    client->RequestDoAction(*static_cast<CRemoteBindedObj*>(object), params, name);
  return true;
}

bool RegisterRemoteBindedObjBindings() { return RegisterBindings(dtl::TypeId<CRemoteBindedObj>::Id(), Methods()); }

bool UnregisterRemoteBindedObjBindings() {
  return UnregisterBindings(dtl::TypeId<CRemoteBindedObj>::Id(), Methods());
}

}  // namespace qoz::qot
