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

#include <unordered_map>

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
  // One kind's handlers in announcing order, found by (Id, Name): a long session announces many
  // and every event call looks one up.
  template <class TDelegate>
  class THandlerRegistry {
   public:
    u32 size() const { return mEntries.size(); }
    const THandlerEntry<TDelegate>& operator[](u32 i) const { return mEntries[i]; }
    const TDelegate* Find(const HashStringNS& id, const HashStringNS& name) const {
      const auto it = mIndex.find(TKey{id, name});
      return it == mIndex.end() ? nullptr : &mEntries[it->second].mHandler;
    }
    // The first announced handler of a pair stays.
    void Add(const HashStringNS& id, const HashStringNS& name, const TDelegate& handler) {
      if (!mIndex.emplace(TKey{id, name}, mEntries.size()).second) return;
      THandlerEntry<TDelegate> entry;
      entry.mId = id;
      entry.mName = name;
      entry.mHandler = handler;
      mEntries.push_back(entry);
    }
    // One pass, whatever it forgets; the order of those left stays.
    template <class TPred>
    void RemoveIf(const TPred& forget) {
      u32 kept = 0;
      for (u32 i = 0; i < mEntries.size(); ++i) {
        if (forget(mEntries[i])) continue;
        if (kept != i) mEntries[kept] = mEntries[i];
        ++kept;
      }
      if (kept == mEntries.size()) return;
      mEntries.resize(kept);
      mIndex.clear();
      for (u32 i = 0; i < kept; ++i) mIndex.emplace(TKey{mEntries[i].mId, mEntries[i].mName}, i);
    }
    void Clear() {
      mEntries.clear();
      mIndex.clear();
    }

   private:
    struct TKey {
      HashStringNS mId;
      HashStringNS mName;
      bool operator==(const TKey& o) const { return mId == o.mId && mName == o.mName; }
    };
    struct THash {
      size_t operator()(const TKey& k) const { return size_t(k.mId.GetHash()) * 0x9E3779B1u ^ k.mName.GetHash(); }
    };
    dtl::vector<THandlerEntry<TDelegate>> mEntries;
    std::unordered_map<TKey, u32, THash> mIndex;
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
  // The sent objects still known.
  u32 GetSentCount() const { return u32(mByHandle.size()); }

  const THandlerRegistry<TOnActionParamValueChanged>& GetActionHandlers() const { return mAction; }
  const THandlerRegistry<TPropertyValueChangedEventHandler>& GetPropertyHandlers() const { return mProperty; }
  const THandlerRegistry<TAttachEventHandler>& GetAttachHandlers() const { return mAttach; }
  const THandlerRegistry<TTreeNodeEventHandler>& GetTreeNodeHandlers() const { return mTreeNode; }
  const THandlerRegistry<TExposerEventHandler>& GetExposerHandlers() const { return mExposer; }
  template <class TDelegate>
  static const TDelegate* FindHandler(const THandlerRegistry<TDelegate>& registry, const HashStringNS& id,
                                      const HashStringNS& name) {
    return registry.Find(id, name);
  }

  // The handlers announced under the attach id or any attach below it ("id::..."): the objects they
  // call may go with the attach, and an attach sent again under the id announces its own.
  void ForgetHandlers(const HashStringNS& attachId);

  // The handlers bound to an object that no longer exists.
  void ForgetHandlersOf(const void* object);

  // Sent objects and handlers; the handle counter goes on (a session never reuses a handle).
  void Clear();

 private:
  bool WriteLevel(CPropTable& table, const HashStringNS& name, const HashStringNS& path, u32 depth);
  bool WriteNested(CPropTable& nested, const HashStringNS& path, u32 depth);
  bool ReadLevel(CPropTable& table, u32 depth);
  bool WriteProperty(const qotBindedProperty& property, const HashStringNS& name, const HashStringNS& path,
                     CPropTable& out, u32 depth);

  // Handle -> object, and address -> its handles in sending order (one per type sent there), so
  // that writing and reading a long session's tables never scans what it sent before.
  std::unordered_map<s32, qotBindedObj> mByHandle;
  std::unordered_map<const void*, dtl::vector<s32>> mByAddress;
  s32 mNextHandle = 1;
  TParentLookup mParentLookup;
  THandlerRegistry<TOnActionParamValueChanged> mAction;
  THandlerRegistry<TPropertyValueChangedEventHandler> mProperty;
  THandlerRegistry<TAttachEventHandler> mAttach;
  THandlerRegistry<TTreeNodeEventHandler> mTreeNode;
  THandlerRegistry<TExposerEventHandler> mExposer;
};

}  // namespace qoz::qot::dbg
