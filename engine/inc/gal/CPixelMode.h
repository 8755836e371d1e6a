#pragma once
// A render-state block shared by value: every pass whose state is equal holds the same pixel mode and
// its one back-end handle. Ids are small integers the batcher sorts by; released ids are reused.
#include "gal/TPixelMode.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/vector.h"
#include "sal/Handle.h"

namespace qoz::gal {

class CPixelMode : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CPixelMode>;

  // The live pixel mode with every field equal, else a new one.
  static TRef FindOrCreate(const TPixelMode& mode);
  static u32 GetLiveCount();

  const TPixelMode& GetMode() const { return mMode; }
  const sal::Handle& GetHandle() const { return mHandle; }
  u32 GetId() const { return mId; }

  explicit CPixelMode(const TPixelMode& mode);
  ~CPixelMode() override;

 private:
  sal::Handle mHandle;
  TPixelMode mMode;
  u32 mId = 0;
};

// Small integer ids: a released id is handed out again (the last released first), otherwise the next
// number from 1. Once nothing holds an id the released ones are forgotten; the counter keeps going.
class TIdAllocator {
 public:
  u32 Take();
  void Give(u32 id, u32 stillLive);

 private:
  dtl::vector<u32> mFree;
  u32 mCounter = 0;
};

}  // namespace qoz::gal
