#include "Game/CChannel.h"

#include <cstring>

#include "Game/CChannelRegistry.h"
#include "Game/ChannelPools.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

CChannel::TGlobalInfo*& GlobalInfo() {
  static CChannel::TGlobalInfo* gInfo = nullptr;
  return gInfo;
}

CChannel::TGlobalInfo* GetGlobalInfo() {
  CChannel::TGlobalInfo*& info = GlobalInfo();
  if (!info) info = cfg::CreateObject<CChannel::TGlobalInfo>(0);
  return info;
}

// Copies at most size - 1 characters; false (and nothing copied) when the text does not fit.
bool CopyName(char* out, u32 size, const char* text) {
  const size_t n = std::strlen(text);
  if (n >= size) return false;
  std::memcpy(out, text, n + 1);
  return true;
}

void CopyNameCut(char* out, u32 size, const char* text) {
  std::strncpy(out, text, size - 1);
  out[size - 1] = 0;
}

u32 ReadHeader(const u8* at) {
  u32 header;
  std::memcpy(&header, at, sizeof(header));
  return header;
}

}  // namespace

// ---- slots ----

u32 CChannel::GetMessageSlot(const dtl::TTypeIdInfo* token) {
  TGlobalInfo* info = GetGlobalInfo();
  if (!info) return kAllSlots;
  dtl::vector<TGlobalInfo::TEntry>& entries = info->mEntries;
  u32 low = 0, high = entries.size();
  while (low < high) {
    const u32 mid = (low + high) / 2;
    if (entries[mid].mToken < token) low = mid + 1;
    else high = mid;
  }
  if (low < entries.size() && entries[low].mToken == token) return entries[low].mSlot;
  const TGlobalInfo::TEntry entry{token, info->mNext};
  if (!entries.insert(entries.begin() + low, entry)) return kAllSlots;
  return info->mNext++;
}

CChannel::TDestroyFn CChannel::GetDelayedDestroy(u32 slot) {
  const TGlobalInfo* info = GlobalInfo();
  return (info && slot < info->mDestroy.size()) ? info->mDestroy[slot] : nullptr;
}

void CChannel::SetDelayedDestroy(u32 slot, TDestroyFn destroy) {
  TGlobalInfo* info = GetGlobalInfo();
  if (!info || slot >= kMaxSlots) return;
  if (slot >= info->mDestroy.size() && !info->mDestroy.resize(slot + 1, nullptr)) return;
  info->mDestroy[slot] = destroy;
}

void CChannel::FreeGlobalInfo() {
  cfg::DestroyObject(0, GlobalInfo());
  GlobalInfo() = nullptr;
}

// ---- the channel ----

CChannel::CChannel(const char* name, const char* secondName)
    : mQueue(cfg::CreateObject<CMessageQueue>(0)), mCallbacks(cfg::CreateObject<CCallbackRegistry>(0, {}, this)), mState(0) {
  CopyNameCut(mName, kNameSize, name ? name : "CChannel");
  CopyNameCut(mSecondName, kSecondNameSize, secondName ? secondName : "");
  mSeparator = secondName ? ':' : 0;
  if (CChannelRegistry* registry = CChannelRegistry::Get()) registry->AddChannel(this);
}

CChannel::~CChannel() {
  if (CChannelRegistry* registry = CSingleton<CChannelRegistry>::Get()) {
    registry->RemoveChannel(this);
    if (mCallbacks && (!mCallbacks->mSources.empty() || !mCallbacks->mMirrors.empty())) registry->RequestPurge();
  }
  mState = -1;
  cfg::DestroyObject(0, mCallbacks);
  mCallbacks = nullptr;
  DiscardQueue();
  cfg::DestroyObject(0, mQueue);
  mQueue = nullptr;
}

void CChannel::SetName(const char* name) { CopyName(mName, kNameSize, name ? name : "CChannel"); }

void CChannel::SendMessageToSlot(u32 slot, const void* payload) {
  if (mCallbacks) mCallbacks->Send(slot, payload);
}

void* CChannel::AllocDelayedMessage(u32 slot, u32 size, u32 delay) {
  if (slot >= kMaxSlots || size > kMaxPayload || delay > kDropDelay) {
    QOZ_ASSERT_MSG(false, "delayed message refused: slot %u, %u bytes, delay %u", slot, size, delay);
    return nullptr;
  }
  if (!mQueue) return nullptr;
  dtl::vector<u8>& bytes = mQueue->mBytes;
  const u32 at = bytes.size();
  const u32 need = at + 4 + size;
  // Resizing alone grows to the exact size; doubling keeps a stream of appends cheap.
  if (need > bytes.capacity() && !bytes.reserve(need > 2 * bytes.capacity() ? need : 2 * bytes.capacity()))
    return nullptr;
  if (!bytes.resize(need, 0)) return nullptr;
  const u32 header = PackHeader(slot, size, delay);
  std::memcpy(bytes.data() + at, &header, sizeof(header));
  return bytes.data() + at + 4;
}

void CChannel::FlushDelayedMessages() {
  if (mHold || mFlushing || !mQueue) return;
  mFlushing = true;
  CMessageQueue& queue = *mQueue;
  queue.mRead = queue.mWrite = 0;
  // Handlers may queue more records on this channel: the length is read again at every step.
  while (queue.mRead < queue.mBytes.size()) {
    u8* record = queue.mBytes.data() + queue.mRead;
    const u32 header = ReadHeader(record);
    const u32 slot = header & 0x3FF, size = (header >> 10) & 0x3FF, delay = header >> 20;
    const u32 total = 4 + size;
    if (delay == 0 || delay == kDropDelay) {
      // Records are packed, so the payload is handed out from an aligned copy; it is the record's
      // only live form from here on and is destroyed after the handlers have seen it.
      alignas(16) u8 scratch[kMaxPayload + 1];
      std::memcpy(scratch, record + 4, size);
      queue.mRead += total;
      const bool alive = delay != 0 || !mCallbacks || mCallbacks->Dispatch(slot, scratch);
      if (TDestroyFn destroy = GetDelayedDestroy(slot)) destroy(scratch);
      if (!alive) return;  // a handler destroyed this channel
      continue;
    }
    const u32 kept = PackHeader(slot, size, delay - 1);
    std::memcpy(record, &kept, sizeof(kept));
    if (queue.mWrite < queue.mRead) std::memmove(queue.mBytes.data() + queue.mWrite, record, total);
    queue.mWrite += total;
    queue.mRead += total;
  }
  queue.mBytes.resize(queue.mWrite);
  queue.mRead = queue.mWrite = 0;
  mFlushing = false;
}

void CChannel::DiscardQueue() {
  if (!mQueue) return;
  // Mid-flush, [write, read) holds records already consumed or moved down.
  CMessageQueue& queue = *mQueue;
  const u32 end = queue.mBytes.size();
  for (u32 at = 0; at + 4 <= end;) {
    if (at == queue.mWrite && queue.mRead > at) at = queue.mRead;
    if (at + 4 > end) break;
    const u32 header = ReadHeader(queue.mBytes.data() + at);
    const u32 slot = header & 0x3FF, size = (header >> 10) & 0x3FF;
    if (TDestroyFn destroy = GetDelayedDestroy(slot)) {
      alignas(16) u8 scratch[kMaxPayload + 1];
      std::memcpy(scratch, queue.mBytes.data() + at + 4, size);
      destroy(scratch);
    }
    at += 4 + size;
  }
  queue.mBytes.clear();
}

bool CChannel::AddCallback(u32 slot, CCallback* callback) {
  if (!callback) return false;
  if (!mCallbacks || slot >= kMaxSlots) {
    QOZ_ASSERT_MSG(slot < kMaxSlots, "handler refused: message slot %u", slot);
    FreeCallback(callback);
    return false;
  }
  mCallbacks->AddCallback(slot, callback);
  return true;
}

int CChannel::RemoveCallbacks(u32 slot, const CWeakRefTarget* owner) {
  return mCallbacks ? mCallbacks->RemoveCallbacks(slot, owner, 2) : 0;
}

bool CChannel::CarriesHandlersOf(const CChannel* other) const {
  if (!mCallbacks) return false;
  for (const WeakPtr<CChannel>& source : mCallbacks->mSources) {
    const CChannel* s = source.Get();
    if (s && (s == other || s->CarriesHandlersOf(other))) return true;
  }
  return false;
}

void CChannel::Link(CChannel* other) {
  if (!other || other == this || !mCallbacks || !other->mCallbacks) return;
  for (const WeakPtr<CChannel>& source : mCallbacks->mSources)
    if (source.Get() == other) return;
  // Each would clone every new handler into the other, without end.
  if (other->CarriesHandlersOf(this)) {
    QOZ_ASSERT_MSG(false, "link of \"%s\" to \"%s\" would close a loop", mName, other->mName);
    return;
  }
  mCallbacks->mSources.push_back(WeakPtr<CChannel>(other));
  const CCallbackRegistry& from = *other->mCallbacks;
  for (u32 slot = 0; slot < from.mLists.size(); ++slot) {
    const CCallbackRegistry::TList* list = from.mLists[slot];
    if (!list) continue;
    for (u32 i = 0; i < list->size(); ++i) {
      const CCallback* callback = (*list)[i];
      if (callback->Matches(nullptr)) continue;
      AddCallback(slot, callback->Clone(other, this));
    }
  }
  dtl::vector<WeakPtr<CChannel>>& mirrors = other->mCallbacks->mMirrors;
  for (const WeakPtr<CChannel>& mirror : mirrors)
    if (mirror.Get() == this) return;
  mirrors.push_back(WeakPtr<CChannel>(this));
}

void CChannel::PurgeDeadCallbacks() {
  if (mCallbacks) mCallbacks->PurgeDead();
}

void* CChannel::AllocCallbackBlock() {
  InitChannelPools();
  return CallbackPool().alloc();
}

void CChannel::FreeCallback(CCallback* callback) {
  if (!callback) return;
  callback->~CCallback();
  CallbackPool().free(callback);
}

// ---- the handler lists ----

CChannel::CCallbackRegistry::~CCallbackRegistry() {
  // Sends still running over these lists stop after their current handler.
  for (TActiveSend* send = mActive; send; send = send->mNext) send->mAlive = false;
  for (TList* list : mLists) {
    if (!list) continue;
    for (CCallback* callback : *list) FreeCallback(callback);
    cfg::DestroyObject(0, list);
  }
}

void CChannel::CCallbackRegistry::AddCallback(u32 slot, CCallback* callback) {
  if (slot >= mLists.size() && !mLists.resize(slot + 1, nullptr)) {
    FreeCallback(callback);
    return;
  }
  TList*& list = mLists[slot];
  if (!list) list = cfg::CreateObject<TList>(0);
  if (!list || (list->empty() && !mUsedSlots.push_back(slot)) || !list->push_back(callback)) {
    FreeCallback(callback);
    return;
  }
  for (u32 i = 0; i < mMirrors.size(); ++i) {
    CChannel* mirror = mMirrors[i].Get();
    if (mirror && mirror->mCallbacks) {
      if (CCallback* clone = callback->Clone(mOwner, mirror)) mirror->mCallbacks->AddCallback(slot, clone);
    }
  }
}

void CChannel::CCallbackRegistry::Erase(TList* list, u32 index) {
  CCallback* callback = (*list)[index];
  list->erase(list->begin() + index);
  for (TActiveSend* send = mActive; send; send = send->mNext) {
    if (send->mList != list) continue;
    if (index < send->mNextIndex) --send->mNextIndex;
  }
  FreeCallback(callback);
}

int CChannel::CCallbackRegistry::RemoveFromList(TList* list, const CWeakRefTarget* owner) {
  int removed = 0;
  for (u32 i = 0; i < list->size();) {
    if ((*list)[i]->Matches(owner)) {
      Erase(list, i);
      ++removed;
    } else {
      ++i;
    }
  }
  return removed;
}

int CChannel::CCallbackRegistry::RemoveCallbacks(u32 slot, const CWeakRefTarget* owner, int mode) {
  int removed = 0;
  if (slot != kAllSlots) {
    if (TList* list = GetList(slot)) removed += RemoveFromList(list, owner);
  } else {
    for (u32 i = 0; i < mUsedSlots.size();) {
      TList* list = GetList(mUsedSlots[i]);
      if (!list) {
        ++i;
        continue;
      }
      removed += RemoveFromList(list, owner);
      if (list->empty()) mUsedSlots.erase(mUsedSlots.begin() + i);
      else ++i;
    }
  }
  if (mode == 0 || mode == 2) {
    for (u32 i = 0; i < mMirrors.size(); ++i)
      if (CChannel* mirror = mMirrors[i].Get(); mirror && mirror->mCallbacks)
        removed += mirror->mCallbacks->RemoveCallbacks(slot, owner, 0);
  }
  if (mode == 1 || mode == 2) {
    for (u32 i = 0; i < mSources.size(); ++i)
      if (CChannel* source = mSources[i].Get(); source && source->mCallbacks)
        removed += source->mCallbacks->RemoveCallbacks(slot, owner, 1);
  }
  return removed;
}

bool CChannel::CCallbackRegistry::Dispatch(u32 slot, const void* payload) {
  TList* list = GetList(slot);
  if (!list || list->empty()) return true;
  // The length is read again after every call, so a handler added meanwhile is called in this same
  // send; one removed before its turn is not (it may be gone), and removing one never makes the send
  // skip the next.
  TActiveSend send{mActive, list, 0, true};
  mActive = &send;
  while (send.mNextIndex < list->size()) {
    CCallback* callback = (*list)[send.mNextIndex++];
    callback->Invoke(payload);
    if (!send.mAlive) return false;
  }
  mActive = send.mNext;
  return true;
}

void CChannel::CCallbackRegistry::PurgeDead() {
  for (TList* list : mLists) {
    if (!list) continue;
    for (u32 i = 0; i < list->size();) {
      if (!(*list)[i]->mSource.Get()) Erase(list, i);
      else ++i;
    }
  }
  // Links to dead channels go too, or a channel that outlives many linked ones would keep them all.
  for (u32 i = 0; i < mSources.size();) {
    if (!mSources[i].Get()) mSources.erase(mSources.begin() + i);
    else ++i;
  }
  for (u32 i = 0; i < mMirrors.size();) {
    if (!mMirrors[i].Get()) mMirrors.erase(mMirrors.begin() + i);
    else ++i;
  }
}

}  // namespace qoz::game
