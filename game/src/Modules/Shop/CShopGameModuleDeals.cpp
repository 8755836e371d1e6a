// The shop's time-limited deals: one timer per deal, started the first time the deal is offered to a
// player who may see it, counted on the reference clock, kept in the user profile (data slot 4) so a
// deal never starts again, and a reminder scheduled shortly before the end.
#include <cstdio>

#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Shop/CShopGameModule.h"
#include "Modules/Notifications/LocalPushNotificationMessages.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/GameTranslate.h"
#include "Data/StatIds.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannel.h"
#include "Game/OnlineMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopInventory.h"
#include "gut/CGameStates.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

constexpr const char* kReminderText = "ID_TIME_LIMIT_PN_MESSAGE";
constexpr const char* kReminderTitle = "ID_TIME_LIMIT_PN_TITLE";
// The save class of the deal timers' tree in the user profile.
constexpr u32 kDealTimersSaveClass = 1;

CPlayerProfile* ActiveProfile() {
  CUserProfile* user = CUserProfile::GetDeviceProfile();
  return user ? user->GetActivePlayerProfile() : nullptr;
}

// The reminder's lead: "timeLimit_pushFrame" seconds, truncated; a value that is no usable number
// schedules the reminder at the end itself.
u32 PushFrame() {
  const CGameParams* params = CGameParams::Get();
  const float frame = params ? params->GetFloat(NS("timeLimit_pushFrame"), 0.0f) : 0.0f;
  if (!(frame > 0.0f)) return 0;
  return frame >= 4294967295.0f ? 0xFFFFFFFFu : u32(frame);
}

}  // namespace

void CShopGameModule::UpdateDealsProvider(s32 level) {
  if (!mData) return;
  TData& d = *mData;
  CPlayerProfile* player = ActiveProfile();
  // 1.
  if (level == -1) {
    const u32 stat = player ? ClampFloatToUInt(player->GetStat(STAT_LEVEL, 1.0f)) : 1u;
    level = stat > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(stat);
  }
  // 2.
  d.mDeals.Clear();
  // A list of its own: the messages sent below may reach handlers that fill the shared scratch list.
  dtl::vector<u32> deals;
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  if (shop) shop->GetItemsOfSlot(-1, SLOT_TYPE_DEALS, &deals, true, -1, -1, false, false, nullptr);
  // 3.
  TMsgQueryRefTime query;
  if (mChannel) mChannel->SendMessage(query);
  // 4.
  if (query.mAnswered && shop) {
    const u32 now = query.mTime;
    for (const u32 id : deals) {
      const CShopDesc* item = shop->FindItemById(id);
      if (!item) continue;
      if (item->GetLifetime() == -1) {
        d.mDeals.AddItem(id, -1);
        continue;
      }
      if ((player && player->IsItemOwned(item->GetSlot(), id)) || s64(level) < s64(item->GetLevel())) continue;
      CItemMetadata* timer = d.mDealTimers.GetOrAdd(id, true);
      if (!timer) continue;
      if (timer->mExpiry == 0) {
        const u64 end = u64(now) + u64(u32(item->GetLifetime()));
        // An end past the clock's range never comes: the deal runs for good.
        timer->mExpiry = end >= CItemMetadata::kNeverEnds ? CItemMetadata::kNeverEnds : u32(end);
        const u32 frame = PushFrame();
        timer->mPushTime = timer->mExpiry > frame ? timer->mExpiry - frame : 0;
        timer->mChanged = true;
        if (now != 0 && now < timer->mPushTime && mChannel)
          mChannel->SendMessage(TMsgAddLocalPushNotification(timer->mPushTime, TranslateGameText(kReminderText),
                                                             TranslateGameText(kReminderTitle), NS("DealPush")));
      }
      if (now < timer->mExpiry) {
        d.mDeals.AddItem(id, -1);
        d.mDeals.SetItemTimer(id, now, timer->mExpiry);
      }
    }
  }
  // 5.
  if (d.mDealTimers.HasChanges()) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    if (!root.IsEmpty() && root.SetType(res::TYPE_DICT) && d.mDealTimers.Save(root)) {
      if (mChannel) mChannel->SendMessage(TMsgSetUserProfileData{kDealTimersSlot, kDealTimersSaveClass, &root});
      d.mDealTimers.ClearChanges();
    }
  }
  // 6.
  const s32 soonest = d.mDealsData.SoonestDeal();
  if (soonest != -1) {
    d.mDeals.SelectItemById(u32(soonest));
    d.mDeals.MarkChanged();
  } else if (!deals.empty()) {
    d.mDeals.SelectItemById(deals[0]);
    d.mDeals.MarkChanged();
  }
  // 7.
  d.mDealsData.Stamp();

  // What a player sees offered, for whoever watches the program.
  char shown[256];
  u32 seconds = 0;
  if (soonest != -1 && d.mDeals.GetTimeLeft(soonest, seconds)) {
    FormatDealTimeLeft(seconds, shown, sizeof shown);
    const CShopDesc* item = shop ? shop->FindItemById(u32(soonest)) : nullptr;
    const CItemMetadata* timer = d.mDealTimers.Find(u32(soonest));
    std::printf("quillbrawler: deals: %u listed, \"%s\" ends first, at %u: %s\n", d.mDeals.GetItemCount(),
                item && item->GetName() ? item->GetName() : "", timer ? timer->mExpiry : 0u, shown);
  } else {
    std::printf("quillbrawler: deals: %u listed, none timed%s\n", d.mDeals.GetItemCount(),
                query.mAnswered ? "" : " (no reference time)");
  }
}

void CShopGameModule::OnRefTimeUpdated(const TMsgRefTimeUpdated* msg) {
  if (!mData) return;
  TData& d = *mData;
  const u32 now = msg->mTime;
  bool ended = false;
  for (u32 i = 0; i < d.mDealTimers.GetCount(); ++i) {
    const s32 id = d.mDealTimers.GetItemIdAt(i);
    const CItemMetadata* timer = id == -1 ? nullptr : d.mDealTimers.Find(u32(id));
    if (!timer || timer->mExpiry == 0 || !d.mDeals.ContainsItem(u32(id))) continue;
    d.mDeals.SetItemTimer(u32(id), now, timer->mExpiry);
    if (now >= timer->mExpiry) ended = true;
  }
  if (ended) UpdateDealsProvider(-1);
  d.mDeals.MarkChanged();
  d.mDealsData.Stamp();
}

void CShopGameModule::OnInitDealsProvider() {
  if (!mData || !mChannel) return;
  res::CRes stored;
  mChannel->SendMessage(TMsgQueryUserProfileData{kDealTimersSlot, &stored});
  mData->mDealTimers.Load(resLock(&stored));
  UpdateDealsProvider(-1);
}

void CShopGameModule::OnEnterTimeLimitManager() {
  if (!mData) return;
  if (mData->mTimeLimitCount++ == 0 && mChannel)
    mChannel->RegisterCallback<TMsgRefTimeUpdated>(this, &CShopGameModule::OnRefTimeUpdated);
}

void CShopGameModule::OnLeaveTimeLimitManager() {
  if (!mData || mData->mTimeLimitCount == 0) return;
  if (--mData->mTimeLimitCount == 0 && mChannel) mChannel->RemoveCallback(this, &CShopGameModule::OnRefTimeUpdated);
}

void CShopGameModule::OnBuyDealItem(const CPropTable& arguments) {
  if (!mData) return;
  mData->mDeals.SelectItemById(u32(ResolveItem(arguments)));
  RaiseAction("tarvock_confirmbuyselecteddealitem");
}

void CShopGameModule::WithdrawDealReminder(const CShopDesc* item) {
  if (!mData || !item || item->GetSlot() != SLOT_TYPE_DEALS || !mChannel) return;
  const CItemMetadata* timer = mData->mDealTimers.Find(item->GetId());
  if (!timer) return;
  // The id the reminder was scheduled under: the message text followed by its time.
  TMsgAddLocalPushNotification scheduled(timer->mPushTime, TranslateGameText(kReminderText), nullptr, NS());
  mChannel->SendMessage(TMsgDeleteLocalPushNotificationById{scheduled.mId});
}

}  // namespace qoz::game
