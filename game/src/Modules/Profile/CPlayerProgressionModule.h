#pragma once
// Reacts when the active player's experience crosses level thresholds: announces the change
// (TMsgPlayerLevelUp on "Application"), posts one notification per level gained, and queues per level
// the shop items it unlocks or gives away, which the game states walk through its triggers (a
// level-up panel, then each unlocked item, then each gift). It owns the two experience bars:
// "XPLevelBar" (the whole progress) and "MatchXPLevelBar" (the last match's, which tells the module
// each level its display reaches).
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Profile/CPlayerLevelBarProvider.h"
#include "Shop/CShopProvider.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

class CShopDesc;
struct TMsgPlayerProfileSet;
struct TMsgStartMatch;
struct TMsgStatChanged;

// Sent on "Application" when the active player's level changes (a fall too); the ids live during the
// send.
struct TMsgPlayerLevelUp {
  u32 mPreviousLevel = 0;
  u32 mNewLevel = 0;
  u32 mGrindBonus = 0;
  const dtl::vector<u32>* mItemIds = nullptr;
};

struct TLevelUnlocks {
  u32 mLevel = 0;
  u32 mNextUnlock = 0;
  u32 mNextGift = 0;
  dtl::vector<const CShopDesc*> mUnlocks;
  dtl::vector<const CShopDesc*> mGifts;
};

// "LevelUpProvider": the level-up panel's level and grind bonus.
class CLevelUpProvider final : public gui::IInformationProvider {
 public:
  s32 GetCount() override { return mCurrent ? 1 : 0; }
  float GetValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  void SetCurrent(const TLevelUnlocks* current) { mCurrent = current; }
  const TLevelUnlocks* GetCurrent() const { return mCurrent; }

 private:
  const TLevelUnlocks* mCurrent = nullptr;
  char mText[32] = {};
};

// "CGiftItemDataProvider": the gift on show, for layouts that change with its coin type. A bound
// condition is [ CGiftItemDataProvider isCoinType <coin type name> ]; it holds while a gift of that
// coin type shows. Every other condition is false.
class CGiftItemDataProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "CGiftItemDataProvider";

  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  bool GetBool(const gui::CGameDataQuery& query) override;

  const CShopDesc* GetCurrent() const { return mCurrent; }
  // The stamp moves to the game clock only when the gift changes.
  void SetCurrent(const CShopDesc* gift);

 private:
  const CShopDesc* mCurrent = nullptr;
};

class CPlayerProgressionModule final : public IGameModule, public ILevelShownListener, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "PlayerProgressionModule";

  CPlayerProgressionModule();
  ~CPlayerProgressionModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CPlayerProgressionModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // Drops pending levels below the level; shows the first when it is that level, else says there
  // is none.
  void ShowLevelUp(s32 level) override;

  void OnStatChanged(const TMsgStatChanged* msg);
  void OnPlayerProfileSet(const TMsgPlayerProfileSet* msg);
  void OnStartMatch(const TMsgStartMatch* msg);

  // The triggers of the game states.
  void CheckNextLevelUpNotification();
  void CheckItemUnlockNotifications();
  void ClearNextItemUnlockedNotification();
  void CheckItemGiftNotifications();
  void ClearNextItemGiftNotification();
  void ClearAllNotifications();
  void SetLevelBarPaused(const CPropTable& arguments);

  const dtl::vector<TLevelUnlocks>& GetPending() const { return mPending; }
  CPlayerLevelBarProvider& GetXPBar() { return mXPBar; }
  CPlayerLevelBarProvider& GetMatchXPBar() { return mMatchXPBar; }
  CLevelUpProvider& GetLevelUpProvider() { return mLevelUp; }
  CShopProvider& GetUnlocksProvider() { return mUnlocks; }
  CShopProvider& GetGiftsProvider() { return mGifts; }
  const CShopDesc* GetCurrentGift() const { return mGiftData.GetCurrent(); }
  CGiftItemDataProvider& GetGiftDataProvider() { return mGiftData; }

 private:
  void SetHeld(bool held);
  void Raise(const char* action);
  TLevelUnlocks* Front() { return mPending.empty() ? nullptr : &mPending[0]; }

  CChannel mChannel;
  CPlayerLevelBarProvider mXPBar;
  CPlayerLevelBarProvider mMatchXPBar;
  CLevelUpProvider mLevelUp;
  CShopProvider mUnlocks;
  CShopProvider mGifts;
  dtl::vector<TLevelUnlocks> mPending;
  dtl::vector<u32> mItemIds;
  const CPlayerProfile* mProfile = nullptr;
  CGiftItemDataProvider mGiftData;
  bool mCurrentShown = false;
};

}  // namespace qoz::game
