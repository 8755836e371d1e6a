#pragma once
// Named engine messages. A connection's registry turns message names into the 16-bit ids that
// frames carry (an id is a position in the registry); every registry starts with the same 15
// control messages, and the listening side hands its ids to the other side as a message table.
// A description carries a message's name, id, payload kind and handlers; a subscription container
// attaches one owner's handlers to a registry and takes them away again.
#include "qot/dtl/TypeId.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetData.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {

using HashStringNS = qot::HashStringNS;
class qotNetMsgDesc;
struct qotNetResponseParams;

using TNetMsgHandler = dtl::delegate<void(qotNetResponseParams*)>;
using TNetNewMsgListener = dtl::delegate<void(const qotNetMsgDesc&)>;

namespace qot {

class CNetMsgRegImp;

constexpr u16 kNetMsgNoId = 0xFFFF;
constexpr u32 kNetMsgMaxName = 62;
// A list that already holds more than this many descriptions refuses further ones, so ids stay
// below 0xFFFD.
constexpr u32 kNetMsgMaxCount = 0xFFFC;
constexpr s32 kNetMsgControlCount = 15;

// Payload sizes of a description: 0 none, n > 0 exactly n bytes.
constexpr s32 kNetMsgVariable = -2;
constexpr s32 kNetMsgUnset = -1;

// One record of the message table: 64-byte NUL-terminated name, s32 payload size, 4 unused bytes.
constexpr u32 kListenerInfoMsgSize = 72;

class CNetMsgDescImp {
 public:
  CNetMsgDescImp(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size, CNetMsgRegImp* registry);

  s32 mRefCount = 0;
  u16 mId = kNetMsgNoId;
  HashStringNS mName;
  const dtl::TTypeIdInfo* mType = nullptr;
  s32 mSize = kNetMsgUnset;
  s32 mUnused = 0;
  CNetMsgRegImp* mRegistry = nullptr;
  dtl::vector<TNetMsgHandler> mHandlers;
};

}  // namespace qot

class qotNetMsgDesc {
 public:
  qotNetMsgDesc() = default;
  explicit qotNetMsgDesc(qot::CNetMsgDescImp* desc);
  qotNetMsgDesc(const qotNetMsgDesc& other);
  qotNetMsgDesc& operator=(const qotNetMsgDesc& other);
  ~qotNetMsgDesc();

  bool IsValid() const { return mDesc != nullptr; }
  bool operator==(const qot::CNetMsgDescImp* desc) const { return mDesc == desc; }
  bool operator==(const qotNetMsgDesc& other) const { return mDesc == other.mDesc; }

  u16 GetId() const { return mDesc ? mDesc->mId : qot::kNetMsgNoId; }
  HashStringNS GetName() const { return mDesc ? mDesc->mName : HashStringNS(); }
  const dtl::TTypeIdInfo* GetTypeId() const { return mDesc ? mDesc->mType : nullptr; }
  s32 GetSize() const { return mDesc ? mDesc->mSize : 0; }
  // Added also to the descriptions of the same id in the registries bridged below the owner.
  void AddHandler(const TNetMsgHandler& handler) const;
  // Removes every equal handler here and from the same id in the parent and child registries.
  void RemoveHandler(const TNetMsgHandler& handler) const;
  const dtl::vector<TNetMsgHandler>* GetHandlers() const { return mDesc ? &mDesc->mHandlers : nullptr; }

  qot::CNetMsgDescImp* Get() const { return mDesc; }

  static const qotNetMsgDesc sEmpty;

 private:
  qot::CNetMsgDescImp* mDesc = nullptr;
};

// What a message handler receives.
struct qotNetResponseParams {
  qotNetConnection mConnection;
  // The 8 header bytes of the received frame (the handler reads the flags there).
  const u8* mHeader = nullptr;
  qotNetData mData;
  qotNetMsgDesc mDesc;
};

namespace qot {

class CNetMsgRegImp {
 public:
  CNetMsgRegImp() = default;
  ~CNetMsgRegImp();
  CNetMsgRegImp(const CNetMsgRegImp&) = delete;
  CNetMsgRegImp& operator=(const CNetMsgRegImp&) = delete;

  // Mode 1 (listening side) and 3 give ids themselves; any other mode learns them from tables.
  bool Init(s32 mode);
  // Unlinks parent and children, forgets listeners and default handlers, and lets go of every
  // description (which keeps living, without id or registry, as long as a handle holds it).
  void Reset();
  // Starts over as a copy of the master's names, ids and handlers and links below it.
  bool Bridge(CNetMsgRegImp* master);

  qotNetMsgDesc FindOrAdd(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);
  qotNetMsgDesc FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);
  qotNetMsgDesc GetById(u16 id) const;
  bool HasMsg(const qotNetMsgDesc& desc) const;

  // The registered descriptions first to last - 1 as a message table payload (empty when the
  // range holds nothing; the range is cut to the registered list).
  qotNetData WriteMsgTable(s32 first, s32 last) const;
  // Takes the names of a table in order; the registered count, or -1 for a malformed table (a
  // bad stream, a count the bytes do not hold, a name without its terminator or a size that is
  // no size), which leaves the registry unchanged.
  s32 ReadMsgTable(const qotNetData& table);

  void AddNewMsgListener(const TNetNewMsgListener& listener);
  void RemoveNewMsgListener(const TNetNewMsgListener& listener);
  void AddDefaultHandler(const TNetMsgHandler& handler);
  void RemoveDefaultHandler(const TNetMsgHandler& handler);

  // Handlers of one id across the bridge.
  void AddHandler(CNetMsgDescImp* desc, const TNetMsgHandler& handler);
  void RemoveHandler(CNetMsgDescImp* desc, const TNetMsgHandler& handler);

  s32 mRefCount = 0;
  u8 mInitialised = 0;
  dtl::vector<qotNetMsgDesc> mRegistered;
  dtl::vector<qotNetMsgDesc> mPending;
  s32 mMode = 0;
  s32 mControlCount = 0;
  dtl::vector<TNetNewMsgListener> mNewMsgListeners;
  dtl::vector<TNetMsgHandler> mDefaultHandlers;
  CNetMsgRegImp* mParent = nullptr;
  dtl::vector<CNetMsgRegImp*> mChildren;

 private:
  void Clear();
  qotNetMsgDesc Create(dtl::vector<qotNetMsgDesc>& list, const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);
  qotNetMsgDesc Register(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size, bool withId);
  void Announce(const qotNetMsgDesc& desc);
  CNetMsgDescImp* FindRegistered(u16 id) const;
};

}  // namespace qot

class qotNetMsgReg {
 public:
  qotNetMsgReg() = default;
  explicit qotNetMsgReg(qot::CNetMsgRegImp* registry);
  qotNetMsgReg(const qotNetMsgReg& other);
  qotNetMsgReg& operator=(const qotNetMsgReg& other);
  ~qotNetMsgReg();

  bool IsValid() const { return mReg != nullptr; }
  // Creates the registry on first use.
  bool Init(s32 mode);
  s32 GetMode() const { return mReg ? mReg->mMode : 0; }
  qotNetMsgDesc FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) const;
  qotNetMsgDesc FindMsgById(u16 id) const;
  bool IsValidId(u16 id) const;
  s32 GetMsgCount() const { return mReg ? s32(mReg->mRegistered.size()) : 0; }
  bool HasMsg(const qotNetMsgDesc& desc) const { return mReg && mReg->HasMsg(desc); }
  void WriteMsgTable(qotNetData& out, s32 first, s32 last) const;
  s32 ReadMsgTable(const qotNetData& table) const;
  void AddNewMsgListener(const TNetNewMsgListener& listener) const;
  void RemoveNewMsgListener(const TNetNewMsgListener& listener) const;
  void AddDefaultHandler(const TNetMsgHandler& handler) const;
  void RemoveDefaultHandler(const TNetMsgHandler& handler) const;

  qot::CNetMsgRegImp* Get() const { return mReg; }

 private:
  qot::CNetMsgRegImp* mReg = nullptr;
};

namespace qot {

class CNetMsgDescContainer {
 public:
  struct TResponse {
    qotNetMsgDesc mDesc;
    TNetMsgHandler mHandler;
  };

  void Detach();

  s32 mRefCount = 0;
  u8 mAttached = 0;
  qotNetMsgReg mRegistry;
  TNetMsgHandler mDefaultHandler;
  dtl::map<HashStringNS, qotNetMsgDesc> mDescs;
  dtl::vector<TResponse> mResponses;
};

}  // namespace qot

class qotNetMsgDescContainer {
 public:
  qotNetMsgDescContainer() = default;
  qotNetMsgDescContainer(const qotNetMsgDescContainer& other);
  qotNetMsgDescContainer& operator=(const qotNetMsgDescContainer& other);
  ~qotNetMsgDescContainer();

  bool IsValid() const { return mContainer != nullptr; }
  // Detaches first; true when the registry handle is valid.
  bool Attach(const qotNetMsgReg& registry);
  void SetDefaultHandler(const TNetMsgHandler& handler);

  bool RegisterMsg(const HashStringNS& name);
  bool RegisterMsgRes(const HashStringNS& name);
  bool RegisterMsgPropTable(const HashStringNS& name);
  bool RegisterMsgTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);

  // Without a handler the default handler is used (nothing while there is none).
  void Subscribe(const HashStringNS& name, const TNetMsgHandler& handler);
  void Subscribe(const HashStringNS& name);
  void SubscribeData(const HashStringNS& name, const TNetMsgHandler& handler);
  void SubscribeData(const HashStringNS& name);
  void SubscribeRes(const HashStringNS& name, const TNetMsgHandler& handler);
  void SubscribeRes(const HashStringNS& name);
  void SubscribePropTable(const HashStringNS& name, const TNetMsgHandler& handler);
  void SubscribePropTable(const HashStringNS& name);
  void SubscribeTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size, const TNetMsgHandler& handler);
  void SubscribeTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);

  const qotNetMsgDesc& GetMsgDesc(const HashStringNS& name);
  bool HasMsg(const HashStringNS& name);

 private:
  bool Register(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);
  void SubscribeWith(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size, const TNetMsgHandler& handler);

  qot::CNetMsgDescContainer* mContainer = nullptr;
};

}  // namespace qoz
