#include "qot/modules/OsEventQueue.h"

namespace qoz::sal {
namespace {

struct TOsEventQueue {
  TOsEvent mEntries[2][kOsEventHalfSize];
  u32 mCounts[2] = {0, 0};
  u32 mReadHalf = 0;

  static void Release(TOsEvent& e) { e.mTable = CPropTable(); }

  void Empty(u32 half) {
    while (mCounts[half] > 0) {
      --mCounts[half];
      Release(mEntries[half][mCounts[half]]);
    }
  }

  // Entries still queued at exit give their references back, last entry first.
  ~TOsEventQueue() {
    for (int half = 1; half >= 0; --half)
      for (int i = int(kOsEventHalfSize) - 1; i >= 0; --i) Release(mEntries[half][i]);
  }
};

TOsEventQueue gQueue;

}  // namespace

void PushOsEvent(EEvent code, const CPropTable& table) {
  const u32 w = (gQueue.mReadHalf + 1) % 2;
  u32& count = gQueue.mCounts[w];
  if (count >= kOsEventHalfSize) return;
  TOsEvent& e = gQueue.mEntries[w][count];
  e.mCode = code;
  e.mTable = table;
  ++count;
}

u32 GetOsEvents(const TOsEvent*& out) {
  out = gQueue.mEntries[gQueue.mReadHalf];
  return gQueue.mCounts[gQueue.mReadHalf];
}

u32 FlushOsEvents(bool all) {
  if (all) {
    gQueue.Empty(0);
    gQueue.Empty(1);
  } else {
    gQueue.Empty(gQueue.mReadHalf);
  }
  gQueue.mReadHalf = (gQueue.mReadHalf + 1) % 2;
  return gQueue.mReadHalf;
}

}  // namespace qoz::sal
