// Message registry and descriptions.
#include "qot/mem/CreateObjects.h"
#include "qot/net/NetMsgRecords.h"
#include "qot/net/qotNetInt64.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/net/sockets/NetPing.h"
#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "sal/crt.h"

namespace qoz {

namespace {

template <class T>
void RemoveEqual(dtl::vector<T>& list, const T& item) {
  for (u32 i = list.size(); i-- > 0;)
    if (list[i] == item) list.erase(list.begin() + i);
}

// A table record as read from a peer, checked before anything changes.
struct TTableRecord {
  HashStringNS mName;
  s32 mSize = 0;
};

u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Descriptions

namespace qot {

CNetMsgDescImp::CNetMsgDescImp(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size, CNetMsgRegImp* registry)
    : mName(name), mType(type), mSize(size), mRegistry(registry) {}

}  // namespace qot

const qotNetMsgDesc qotNetMsgDesc::sEmpty;

qotNetMsgDesc::qotNetMsgDesc(qot::CNetMsgDescImp* desc) : mDesc(desc) {
  if (mDesc) ++mDesc->mRefCount;
}

qotNetMsgDesc::qotNetMsgDesc(const qotNetMsgDesc& other) : qotNetMsgDesc(other.mDesc) {}

qotNetMsgDesc& qotNetMsgDesc::operator=(const qotNetMsgDesc& other) {
  if (other.mDesc) ++other.mDesc->mRefCount;
  qot::CNetMsgDescImp* old = mDesc;
  mDesc = other.mDesc;
  if (old && --old->mRefCount == 0) cfg::DestroyObject(0, old);
  return *this;
}

qotNetMsgDesc::~qotNetMsgDesc() {
  if (mDesc && --mDesc->mRefCount == 0) cfg::DestroyObject(0, mDesc);
}

void qotNetMsgDesc::AddHandler(const TNetMsgHandler& handler) const {
  if (!mDesc) return;
  if (mDesc->mRegistry) mDesc->mRegistry->AddHandler(mDesc, handler);
  else mDesc->mHandlers.push_back(handler);
}

void qotNetMsgDesc::RemoveHandler(const TNetMsgHandler& handler) const {
  if (!mDesc) return;
  if (mDesc->mRegistry) mDesc->mRegistry->RemoveHandler(mDesc, handler);
  else RemoveEqual(mDesc->mHandlers, handler);
}

// ---------------------------------------------------------------------------------------------
// Registry

namespace qot {

namespace {

struct TControlMsg {
  const char* mName;
  const dtl::TTypeIdInfo* (*mType)();
  s32 mSize;
};

const dtl::TTypeIdInfo* NoType() { return nullptr; }

// Registered by Init in this order on both sides, so their ids are fixed.
const TControlMsg kControlMsgs[kNetMsgControlCount] = {
    {"__dummy_error_msg__", &NoType, 0},
    {"InfMasterReady", &NoType, 0},
    {"AskMessagesTable", &NoType, 0},
    {"ResMessagesTable", &NoType, kNetMsgVariable},
    {"MCastHello", &dtl::TypeId<TMCastHelloMsg>::Get, s32(sizeof(TMCastHelloMsg))},
    {"AskMCastHello", &NoType, 0},
    {"BehalfRemoteConn", &NoType, kNetMsgVariable},
    {"InfRegisterMessage", &NoType, kNetMsgVariable},
    {"NotifyPing", &dtl::TypeId<qotNetResponsePing>::Get, 12},
    {"SetCheckPing", &dtl::TypeId<bool>::Get, 1},
    {"AskVersionOk", &dtl::TypeId<int>::Get, 4},
    {"ResVersionOk", &dtl::TypeId<int>::Get, 4},
    {"Reconnecting", &dtl::TypeId<qotNetInt64>::Get, 8},
    {"ResReconnecting", &dtl::TypeId<bool>::Get, 1},
    {"KeepALive", &NoType, 0},
};
static_assert(sizeof(qotNetResponsePing) == 12 && sizeof(qotNetInt64) == 8);

const qotNetMsgDesc* FindIn(const dtl::vector<qotNetMsgDesc>& list, const HashStringNS& name) {
  for (const qotNetMsgDesc& desc : list)
    if (desc.Get()->mName == name) return &desc;
  return nullptr;
}

}  // namespace

CNetMsgRegImp::~CNetMsgRegImp() {
  Reset();
  Clear();
}

void CNetMsgRegImp::Clear() {
  for (qotNetMsgDesc& desc : mRegistered) {
    desc.Get()->mId = kNetMsgNoId;
    desc.Get()->mRegistry = nullptr;
  }
  for (qotNetMsgDesc& desc : mPending) desc.Get()->mRegistry = nullptr;
  mRegistered.clear();
  mPending.clear();
}

void CNetMsgRegImp::Reset() {
  if (!mInitialised) return;
  if (mParent) RemoveEqual(mParent->mChildren, this);
  mParent = nullptr;
  for (CNetMsgRegImp* child : mChildren) child->mParent = nullptr;
  mChildren.clear();
  mNewMsgListeners.clear();
  mDefaultHandlers.clear();
  Clear();
  mInitialised = 0;
}

bool CNetMsgRegImp::Init(s32 mode) {
  Reset();
  for (CNetMsgRegImp* child : mChildren) child->mParent = nullptr;
  mChildren.clear();
  mParent = nullptr;
  Clear();
  mInitialised = 1;
  mMode = mode;
  for (const TControlMsg& control : kControlMsgs) Register(HashStringNS(control.mName), control.mType(), control.mSize, true);
  mControlCount = kNetMsgControlCount;
  return s32(mRegistered.size()) == kNetMsgControlCount;
}

qotNetMsgDesc CNetMsgRegImp::Create(dtl::vector<qotNetMsgDesc>& list, const HashStringNS& name, const dtl::TTypeIdInfo* type,
                                    s32 size) {
  if (name.GetLength() > kNetMsgMaxName || list.size() > kNetMsgMaxCount) return qotNetMsgDesc();
  qotNetMsgDesc desc(cfg::CreateObject<CNetMsgDescImp>(0, cfg::TMemoryMonitorInfo(), name, type, size, this));
  if (desc.IsValid() && !list.push_back(desc)) return qotNetMsgDesc();
  return desc;
}

qotNetMsgDesc CNetMsgRegImp::Register(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size, bool withId) {
  qotNetMsgDesc desc = Create(withId ? mRegistered : mPending, name, type, size);
  if (!desc.IsValid()) return desc;
  desc.Get()->mId = withId ? u16(mRegistered.size() - 1) : kNetMsgNoId;
  Announce(desc);
  return desc;
}

void CNetMsgRegImp::Announce(const qotNetMsgDesc& desc) {
  for (const TNetMsgHandler& handler : mDefaultHandlers) desc.AddHandler(handler);
  // A listener may add or remove listeners: each one present now is called once.
  const dtl::vector<TNetNewMsgListener> listeners = mNewMsgListeners;
  for (const TNetNewMsgListener& listener : listeners) listener(desc);
}

qotNetMsgDesc CNetMsgRegImp::FindOrAdd(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  const qotNetMsgDesc* found = FindIn(mRegistered, name);
  if (!found) found = FindIn(mPending, name);
  if (!found) return Register(name, type, size, mMode == 1 || mMode == 3);
  CNetMsgDescImp* desc = found->Get();
  if (desc->mSize != size) return qotNetMsgDesc();
  if (!desc->mType) desc->mType = type;
  return *found;
}

qotNetMsgDesc CNetMsgRegImp::FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  // Copied: learning a name may not change which registries take part in this pass.
  const dtl::vector<CNetMsgRegImp*> children = mChildren;
  for (CNetMsgRegImp* child : children) child->FindOrAdd(name, type, size);
  qotNetMsgDesc result = FindOrAdd(name, type, size);
  // The parent passes the name on to all of its children, so a registry's siblings learn it too:
  // registries bridged to one master keep the same ids only while they hold the same names.
  if (mParent) mParent->FindMsg(name, type, size);
  return result;
}

CNetMsgDescImp* CNetMsgRegImp::FindRegistered(u16 id) const {
  return id != kNetMsgNoId && id < mRegistered.size() ? mRegistered[id].Get() : nullptr;
}

qotNetMsgDesc CNetMsgRegImp::GetById(u16 id) const { return qotNetMsgDesc(FindRegistered(id)); }

bool CNetMsgRegImp::HasMsg(const qotNetMsgDesc& desc) const {
  const CNetMsgRegImp* owner = desc.IsValid() ? desc.Get()->mRegistry : nullptr;
  if (!owner) return false;
  if (owner == this || owner == mParent) return true;
  for (const CNetMsgRegImp* child : mChildren)
    if (child == owner) return true;
  return false;
}

void CNetMsgRegImp::AddHandler(CNetMsgDescImp* desc, const TNetMsgHandler& handler) {
  desc->mHandlers.push_back(handler);
  for (CNetMsgRegImp* child : mChildren)
    if (CNetMsgDescImp* same = child->FindRegistered(desc->mId)) same->mHandlers.push_back(handler);
}

void CNetMsgRegImp::RemoveHandler(CNetMsgDescImp* desc, const TNetMsgHandler& handler) {
  RemoveEqual(desc->mHandlers, handler);
  if (mParent)
    if (CNetMsgDescImp* same = mParent->FindRegistered(desc->mId)) RemoveEqual(same->mHandlers, handler);
  for (CNetMsgRegImp* child : mChildren)
    if (CNetMsgDescImp* same = child->FindRegistered(desc->mId)) RemoveEqual(same->mHandlers, handler);
}

void CNetMsgRegImp::AddDefaultHandler(const TNetMsgHandler& handler) {
  if (!handler) return;
  for (qotNetMsgDesc& desc : mRegistered) desc.AddHandler(handler);
  for (qotNetMsgDesc& desc : mPending) desc.AddHandler(handler);
  mDefaultHandlers.push_back(handler);
}

void CNetMsgRegImp::RemoveDefaultHandler(const TNetMsgHandler& handler) {
  for (qotNetMsgDesc& desc : mRegistered) desc.RemoveHandler(handler);
  for (qotNetMsgDesc& desc : mPending) desc.RemoveHandler(handler);
  RemoveEqual(mDefaultHandlers, handler);
}

void CNetMsgRegImp::AddNewMsgListener(const TNetNewMsgListener& listener) {
  if (listener) mNewMsgListeners.push_back(listener);
}

void CNetMsgRegImp::RemoveNewMsgListener(const TNetNewMsgListener& listener) { RemoveEqual(mNewMsgListeners, listener); }

bool CNetMsgRegImp::Bridge(CNetMsgRegImp* master) {
  if (!master || master == this) return false;
  Reset();
  for (CNetMsgRegImp* child : mChildren) child->mParent = nullptr;
  mChildren.clear();
  mParent = nullptr;
  Clear();
  Init(master->mMode);
  for (const qotNetMsgDesc& source : master->mRegistered) {
    const CNetMsgDescImp* from = source.Get();
    qotNetMsgDesc here = FindOrAdd(from->mName, from->mType, from->mSize);
    if (here.IsValid())
      for (const TNetMsgHandler& handler : from->mHandlers) here.Get()->mHandlers.push_back(handler);
  }
  for (const qotNetMsgDesc& source : master->mPending) FindOrAdd(source.Get()->mName, source.Get()->mType, source.Get()->mSize);
  mParent = master;
  master->mChildren.push_back(this);
  return true;
}

qotNetData CNetMsgRegImp::WriteMsgTable(s32 first, s32 last) const {
  if (first < 0) first = 0;
  if (last > s32(mRegistered.size())) last = s32(mRegistered.size());
  if (last - first <= 0) return qotNetData();
  const u32 count = u32(last - first);
  CDynamicMemOutputStream memory(count * kListenerInfoMsgSize + 4);
  CCompressedOutputStream stream(&memory, kCompressionFast, kCompressionZlib);
  u8 word[4] = {u8(count), u8(count >> 8), u8(count >> 16), u8(count >> 24)};
  bool ok = stream.Write(word, 4) == 4;
  for (s32 i = first; ok && i < last; ++i) {
    const CNetMsgDescImp* desc = mRegistered[u32(i)].Get();
    u8 record[kListenerInfoMsgSize] = {};
    sal::MemCopy(record, desc->mName.c_str(), desc->mName.GetLength());
    const u32 size = u32(desc->mSize);
    for (u32 b = 0; b < 4; ++b) record[64 + b] = u8(size >> (8 * b));
    ok = stream.Write(record, kListenerInfoMsgSize) == kListenerInfoMsgSize;
  }
  // Taken before the writer goes: its destruction would start another stream on the same block.
  if (!ok || !stream.Finish() || memory.mSize > 0x7FFFFFFFu) return qotNetData();
  return qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, memory.mData, s32(memory.mSize));
}

s32 CNetMsgRegImp::ReadMsgTable(const qotNetData& table) {
  if (!table.IsValid() || table.GetSize() <= 0) return -1;
  CMemInputStream source(table.GetBuffer(), u32(table.GetSize()));
  CCompressedInputStream stream(&source);
  u8 word[4];
  if (stream.Read(word, 4) != 4) return -1;
  const u32 count = ReadU32(word);
  // No registry can take more; the records themselves must then be there, one by one.
  if (count > kNetMsgMaxCount) return -1;
  dtl::vector<TTableRecord> records;
  for (u32 i = 0; i < count; ++i) {
    u8 record[kListenerInfoMsgSize];
    if (stream.Read(record, kListenerInfoMsgSize) != kListenerInfoMsgSize) return -1;
    u32 length = 0;
    while (length < 64 && record[length]) ++length;
    if (length > kNetMsgMaxName) return -1;
    const s32 size = s32(ReadU32(record + 64));
    if (size < 0 && size != kNetMsgVariable) return -1;
    TTableRecord entry;
    entry.mName = HashStringNS(reinterpret_cast<const char*>(record), length);
    entry.mSize = size;
    if (!records.push_back(entry)) return -1;
  }
  if (stream.HasError()) return -1;
  for (const TTableRecord& entry : records) {
    if (FindIn(mRegistered, entry.mName)) continue;
    if (const qotNetMsgDesc* pending = FindIn(mPending, entry.mName)) {
      if (mRegistered.size() > kNetMsgMaxCount) break;
      const qotNetMsgDesc desc = *pending;
      mPending.erase(pending);
      desc.Get()->mId = u16(mRegistered.size());
      mRegistered.push_back(desc);
      continue;
    }
    if (!Register(entry.mName, nullptr, entry.mSize, true).IsValid()) break;
  }
  return s32(mRegistered.size());
}

}  // namespace qot

// ---------------------------------------------------------------------------------------------
// Registry handle

qotNetMsgReg::qotNetMsgReg(qot::CNetMsgRegImp* registry) : mReg(registry) {
  if (mReg) ++mReg->mRefCount;
}

qotNetMsgReg::qotNetMsgReg(const qotNetMsgReg& other) : qotNetMsgReg(other.mReg) {}

qotNetMsgReg& qotNetMsgReg::operator=(const qotNetMsgReg& other) {
  if (other.mReg) ++other.mReg->mRefCount;
  qot::CNetMsgRegImp* old = mReg;
  mReg = other.mReg;
  if (old && --old->mRefCount == 0) cfg::DestroyObject(0, old);
  return *this;
}

qotNetMsgReg::~qotNetMsgReg() {
  if (mReg && --mReg->mRefCount == 0) cfg::DestroyObject(0, mReg);
}

bool qotNetMsgReg::Init(s32 mode) {
  if (!mReg) *this = qotNetMsgReg(cfg::CreateObject<qot::CNetMsgRegImp>(0));
  return mReg && mReg->Init(mode);
}

qotNetMsgDesc qotNetMsgReg::FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) const {
  return mReg ? mReg->FindMsg(name, type, size) : qotNetMsgDesc();
}

qotNetMsgDesc qotNetMsgReg::FindMsgById(u16 id) const { return mReg ? mReg->GetById(id) : qotNetMsgDesc(); }

bool qotNetMsgReg::IsValidId(u16 id) const { return mReg && id != qot::kNetMsgNoId && id < mReg->mRegistered.size(); }

void qotNetMsgReg::WriteMsgTable(qotNetData& out, s32 first, s32 last) const {
  if (!mReg) return;
  qotNetData table = mReg->WriteMsgTable(first, last);
  if (table.IsValid()) out = table;
}

s32 qotNetMsgReg::ReadMsgTable(const qotNetData& table) const { return mReg ? mReg->ReadMsgTable(table) : 0; }

void qotNetMsgReg::AddNewMsgListener(const TNetNewMsgListener& listener) const {
  if (mReg) mReg->AddNewMsgListener(listener);
}
void qotNetMsgReg::RemoveNewMsgListener(const TNetNewMsgListener& listener) const {
  if (mReg) mReg->RemoveNewMsgListener(listener);
}
void qotNetMsgReg::AddDefaultHandler(const TNetMsgHandler& handler) const {
  if (mReg) mReg->AddDefaultHandler(handler);
}
void qotNetMsgReg::RemoveDefaultHandler(const TNetMsgHandler& handler) const {
  if (mReg) mReg->RemoveDefaultHandler(handler);
}

}  // namespace qoz
