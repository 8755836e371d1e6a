#include "com/comMsgDesc.h"

#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"

namespace qoz {
namespace res {
class CRes;
}

void comMsgDesc::AddHandler(const TComMsgHandler& handler) const {
  if (mDesc && !handler.is_null()) mDesc->mHandlers.push_back(handler);
}

void comMsgDesc::RemoveHandler(const TComMsgHandler& handler) const {
  if (!mDesc) return;
  dtl::vector<TComMsgHandler>& list = mDesc->mHandlers;
  for (u32 i = list.size(); i-- > 0;)
    if (list[i] == handler) list.erase(list.begin() + i);
}

void comMsgDesc::Call(const comMsgParams& params) const {
  if (!mDesc) return;
  // A handler may unsubscribe itself or others, or drop the last handle to the description.
  const dtl::CRefPtr<com::CComMsgDescImp> hold(mDesc);
  const dtl::vector<TComMsgHandler> handlers = mDesc->mHandlers;
  for (const TComMsgHandler& h : handlers)
    if (mDesc->mHandlers.contains(h)) h(params);
}

namespace com {

void CComMsgRegImp::RegisterTable(const comMsgTableEntry* entries, u32 count) {
  if (!entries) return;
  for (u32 i = 0; i < count; ++i) {
    if (!entries[i].mName) continue;
    const HashStringNS name(entries[i].mName);
    mIds.set(name, entries[i].mId);
    if (comMsgDesc* d = mDescs.get(name)) d->Get()->mId = entries[i].mId;
  }
}

void CComMsgRegImp::UnregisterTable(const comMsgTableEntry* entries, u32 count) {
  if (!entries) return;
  for (u32 i = 0; i < count; ++i) {
    if (!entries[i].mName) continue;
    const HashStringNS name(entries[i].mName);
    mIds.erase(name);
    if (comMsgDesc* d = mDescs.get(name)) d->Get()->mId = kComMsgNoId;
  }
}

u16 CComMsgRegImp::FindId(const HashStringNS& name) const {
  const u16* id = mIds.get(name);
  return id ? *id : kComMsgNoId;
}

comMsgDesc CComMsgRegImp::Find(const HashStringNS& name) const {
  const comMsgDesc* d = mDescs.get(name);
  return d ? *d : comMsgDesc();
}

comMsgDesc CComMsgRegImp::Create(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  if (const comMsgDesc* d = mDescs.get(name)) return *d;
  CComMsgDescImp* imp = cfg::CreateObject<CComMsgDescImp>(0);
  if (!imp) return comMsgDesc();
  imp->mName = name;
  imp->mType = type;
  imp->mSize = size;
  imp->mId = FindId(name);
  const comMsgDesc desc(imp);
  mDescs.set(name, desc);
  return desc;
}

void CComMsgDescContainer::Bind(CComMsgRegImp* registry) {
  Reset();
  mRegistry.reset(registry);
}

void CComMsgDescContainer::Reset() {
  for (const TEntry& e : mEntries) e.mDesc.RemoveHandler(e.mHandler);
  mEntries.clear();
  mDescs.clear();
}

comMsgDesc CComMsgDescContainer::Find(const HashStringNS& name) const {
  const comMsgDesc* d = mDescs.get(name);
  return d ? *d : comMsgDesc();
}

bool CComMsgDescContainer::SubscribeData(const HashStringNS& name, const TComMsgHandler& handler) {
  return Add(name, nullptr, qot::kNetDataVariable, handler);
}
bool CComMsgDescContainer::SubscribeRes(const HashStringNS& name, const TComMsgHandler& handler) {
  return Add(name, dtl::TypeId<res::CRes>::Get(), qot::kNetDataVariable, handler);
}
bool CComMsgDescContainer::SubscribePropTable(const HashStringNS& name, const TComMsgHandler& handler) {
  return Add(name, dtl::TypeId<CPropTable>::Get(), qot::kNetDataVariable, handler);
}

bool CComMsgDescContainer::Add(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                               const TComMsgHandler& handler) {
  if (!mRegistry) return false;
  const comMsgDesc desc = mRegistry->Create(name, type, size);
  if (!desc.IsValid()) return false;
  mDescs.set(name, desc);
  if (!handler.is_null()) {
    desc.AddHandler(handler);
    mEntries.push_back(TEntry{desc, handler});
  }
  return true;
}

}  // namespace com
}  // namespace qoz
