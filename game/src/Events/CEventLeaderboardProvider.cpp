#include "Events/CEventLeaderboardProvider.h"

#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/ProfileMessages.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

// Values that are no finite number (from another player's data) count as nothing done.
float Finite(float value) { return value == value && value - value == 0.0f ? value : 0.0f; }

}  // namespace

CEventLeaderboardProvider::CEventLeaderboardProvider() : mEntries(cfg::CreateObject<TData>(0)) {}

CEventLeaderboardProvider::~CEventLeaderboardProvider() {
  if (mEntries) cfg::DestroyObject(0, mEntries);
  mEntries = nullptr;
}

s32 CEventLeaderboardProvider::GetCount() { return mEntries ? s32(mEntries->size()) : 0; }

const TEventProgress* CEventLeaderboardProvider::Current() const {
  return mEntries && mCurrentItem < mEntries->size() ? &(*mEntries)[mCurrentItem] : nullptr;
}

float CEventLeaderboardProvider::GetValue(const TKey& key) {
  const TEventProgress* entry = Current();
  if (!entry) return 0.0f;
  if (key == TKey("progress")) return entry->mStart;
  if (key == TKey("Position")) return float(mCurrentItem + 1);
  if (key == TKey("event_completed")) return entry->mStart >= 1.0f ? 1.0f : 0.0f;
  return 0.0f;
}

float CEventLeaderboardProvider::GetMaxValue(const TKey& key) {
  const TEventProgress* entry = Current();
  return entry && key == TKey("progress") ? entry->mEnd : 0.0f;
}

const char* CEventLeaderboardProvider::GetText(const TKey& key) {
  const TEventProgress* entry = Current();
  if (!entry || key != TKey("name")) return "";
  CChannelRegistry* registry = CChannelRegistry::Get();
  CChannel* application = registry ? registry->FindChannel("Application") : nullptr;
  if (!application) return "";
  TMsgQueryPlayerProfile query;
  query.mPlayerId = entry->mPlayer;
  application->SendMessage(query);
  const char* name = query.mProfile ? query.mProfile->GetName() : nullptr;
  return name ? name : "";
}

void CEventLeaderboardProvider::Clear() {
  if (mEntries) mEntries->clear();
  MarkChanged();
}

void CEventLeaderboardProvider::SetProgress(const qotNetInt64& player, float start, float end) {
  if (!mEntries) return;
  // 1.
  TEventProgress* entry = nullptr;
  for (TEventProgress& e : *mEntries)
    if (e.mPlayer == player) entry = &e;
  if (!entry) {
    entry = mEntries->push_back(TEventProgress{player, 0.0f, 0.0f});
    if (!entry) return;
  }
  // 2.
  entry->mStart = Finite(start);
  entry->mEnd = Finite(end);
  // 3.
  if (mEntries->size() >= 2)
    dtl::heap_sort(mEntries->begin(), mEntries->end(), [](const TEventProgress& a, const TEventProgress& b) {
      return a.mEnd - a.mStart > b.mEnd - b.mStart;
    });
  // 4.
  MarkChanged();
}

}  // namespace qoz::game
