#pragma once
// Which picture the loading screen shows before a match. Other systems hand the manager named batches
// of candidate pictures: the locations registry its "tip_screens" (batch "locations"), a live event
// the batch of its event. A batch is offered in descending order of priority and taken with its
// probability; a taken batch picks one of its pictures, uniformly or, when "weighted", favouring the
// pictures shown least. Without a picture from the batches, the selected location's own loading
// screens answer.
//
// Batch descriptions may come from server data (live events): they are bounded here (pictures per
// batch, batches held) and a probability that is no number is refused.
#include "Game/CSingleton.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

// The links of the manager's circular list; its head is the manager's own record.
struct TScreenBatchLink {
  TScreenBatchLink* mNext = nullptr;
  TScreenBatchLink* mPrevious = nullptr;
};

class CScreenBatchDesc : public TScreenBatchLink {
 public:
  using TScreen = dtl::pair<resFileId, u32>;  // the picture, the times it was shown
  // A batch naming more pictures than this is refused (its weighted pick walks them all).
  static constexpr u32 kMaxScreens = 1024;

  CScreenBatchDesc();
  // 1 when the description holds "screens" as an array (of at most kMaxScreens entries), a
  // "probability" that is a finite number (taken into [0, 1]), and the name is not empty.
  int Load(const qot::HashStringNS& name, const resLock& description);
  // The picture at the index; an empty file id past the last one.
  resFileId GetScreen(u32 index) const;
  // The picture this batch gives when it is taken (empty when it gives none); the weighted pick
  // counts what it chose.
  resFileId PickScreen();

  qot::HashStringNS mName;
  u32 mPriority = 0;
  bool mWeighted = false;
  float mProbability = 0.0f;
  dtl::vector<TScreen> mScreens;
  s32 mLastShown = -1;
};

class CLoadingScreenManager {
 public:
  // Batches held at once; a further one is refused until another is removed.
  static constexpr u32 kMaxBatches = 256;

  // The head of the circular list of batches, in descending order of priority.
  struct TData : TScreenBatchLink {
    u32 mCount = 0;
  };

  // The selected location of the match configuration (its index among the available locations),
  // -1 for none; installed by the match configuration, which the game data cannot reach itself.
  using TSelectedLocationSource = s32 (*)();
  static void SetSelectedLocationSource(TSelectedLocationSource source);

  // The singleton, created on first use.
  static CLoadingScreenManager* Get();

  CLoadingScreenManager();
  ~CLoadingScreenManager();
  CLoadingScreenManager(const CLoadingScreenManager&) = delete;
  CLoadingScreenManager& operator=(const CLoadingScreenManager&) = delete;

  // 1 when added; 0 for an empty lock or name, a name already held (never replaced), a description
  // that does not load, or a full manager. Public for the live events, which add their own batches.
  int AddBatch(const qot::HashStringNS& name, const resLock& description);
  void RemoveBatch(const qot::HashStringNS& name);
  bool HasBatch(const qot::HashStringNS& name) const { return Find(name) != nullptr; }
  const CScreenBatchDesc* Find(const qot::HashStringNS& name) const;
  // The batches in the order they are offered.
  const CScreenBatchDesc* GetFirst() const;
  const CScreenBatchDesc* GetNext(const CScreenBatchDesc* batch) const;
  u32 GetBatchCount() const { return mData ? mData->mCount : 0; }

  // The chosen picture, empty when neither a batch nor the selected location gives one.
  resFileId GetLoadingScreen();

 private:
  CScreenBatchDesc* FindBatch(const qot::HashStringNS& name);
  void Unlink(CScreenBatchDesc* batch);

  TData* mData = nullptr;
};

}  // namespace qoz::game
