#pragma once
// The downloader's temporary file, written on a thread of its own: creating the file and handing
// its pieces to the disk take the system's time, which the frame that received them should not
// pay. The main thread queues the file's opening, its pieces and its closing, in order; the thread
// carries them out and publishes how the file it was given last stands. The queue is bounded: what
// it cannot take yet stays in the socket (GetRoom), so a slow disk slows the download down instead
// of filling the memory. The thread touches nothing of the engine: the queue's storage is made and
// filled on the main thread, and the thread only reads it and calls the platform's file functions.
#include <atomic>

#include "qot/types.h"
#include "sal/Handle.h"

namespace qoz::social::url {

class CPartFileWriter {
 public:
  enum EState : u32 {
    kWriting = 0,  // pieces or the closing are still on their way
    kStored = 1,   // closed, every byte handed on written and the size on disk matching
    kFailed = 2,   // the file could not be made, a piece not written whole or the closing failed
                   // (a failed closing deletes the file; a failed piece's file goes with Drop)
  };
  // Queue entries; a piece takes one per kPieceBytes it holds.
  static constexpr u32 kPieceBytes = 256u * 1024u;
  static constexpr u32 kEntries = (8u << 20) / kPieceBytes;
  // Entries whose storage is first touched by the thread at Start, so that the first frame of a
  // download, which hands on a whole Update's pieces while the file is still being made, takes no
  // page of new memory: 2 MiB, more than one Update's read (1.25 MiB).
  static constexpr u32 kWarmEntries = (2u << 20) / kPieceBytes;

  CPartFileWriter() = default;
  ~CPartFileWriter() { Stop(); }
  CPartFileWriter(const CPartFileWriter&) = delete;
  CPartFileWriter& operator=(const CPartFileWriter&) = delete;

  // Starts the thread unless it runs; false when the system refused it. The queue's storage
  // stays until Stop.
  bool Start();
  bool IsRunning() const { return mRunning; }
  // A new file at path, made or emptied by the thread; whatever file came before is left as its
  // closing or dropping left it. False without thread, with a path too long, or no room.
  bool Open(const char* path);
  // A copy of the bytes goes after what is queued; false without an open file, with the file
  // already failed, or when the queue cannot take them (ask GetRoom first).
  bool Write(const u8* data, u32 n);
  // A piece received straight into the queue's storage, saving the copy Write makes: BeginPiece
  // lends a free entry's storage (capacity bytes, kPieceBytes), EndPiece queues its first n bytes
  // after what is queued (n = 0 gives the entry back). BeginPiece answers null, capacity 0, when
  // the queue has no room now; false without an open file or with the file already failed. One
  // piece is lent at a time.
  bool BeginPiece(u8*& storage, u32& capacity);
  bool EndPiece(u32 n);
  // Entries queued between Hold and Release wake the thread once, at Release, so that a frame's
  // reading is not shared with the thread it wakes.
  void Hold() { mHeld = true; }
  void Release();
  // The file is closed once its pieces are on disk; GetState then answers kStored or kFailed.
  bool Close();
  // The file is given up: pieces not yet written are skipped, and the thread closes and deletes
  // the file it made. Returns at once; true when the file was stored before it was given up: it
  // stays, and is the caller's to delete.
  bool Drop();
  // How the file of the last Open stands.
  u32 GetState() const;
  // The bytes Write takes now, handed in pieces of at least minPiece bytes (the last excepted).
  u32 GetRoom(u32 minPiece) const;
  // Drops the file, waits for the thread to end (its file closed, deleted when dropped) and frees
  // the queue's storage. A later Start starts afresh.
  void Stop();

 private:
  enum EKind : u32 { kOpen = 0, kPiece = 1, kClose = 2 };
  struct TEntry {
    u32 mKind = kPiece;
    u32 mEpoch = 0;
    u32 mLength = 0;         // the bytes of the piece, or of the path with its terminating zero
    u8* mBytes = nullptr;    // kPieceBytes of storage in mPool
  };

  static void Run(void* self);
  void Loop();
  // The thread's first step: the warm entries' pages touched, then the entries freed for use.
  void Warm();
  // A free entry, when more than `keep` are free: the one freed last, whose storage is still in
  // the caches (the thread mostly keeps up, so a few entries go round).
  TEntry* Reserve(u32 keep);
  // Gives an entry back unused.
  void Unreserve(TEntry* entry);
  // Queues the entry; the thread is woken only when it waits (it carries out the whole queue
  // before it waits again), so a frame's pieces cost the system one wake-up, not one each.
  void Push(TEntry* entry);
  void Publish(u32 epoch, u32 state) { mResult.store((u64(epoch) << 8) | state); }
  u32 FreeEntries() const;
  void ReleasePool();

  TEntry mEntries[kEntries];
  u8* mPool = nullptr;     // every entry's storage, made on the main thread by Start, freed by Stop
  u8 mQueue[kEntries] = {};  // entries to carry out, in order, from mHead
  u8 mFree[kEntries] = {};   // free entries, the last freed on top
  salHandle mThread;
  mutable salHandle mLock;
  salHandle mWake;
  u32 mHead = 0;
  u32 mCount = 0;      // entries queued, the one being carried out included
  u32 mFreeCount = 0;
  bool mIdle = false;      // under mLock: the thread waits, or is about to, with nothing queued
  bool mHeld = false;      // main thread: Hold is in force
  bool mRunning = false;
  TEntry* mLent = nullptr; // main thread: the entry BeginPiece lent
  bool mFileOpen = false;  // main thread: an Open not yet closed or dropped
  u32 mEpoch = 0;          // main thread: the number of the last Open
  std::atomic<u32> mDropped{0};   // files of this number or lower are given up
  std::atomic<u64> mResult{0};    // the thread's word: (file number << 8) | state
  std::atomic<bool> mQuit{false};
};

}  // namespace qoz::social::url
