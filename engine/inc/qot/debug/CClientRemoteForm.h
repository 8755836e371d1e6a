#pragma once
// The debug client's side of the remote form of values (the server's side: CServerRemoteForm.h).
// A table that arrives from the server has its remote forms turned into local stand-ins: a mirror
// (CRemoteBindedObj) per remote object, named by its ("ObjPtr", "ObjType") pair, and a proxy
// delegate (CRemoteBindedDelegate) per announced event handler, named by its (Id, entry name) pair.
// A table that leaves for the server has its mirrors, bound properties and their vectors written
// back into the remote form; a bound object that is no mirror of this client cannot be named on the
// server and is dropped.
//
// Everything here comes from the peer: nesting deeper than kMaxDepth tables refuses the whole table,
// and at most kMaxMirrors mirrors and kMaxProxies proxies live at once (past that a remote object
// reads as an empty bound object and a handler stays a plain table).
#include "qot/bindings/CRemoteBindedObj.h"
#include "qot/debug/CServerRemoteForm.h"

#include <unordered_map>

namespace qoz::qot::dbg {

class CClientRemoteForm {
 public:
  static constexpr u32 kMaxDepth = 32;
  static constexpr u32 kMaxMirrors = 65536;
  static constexpr u32 kMaxProxies = 4096;

  // The attach description whose id is the given one (nested ids joined with "::"); an attach with
  // an empty table when there is none.
  using TAttachLookup = dtl::delegate<qotBB_Attach(const HashStringNS&)>;

  CClientRemoteForm() = default;
  ~CClientRemoteForm();
  CClientRemoteForm(const CClientRemoteForm&) = delete;
  CClientRemoteForm& operator=(const CClientRemoteForm&) = delete;

  // The client every mirror and proxy reports to, and where "ParentAttachImp" ids are looked up.
  void SetClient(IRemoteBindingsClient* client) { mClient = client; }
  void SetAttachLookup(const TAttachLookup& lookup) { mAttachLookup = lookup; }

  // In place. False (the table half-written, to be dropped) when nested deeper than kMaxDepth.
  bool ToRemoteForm(CPropTable& table);
  // In place; `enclosing` is the table that holds this one (null at the top).
  bool FromRemoteForm(CPropTable& table, const CPropTable* enclosing = nullptr);

  // "ObjPtr" and "ObjType" of a table (0 when absent).
  static void ReadRemoteId(const CPropTable& table, s32& pointer, u32& type);
  // Appends "ObjPtr" and "ObjType" of the mirror.
  static void WriteRemoteId(const CRemoteBindedObj& mirror, CPropTable& table);

  // Every text-pointer value of the table (nested tables and vectors of tables included), in table
  // order, as interned strings; RestoreStrings points the same values at them again, in the same
  // order, and answers the index after the last one used. So the texts a queued table points at stay
  // valid however long it waits.
  static void KeepStrings(const CPropTable& table, dtl::vector<HashStringNS>& out);
  static u32 RestoreStrings(CPropTable& table, const dtl::vector<HashStringNS>& strings, u32 start = 0);

  // The mirror of that remote pair; null when none.
  CRemoteBindedObj* FindMirror(s32 pointer, u32 type) const;
  // The mirror of that pair, made (and listed) when there is none; null past kMaxMirrors or for
  // pointer 0.
  CRemoteBindedObj* FindOrCreateMirror(s32 pointer, u32 type);
  // Always a new mirror (a file-system root is never shared); null past kMaxMirrors.
  CRemoteBindedObj* CreateMirror(s32 pointer, u32 type);
  // The mirror a local bound object stands for: only one of this client's mirrors counts.
  CRemoteBindedObj* MirrorOf(const qotBindedObj& object) const;
  // The mirrors of a remote pointer, whatever their type, in creation order.
  void GetMirrorsOf(s32 pointer, dtl::vector<CRemoteBindedObj*>& out) const;
  // Unlists and destroys them.
  void DestroyMirrors(const dtl::vector<CRemoteBindedObj*>& mirrors);
  CRemoteBindedDelegate* FindOrCreateProxy(const HashStringNS& id, const HashStringNS& name);

  const dtl::vector<CRemoteBindedObj*>& GetMirrors() const { return mMirrors; }
  const dtl::vector<CRemoteBindedDelegate*>& GetProxies() const { return mProxies; }

  // Destroys every proxy and mirror; the caller tells the inspector to forget the mirrors first.
  void Clear();

 private:
  struct TPair {
    s32 mPointer;
    u32 mType;
    bool operator==(const TPair& o) const { return mPointer == o.mPointer && mType == o.mType; }
  };
  struct TPairHash {
    size_t operator()(const TPair& p) const { return size_t(u32(p.mPointer)) * 0x9E3779B1u ^ p.mType; }
  };
  struct TNames {
    HashStringNS mId;
    HashStringNS mName;
    bool operator==(const TNames& o) const { return mId == o.mId && mName == o.mName; }
  };
  struct TNamesHash {
    size_t operator()(const TNames& k) const { return size_t(k.mId.GetHash()) * 0x9E3779B1u ^ k.mName.GetHash(); }
  };

  bool ToLevel(CPropTable& table, u32 depth);
  bool FromLevel(CPropTable& table, const CPropTable* enclosing, u32 depth);
  // The bound-property form of a property's table, converted; false when too deep.
  bool WrapProperty(const qotBindedProperty& property, CPropTable& out, u32 depth);
  // Replaces the entry with a handler delegate of the kind named; false for no handler kind.
  bool ReplaceWithProxy(CPropTable& table, u32 pos, const HashStringNS& kind, const HashStringNS& id);
  CRemoteBindedObj* NewMirror(s32 pointer, u32 type);

  IRemoteBindingsClient* mClient = nullptr;
  TAttachLookup mAttachLookup;
  dtl::vector<CRemoteBindedObj*> mMirrors;
  dtl::vector<CRemoteBindedDelegate*> mProxies;
  // Lookups, so that a long session's tables never scan every mirror or proxy made before.
  std::unordered_map<TPair, CRemoteBindedObj*, TPairHash> mByPair;
  std::unordered_map<s32, dtl::vector<CRemoteBindedObj*>> mByPointer;
  std::unordered_map<const void*, CRemoteBindedObj*> mByAddress;
  std::unordered_map<TNames, CRemoteBindedDelegate*, TNamesHash> mProxyByNames;
};

}  // namespace qoz::qot::dbg
