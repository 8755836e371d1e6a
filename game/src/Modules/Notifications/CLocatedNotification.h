#pragma once
// Located notifications: a pop-up (a text and title) or a link that the menus offer at named places
// ("locations") while every condition of its definition holds. Definitions come from the
// notifications configuration ("located_notifications": name -> definition); the conditions keep
// counters and times that the notifications module saves with the profile.
//
// A definition reads "locations" (names), "url", "text" (then "title"), "popup_params",
// "close_on_state_change" (default true) and "conditions" (name -> {"type": ...}). The configuration
// may come from the game services, so what it names is checked: the pop-up's "file" must be one of
// the game's pop-up layouts, its actions ("on_accept_action", "on_cancel_action",
// "on_keyboard_ESC") plain action names, and a "url" an https address; a definition that breaks one
// of these is refused whole.
#include "Game/WeakPtr.h"
#include "Shop/CoinTypes.h"
#include "qot/dtl/string.h"
#include "qot/dtl/svector.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

struct TMsgAddCoins;

class CLocatedNotificationCondition {
 public:
  virtual ~CLocatedNotificationCondition() = default;
  virtual bool IsMet() = 0;
  virtual bool LoadState(const resLock& state) {
    (void)state;
    return true;
  }
  virtual bool SaveState(res::CEditResRef& state) {
    (void)state;
    return true;
  }
  virtual bool Init(const qot::HashStringNS& name, const resLock& definition) {
    mName = name;
    return definition.IsValid();
  }
  virtual void OnShown() {}

  const qot::HashStringNS& GetName() const { return mName; }

  // The condition of the definition's "type", initialised; null for an unknown type or a failed Init.
  static CLocatedNotificationCondition* Create(const qot::HashStringNS& name, const resLock& definition);

  // The clocks and counters the conditions read; tests install their own (null restores the game's).
  struct TSources {
    // The reference time in Unix seconds, 0 when unknown.
    u32 (*mReferenceTime)() = nullptr;
    // The settings' "launch_count".
    u32 (*mLaunches)() = nullptr;
  };
  static void SetSources(const TSources& sources);

 protected:
  qot::HashStringNS mName;
};

class CLocatedNotificationConditionTime final : public CLocatedNotificationCondition {
 public:
  bool Init(const qot::HashStringNS& name, const resLock& definition) override;
  bool IsMet() override;
  void OnShown() override;
  bool LoadState(const resLock& state) override;
  bool SaveState(res::CEditResRef& state) override;

  u32 mLastDisplayTime = 0;
  u32 mIntervalHours = 0;
};

class CLocatedNotificationConditionCount final : public CLocatedNotificationCondition {
 public:
  bool Init(const qot::HashStringNS& name, const resLock& definition) override;
  bool IsMet() override;
  void OnShown() override;
  bool LoadState(const resLock& state) override;
  bool SaveState(res::CEditResRef& state) override;

  s32 mMode = -1;  // 0 max, 1 delay, 2 launches
  u32 mLimit = 0;
  u32 mCount = 0;
};

class CLocatedNotificationConditionGameVersion final : public CLocatedNotificationCondition {
 public:
  bool Init(const qot::HashStringNS& name, const resLock& definition) override;
  bool IsMet() override;

  dtl::string mVersion;
};

class CLocatedNotificationConditionInventory final : public CLocatedNotificationCondition {
 public:
  bool Init(const qot::HashStringNS& name, const resLock& definition) override;
  bool IsMet() override;

  qot::HashStringNS mItem;
  bool mExpected = false;
};

class CLocatedNotificationConditionVariable final : public CLocatedNotificationCondition {
 public:
  bool Init(const qot::HashStringNS& name, const resLock& definition) override;
  bool IsMet() override;

  qot::HashStringNS mVariable;
  float mValue = 0.0f;
};

class CLocatedNotificationConditionStatValue final : public CLocatedNotificationCondition {
 public:
  enum EComparison : s32 { kEq = 0, kNot = 1, kGt = 2, kGtEq = 3, kLt = 4, kLtEq = 5 };
  bool Init(const qot::HashStringNS& name, const resLock& definition) override;
  bool IsMet() override;
  // -1 for an unknown name (case ignored).
  static s32 ComparisonFromName(const char* name);
  static bool Compare(s32 comparison, float stat, float value);

  s32 mSource = -1;  // 0 user stat, 1 player stat
  s32 mStatId = -1;
  float mValue = 0.0f;
  s32 mComparison = kEq;
};

class CLocatedNotificationConditionCoinGained final : public CLocatedNotificationCondition, public CWeakRefTarget {
 public:
  CLocatedNotificationConditionCoinGained();
  ~CLocatedNotificationConditionCoinGained() override;
  bool Init(const qot::HashStringNS& name, const resLock& definition) override;
  bool IsMet() override { return mGained; }
  void OnShown() override { mGained = false; }
  void OnAddCoins(const TMsgAddCoins* msg);

  s32 mCoinType = -1;
  dtl::svector<s32> mSources;
  bool mGained = false;
};

class CLocatedNotification {
 public:
  // Bounds of a definition from outside: beyond them the rest is left out.
  static constexpr u32 kMaxLocations = 32;
  static constexpr u32 kMaxConditions = 32;
  static constexpr u32 kMaxTextBytes = 1024;
  static constexpr u32 kMaxPopupParams = 32;

  CLocatedNotification();
  ~CLocatedNotification();
  CLocatedNotification(const CLocatedNotification&) = delete;
  CLocatedNotification& operator=(const CLocatedNotification&) = delete;

  bool Load(const qot::HashStringNS& name, const resLock& definition);
  bool AreConditionsMet();
  u32 GetLocationCount() const { return mLocations.size(); }
  qot::HashStringNS GetLocation(u32 index) const { return index < mLocations.size() ? mLocations[index] : qot::HashStringNS(""); }
  const qot::HashStringNS& GetName() const { return mName; }
  const char* GetUrl() const { return mUrl.empty() ? nullptr : mUrl.c_str(); }
  const char* GetText() const { return mHasText ? mText.c_str() : nullptr; }
  const char* GetTitle() const { return mHasTitle ? mTitle.c_str() : nullptr; }
  bool ClosesOnStateChange() const { return mCloseOnStateChange; }
  u32 GetConditionCount() const { return mConditions.size(); }
  CLocatedNotificationCondition* GetCondition(u32 index) const { return index < mConditions.size() ? mConditions[index] : nullptr; }
  const CPropTable& GetPopupParams() const { return mPopupParams; }

  bool LoadState(const resLock& state);
  bool SaveState(res::CEditResRef& state);
  void Show();
  void Hide();

 private:
  bool ReadPopupParams(const resLock& params);

  qot::HashStringNS mName;
  dtl::string mUrl;
  dtl::string mText;
  dtl::string mTitle;
  bool mHasText = false;
  bool mHasTitle = false;
  CPropTable mPopupParams;
  dtl::svector<CLocatedNotificationCondition*> mConditions;
  dtl::svector<qot::HashStringNS> mLocations;
  bool mCloseOnStateChange = true;
};

class CLocationNotifications {
 public:
  void Add(CLocatedNotification* notification);
  bool SelectNext();
  void ResetSelection() { mSelected = -1; }
  CLocatedNotification* GetSelected() const {
    return mSelected >= 0 && u32(mSelected) < mNotifications.size() ? mNotifications[u32(mSelected)] : nullptr;
  }
  const char* GetText(const char* def) const;
  const char* GetTitle(const char* def) const;
  const char* GetUrl(const char* def) const;
  bool ClosesOnStateChange(bool def) const;
  void Show();
  void Hide();
  s32 GetSelectedIndex() const { return mSelected; }
  u32 GetCount() const { return mNotifications.size(); }

 private:
  dtl::svector<CLocatedNotification*> mNotifications;
  s32 mSelected = -1;
};

// A text of a notifications document (a string or an id cell), or null when the cell is missing or
// holds no text.
const char* NotificationDocumentText(const resLock& lock);

// Checks of what a downloaded configuration names (see the header's comment).
bool IsSafeNotificationUrl(const char* url);
bool IsPlainActionName(const char* action);

}  // namespace qoz::game
