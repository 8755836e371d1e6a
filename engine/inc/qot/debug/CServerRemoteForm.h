#pragma once
// The debug server's side of the remote form of values: before a property table leaves for a debug
// client, values that mean something only inside this process (bound objects, bound properties and
// their vectors, event-handler delegates, raw pointers) are rewritten as nested tables whose
// "ParamsAux" names the kind in "mytype"; a table that arrives has the client's forms turned back
// into this process's objects. Objects travel under a per-session handle ("ObjPtr": non-zero,
// counted up, never reused in a session) with their type id ("ObjType"), never under their
// address, and only objects this writer sent are found again. Event handlers are announced under
// (Id: the name the enclosing table was written under, Name: the entry's name), once per pair.
//
// Nesting deeper than kMaxDepth tables makes Write and Read refuse the whole table (false). A raw
// buffer travels as its "BufferSize" bytes (at most kMaxBufferBytes; a larger one travels as
// "Valor no soportado").
#include "qot/bindings/qotBindedObj.h"
#include "qot/bindings/qotBindedProperty.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::qot::dbg {

// The five kinds of event handler a table can hold.
using TOnActionParamValueChanged =
    dtl::delegate<void(qotBindedProperty, const HashStringNS&, CPropTable&, const HashStringNS&)>;
using TPropertyValueChangedEventHandler = dtl::delegate<void(const HashStringNS&, const qotBindedProperty&)>;
using TAttachEventHandler = dtl::delegate<void(const HashStringNS&)>;
using TTreeNodeEventHandler =
    dtl::delegate<bool(const qotBindedProperty&, const HashStringNS&, const dtl::vector<HashStringNS>&)>;
using TExposerEventHandler = dtl::delegate<void(CPropTable&)>;

class CServerRemoteForm {
 public:
  static constexpr u32 kMaxDepth = 32;
  static constexpr u32 kMaxBufferBytes = 16u << 20;

  template <class TDelegate>
  struct THandlerEntry {
    HashStringNS mId;
    HashStringNS mName;
    TDelegate mHandler;
  };
  struct TSentObject {
    qotBindedObj mObject;
    s32 mHandle = 0;
  };
  // The attach id whose table body a "ParentAttachImp" pointer designates; empty when unknown.
  using TParentLookup = dtl::delegate<HashStringNS(const void*)>;

  CServerRemoteForm() = default;
  CServerRemoteForm(const CServerRemoteForm&) = delete;
  CServerRemoteForm& operator=(const CServerRemoteForm&) = delete;

  void SetParentLookup(const TParentLookup& lookup) { mParentLookup = lookup; }

  // In place; false (the table half-written, to be dropped) when nested deeper than kMaxDepth. A
  // nested table is written under its own full attach id: `attachPath` (the full id of the attach
  // enclosing the table, if any), "::" and its "AttachId"; the empty name when it has none.
  bool Write(CPropTable& table, const HashStringNS& name, const HashStringNS& attachPath = HashStringNS());
  bool Read(CPropTable& table);

  // The object's handle, made when it is first sent; 0 for an empty object.
  s32 Remember(const qotBindedObj& object);
  // The object sent under that handle and type; empty when none.
  qotBindedObj Find(s32 handle, u32 type) const;
  // The handle of a sent object; 0 when never sent.
  s32 GetHandle(const qotBindedObj& object) const;
  // Every sent object at that address leaves (its handles are not given out again).
  void ForgetAddress(const void* address);
  // The handles the address was sent under (filled before ForgetAddress), in sending order.
  void GetHandles(const void* address, dtl::vector<s32>& out) const;
  const dtl::vector<TSentObject>& GetSentObjects() const { return mSent; }

  const dtl::vector<THandlerEntry<TOnActionParamValueChanged>>& GetActionHandlers() const { return mAction; }
  const dtl::vector<THandlerEntry<TPropertyValueChangedEventHandler>>& GetPropertyHandlers() const { return mProperty; }
  const dtl::vector<THandlerEntry<TAttachEventHandler>>& GetAttachHandlers() const { return mAttach; }
  const dtl::vector<THandlerEntry<TTreeNodeEventHandler>>& GetTreeNodeHandlers() const { return mTreeNode; }
  const dtl::vector<THandlerEntry<TExposerEventHandler>>& GetExposerHandlers() const { return mExposer; }
  template <class TDelegate>
  static const TDelegate* FindHandler(const dtl::vector<THandlerEntry<TDelegate>>& registry, const HashStringNS& id,
                                      const HashStringNS& name) {
    for (const THandlerEntry<TDelegate>& entry : registry)
      if (entry.mId == id && entry.mName == name) return &entry.mHandler;
    return nullptr;
  }

  // Sent objects and handlers; the handle counter goes on (a session never reuses a handle).
  void Clear();

 private:
  bool WriteLevel(CPropTable& table, const HashStringNS& name, const HashStringNS& path, u32 depth);
  bool WriteNested(CPropTable& nested, const HashStringNS& path, u32 depth);
  bool ReadLevel(CPropTable& table, u32 depth);
  bool WriteProperty(const qotBindedProperty& property, const HashStringNS& name, const HashStringNS& path,
                     CPropTable& out, u32 depth);
  template <class TDelegate>
  void Announce(dtl::vector<THandlerEntry<TDelegate>>& registry, const HashStringNS& id, const HashStringNS& name,
                const TDelegate& handler);

  dtl::vector<TSentObject> mSent;
  s32 mNextHandle = 1;
  TParentLookup mParentLookup;
  dtl::vector<THandlerEntry<TOnActionParamValueChanged>> mAction;
  dtl::vector<THandlerEntry<TPropertyValueChangedEventHandler>> mProperty;
  dtl::vector<THandlerEntry<TAttachEventHandler>> mAttach;
  dtl::vector<THandlerEntry<TTreeNodeEventHandler>> mTreeNode;
  dtl::vector<THandlerEntry<TExposerEventHandler>> mExposer;
};

}  // namespace qoz::qot::dbg
