#include "Social/url/CPartFileWriter.h"

#include <cstdio>

#include "qot/mem/memory.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/sync.h"
#include "sal/thread.h"

namespace qoz::social::url {

namespace {

// Entries kept free for the closing and the next opening, so that a full queue of pieces never
// leaves a download unable to end.
constexpr u32 kKeepForCommands = 2;
constexpr u32 kMaxPath = 1100;

std::atomic<u32> gWriters{0};

}  // namespace

bool CPartFileWriter::Start() {
  if (mRunning) return true;
  // One block for every entry; only the pages touched are ever taken from the system.
  mPool = static_cast<u8*>(qot::mem::Alloc(kEntries * kPieceBytes, 0, nullptr));
  if (!mPool) return false;
  for (u32 i = 0; i < kEntries; ++i) mEntries[i].mBytes = mPool + size_t(i) * kPieceBytes;
  char name[24];
  sal::SPrintf(name, s32(sizeof name), "URLPart%u", unsigned(gWriters.fetch_add(1) % 100000u));
  bool made = sal::MutexCreate(mLock, name);
  if (made && !sal::SemaphoreCreate(mWake, 0, 0x7fffffff, name)) {
    sal::SemaphoreDestroy(mWake);
    sal::MutexDestroy(mLock);
    made = false;
  }
  if (!made) {
    ReleasePool();
    return false;
  }
  mHead = mCount = 0;
  // The warm entries are the thread's until it has touched them.
  mFreeCount = 0;
  for (u32 i = kEntries; i-- > kWarmEntries;) mFree[mFreeCount++] = u8(i);
  // The thread's first wait is for the first entry queued.
  mIdle = true;
  mLent = nullptr;
  mQuit.store(false);
  if (!sal::ThreadStart(mThread, &CPartFileWriter::Run, this)) {
    sal::SemaphoreDestroy(mWake);
    sal::MutexDestroy(mLock);
    ReleasePool();
    return false;
  }
  mRunning = true;
  return true;
}

void CPartFileWriter::ReleasePool() {
  for (TEntry& entry : mEntries) entry.mBytes = nullptr;
  qot::mem::Free(mPool, nullptr);
  mPool = nullptr;
}

void CPartFileWriter::Stop() {
  if (!mRunning) return;
  Drop();
  mQuit.store(true);
  sal::SemaphorePost(mWake);
  sal::ThreadJoin(mThread);
  sal::SemaphoreDestroy(mWake);
  sal::MutexDestroy(mLock);
  mRunning = false;
  mLent = nullptr;
  mHeld = false;
  mHead = mCount = mFreeCount = 0;
  ReleasePool();
}

u32 CPartFileWriter::FreeEntries() const {
  sal::MutexLock(mLock);
  const u32 free = mFreeCount;
  sal::MutexUnlock(mLock);
  return free;
}

CPartFileWriter::TEntry* CPartFileWriter::Reserve(u32 keep) {
  sal::MutexLock(mLock);
  TEntry* entry = mFreeCount > keep ? &mEntries[mFree[--mFreeCount]] : nullptr;
  sal::MutexUnlock(mLock);
  return entry;
}

void CPartFileWriter::Unreserve(TEntry* entry) {
  sal::MutexLock(mLock);
  mFree[mFreeCount++] = u8(entry - mEntries);
  sal::MutexUnlock(mLock);
}

void CPartFileWriter::Push(TEntry* entry) {
  sal::MutexLock(mLock);
  mQueue[(mHead + mCount) % kEntries] = u8(entry - mEntries);
  ++mCount;
  const bool wake = mIdle && !mHeld;
  if (wake) mIdle = false;
  sal::MutexUnlock(mLock);
  if (wake) sal::SemaphorePost(mWake);
}

void CPartFileWriter::Release() {
  mHeld = false;
  if (!mRunning) return;
  sal::MutexLock(mLock);
  const bool wake = mIdle && mCount > 0;
  if (wake) mIdle = false;
  sal::MutexUnlock(mLock);
  if (wake) sal::SemaphorePost(mWake);
}

bool CPartFileWriter::Open(const char* path) {
  const u32 length = path ? sal::StrLen(path) : 0;
  if (!mRunning || length == 0 || length >= kMaxPath) return false;
  TEntry* entry = Reserve(0);
  if (!entry) return false;
  ++mEpoch;
  entry->mKind = kOpen;
  entry->mEpoch = mEpoch;
  entry->mLength = length + 1;
  sal::MemCopy(entry->mBytes, path, length + 1);
  mFileOpen = true;
  Push(entry);
  return true;
}

bool CPartFileWriter::Write(const u8* data, u32 n) {
  if (!mRunning || !mFileOpen || mLent || GetState() == kFailed) return false;
  const u32 pieces = (n + kPieceBytes - 1) / kPieceBytes;
  if (FreeEntries() < pieces + kKeepForCommands) return false;
  for (u32 at = 0; at < n;) {
    const u32 take = n - at < kPieceBytes ? n - at : kPieceBytes;
    TEntry* entry = Reserve(kKeepForCommands);
    if (!entry) return false;
    entry->mKind = kPiece;
    entry->mEpoch = mEpoch;
    entry->mLength = take;
    sal::MemCopy(entry->mBytes, data + at, take);
    Push(entry);
    at += take;
  }
  return true;
}

bool CPartFileWriter::BeginPiece(u8*& storage, u32& capacity) {
  storage = nullptr;
  capacity = 0;
  if (!mRunning || !mFileOpen || mLent || GetState() == kFailed) return false;
  // As for Write: the entries for the closing and the next opening stay free.
  mLent = Reserve(kKeepForCommands);
  if (mLent) {
    storage = mLent->mBytes;
    capacity = kPieceBytes;
  }
  return true;
}

bool CPartFileWriter::EndPiece(u32 n) {
  TEntry* entry = mLent;
  mLent = nullptr;
  if (!entry || n > kPieceBytes) return false;
  if (n == 0 || !mFileOpen) {
    Unreserve(entry);
    return n == 0;
  }
  entry->mKind = kPiece;
  entry->mEpoch = mEpoch;
  entry->mLength = n;
  Push(entry);
  return true;
}

bool CPartFileWriter::Close() {
  if (!mRunning || !mFileOpen) return false;
  TEntry* entry = Reserve(0);
  if (!entry) return false;
  entry->mKind = kClose;
  entry->mEpoch = mEpoch;
  entry->mLength = 0;
  mFileOpen = false;
  Push(entry);
  return true;
}

bool CPartFileWriter::Drop() {
  mFileOpen = false;
  if (mLent) {
    Unreserve(mLent);
    mLent = nullptr;
  }
  if (!mRunning || mEpoch == 0) return false;
  // Under the lock, so that the thread either sees the file given up before it counts it as stored
  // (and deletes it) or has counted it stored already (and leaves it to the caller).
  sal::MutexLock(mLock);
  mDropped.store(mEpoch);
  const bool stored = GetState() == kStored;
  sal::MutexUnlock(mLock);
  // Wakes the thread even with nothing queued: the file it holds is deleted now.
  sal::SemaphorePost(mWake);
  return stored;
}

u32 CPartFileWriter::GetState() const {
  const u64 result = mResult.load();
  return u32(result >> 8) == mEpoch ? u32(result & 0xff) : kWriting;
}

u32 CPartFileWriter::GetRoom(u32 minPiece) const {
  if (!mRunning) return 0;
  const u32 free = FreeEntries();
  if (free <= kKeepForCommands + 1) return 0;
  // Each piece takes at least one entry; the last, smaller one, takes one more.
  return (free - kKeepForCommands - 1) * (minPiece < kPieceBytes ? minPiece : kPieceBytes);
}

void CPartFileWriter::Run(void* self) {
  CPartFileWriter* writer = static_cast<CPartFileWriter*>(self);
  // A background thread: woken, it waits for a free core or the scheduler's next turn instead of
  // taking the core of the frame that woke it. Only a hint: refused, the thread runs as it was.
  (void)sal::ThreadRunInBackground();
  writer->Warm();
  writer->Loop();
}

void CPartFileWriter::Warm() {
  for (u32 i = 0; i < kWarmEntries; ++i) {
    // Only the pages are mapped: the bytes mean nothing until a piece is put there.
    volatile u8* bytes = mEntries[i].mBytes;
    for (u32 at = 0; bytes && at < kPieceBytes; at += 4096) bytes[at] = 0;
  }
  sal::MutexLock(mLock);
  for (u32 i = kWarmEntries; i-- > 0;) mFree[mFreeCount++] = u8(i);
  sal::MutexUnlock(mLock);
}

void CPartFileWriter::Loop() {
  salHandle file;
  bool open = false, failed = false;
  u32 epoch = 0;
  u64 written = 0;
  char path[kMaxPath] = "";
  const auto giveUp = [&]() {
    if (!open) return;
    sal::FileClose(file);
    sal::FileDelete(path);
    open = false;
  };
  for (;;) {
    sal::SemaphoreWait(mWake);
    // The whole queue is carried out before the next wait: the main thread posts only to a
    // thread that said it waits.
    for (;;) {
      if (open && epoch <= mDropped.load()) giveUp();
      if (mQuit.load()) break;
      sal::MutexLock(mLock);
      TEntry* entry = mCount > 0 ? &mEntries[mQueue[mHead]] : nullptr;
      if (!entry) mIdle = true;
      sal::MutexUnlock(mLock);
      if (!entry) break;
      const bool dropped = entry->mEpoch <= mDropped.load();
      if (entry->mKind == kOpen) {
        // A file before that was neither closed nor dropped is not a download any more.
        giveUp();
        epoch = entry->mEpoch;
        written = 0;
        failed = false;
        if (!dropped) {
          sal::StrCopy(path, s32(sizeof path), reinterpret_cast<const char*>(entry->mBytes));
          open = sal::FileOpen(file, path, sal::FILE_MODE_WRITE);
          failed = !open;
          if (failed) Publish(epoch, kFailed);
        }
      } else if (entry->mEpoch == epoch && open && !failed && !dropped) {
        if (entry->mKind == kPiece) {
          const s32 n = s32(entry->mLength);
          if (sal::FileWrite(file, entry->mBytes, n) == n) {
            written += u64(n);
          } else {
            failed = true;
            Publish(epoch, kFailed);
          }
        } else {
          // What is on disk is checked against what was handed on before the file counts as stored.
          const bool whole = u64(sal::FileGetSize(file)) == written;
          const bool closed = sal::FileClose(file) == 0;
          open = false;
          sal::MutexLock(mLock);
          const bool givenUp = epoch <= mDropped.load();
          if (!givenUp) Publish(epoch, whole && closed ? kStored : kFailed);
          sal::MutexUnlock(mLock);
          // Neither a file given up meanwhile nor one that failed here is a download: nothing of it stays.
          if (givenUp || !whole || !closed) sal::FileDelete(path);
        }
      }
      sal::MutexLock(mLock);
      mFree[mFreeCount++] = mQueue[mHead];
      mHead = (mHead + 1) % kEntries;
      --mCount;
      sal::MutexUnlock(mLock);
    }
    if (mQuit.load()) break;
  }
  // Stopped: a file still open was not stored.
  giveUp();
}

}  // namespace qoz::social::url
