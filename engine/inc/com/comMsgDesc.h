#pragma once
// Com messages: the application's own messages as a session sees them, apart from the engine
// connections that carry them.
// - comMsgReg, the registry a session owns, turns message names into 16-bit ids. Ids come only from
//   id tables ({name, id} lists the application adds), never from the order in which anything is
//   registered, so two peers agree on ids by adding the same tables. A name in no table gets no
//   descriptor; 0xffff is never an id.
// - comMsgDesc, the one descriptor of a name: its id, payload kind and handlers. Descriptors are
//   counted under their own lock, so their handles may be copied and released on any thread.
// - comMsgDescContainer, one subscriber's set of subscriptions: it takes away exactly the handlers
//   it added.
#include "com/comHandle.h"
#include "qot/dtl/TypeId.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "sal/Handle.h"

namespace qoz {

using HashStringNS = qot::HashStringNS;

// What a com handler receives: the sender, the frame header (message id in the low 16 bits, the
// flags above) and the payload, with the engine connection it came on (empty for a local call):
// a host acts on a player's message only for the player bound to that connection.
struct comMsgParams {
  qotNetInt64 mSender;
  u32 mHeader = 0;
  qotNetData mData;
  qotNetConnection mConnection;

  u16 GetId() const { return u16(mHeader & 0xFFFF); }
  u16 GetFlags() const { return u16(mHeader >> 16); }
};
using comResponseParams = comMsgParams;
using TComMsgHandler = dtl::delegate<void(const comMsgParams&)>;

class comMsgDesc;
using TComMsgCreatedListener = dtl::delegate<void(const comMsgDesc&)>;

namespace com {

constexpr u16 kComMsgNoId = 0xFFFF;
constexpr u32 kMaxComMsgNameLength = 62;
constexpr u32 kMaxComMsgDescs = 65533;

class CComMsgRegImp;

// A counted object whose count changes under its own mutex (the platform layer's lock).
class CRefCountMutex {
 public:
  CRefCountMutex();
  CRefCountMutex(const CRefCountMutex&) = delete;
  CRefCountMutex& operator=(const CRefCountMutex&) = delete;
  virtual ~CRefCountMutex();
  virtual void Destroy();

  void AddRef() const;
  // The release that brings the count to 0 destroys the object, mutex included.
  void Release() const;
  s32 GetRefCount() const;
  void Lock() const;
  void Unlock() const;

 private:
  mutable s32 mRefCount = 0;
  mutable salHandle mMutex;
};

class CComMsgDescImp : public CRefCountMutex {
 public:
  u16 mId = kComMsgNoId;
  HashStringNS mName;
  const dtl::TTypeIdInfo* mType = nullptr;
  // 0 none, -2 any length, above 0 that many bytes; -1 until registered.
  s32 mSize = -1;
  // Cleared when the registry lets the descriptor go.
  CComMsgRegImp* mRegistry = nullptr;
  dtl::vector<TComMsgHandler> mHandlers;
};

}  // namespace com

class comMsgDesc {
 public:
  comMsgDesc() = default;
  explicit comMsgDesc(com::CComMsgDescImp* desc) : mDesc(desc) {}

  bool IsValid() const { return mDesc.get() != nullptr; }
  u16 GetId() const;
  HashStringNS GetName() const { return mDesc ? mDesc->mName : HashStringNS(); }
  const dtl::TTypeIdInfo* GetType() const;
  s32 GetSize() const { return mDesc ? mDesc->mSize : 0; }
  void AddHandler(const TComMsgHandler& handler) const;
  // Takes away every handler equal to this one; the others keep their order.
  void RemoveHandler(const TComMsgHandler& handler) const;
  // Each handler present at the start and still there at its turn is called once.
  void Call(const comMsgParams& params) const;
  com::CComMsgDescImp* Get() const { return mDesc.get(); }
  bool operator==(const comMsgDesc& other) const { return mDesc.get() == other.mDesc.get(); }
  bool operator!=(const comMsgDesc& other) const { return !(*this == other); }

 private:
  dtl::CRefPtr<com::CComMsgDescImp> mDesc;
};

namespace com {

// One item of an application's id table; a null name stands for the empty name.
struct TIdTableData {
  const char* mName;
  u16 mId;
};

class CComMsgRegImp : public dtl::CRefCount {
 public:
  struct TIdTableDataImp {
    HashStringNS mName;
    u16 mId = kComMsgNoId;
    // Position in the descriptors, -1 while this entry has none.
    s32 mDescIndex = -1;
  };

  ~CComMsgRegImp() override;
  // Starts empty: every descriptor it held is detached (id 0xffff, no registry).
  bool Init();
  void End();
  void AddIdTable(const TIdTableData* items, s32 count);
  void RemoveIdTable(const TIdTableData* items, s32 count);
  comMsgDesc FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);
  comMsgDesc FindMsgById(u16 id) const;
  bool HasMsgId(u16 id) const;

  u32 GetIdTableSize() const { return mIdTable.size(); }
  u32 GetDescCount() const { return mDescs.size(); }

 private:
  comMsgDesc CreateMsg(u32 entry, const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);
  CComMsgDescImp* NewMsgDesc(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);
  void DetachAll();
  void Reindex();

  bool mInitialised = false;
  dtl::vector<TIdTableDataImp> mIdTable;
  dtl::vector<comMsgDesc> mDescs;
  dtl::vector<TComMsgCreatedListener> mCreationListeners;
  dtl::vector<TComMsgHandler> mDefaultHandlers;
  // Lookups of the id table by name (the interned item, so without regard to case) and by id, each
  // to a position. An entry knows its descriptor; one whose entry was taken away is kept by name
  // in the orphans, for the name listed again.
  dtl::map<HashStringNS, u32> mEntryByName;
  dtl::map<u16, u32> mEntryById;
  dtl::map<HashStringNS, u32> mOrphans;
};

}  // namespace com

class comMsgReg {
 public:
  using TIdTableData = com::TIdTableData;

  comMsgReg() = default;
  explicit comMsgReg(com::CComMsgRegImp* registry) : mReg(registry) {}

  bool IsValid() const { return mReg.get() != nullptr; }
  // Makes the registry on first use, then starts it over empty.
  bool Init();
  // Items whose name or id the table already holds are skipped.
  void AddIdTable(const TIdTableData* items, s32 count) const;
  // Takes away the entries of the items' ids; descriptors made for them keep their id.
  void RemoveIdTable(const TIdTableData* items, s32 count) const;
  // The descriptor of a name listed in an id table, made on first use. Empty for a name in no
  // table, a size other than the one first registered, a name of more than 62 characters or a
  // full registry.
  comMsgDesc FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) const;
  comMsgDesc FindMsgById(u16 id) const;
  bool HasMsgId(u16 id) const;
  com::CComMsgRegImp* Get() const { return mReg.get(); }

 private:
  dtl::CRefPtr<com::CComMsgRegImp> mReg;
};

// The descriptor an arriving message is delivered to: found only through the id table
// (HasMsgId, FindMsgById), and only when the payload has the descriptor's size (any for -2, none
// for 0, exactly that many bytes above 0). Empty otherwise.
comMsgDesc AcceptArrivingMsg(const comMsgReg& registry, u16 id, const qotNetData& data);

namespace com {

class CComMsgDescContainer : public dtl::CRefCount {
 public:
  struct TResponse {
    comMsgDesc mDesc;
    TComMsgHandler mHandler;
  };

  ~CComMsgDescContainer() override;

  bool Attach(const comMsgReg& registry);
  // Takes this container's handlers off their descriptors and forgets everything.
  void Clear();
  bool HasMsg(const HashStringNS& name);
  // The descriptor stored under the name; an empty one is stored when the name is missing.
  comMsgDesc& GetMsgDesc(const HashStringNS& name);
  // The same without storing anything.
  comMsgDesc Find(const HashStringNS& name) const;
  bool SubscribeTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size, const TComMsgHandler& handler);
  bool SubscribeVarDefault(const HashStringNS& name);
  bool SubscribeTypedDefault(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);
  // The old default's handlers leave their descriptors; their records stay.
  bool SetDefaultHandler(const TComMsgHandler& handler);

  bool IsAttached() const { return mAttached; }
  const dtl::vector<TResponse>& GetResponses() const { return mResponses; }

 private:
  bool mAttached = false;
  comMsgReg mRegistry;
  TComMsgHandler mDefaultHandler;
  dtl::map<HashStringNS, comMsgDesc> mDescs;
  dtl::vector<TResponse> mResponses;
};

}  // namespace com

class comMsgDescContainer : public comHandle<com::CComMsgDescContainer> {
 public:
  using comHandle::comHandle;

  // Makes the container on first use; answers whether it is bound to a valid registry.
  bool Attach(const comMsgReg& registry);
  bool HasMsg(const HashStringNS& name) const;
  // For an empty handle, one shared empty descriptor.
  comMsgDesc& GetMsgDesc(const HashStringNS& name) const;
  comMsgDesc Find(const HashStringNS& name) const;
  bool Subscribe(const HashStringNS& name, const TComMsgHandler& handler) const;
  bool SubscribeVar(const HashStringNS& name, const TComMsgHandler& handler) const;
  bool SubscribeRes(const HashStringNS& name, const TComMsgHandler& handler) const;
  bool SubscribeTable(const HashStringNS& name, const TComMsgHandler& handler) const;
  bool SubscribeTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                      const TComMsgHandler& handler) const;
  bool SubscribeVarDefault(const HashStringNS& name) const;
  bool SubscribeTypedDefault(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) const;
  bool SetDefaultHandler(const TComMsgHandler& handler) const;
  void Clear() const;
};

}  // namespace qoz
