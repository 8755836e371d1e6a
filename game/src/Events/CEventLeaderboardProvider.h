#pragma once
// How far each player of the last match went in the live event: one item per player with a start
// and an end value (the event's completion before and after), sorted by how far the end lies beyond
// the start, largest first; the player's name comes from the profiles.
#include "gui/widgets/IInformationProvider.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"

namespace qoz::game {

struct TEventProgress {
  qotNetInt64 mPlayer;
  float mStart = 0.0f;
  float mEnd = 0.0f;
};

class CEventLeaderboardProvider final : public gui::IInformationProvider {
 public:
  struct TData : dtl::vector<TEventProgress> {};

  CEventLeaderboardProvider();
  ~CEventLeaderboardProvider() override;

  s32 GetCount() override;
  void SetCurrentItem(s32 index) override { mCurrentItem = u32(index); }
  float GetValue(const TKey& key) override;
  float GetMaxValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CEventLeaderboardProvider>::Get(); }

  void Clear();
  void SetProgress(const qotNetInt64& player, float start, float end);
  const TData* GetEntries() const { return mEntries; }

 private:
  const TEventProgress* Current() const;

  TData* mEntries;
  u32 mCurrentItem = 0;
};

}  // namespace qoz::game
