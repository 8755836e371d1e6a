#pragma once
// Whether an observer entity sees a target, answered at once from a cache so that the entity
// manager's ray test runs at most four times a tick. A question marks its pair for a refresh; each
// tick refreshes pending pairs front to back, sends each refreshed pair to the back of the queue,
// and drops the pairs whose entities are gone. A pair nobody asks about is not tested again.
#include "Game/WeakPtr.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::game {

class CChannel;
class CEntity;
struct TMsgOnTick;
struct TMsgVisibilityQuery;

class CVisibilityManager : public CWeakRefTarget {
 public:
  static constexpr u32 kRefreshesPerTick = 4;

  class Data : public CWeakRefTarget {
   public:
    struct TQueryData {
      u32 mObserverId = 0;
      u32 mTargetId = 0;
      WeakPtr<CEntity> mObserver;
      WeakPtr<CEntity> mTarget;
      u32 mObserverPart = 0;
      u32 mTargetPart = 0;
      u8 mVisible = 0;
      u8 mPending = 1;
      u32 mTicksSinceRefresh = 0;
    };
    static u64 Key(u32 observer, u32 target) { return (u64(observer) << 32) | target; }

    dtl::vector<TQueryData> mQueries;  // the refresh order
    dtl::map<u64, u32> mIndex;         // each pair's place in mQueries
  };

  CVisibilityManager() = default;
  ~CVisibilityManager();
  CVisibilityManager(const CVisibilityManager&) = delete;
  CVisibilityManager& operator=(const CVisibilityManager&) = delete;

  // Always 1.
  s32 Init(CChannel* levelChannel);

  const Data* GetData() const { return mData; }

  void OnQuery(const TMsgVisibilityQuery* msg);
  void OnTick(const TMsgOnTick* msg);

 private:
  CChannel* mLevelChannel = nullptr;
  Data* mData = nullptr;
};

}  // namespace qoz::game
