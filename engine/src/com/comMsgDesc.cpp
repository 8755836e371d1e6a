#include "com/comMsgDesc.h"

#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "sal/sync.h"

namespace qoz {
namespace res {
class CRes;
}

namespace com {

// ---- the counted base of descriptors ----

CRefCountMutex::CRefCountMutex() {
  const bool made = sal::MutexCreate(mMutex, "CRefCountMutex");
  QOZ_ASSERT(made);
  (void)made;
}

CRefCountMutex::~CRefCountMutex() { sal::MutexDestroy(mMutex); }

void CRefCountMutex::Destroy() { cfg::DestroyObject(0, this); }

void CRefCountMutex::Lock() const {
  const bool locked = sal::MutexLock(mMutex);
  QOZ_ASSERT(locked);
  (void)locked;
}

void CRefCountMutex::Unlock() const {
  const bool unlocked = sal::MutexUnlock(mMutex);
  QOZ_ASSERT(unlocked);
  (void)unlocked;
}

void CRefCountMutex::AddRef() const {
  Lock();
  ++mRefCount;
  Unlock();
}

void CRefCountMutex::Release() const {
  Lock();
  if (--mRefCount == 0) {
    Unlock();
    const_cast<CRefCountMutex*>(this)->Destroy();
    return;
  }
  Unlock();
}

s32 CRefCountMutex::GetRefCount() const {
  Lock();
  const s32 count = mRefCount;
  Unlock();
  return count;
}

}  // namespace com

// ---- descriptors ----

u16 comMsgDesc::GetId() const {
  if (!mDesc) return com::kComMsgNoId;
  mDesc->Lock();
  const u16 id = mDesc->mId;
  mDesc->Unlock();
  return id;
}

const dtl::TTypeIdInfo* comMsgDesc::GetType() const {
  if (!mDesc) return nullptr;
  mDesc->Lock();
  const dtl::TTypeIdInfo* type = mDesc->mType;
  mDesc->Unlock();
  return type;
}

void comMsgDesc::AddHandler(const TComMsgHandler& handler) const {
  if (mDesc && !handler.is_null()) mDesc->mHandlers.push_back(handler);
}

void comMsgDesc::RemoveHandler(const TComMsgHandler& handler) const {
  if (!mDesc) return;
  dtl::vector<TComMsgHandler>& list = mDesc->mHandlers;
  u32 kept = 0;
  for (u32 i = 0; i < list.size(); ++i)
    if (!(list[i] == handler)) list[kept++] = list[i];
  while (list.size() > kept) list.pop_back();
}

void comMsgDesc::Call(const comMsgParams& params) const {
  if (!mDesc) return;
  // A handler may unsubscribe itself or others, or drop the last handle to the descriptor.
  const dtl::CRefPtr<com::CComMsgDescImp> hold(mDesc);
  const dtl::vector<TComMsgHandler> handlers = mDesc->mHandlers;
  for (const TComMsgHandler& h : handlers)
    if (mDesc->mHandlers.contains(h)) h(params);
}

// ---- the registry ----

namespace com {

CComMsgRegImp::~CComMsgRegImp() {
  End();
  DetachAll();
}

void CComMsgRegImp::DetachAll() {
  for (comMsgDesc& desc : mDescs) {
    // The registry's own reference is dropped just below; this one keeps the descriptor alive
    // while its fields change.
    const comMsgDesc hold = desc;
    CComMsgDescImp* imp = hold.Get();
    if (!imp) continue;
    imp->Lock();
    imp->mId = kComMsgNoId;
    imp->mRegistry = nullptr;
    imp->Unlock();
  }
  mDescs.clear();
  mDescByName.clear();
  mIdTable.clear();
  mEntryByName.clear();
  mEntryById.clear();
}

bool CComMsgRegImp::Init() {
  End();
  DetachAll();
  mInitialised = true;
  return true;
}

void CComMsgRegImp::End() {
  if (!mInitialised) return;
  mCreationListeners.clear();
  mDefaultHandlers.clear();
  DetachAll();
  mInitialised = false;
}

void CComMsgRegImp::Reindex() {
  mEntryByName.clear();
  mEntryById.clear();
  for (u32 i = 0; i < mIdTable.size(); ++i) {
    mEntryByName.set(mIdTable[i].mName, i);
    mEntryById.set(mIdTable[i].mId, i);
  }
}

void CComMsgRegImp::AddIdTable(const TIdTableData* items, s32 count) {
  if (!items) return;
  for (s32 i = 0; i < count; ++i) {
    const HashStringNS name(items[i].mName ? items[i].mName : "");
    const u16 id = items[i].mId;
    if (mEntryByName.contains(name) || mEntryById.contains(id)) continue;
    TIdTableDataImp entry;
    entry.mName = name;
    entry.mId = id;
    mIdTable.push_back(entry);
    mEntryByName.set(name, mIdTable.size() - 1);
    mEntryById.set(id, mIdTable.size() - 1);
  }
}

void CComMsgRegImp::RemoveIdTable(const TIdTableData* items, s32 count) {
  if (!items || count <= 0) return;
  dtl::map<u16, bool> gone;
  for (s32 i = 0; i < count; ++i)
    if (mEntryById.contains(items[i].mId)) gone.set(items[i].mId, true);
  if (gone.empty()) return;
  u32 kept = 0;
  for (u32 i = 0; i < mIdTable.size(); ++i)
    if (!gone.contains(mIdTable[i].mId)) {
      if (kept != i) mIdTable[kept] = mIdTable[i];
      ++kept;
    }
  while (mIdTable.size() > kept) mIdTable.pop_back();
  Reindex();
}

comMsgDesc CComMsgRegImp::FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  const u32* entryAt = mEntryByName.get(name);
  if (!entryAt) return comMsgDesc();
  TIdTableDataImp& entry = mIdTable[*entryAt];
  if (const u32* descAt = mDescByName.get(name)) {
    entry.mDescIndex = s32(*descAt);
    const comMsgDesc& desc = mDescs[*descAt];
    CComMsgDescImp* imp = desc.Get();
    imp->Lock();
    // The table may have been taken away and added again under another id since the descriptor
    // was made: what it sends is what the table says now.
    imp->mId = entry.mId;
    const bool sameSize = imp->mSize == size;
    if (sameSize && !imp->mType) imp->mType = type;
    imp->Unlock();
    return sameSize ? desc : comMsgDesc();
  }
  return CreateMsg(*entryAt, name, type, size);
}

CComMsgDescImp* CComMsgRegImp::NewMsgDesc(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  if (name.GetLength() > kMaxComMsgNameLength || mDescs.size() >= kMaxComMsgDescs) return nullptr;
  CComMsgDescImp* imp = cfg::CreateObject<CComMsgDescImp>(0);
  if (!imp) return nullptr;
  imp->mName = name;
  imp->mType = type;
  imp->mSize = size;
  imp->mRegistry = this;
  return imp;
}

comMsgDesc CComMsgRegImp::CreateMsg(u32 entry, const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  CComMsgDescImp* imp = NewMsgDesc(name, type, size);
  if (!imp) return comMsgDesc();
  const comMsgDesc desc(imp);
  mDescs.push_back(desc);
  const u32 at = mDescs.size() - 1;
  mDescByName.set(name, at);
  imp->Lock();
  imp->mId = mIdTable[entry].mId;
  imp->Unlock();
  mIdTable[entry].mDescIndex = s32(at);
  for (const TComMsgHandler& handler : mDefaultHandlers) imp->mHandlers.push_back(handler);
  const dtl::vector<TComMsgCreatedListener> listeners = mCreationListeners;
  for (const TComMsgCreatedListener& listener : listeners) listener(desc);
  return desc;
}

comMsgDesc CComMsgRegImp::FindMsgById(u16 id) const {
  if (id == kComMsgNoId) return comMsgDesc();
  const u32* at = mEntryById.get(id);
  if (!at) return comMsgDesc();
  const s32 index = mIdTable[*at].mDescIndex;
  if (index < 0 || u32(index) >= mDescs.size()) return comMsgDesc();
  return mDescs[u32(index)];
}

bool CComMsgRegImp::HasMsgId(u16 id) const { return id != kComMsgNoId && mEntryById.contains(id); }

}  // namespace com

bool comMsgReg::Init() {
  if (!mReg) {
    com::CComMsgRegImp* imp = cfg::CreateObject<com::CComMsgRegImp>(0);
    if (!imp) return false;
    mReg.reset(imp);
  }
  return mReg->Init();
}

void comMsgReg::AddIdTable(const TIdTableData* items, s32 count) const {
  if (mReg) mReg->AddIdTable(items, count);
}

void comMsgReg::RemoveIdTable(const TIdTableData* items, s32 count) const {
  if (mReg) mReg->RemoveIdTable(items, count);
}

comMsgDesc comMsgReg::FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) const {
  return mReg ? mReg->FindMsg(name, type, size) : comMsgDesc();
}

comMsgDesc comMsgReg::FindMsgById(u16 id) const { return mReg ? mReg->FindMsgById(id) : comMsgDesc(); }

bool comMsgReg::HasMsgId(u16 id) const { return mReg && mReg->HasMsgId(id); }

comMsgDesc AcceptArrivingMsg(const comMsgReg& registry, u16 id, const qotNetData& data) {
  if (!registry.HasMsgId(id)) return comMsgDesc();
  const comMsgDesc desc = registry.FindMsgById(id);
  if (!desc.IsValid()) return comMsgDesc();
  const s32 size = desc.GetSize();
  const s32 length = data.IsValid() ? data.GetSize() : 0;
  if (size == qot::kNetDataVariable) return desc;
  return length == size ? desc : comMsgDesc();
}

// ---- containers ----

namespace com {

CComMsgDescContainer::~CComMsgDescContainer() { Clear(); }

bool CComMsgDescContainer::Attach(const comMsgReg& registry) {
  Clear();
  mDefaultHandler = TComMsgHandler();
  mAttached = registry.IsValid();
  if (mAttached) mRegistry = registry;
  else Clear();
  return mAttached;
}

void CComMsgDescContainer::Clear() {
  if (!mAttached) return;
  for (const TResponse& r : mResponses) r.mDesc.RemoveHandler(r.mHandler);
  mResponses.clear();
  mDescs.clear();
  mDefaultHandler = TComMsgHandler();
  mRegistry = comMsgReg();
  mAttached = false;
}

bool CComMsgDescContainer::HasMsg(const HashStringNS& name) { return GetMsgDesc(name).IsValid(); }

comMsgDesc& CComMsgDescContainer::GetMsgDesc(const HashStringNS& name) { return mDescs[name]; }

comMsgDesc CComMsgDescContainer::Find(const HashStringNS& name) const {
  const comMsgDesc* d = mDescs.get(name);
  return d ? *d : comMsgDesc();
}

bool CComMsgDescContainer::SubscribeTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                                          const TComMsgHandler& handler) {
  comMsgDesc& slot = GetMsgDesc(name);
  // A name subscribed before keeps the payload kind it was first asked with.
  if (!slot.IsValid()) slot = mRegistry.FindMsg(name, type, size);
  const comMsgDesc desc = slot;
  desc.AddHandler(handler);
  mResponses.push_back(TResponse{desc, handler});
  return true;
}

bool CComMsgDescContainer::SubscribeVarDefault(const HashStringNS& name) {
  if (mDefaultHandler.is_null()) return true;
  return SubscribeTyped(name, nullptr, qot::kNetDataVariable, mDefaultHandler);
}

bool CComMsgDescContainer::SubscribeTypedDefault(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  if (mDefaultHandler.is_null()) return true;
  return SubscribeTyped(name, type, size, mDefaultHandler);
}

bool CComMsgDescContainer::SetDefaultHandler(const TComMsgHandler& handler) {
  if (!mDefaultHandler.is_null())
    for (const TResponse& r : mResponses)
      if (r.mHandler == mDefaultHandler) r.mDesc.RemoveHandler(r.mHandler);
  mDefaultHandler = handler;
  return true;
}

}  // namespace com

bool comMsgDescContainer::Attach(const comMsgReg& registry) {
  if (!mObject) {
    com::CComMsgDescContainer* container = cfg::CreateObject<com::CComMsgDescContainer>(0);
    if (!container) return false;
    mObject.reset(container);
  }
  return mObject->Attach(registry);
}

bool comMsgDescContainer::HasMsg(const HashStringNS& name) const { return mObject && mObject->HasMsg(name); }

comMsgDesc& comMsgDescContainer::GetMsgDesc(const HashStringNS& name) const {
  if (mObject) return mObject->GetMsgDesc(name);
  // Shared by every empty handle; handed out by reference, so a caller that writes into it only
  // changes what the next caller reads, as with the stored entries.
  static comMsgDesc sEmpty;
  sEmpty = comMsgDesc();
  return sEmpty;
}

comMsgDesc comMsgDescContainer::Find(const HashStringNS& name) const {
  return mObject ? mObject->Find(name) : comMsgDesc();
}

bool comMsgDescContainer::Subscribe(const HashStringNS& name, const TComMsgHandler& handler) const {
  return mObject && mObject->SubscribeTyped(name, nullptr, 0, handler);
}
bool comMsgDescContainer::SubscribeVar(const HashStringNS& name, const TComMsgHandler& handler) const {
  return mObject && mObject->SubscribeTyped(name, nullptr, qot::kNetDataVariable, handler);
}
bool comMsgDescContainer::SubscribeRes(const HashStringNS& name, const TComMsgHandler& handler) const {
  return mObject && mObject->SubscribeTyped(name, dtl::TypeId<res::CRes>::Get(), qot::kNetDataVariable, handler);
}
bool comMsgDescContainer::SubscribeTable(const HashStringNS& name, const TComMsgHandler& handler) const {
  return mObject && mObject->SubscribeTyped(name, dtl::TypeId<CPropTable>::Get(), qot::kNetDataVariable, handler);
}
bool comMsgDescContainer::SubscribeTyped(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                                         const TComMsgHandler& handler) const {
  return mObject && mObject->SubscribeTyped(name, type, size, handler);
}
bool comMsgDescContainer::SubscribeVarDefault(const HashStringNS& name) const {
  return mObject && mObject->SubscribeVarDefault(name);
}
bool comMsgDescContainer::SubscribeTypedDefault(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) const {
  return mObject && mObject->SubscribeTypedDefault(name, type, size);
}
bool comMsgDescContainer::SetDefaultHandler(const TComMsgHandler& handler) const {
  return mObject && mObject->SetDefaultHandler(handler);
}
void comMsgDescContainer::Clear() const {
  if (mObject) mObject->Clear();
}

}  // namespace qoz
