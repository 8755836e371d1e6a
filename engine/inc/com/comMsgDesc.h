#pragma once
// Com messages: the application's own messages as a session sees them, apart from the engine
// connections that carry them. A registry maps names to the 16-bit ids the game chose (tables of
// {name, id}); a description holds a message's id, payload kind and handlers; a container is one
// owner's set of subscriptions, bound to a registry.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/TypeId.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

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

  u16 GetFlags() const { return u16(mHeader >> 16); }
};
using TComMsgHandler = dtl::delegate<void(const comMsgParams&)>;

// One {name, id} entry of a message table.
struct comMsgTableEntry {
  const char* mName;
  u16 mId;
};

namespace com {

constexpr u16 kComMsgNoId = 0xFFFF;

class CComMsgDescImp : public dtl::CRefCount {
 public:
  u16 mId = kComMsgNoId;
  HashStringNS mName;
  const dtl::TTypeIdInfo* mType = nullptr;
  s32 mSize = 0;
  dtl::vector<TComMsgHandler> mHandlers;
};

}  // namespace com

class comMsgDesc {
 public:
  comMsgDesc() = default;
  explicit comMsgDesc(com::CComMsgDescImp* desc) : mDesc(desc) {}

  bool IsValid() const { return mDesc.get() != nullptr; }
  u16 GetId() const { return mDesc ? mDesc->mId : com::kComMsgNoId; }
  HashStringNS GetName() const { return mDesc ? mDesc->mName : HashStringNS(); }
  const dtl::TTypeIdInfo* GetTypeId() const { return mDesc ? mDesc->mType : nullptr; }
  s32 GetSize() const { return mDesc ? mDesc->mSize : 0; }
  void AddHandler(const TComMsgHandler& handler) const;
  void RemoveHandler(const TComMsgHandler& handler) const;
  // Each handler present at the start and still there at its turn is called once.
  void Call(const comMsgParams& params) const;
  com::CComMsgDescImp* Get() const { return mDesc.get(); }
  bool operator==(const comMsgDesc& other) const { return mDesc.get() == other.mDesc.get(); }

 private:
  dtl::CRefPtr<com::CComMsgDescImp> mDesc;
};

namespace com {

class CComMsgRegImp : public dtl::CRefCount {
 public:
  void RegisterTable(const comMsgTableEntry* entries, u32 count);
  void UnregisterTable(const comMsgTableEntry* entries, u32 count);
  // The description of that name, made on first use; its id comes from the registered tables
  // (kComMsgNoId while none names it).
  comMsgDesc Create(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);
  comMsgDesc Find(const HashStringNS& name) const;
  u16 FindId(const HashStringNS& name) const;

 private:
  dtl::map<HashStringNS, u16> mIds;
  dtl::map<HashStringNS, comMsgDesc> mDescs;
};

// One owner's subscriptions in a registry; its handlers leave the descriptions with it.
class CComMsgDescContainer : public dtl::CRefCount {
 public:
  ~CComMsgDescContainer() override { Reset(); }
  // Starts over bound to the registry.
  void Bind(CComMsgRegImp* registry);
  // Takes this container's handlers off their descriptions and forgets them.
  void Reset();
  // An empty description when the name is not in the container.
  comMsgDesc Find(const HashStringNS& name) const;
  bool Subscribe(const HashStringNS& name, const TComMsgHandler& handler) { return Add(name, nullptr, 0, handler); }
  bool SubscribeData(const HashStringNS& name, const TComMsgHandler& handler);
  bool SubscribeRes(const HashStringNS& name, const TComMsgHandler& handler);
  bool SubscribePropTable(const HashStringNS& name, const TComMsgHandler& handler);
  bool SubscribeTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size, const TComMsgHandler& handler) {
    return Add(name, type, size, handler);
  }

 private:
  bool Add(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size, const TComMsgHandler& handler);

  struct TEntry {
    comMsgDesc mDesc;
    TComMsgHandler mHandler;
  };
  dtl::CRefPtr<CComMsgRegImp> mRegistry;
  dtl::map<HashStringNS, comMsgDesc> mDescs;
  dtl::vector<TEntry> mEntries;
};

}  // namespace com
}  // namespace qoz
