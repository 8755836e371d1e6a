#include "Modules/Profile/CPlayerProgressionModule.h"

#include "App/AppMessages.h"
#include "Data/DataReaders.h"
#include "Data/GameTranslate.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Game/CChannelRegistry.h"
#include "Hud/NotificationMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "Shop/CoinTypes.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "qot/ptable/CPropTable.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

const char* const kTriggers[] = {
    "TARVOCK_CheckNextLevelUpNotification",      "TARVOCK_CheckItemUnlockNotifications",
    "TARVOCK_ClearNextItemUnlockedNotification", "TARVOCK_CheckItemGiftNotifications",
    "TARVOCK_ClearNextItemGiftNotification",     "TARVOCK_ClearAllNotifications",
    "TARVOCK_SetLevelBarPaused",
};
constexpr const char* kLevelUpIcon = "data/gui/uncompressed/levelup_panel_Icon.tex";
constexpr s32 kLevelUpNotificationKind = 2;

CGameStates* States() { return GetGameStatesService(); }

u32 LevelOf(float xp) { return CPlayerProgression::Get()->GetLevelForXP(ClampFloatToUInt(xp)); }

// Levels an item never announces: what the skills, rentals, deals and skins screens show themselves.
bool IsAnnounced(s32 slot) {
  return slot != SLOT_TYPE_SKILL && slot != SLOT_TYPE_RENTAL && slot != SLOT_TYPE_DEALS && !IsSkinSlotType(slot);
}

}  // namespace

// ---- the level-up provider ----

float CLevelUpProvider::GetValue(const TKey& key) {
  if (!mCurrent || key != TKey("level")) return 0.0f;
  return float(mCurrent->mLevel);
}

const char* CLevelUpProvider::GetText(const TKey& key) {
  if (!mCurrent || key != TKey("grind_bonus")) return key.c_str();
  sal::SPrintf(mText, s32(sizeof mText), "+%u", CPlayerProgression::Get()->GetGrindBonus(mCurrent->mLevel));
  return mText;
}

// ---- the gift data provider ----

void CGiftItemDataProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  IGameDataProvider::BindQuery(query, description);
  if (!query) return;
  // The coin type is read once here; an unknown name is a condition that never holds.
  s32 coin = COIN_TYPE_NONE;
  if (query->mKey == TName("isCoinType")) {
    const resLock name = description.GetSize() > 2 ? description.Item(2u) : resLock();
    const u32 kind = name.GetType();
    if (kind == res::TYPE_ID || kind == res::TYPE_STRING) coin = CoinTypeFromName(name.AsId(TName()).c_str());
  }
  query->mData = uintptr_t(u32(coin));
}

bool CGiftItemDataProvider::GetBool(const gui::CGameDataQuery& query) {
  if (query.mKey != TName("isCoinType") || !mCurrent) return false;
  const s32 coin = s32(u32(query.mData));
  return coin != COIN_TYPE_NONE && mCurrent->GetCoin() == coin;
}

void CGiftItemDataProvider::SetCurrent(const CShopDesc* gift) {
  if (gift == mCurrent) return;
  mCurrent = gift;
  // On at least one step, so a change within one millisecond of the last is still seen.
  const u32 now = u32(ProfileTimeMs());
  mStamp = now > mStamp ? now : mStamp + 1;
}

// ---- the module ----

CPlayerProgressionModule::CPlayerProgressionModule()
    : mChannel("PlayerProgressionModuleChannel"),
      mXPBar(TName("XPLevelBar"), CPlayerLevelBarProvider::kWhole, nullptr),
      mMatchXPBar(TName("MatchXPLevelBar"), CPlayerLevelBarProvider::kSinceStart, this) {
  gui::IInformationProvider::Register(TName("LevelUpProvider"), &mLevelUp);
  gui::IInformationProvider::Register(TName("UnlocksProvider"), &mUnlocks);
  gui::IInformationProvider::Register(TName("GiftsProvider"), &mGifts);
  mUnlocks.SetOption(CShopProvider::OPTION_BUTTONS, false);
  mGifts.SetOption(CShopProvider::OPTION_BUTTONS, false);
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(&mGiftData);
}

CPlayerProgressionModule::~CPlayerProgressionModule() {
  gui::IInformationProvider::Unregister(&mLevelUp);
  gui::IInformationProvider::Unregister(&mUnlocks);
  gui::IInformationProvider::Unregister(&mGifts);
  // The GUI may have gone first: it then took its registry, and the provider with it.
  if (gui::CGameDataManager* manager = GetGameDataManager(); manager && manager->IsRegistered(&mGiftData))
    manager->UnregisterProvider(&mGiftData);
  if (mProfile)
    if (CStatsTable* stats = const_cast<CPlayerProfile*>(mProfile)->GetStats())
      stats->UnregisterFromStatChanges(STAT_EXPERIENCE_POINTS, &mChannel);
}

int CPlayerProgressionModule::Init() {
  mChannel.RegisterCallback<TMsgStatChanged>(this, &CPlayerProgressionModule::OnStatChanged);
  if (CGameStates* states = States()) {
    using TPlain = gut::TTriggerCallback::TPlain;
    using TTable = gut::TTriggerCallback::TWithTable;
    using M = CPlayerProgressionModule;
    void (M::*plain[])() = {&M::CheckNextLevelUpNotification, &M::CheckItemUnlockNotifications,
                            &M::ClearNextItemUnlockedNotification, &M::CheckItemGiftNotifications,
                            &M::ClearNextItemGiftNotification, &M::ClearAllNotifications};
    for (u32 i = 0; i < 6; ++i) states->RegisterTrigger(TName(kTriggers[i]), gut::TTriggerCallback(TPlain(this, plain[i])));
    states->RegisterTrigger(TName(kTriggers[6]), gut::TTriggerCallback(TTable(this, &M::SetLevelBarPaused)));
  }
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgPlayerProfileSet>(this, &CPlayerProgressionModule::OnPlayerProfileSet);
    application->RegisterCallback<TMsgStartMatch>(this, &CPlayerProgressionModule::OnStartMatch);
  }
  return 1;
}

void CPlayerProgressionModule::End() {
  mChannel.RemoveAllCallbacks(this);
  if (CGameStates* states = States())
    for (const char* trigger : kTriggers) states->UnregisterTrigger(TName(trigger));
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
}

void CPlayerProgressionModule::Raise(const char* action) {
  if (CGameStates* states = States()) states->RaiseAction(TName(action));
}

void CPlayerProgressionModule::SetHeld(bool held) {
  mXPBar.SetHeld(held);
  mMatchXPBar.SetHeld(held);
}

void CPlayerProgressionModule::OnStatChanged(const TMsgStatChanged* msg) {
  if (msg->mStatId != STAT_EXPERIENCE_POINTS) return;
  mXPBar.MarkChanged();
  mMatchXPBar.MarkChanged();
  const u32 previous = LevelOf(msg->mOldValue);
  const u32 level = LevelOf(msg->mNewValue);
  if (previous == level) return;

  mItemIds.clear();
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  if (mProfile && shop && level > previous)
    for (s32 slot = 0; slot < s32(kEquipmentSlotTypeCount); ++slot)
      shop->GetItemsOfSlot(mProfile->GetBodyType(), slot, &mItemIds, false, s32(previous + 1), s32(level), true, false,
                           nullptr);

  if (CChannel* application = ApplicationChannel()) {
    application->SendMessage(TMsgPlayerLevelUp{previous, level, CPlayerProgression::Get()->GetGrindBonus(level), &mItemIds});
    for (u32 l = previous + 1; l <= level; ++l) {
      char text[16];
      sal::SPrintf(text, s32(sizeof text), "%u", l);
      TMsgShowNotification notification;
      notification.mText = "LEVEL_XX_REACHED";
      notification.mKind = kLevelUpNotificationKind;
      notification.mIcon = kLevelUpIcon;
      notification.mArgument = text;
      application->SendMessage(notification);
    }
  }

  for (u32 l = previous + 1; l <= level; ++l) {
    TLevelUnlocks entry;
    entry.mLevel = l;
    for (u32 id : mItemIds) {
      const CShopDesc* item = shop ? shop->FindItemById(id) : nullptr;
      if (!item || item->GetLevel() != l || !IsAnnounced(item->GetSlot())) continue;
      (item->IsGiftOnUnlock() ? entry.mGifts : entry.mUnlocks).push_back(item);
    }
    mPending.push_back(entry);
  }
  // The vector may have moved: the panel looks at the front again.
  if (mCurrentShown) mLevelUp.SetCurrent(Front());
}

void CPlayerProgressionModule::ShowLevelUp(s32 level) {
  while (!mPending.empty() && s32(mPending[0].mLevel) < level) mPending.erase(mPending.begin());
  mCurrentShown = !mPending.empty() && s32(mPending[0].mLevel) == level;
  mLevelUp.SetCurrent(mCurrentShown ? Front() : nullptr);
  mLevelUp.MarkChanged();
  SetHeld(mCurrentShown);
  Raise(mCurrentShown ? "TARVOCK_ShowLevelUpNotification" : "TARVOCK_NoLevelUpNotifications");
}

void CPlayerProgressionModule::CheckNextLevelUpNotification() {
  if (!mPending.empty()) mPending.erase(mPending.begin());
  mCurrentShown = false;
  mLevelUp.SetCurrent(nullptr);
  ShowLevelUp(mMatchXPBar.GetLastLevelShown());
}

void CPlayerProgressionModule::CheckItemUnlockNotifications() {
  const TLevelUnlocks* current = mCurrentShown ? Front() : nullptr;
  if (!current || current->mNextUnlock >= current->mUnlocks.size()) {
    Raise("TARVOCK_NoItemUnlockedNotifications");
    return;
  }
  mUnlocks.Clear();
  mUnlocks.AddItem(current->mUnlocks[current->mNextUnlock]->GetId(), -1);
  mUnlocks.MarkChanged();
  Raise("TARVOCK_ShowItemUnlockedNotification");
}

void CPlayerProgressionModule::ClearNextItemUnlockedNotification() {
  if (TLevelUnlocks* front = Front()) ++front->mNextUnlock;
}

void CPlayerProgressionModule::CheckItemGiftNotifications() {
  const TLevelUnlocks* current = mCurrentShown ? Front() : nullptr;
  if (!current || current->mNextGift >= current->mGifts.size()) {
    Raise("TARVOCK_NoItemGiftNotifications");
    return;
  }
  const CShopDesc* gift = current->mGifts[current->mNextGift];
  mGifts.Clear();
  mGifts.AddItem(gift->GetId(), -1);
  mGifts.MarkChanged();
  mGiftData.SetCurrent(gift);
  Raise("TARVOCK_ShowItemGiftNotification");
}

void CPlayerProgressionModule::ClearNextItemGiftNotification() {
  if (TLevelUnlocks* front = Front()) ++front->mNextGift;
}

void CPlayerProgressionModule::ClearAllNotifications() {
  mPending.clear();
  mCurrentShown = false;
  mLevelUp.SetCurrent(nullptr);
  mLevelUp.MarkChanged();
  mUnlocks.Clear();
  mUnlocks.MarkChanged();
  mGifts.Clear();
  mGifts.MarkChanged();
  mGiftData.SetCurrent(nullptr);
  SetHeld(false);
}

void CPlayerProgressionModule::SetLevelBarPaused(const CPropTable& arguments) {
  const TName provider = GetPropHashString(TName("provider"), arguments, TName());
  if (provider.IsEmpty()) return;
  const TName value = GetPropHashString(TName("value"), arguments, TName());
  const bool paused = value.IsEmpty() || value == TName("true");
  if (provider == TName("XPLevelBar")) mXPBar.SetScriptPause(paused);
  else if (provider == TName("MatchXPLevelBar")) mMatchXPBar.SetScriptPause(paused);
}

void CPlayerProgressionModule::OnPlayerProfileSet(const TMsgPlayerProfileSet* msg) {
  mPending.clear();
  mCurrentShown = false;
  mLevelUp.SetCurrent(nullptr);
  if (mProfile)
    if (CStatsTable* stats = const_cast<CPlayerProfile*>(mProfile)->GetStats())
      stats->UnregisterFromStatChanges(STAT_EXPERIENCE_POINTS, &mChannel);
  mProfile = msg->mActive ? msg->mProfile : nullptr;
  mXPBar.SetProfile(mProfile);
  mMatchXPBar.SetProfile(mProfile);
  if (mProfile)
    if (CStatsTable* stats = const_cast<CPlayerProfile*>(mProfile)->GetStats())
      stats->RegisterToStatChanges(STAT_EXPERIENCE_POINTS, &mChannel);
}

void CPlayerProgressionModule::OnStartMatch(const TMsgStartMatch* msg) {
  (void)msg;
  mMatchXPBar.CaptureStartXP();
}

}  // namespace qoz::game
