// The debug manager's network side. It lives with the resource module because its resource and
// property-table payloads are read and written by it.
#include "qot/debug/CDebugMgr_Net.h"

#include "qot/debug/CDebugService.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz::qot::dbg {

namespace {

u16 ReceivedId(const qotNetResponseParams& params) {
  if (params.mHeader) return u16(params.mHeader[0] | params.mHeader[1] << 8);
  return params.mDesc.GetId();
}

// The same message: the same description, or (one kept from a registry the connection had before)
// the same name and payload type.
template <class THandler>
bool Holds(const CDebugMgr_Net::TEntry<THandler>& entry, const qotNetMsgDesc& desc) {
  if (!desc.IsValid()) return false;
  return entry.mDesc == desc || (entry.mDesc.GetName() == desc.GetName() && entry.mDesc.GetTypeId() == desc.GetTypeId());
}

}  // namespace

CDebugMgr_Net::~CDebugMgr_Net() {
  CDebugMgr_Net::Shutdown();
  ReleaseTable(mRaw);
  ReleaseTable(mRes);
  ReleaseTable(mPropTables);
  mContainer = qotNetMsgDescContainer();
  mConnection.Reset();
}

bool CDebugMgr_Net::Init() {
  if (CDebugMgr::Init()) return true;
  Shutdown();
  return false;
}

template <class THandler>
void CDebugMgr_Net::ReleaseTable(dtl::vector<TEntry<THandler>>& table) {
  for (TEntry<THandler>& entry : table)
    if (entry.mDesc.IsValid() && !entry.mHandlers.empty()) entry.mDesc.RemoveHandler(Dispatcher());
  table.clear();
}

void CDebugMgr_Net::Shutdown() {
  if (!IsInitialised()) return;
  if (mDispatching) {
    // The dispatch in progress walks the tables by index: empty every handler list now and let
    // the tidying at its end take the entries and the dispatchers away.
    auto empty = [this](auto& table) {
      for (auto& entry : table) {
        for (auto& handler : entry.mHandlers) handler.reset();
      }
      mUntidy = true;
    };
    empty(mRaw);
    empty(mRes);
    empty(mPropTables);
  } else {
    ReleaseTable(mRaw);
    ReleaseTable(mRes);
    ReleaseTable(mPropTables);
  }
  mConnection = qotNetConnection();
  CDebugMgr::Shutdown();
}

void CDebugMgr_Net::RemoveService(CDebugService* service) {
  CDebugMgr::RemoveService(service);
  // Its handlers may stay registered, but nobody can ask it any more whether it is enabled.
  auto forget = [service](auto& table) {
    for (auto& entry : table) {
      if (entry.mService != service) continue;
      entry.mService = nullptr;
      entry.mOwnerGone = true;
    }
  };
  forget(mRaw);
  forget(mRes);
  forget(mPropTables);
}

qotNetMsgDesc CDebugMgr_Net::GetMsgDesc(const char* name, const dtl::TTypeIdInfo* type) {
  if (!mConnection.IsValid()) return qotNetMsgDesc();
  return mConnection.FindMsg(HashStringNS(name ? name : ""), type, kNetMsgVariable);
}

qotNetMsgDesc CDebugMgr_Net::GetMsgDescRes(const char* name) {
  return GetMsgDesc(name, dtl::TypeId<res::CRes>::Get());
}

qotNetMsgDesc CDebugMgr_Net::GetMsgDescPropTable(const char* name) {
  return GetMsgDesc(name, dtl::TypeId<CPropTable>::Get());
}

void CDebugMgr_Net::SendRaw(const qotNetMsgDesc& desc, const void* data, s32 size, const qotNetConnection& connection,
                            u32 flags) {
  if (size < 0 || (size > 0 && !data) || !connection.IsValid()) return;
  const qotNetData block = size > 0 ? qotNetData::CreateWithData(nullptr, kNetDataVariable, data, size)
                                    : qotNetData::Create(nullptr, kNetDataVariable);
  if (!block.IsValid()) return;
  connection.Send(Current(desc), block, ToNetSendFlags(flags));
}

void CDebugMgr_Net::SendRes(const qotNetMsgDesc& desc, const res::CRes& resource, const qotNetConnection& connection,
                            u32 flags) {
  if (!connection.IsValid()) return;
  const qotNetData block = qotNetData::CreateFromRes(resource, 0, false);
  if (block.IsValid()) connection.Send(Current(desc), block, ToNetSendFlags(flags));
}

void CDebugMgr_Net::SendPropTable(const qotNetMsgDesc& desc, CPropTable& table, const qotNetConnection& connection,
                                  u32 flags) {
  if (!connection.IsValid()) return;
  const qotNetData block = qotNetData::CreateFromPropTable(table);
  if (block.IsValid()) connection.Send(Current(desc), block, ToNetSendFlags(flags));
}

void CDebugMgr_Net::SetConnectionFlags(const qotNetConnection& connection, u8 first, u8 second) {
  connection.SetOptions(first, second);
}

template <class THandler>
qotNetMsgDesc CDebugMgr_Net::Register(dtl::vector<TEntry<THandler>>& table, const qotNetMsgDesc& desc,
                                      const THandler& handler, CDebugService* service) {
  if (!desc.IsValid()) return desc;
  TEntry<THandler>* entry = nullptr;
  for (TEntry<THandler>& candidate : table)
    if (Holds(candidate, desc)) entry = &candidate;
  if (!entry) {
    TEntry<THandler> fresh;
    fresh.mDesc = desc;
    fresh.mService = service;
    entry = table.push_back(fresh);
    if (!entry) return qotNetMsgDesc();
    desc.AddHandler(Dispatcher());
  }
  entry->mHandlers.push_back(handler);
  return desc;
}

template <class THandler>
void CDebugMgr_Net::Unregister(dtl::vector<TEntry<THandler>>& table, const qotNetMsgDesc& desc,
                               const THandler& handler) {
  for (u32 i = 0; i < table.size(); ++i) {
    TEntry<THandler>& entry = table[i];
    if (!Holds(entry, desc)) continue;
    bool left = false;
    for (u32 h = entry.mHandlers.size(); h-- > 0;) {
      if (!(entry.mHandlers[h] == handler)) {
        left = left || !entry.mHandlers[h].is_null();
        continue;
      }
      if (mDispatching) {
        entry.mHandlers[h].reset();
        mUntidy = true;
      } else {
        entry.mHandlers.erase(entry.mHandlers.begin() + h);
      }
    }
    if (!left && !mDispatching) {
      entry.mDesc.RemoveHandler(Dispatcher());
      table.erase(table.begin() + i);
    }
    return;
  }
}

template <class THandler>
void CDebugMgr_Net::Tidy(dtl::vector<TEntry<THandler>>& table) {
  for (u32 i = table.size(); i-- > 0;) {
    TEntry<THandler>& entry = table[i];
    for (u32 h = entry.mHandlers.size(); h-- > 0;)
      if (entry.mHandlers[h].is_null()) entry.mHandlers.erase(entry.mHandlers.begin() + h);
    if (!entry.mHandlers.empty()) continue;
    if (entry.mDesc.IsValid()) entry.mDesc.RemoveHandler(Dispatcher());
    table.erase(table.begin() + i);
  }
}

qotNetMsgDesc CDebugMgr_Net::Current(const qotNetMsgDesc& desc) const {
  if (!desc.IsValid() || !mConnection.IsValid()) return desc;
  return mConnection.FindMsg(desc.GetName(), desc.GetTypeId(), desc.GetSize());
}

template <class THandler>
void CDebugMgr_Net::Rebind(dtl::vector<TEntry<THandler>>& table) {
  for (TEntry<THandler>& entry : table) {
    const qotNetMsgDesc now = Current(entry.mDesc);
    if (!now.IsValid() || now == entry.mDesc) continue;
    entry.mDesc.RemoveHandler(Dispatcher());
    now.AddHandler(Dispatcher());
    entry.mDesc = now;
  }
}

void CDebugMgr_Net::RebindHandlers() {
  Rebind(mRaw);
  Rebind(mRes);
  Rebind(mPropTables);
}

qotNetMsgDesc CDebugMgr_Net::RegisterRawHandler(const char* name, const TRawHandler& handler, CDebugService* service) {
  return Register(mRaw, GetMsgDesc(name, nullptr), handler, service);
}
void CDebugMgr_Net::UnregisterRawHandler(const qotNetMsgDesc& desc, const TRawHandler& handler) {
  Unregister(mRaw, desc, handler);
}
qotNetMsgDesc CDebugMgr_Net::RegisterResHandler(const char* name, const TResHandler& handler, CDebugService* service) {
  return Register(mRes, GetMsgDescRes(name), handler, service);
}
void CDebugMgr_Net::UnregisterResHandler(const qotNetMsgDesc& desc, const TResHandler& handler) {
  Unregister(mRes, desc, handler);
}
qotNetMsgDesc CDebugMgr_Net::RegisterPropTableHandler(const char* name, const TPropTableHandler& handler,
                                                      CDebugService* service) {
  return Register(mPropTables, GetMsgDescPropTable(name), handler, service);
}
void CDebugMgr_Net::UnregisterPropTableHandler(const qotNetMsgDesc& desc, const TPropTableHandler& handler) {
  Unregister(mPropTables, desc, handler);
}

template <class THandler, class TCall>
void CDebugMgr_Net::Deliver(dtl::vector<TEntry<THandler>>& table, u16 id, const qotNetConnection& from,
                            TCall&& call) {
  u32 index = 0;
  while (index < table.size() && table[index].mDesc.GetId() != id) ++index;
  if (index == table.size()) return;
  {
    const TEntry<THandler>& entry = table[index];
    if (entry.mOwnerGone || (entry.mService && !entry.mService->IsEnabled())) return;
    // A server service hears only the connections subscribed to it.
    if (entry.mService && !entry.mService->AcceptsFrom(from)) return;
  }
  // Handlers registered meanwhile wait for the next message; removed ones are skipped, since
  // removal only empties their slot until the dispatch ends.
  const u32 count = table[index].mHandlers.size();
  for (u32 h = 0; h < count && index < table.size() && h < table[index].mHandlers.size(); ++h) {
    const THandler handler = table[index].mHandlers[h];
    if (!handler.is_null()) call(handler);
  }
}

void CDebugMgr_Net::Dispatch(qotNetResponseParams* params) {
  if (!params) return;
  // The connection stays alive while its handlers run, whatever they close.
  qotNetConnection connection = params->mConnection;
  const qotNetData& data = params->mData;
  const u16 id = ReceivedId(*params);
  const dtl::TTypeIdInfo* type = data.IsValid() ? data.GetTypeId() : nullptr;
  ++mDispatching;
  if (type && type == dtl::TypeId<CPropTable>::Get()) {
    CPropTable table;
    if (data.ToPropTable(table))
      Deliver(mPropTables, id, connection, [&](const TPropTableHandler& handler) { handler(connection, table); });
  } else if (type && type == dtl::TypeId<res::CRes>::Get()) {
    auto* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    if (resource) {
      resource->AddRef();
      if (data.ToRes(*resource)) {
        resLock root(resource);
        if (root.IsValid()) Deliver(mRes, id, connection, [&](const TResHandler& handler) { handler(connection, root); });
      }
      resource->ReleaseRef();
    }
  } else {
    const u8* bytes = data.IsValid() ? data.GetBuffer() : nullptr;
    const s32 size = bytes ? data.GetSize() : 0;
    Deliver(mRaw, id, connection, [&](const TRawHandler& handler) { handler(connection, bytes, size); });
  }
  if (--mDispatching == 0 && mUntidy) {
    mUntidy = false;
    Tidy(mRaw);
    Tidy(mRes);
    Tidy(mPropTables);
  }
}

}  // namespace qoz::qot::dbg
