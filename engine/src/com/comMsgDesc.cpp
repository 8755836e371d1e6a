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
  mOrphans.clear();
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

namespace {

// The id lookups are sorted vectors: rebuilt from positions sorted once, each key goes in at the
// end, so a whole table costs n log n instead of one move of everything behind it per key.
// A key met twice keeps its first value.
template <class K, class KeyOf, class ValueOf>
void BuildLookup(dtl::map<K, u32>& lookup, u32 count, KeyOf keyOf, ValueOf valueOf) {
  dtl::vector<u32> order;
  order.reserve(count);
  for (u32 i = 0; i < count; ++i) order.push_back(i);
  dtl::heap_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return keyOf(a) < keyOf(b); });
  lookup.clear();
  lookup.reserve(count);
  for (u32 i : order) lookup.insert(keyOf(i), valueOf(i));
}

u32 Position(u32 i) { return i; }

// One bit per message id.
struct TIdSet {
  dtl::vector<u32> mBits;
  TIdSet() { mBits.resize(0x10000 / 32, 0u); }
  bool IsValid() const { return mBits.size() == 0x10000 / 32; }
  bool Has(u16 id) const { return (mBits[id >> 5] >> (id & 31)) & 1u; }
  void Put(u16 id) { mBits[id >> 5] |= 1u << (id & 31); }
};

}  // namespace

void CComMsgRegImp::Reindex() {
  BuildLookup(mEntryByName, mIdTable.size(), [this](u32 i) -> const HashStringNS& { return mIdTable[i].mName; }, Position);
  BuildLookup(mEntryById, mIdTable.size(), [this](u32 i) { return mIdTable[i].mId; }, Position);
}

void CComMsgRegImp::AddIdTable(const TIdTableData* items, s32 count) {
  if (!items || count <= 0) return;
  // A few items go straight into the lookups; more are appended and the lookups rebuilt once.
  constexpr s32 kFewItems = 16;
  if (count <= kFewItems) {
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
    return;
  }
  const u32 n = u32(count);
  dtl::vector<HashStringNS> names;
  names.reserve(n);
  for (u32 i = 0; i < n; ++i) names.push_back(HashStringNS(items[i].mName ? items[i].mName : ""));
  // Items are taken in array order, each skipped when its name or id is already there, also by
  // an earlier item of this table: the items of one name form a group, taken at most once.
  dtl::vector<u32> byName;
  byName.reserve(n);
  for (u32 i = 0; i < n; ++i) byName.push_back(i);
  dtl::heap_sort(byName.begin(), byName.end(), [&](u32 a, u32 b) { return names[a] < names[b]; });
  dtl::vector<u32> groupOf;
  groupOf.resize(n);
  dtl::vector<bool> nameTaken;
  for (u32 k = 0; k < n; ++k) {
    const u32 i = byName[k];
    if (k == 0 || names[byName[k - 1]] != names[i]) nameTaken.push_back(mEntryByName.contains(names[i]));
    groupOf[i] = nameTaken.size() - 1;
  }
  TIdSet idTaken;
  if (!idTaken.IsValid()) return;
  for (const TIdTableDataImp& entry : mIdTable) idTaken.Put(entry.mId);
  for (u32 i = 0; i < n; ++i) {
    const u16 id = items[i].mId;
    if (nameTaken[groupOf[i]] || idTaken.Has(id)) continue;
    nameTaken[groupOf[i]] = true;
    idTaken.Put(id);
    TIdTableDataImp entry;
    entry.mName = names[i];
    entry.mId = id;
    mIdTable.push_back(entry);
  }
  Reindex();
}

void CComMsgRegImp::RemoveIdTable(const TIdTableData* items, s32 count) {
  if (!items || count <= 0) return;
  TIdSet gone;
  if (!gone.IsValid()) return;
  bool any = false;
  for (s32 i = 0; i < count; ++i)
    if (mEntryById.contains(items[i].mId)) {
      gone.Put(items[i].mId);
      any = true;
    }
  if (!any) return;
  // The descriptors of the entries going stay, and a name listed again finds its own.
  dtl::vector<dtl::pair<HashStringNS, u32>> orphans;
  orphans.reserve(mOrphans.size());
  for (const auto& o : mOrphans) orphans.push_back(dtl::pair<HashStringNS, u32>(o.first, o.second));
  u32 kept = 0;
  for (u32 i = 0; i < mIdTable.size(); ++i) {
    if (gone.Has(mIdTable[i].mId)) {
      if (mIdTable[i].mDescIndex >= 0)
        orphans.push_back(dtl::pair<HashStringNS, u32>(mIdTable[i].mName, u32(mIdTable[i].mDescIndex)));
      continue;
    }
    if (kept != i) mIdTable[kept] = mIdTable[i];
    ++kept;
  }
  while (mIdTable.size() > kept) mIdTable.pop_back();
  Reindex();
  BuildLookup(mOrphans, orphans.size(), [&orphans](u32 i) -> const HashStringNS& { return orphans[i].first; },
              [&orphans](u32 i) { return orphans[i].second; });
}

comMsgDesc CComMsgRegImp::FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  const u32* entryAt = mEntryByName.get(name);
  if (!entryAt) return comMsgDesc();
  TIdTableDataImp& entry = mIdTable[*entryAt];
  s32 at = entry.mDescIndex;
  if (at < 0)
    if (const u32* orphan = mOrphans.get(name)) at = s32(*orphan);
  if (at >= 0) {
    entry.mDescIndex = at;
    const comMsgDesc& desc = mDescs[u32(at)];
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
