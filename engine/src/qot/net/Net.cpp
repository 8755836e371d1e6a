// Engine networking's core.
#include "qot/net/Net.h"

#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/mem/memory.h"
#include "qot/net/sockets/CNetSocketManager.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/net/interfaces.h"

namespace qoz::qot {

namespace {

TTimeOutTaskState* gTimeOuts = nullptr;
sal::CNetSocketManager* gManager = nullptr;
bool gStarted = false;

qotNetInt64 gNetIdCounter;
bool gNetIdSeeded = false;

// Free-slot marker, finished-slot value and the value id generation skips: all the invalid id.
const qotNetInt64 kFreeSlot;
const qotNetInt64 kFinishedSlot;
const qotNetInt64 kReservedId;

CTempBuffer::TInfoBuffer* gPool = nullptr;

bool CreatePool() {
  if (gPool) return true;
  gPool = cfg::CreateObjects<CTempBuffer::TInfoBuffer>(0, CTempBuffer::kPoolSize);
  if (!gPool) return false;
  for (s32 i = 0; i < CTempBuffer::kPoolSize; ++i) {
    gPool[i].mBytes = static_cast<u8*>(mem::Alloc(CTempBuffer::kInitialSize, 0, nullptr));
    gPool[i].mSize = gPool[i].mBytes ? CTempBuffer::kInitialSize : 0;
  }
  return true;
}

// Compared by value: the id's own operator is ambiguous to C++20's reversed-operand rules.
bool SameId(const qotNetInt64& a, const qotNetInt64& b) { return a.GetValue() == b.GetValue(); }

u64 ElapsedSince(u64 start) {
  const u64 now = sal::GetTickMs();
  return now < start ? 0 : now - start;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start and stop

namespace {
bool gListenLoopback = false;
}  // namespace

void SetNetListenLoopback(bool loopback) { gListenLoopback = loopback; }
bool IsNetListenLoopback() { return gListenLoopback; }

int NetInit() {
  const int platform = sal::NetInit();
  if (platform != 1) return platform;
  if (!gTimeOuts) gTimeOuts = cfg::CreateObjects<TTimeOutTaskState>(0, MAX_TIMEOUT_TASKS);
  for (int i = 0; gTimeOuts && i < MAX_TIMEOUT_TASKS; ++i) gTimeOuts[i].mId = kFreeSlot;
  // Modules that load later fill the catalogue as they install their fills. Without the catalogue
  // or the socket manager networking cannot work: the step fails whole and leaves nothing started.
  const bool hadCatalogue = CUtilTypes::GetCurrent() != nullptr;
  if (!gTimeOuts || !CUtilTypes::Create()) {
    cfg::DestroyObjects(0, gTimeOuts);
    gTimeOuts = nullptr;
    sal::NetShutdown();
    return -1;
  }
  CTempBuffer pool;
  pool.GetBuffer(10);
  pool.ReleaseBuffer();
  if (gManager) {
    SetSocketManager(nullptr);
    cfg::DestroyObject(0, gManager);
  }
  gManager = cfg::CreateObject<sal::CNetSocketManager>(0);
  if (!gManager) {
    cfg::DestroyObjects(0, gTimeOuts);
    gTimeOuts = nullptr;
    if (!hadCatalogue) CUtilTypes::Destroy();
    CTempBuffer::DestroyPool();
    sal::NetShutdown();
    return -1;
  }
  gManager->Init();
  SetSocketManager(gManager);
  gStarted = true;
  return 1;
}

void NetShutdown() {
  if (!gStarted) return;
  if (gTimeOuts) {
    // A queued time-out task points at its slot: finish it so the queue never runs it on a slot
    // that is gone.
    for (int i = 0; i < MAX_TIMEOUT_TASKS; ++i)
      if (gTimeOuts[i].mTask.IsValid()) gTimeOuts[i].mTask.SetState(ETaskState_Finished);
    cfg::DestroyObjects(0, gTimeOuts);
    gTimeOuts = nullptr;
  }
  CUtilTypes::Destroy();
  SetSocketManager(nullptr);
  cfg::DestroyObject(0, gManager);
  gManager = nullptr;
  CTempBuffer::DestroyPool();
  sal::NetShutdown();
  gStarted = false;
}

bool IsNetStarted() { return gStarted; }

// ---------------------------------------------------------------------------------------------
// Time-outs

void TTimeOut::Start(s32 durationMs, s32 minChecks) {
  mDuration = durationMs;
  mMinChecks = minChecks;
  Restart();
}

void TTimeOut::Restart() {
  mFrozen = 0;
  mStart = sal::GetTickMs();
  mChecks = 0;
}

bool TTimeOut::HasExpired() { return HasExpiredAt(sal::GetTickMs()); }

bool TTimeOut::HasExpiredAt(u64 nowMs) {
  ++mChecks;
  const u64 elapsed = mFrozen ? mStart : (nowMs < mStart ? 0 : nowMs - mStart);
  return elapsed > u64(mDuration < 0 ? 0 : mDuration) && mChecks >= mMinChecks;
}

u64 TTimeOut::GetElapsed() const { return mFrozen ? mStart : ElapsedSince(mStart); }

qotNetInt64 AddTimeOutTask(const TTimeOutCallback& callback, s32 ms) {
  if (!gTimeOuts) return qotNetInt64();
  TTimeOutTaskState* slot = nullptr;
  for (int i = 0; i < MAX_TIMEOUT_TASKS && !slot; ++i)
    if (SameId(gTimeOuts[i].mId, kFreeSlot)) slot = &gTimeOuts[i];
  if (!slot) {
    QOZ_ASSERT_MSG(false, "Se ha llegado al máximo de TimeOutTask (%d). Augmenta MAX_TIMEOUT_TASKS si es necesario",
                   MAX_TIMEOUT_TASKS);
    return qotNetInt64();
  }
  slot->mId = GenerateNetId();
  slot->mDuration = ms;
  slot->mCallback = callback;
  slot->mChecks = 0;
  slot->mRemoved = 0;
  slot->mFrozen = 0;
  slot->mStart = sal::GetTickMs();
  AddTask(slot->mTask, ETaskPriority_Normal, TTaskDelegate(&CTimeOutTask::Update), dtl::any_ptr(slot),
          HashStringNS("TimeOut"));
  return slot->mId;
}

void RemoveTimeOutTask(const qotNetInt64& id) {
  if (SameId(id, kFreeSlot) || !gTimeOuts) return;
  for (int i = 0; i < MAX_TIMEOUT_TASKS; ++i) {
    if (SameId(gTimeOuts[i].mId, id)) {
      gTimeOuts[i].mRemoved = 1;
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Network ids

qotNetInt64 GenerateNetId() {
  if (!gNetIdSeeded) {
    gNetIdCounter = qotNetInt64(static_cast<long long>(sal::GetUnixTime()));
    gNetIdSeeded = true;
  }
  ++gNetIdCounter;
  if (SameId(gNetIdCounter, kReservedId)) ++gNetIdCounter;
  return gNetIdCounter;
}

// ---------------------------------------------------------------------------------------------
// Temporary buffers

u8* CTempBuffer::GetBuffer(s32 n) {
  ReleaseBuffer();
  if (n < 0 || !CreatePool()) return nullptr;
  TInfoBuffer* entry = nullptr;
  for (s32 i = 0; i < kPoolSize && !entry; ++i)
    if (!gPool[i].mInUse) entry = &gPool[i];
  if (!entry) return nullptr;
  if (entry->mSize < n || !entry->mBytes) {
    mem::Free(entry->mBytes, nullptr);
    entry->mBytes = static_cast<u8*>(mem::Alloc(u32(n ? n : 1), 0, nullptr));
    entry->mSize = entry->mBytes ? n : 0;
  }
  if (!entry->mBytes) return nullptr;
  entry->mInUse = 1;
  mBytes = entry->mBytes;
  mSize = 0;
  return mBytes;
}

void CTempBuffer::ReleaseBuffer() {
  if (mBytes && gPool) {
    for (s32 i = 0; i < kPoolSize; ++i)
      if (gPool[i].mBytes == mBytes) gPool[i].mInUse = 0;
  }
  mBytes = nullptr;
  mSize = 0;
}

void CTempBuffer::DestroyPool() {
  if (!gPool) return;
  for (s32 i = 0; i < kPoolSize; ++i) mem::Free(gPool[i].mBytes, nullptr);
  cfg::DestroyObjects(0, gPool);
  gPool = nullptr;
}

s32 CTempBuffer::GetPoolBufferSize(s32 index) {
  return gPool && index >= 0 && index < kPoolSize ? gPool[index].mSize : 0;
}

// ---------------------------------------------------------------------------------------------
// Host utilities

bool UrlEncode(char* out, s32 capacity, const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  // With no room at all nothing is written, not even the end: only an empty text is then done.
  if (capacity <= 0) return !text || !*text;
  if (!out) return false;
  s32 pos = 0;
  bool done = true;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    if (pos + 3 >= capacity) {
      done = false;
      break;
    }
    out[pos++] = '%';
    out[pos++] = kHex[*p >> 4];
    out[pos++] = kHex[*p & 15];
  }
  if (pos < capacity) out[pos] = 0;
  return done;
}

bool GetHostName(char* out, s32 capacity) { return sal::GetHostName(out, capacity); }

bool SplitHostList(THostList& list, const char* text) {
  list.clear();
  if (!text) return true;
  const u32 length = sal::StrLen(text);
  if (length >= kMaxHostListText) return false;
  const char* start = text;
  const char* end = text + length;
  while (start < end) {
    const char* sep = start;
    while (sep < end && *sep != ';') ++sep;
    list.push_back(HashString<CHStrMgrNS>(start, u32(sep - start)));
    start = sep < end ? sep + 1 : end;
  }
  return true;
}

bool SortHostsByLocalNet(THostList& list) {
  char text[kMaxHostListText];
  text[0] = 0;
  sal::GetLocalIpAddressList(text, s32(sizeof(text)));
  THostList locals;
  SplitHostList(locals, text);
  if (locals.empty()) return false;
  bool result = false;
  THostList near, plain;
  for (const auto& host : list) {
    bool local = false;
    const char* h = host.c_str();
    for (const auto& address : locals) {
      if (host.EqualsNoCase(address)) {
        local = true;
        result = true;
        break;
      }
      u32 dots = 0, prefix = 0;
      for (u32 i = 0; h[i] && dots < 3; ++i)
        if (h[i] == '.' && ++dots == 3) prefix = i + 1;
      if (dots == 3 && address.GetLength() >= prefix && sal::MemCmp(h, address.c_str(), prefix) == 0) local = true;
    }
    (local ? near : plain).push_back(host);
  }
  list.clear();
  for (const auto& h : near) list.push_back(h);
  for (const auto& h : plain) list.push_back(h);
  return result;
}

}  // namespace qoz::qot

namespace qoz {

int CTimeOutTask::Update(int run, qotTask task, dtl::any_ptr& parameter) {
  (void)run, (void)task;
  TTimeOutTaskState* slot = parameter.get<TTimeOutTaskState>();
  if (!slot) return qot::ETaskState_Finished;
  if (slot->mRemoved) {
    slot->mId = qot::kFinishedSlot;
    slot->mTask.Reset();
    return qot::ETaskState_Finished;
  }
  const u64 elapsed = slot->mFrozen ? slot->mStart : qot::ElapsedSince(slot->mStart);
  if (elapsed <= u64(slot->mDuration < 0 ? 0 : slot->mDuration) || slot->mChecks < qot::kTimeOutMinRuns) {
    ++slot->mChecks;
    return qot::ETaskState_Running;
  }
  const qot::TTimeOutCallback callback = slot->mCallback;
  if (!callback.is_null()) callback(slot->mId);
  slot->mId = qot::kFinishedSlot;
  slot->mTask.Reset();
  return qot::ETaskState_Finished;
}

void qotNetInt64::NewId() { *this = qot::GenerateNetId(); }

}  // namespace qoz
