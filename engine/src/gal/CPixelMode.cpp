#include "gal/CPixelMode.h"

#include "gal/gles20/gles20.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gal {

namespace {

dtl::vector<CPixelMode*>& LiveModes() {
  static dtl::vector<CPixelMode*> live;
  return live;
}

TIdAllocator& Ids() {
  static TIdAllocator ids;
  return ids;
}

}  // namespace

u32 TIdAllocator::Take() {
  if (!mFree.empty()) {
    const u32 id = mFree.back();
    mFree.pop_back();
    return id;
  }
  return ++mCounter;
}

void TIdAllocator::Give(u32 id, u32 stillLive) {
  if (stillLive == 0) {
    mFree.free_mem();
    return;
  }
  mFree.push_back(id);
}

CPixelMode::CPixelMode(const TPixelMode& mode) : mMode(mode) {
  gles20::CreatePixelMode(mode, mHandle);
  mId = Ids().Take();
  LiveModes().push_back(this);
}

CPixelMode::~CPixelMode() {
  dtl::vector<CPixelMode*>& live = LiveModes();
  for (u32 i = 0; i < live.size(); ++i)
    if (live[i] == this) {
      live.erase_unordered(live.begin() + i);
      break;
    }
  Ids().Give(mId, live.size());
  // The list lives for the program; with its last entry gone its memory goes back before the
  // engine's heap does.
  if (live.empty()) live.free_mem();
  mHandle.Release();
}

CPixelMode::TRef CPixelMode::FindOrCreate(const TPixelMode& mode) {
  for (CPixelMode* existing : LiveModes())
    if (existing->mMode == mode) return TRef(existing);
  return TRef(cfg::CreateObject<CPixelMode>(0, cfg::TMemoryMonitorInfo(), mode));
}

u32 CPixelMode::GetLiveCount() { return LiveModes().size(); }

}  // namespace qoz::gal
