#pragma once
// Objects of another process as bound objects. A CRemoteBindedObj stands for one remote object: it
// keeps the last property and action tables the remote side sent, with their ages, and the binding
// manager's handler set for its type (TRemoteBindedObjBindings) hands every property and action
// request to the debugging client that owns it. CRemoteBindedDelegate turns local binding events
// into the message tables that client sends to the remote tool.
#include "qot/bindings/qotBB.h"
#include "qot/bindings/qotBindedObj.h"
#include "qot/bindings/qotBindedProperty.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz::qot {

class CRemoteBindedObj;

// What the debugging client's bindings service does for remote objects and binding events.
class IRemoteBindingsClient {
 public:
  virtual ~IRemoteBindingsClient() = default;
  // Fills out with the object's properties (asking the remote side first when it has sent none).
  virtual void RequestGetProperties(CPropTable& out, CRemoteBindedObj& object) = 0;
  virtual void RequestSetProperties(CRemoteBindedObj& object, CPropTable& values) = 0;
  virtual void RequestGetActions(CPropTable& out, CRemoteBindedObj& object) = 0;
  virtual void RequestDoAction(CRemoteBindedObj& object, CPropTable& params, const HashStringNS& name) = 0;
  // The event messages; the caller keeps its table.
  virtual void SendAttachEvent(const CPropTable& message) = 0;
  virtual void SendPropertyEvent(const CPropTable& message) = 0;
  virtual void SendActionEvent(const CPropTable& message) = 0;
  virtual void SendNodeEvent(const CPropTable& message) = 0;
  virtual void SendRequest(const CPropTable& message) = 0;
};

// Milliseconds since a start taken from the tick clock; never negative.
struct TRemoteStopwatch {
  u64 mStart = 0;
  bool mStopped = false;
  void Restart();
  u64 Age() const;
};

class CRemoteBindedObj {
 public:
  CRemoteBindedObj();
  ~CRemoteBindedObj();
  // Whether a mirror lives at that address: bound objects copied into tables, selections and tools'
  // caches can outlive the mirror they name, and the handler set must not reach one that is gone.
  static bool IsLive(const void* object);
  CRemoteBindedObj(const CRemoteBindedObj&) = delete;
  CRemoteBindedObj& operator=(const CRemoteBindedObj&) = delete;

  void SetOwner(IRemoteBindingsClient* client, const HashStringNS& remoteType, u32 remotePointer);
  IRemoteBindingsClient* GetClient() const { return mClient; }
  const HashStringNS& GetRemoteType() const { return mRemoteType; }
  u32 GetRemotePointer() const { return mRemotePointer; }
  // The remote side's type number of the object ("ObjType"), beside its handle ("ObjPtr").
  void SetRemoteTypeId(u32 type) { mRemoteTypeId = type; }
  u32 GetRemoteTypeId() const { return mRemoteTypeId; }

  // Shared copies of the stored tables.
  void GetProperties(CPropTable& out) const { out = mProperties; }
  void GetActions(CPropTable& out) const { out = mActions; }
  // Deep copies; the table's age starts again and it counts as received.
  void SetProperties(const CPropTable& table);
  void SetActions(const CPropTable& table);
  u64 GetPropertiesAge() const { return mPropertiesWatch.Age(); }
  u64 GetActionsAge() const { return mActionsWatch.Age(); }
  // Both ages start now (stopped stopwatches stay stopped) and nothing counts as received.
  void ResetTimes();
  void ClearReceived() { mPropertiesReceived = mActionsReceived = false; }
  bool PropertiesReceived() const { return mPropertiesReceived; }
  bool ActionsReceived() const { return mActionsReceived; }

  qotBB_Attach& GetAttach() { return mAttach; }
  qotBindedObj& GetBindedObj() { return mBindedObj; }

 private:
  IRemoteBindingsClient* mClient = nullptr;
  qotBB_Attach mAttach;
  CPropTable mProperties;
  TRemoteStopwatch mPropertiesWatch;
  bool mPropertiesReceived = false;
  CPropTable mActions;
  TRemoteStopwatch mActionsWatch;
  bool mActionsReceived = false;
  qotBindedObj mBindedObj;
  HashStringNS mRemoteType;
  u32 mRemotePointer = 0;
  u32 mRemoteTypeId = 0;
};

class CRemoteBindedDelegate {
 public:
  void Set(IRemoteBindingsClient* client, const HashStringNS& id, const HashStringNS& name);

  void SendAttach(const HashStringNS& attachId) const;
  void SendPropertyChanged(const HashStringNS& propertyName, const qotBindedProperty& property) const;
  void SendActionChanged(const qotBindedProperty& owner, const HashStringNS& actionName, const CPropTable& params,
                         const HashStringNS& changedParam) const;
  void SendNodeValueChanged(const qotBindedProperty& value, const HashStringNS& nodeName,
                            const dtl::vector<HashStringNS>& nodePath) const;
  void SendRequest(const CPropTable& params) const;

  // The same events with the exact signatures of the handler kinds a remote table names, so that a
  // delegate of each kind can be bound to this record.
  void OnPropertyValueChanged(const HashStringNS& propertyName, const qotBindedProperty& property) {
    SendPropertyChanged(propertyName, property);
  }
  void OnActionParamValueChanged(qotBindedProperty owner, const HashStringNS& actionName, CPropTable& params,
                                 const HashStringNS& changedParam) {
    SendActionChanged(owner, actionName, params, changedParam);
  }
  void OnAttachEvent(const HashStringNS& attachId) { SendAttach(attachId); }
  bool OnTreeNodeEvent(const qotBindedProperty& value, const HashStringNS& nodeName,
                       const dtl::vector<HashStringNS>& nodePath) {
    SendNodeValueChanged(value, nodeName, nodePath);
    return true;
  }
  void OnExposerEvent(CPropTable& params) { SendRequest(params); }

  const HashStringNS& GetId() const { return mId; }
  const HashStringNS& GetName() const { return mName; }

 private:
  // {"ParamsAux": {"Id", "Name"}, "Params": params}.
  CPropTable Message(const CPropTable& params) const;

  HashStringNS mId;
  HashStringNS mName;
  IRemoteBindingsClient* mClient = nullptr;
};

// The binding manager's handler set for CRemoteBindedObj.
struct TRemoteBindedObjBindings {
  static bool GetProperties(u32 type, CPropTable& out, const void* object);
  static bool SetProperties(u32 type, CPropTable& in, void* object);
  static bool GetActions(u32 type, CPropTable& out, const void* object);
  static bool DoAction(u32 type, CPropTable& params, void* object, const HashStringNS& name);
};

// The debugging client registers these when its bindings link comes up and removes them when it goes.
bool RegisterRemoteBindedObjBindings();
bool UnregisterRemoteBindedObjBindings();

}  // namespace qoz::qot
