#pragma once
// "NotificationsGameModule": the banners (types 0 to 5 of TMsgShowNotification) that slide on, stay
// and slide off one at a time, the online synchronisation indicators (6 waiting, 7 done, 8 failed)
// that fade in and out, type 9 emptying the banner queue; the located notifications that the states
// ask for at named menu locations (CLocatedNotification.h); and the rental alerts (CRentalAlerts.h).
// The notifications configuration ("notifications.config", its "located_notifications") comes from
// the game's data, then from the copy the game services gave (kept in the caches folder, read at the
// next start). GUI layouts read its texts through the data provider "NotificationsProvider" (rental
// alert texts, else the selected located notification's "url", "text" and "title"), and the banner
// controls through the information provider of the same name ("icon", "text", "background",
// "achievement", "mission", "event"). The provider is persistent: the rental alerts ("displayed",
// "alerts") and the conditions' state ("located_notifications") go with the save.
//
// A banner's text is its text key's translation with the argument key's translation put in place of
// its one "%s" (or "%d", "%u", "%i" when the argument is a number): a translation is data, never a
// printf format, and one that asks for anything else is shown without substitution.
#include "Modules/Notifications/CLocatedNotification.h"
#include "Modules/Notifications/CRentalAlerts.h"
#include "Game/WeakPtr.h"
#include "gui/guiAPI.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/CStateGraph.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/map.h"
#include "qot/dtl/svector.h"

namespace qoz::game {

class CChannel;
struct TMsgShowNotification;
struct TMsgRentalItemEvent;
struct TMsgGetOnlineNotificationsConfigResponse;
struct TMsgGetOnlineRentingAlertsConfigResponse;
struct TMsgUpdateOnlineRentalTimeResponse;
struct TMsgGUIReconfigured;

struct TNotification {
  s32 mType = -1;
  char mIcon[256] = {};
  char mText[256] = {};
  u32 mElapsed = 0;
  s32 mPhase = 0;  // 0 in, 1 shown, 2 out, -1 finished
};

// The text of the format with the argument put in place of its one conversion (see the header's
// comment); at most size - 1 bytes and a terminator.
void FormatNotificationText(const char* format, const char* argument, char* out, u32 size);

class CNotificationsGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "NotificationsGameModule";
  static constexpr const char* kProviderName = "NotificationsProvider";
  static constexpr u32 kTypeCount = 10;
  static constexpr u32 kConfigEntry = 28;
  // Bounds of a configuration document from outside.
  static constexpr u32 kMaxDefinitions = 256;
  static constexpr u32 kMaxQueued = 64;
  // Bytes of the downloaded configuration's file, kept and read up to this: twice the largest answer
  // the game services may send, so that any answer's binary form fits.
  static constexpr u32 kMaxConfigBytes = 8u << 20;

  class TData final : public gui::IGameDataProvider {
   public:
    class TInformation final : public gui::IInformationProvider {
     public:
      float GetValue(const TKey& key) override;
      const char* GetText(const TKey& key) override;
      const TNotification* mShown = nullptr;
    };

    explicit TData(CNotificationsGameModule* owner) : mOwner(owner) {}
    qot::HashStringNS GetName() override { return qot::HashStringNS(kProviderName); }
    bool IsPersistent() override { return true; }
    bool Load(const resLock& dictionary) override;
    void Save(res::CEditResRef& dictionary) override;
    const char* GetString(const gui::CGameDataQuery& query) override;
    void MarkChanged() { Touch(); }
    // The text for a key, as GetString answers a bound query.
    const char* TextFor(const qot::HashStringNS& key);

    CNotificationsGameModule* mOwner;
    TInformation mInformation;
    char mBuffer[128] = {};
  };

  CNotificationsGameModule();
  ~CNotificationsGameModule() override;

  // Developer keys (modifier bit 0), codes as the characters ";", "<" and "=": a press shows the
  // waiting, done or failed indicator with empty texts. The key goes on to the others.
  static constexpr s32 kKeyIndicatorWaiting = 0x3B;
  static constexpr s32 kKeyIndicatorDone = 0x3C;
  static constexpr s32 kKeyIndicatorFailed = 0x3D;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent& event) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CNotificationsGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  void OnShowNotification(const TMsgShowNotification* msg);
  void OnRentalItemEvent(const TMsgRentalItemEvent* msg, CChannel* channel);
  void OnNotificationsConfig(const TMsgGetOnlineNotificationsConfigResponse* msg);
  void OnRentingAlertsConfig(const TMsgGetOnlineRentingAlertsConfigResponse* msg);
  void OnRentalTimeResponse(const TMsgUpdateOnlineRentalTimeResponse* msg);
  void OnGuiReconfigured(const TMsgGUIReconfigured* msg);

  // The script triggers.
  void ShowSynchNotifications();
  void HideSynchNotifications();
  void ShowNextRentalNotifications();
  void GetOnlineRentingAlertsConfig();
  void GetOnlineNotificationsConfig();
  void CheckNotificationOnLocation(const CPropTable& arguments);
  void CloseNotificationOnLocation();
  void ClearSelectedNotificationOnLocation();
  void OnStateEvent(GameStates::EEventType kind, const qot::HashStringNS& name);

  // One configuration document ("located_notifications"): definitions replace those of the same
  // name, then the locations are made again.
  void LoadConfiguration(const resLock& document);
  // The downloaded copy, read only when its file is no larger than kMaxConfigBytes; false (and said
  // on stderr when too large) when it was not read.
  bool LoadDownloadedConfiguration(const resFileId& file);

  TData& GetData() { return mData; }
  const dtl::svector<TNotification>& GetBanners() const { return mBanners; }
  const dtl::svector<TNotification>& GetIndicators() const { return mIndicators; }
  const dtl::svector<CLocatedNotification*>& GetLocatedNotifications() const { return mLocated; }
  CLocationNotifications* FindLocation(const qot::HashStringNS& name) const;
  CLocationNotifications* GetSelectedLocation() const { return mSelectedLocation; }
  CRentalAlerts& GetRentalAlerts() { return mRental; }
  float GetInTime(s32 type) const { return mInTime[Index(type)]; }
  float GetVisibleTime(s32 type) const { return mVisibleTime[Index(type)]; }
  float GetOutTime(s32 type) const { return mOutTime[Index(type)]; }
  s32 GetPendingNotificationsConfig() const { return mPendingNotificationsConfig; }
  s32 GetPendingRentingAlertsConfig() const { return mPendingRentingAlerts; }
  s32 GetPendingRentalTime() const { return mPendingRentalTime; }

 private:
  static u32 Index(s32 type) { return type >= 0 && u32(type) < kTypeCount ? u32(type) : 0u; }
  void FillTimings();
  void SetUpGui();
  void UpdateIndicators(u32 ms);
  void UpdateBanners(u32 ms);
  void SetShown(const TNotification* shown);
  void DestroyLocated();
  void RebuildLocations();
  void LoadConfigurationFile(const resFileId& file);
  void SendRentalTimeUpdate(s32 item, u32 end, CChannel* channel);
  guiControl IndicatorControl(s32 type) const;

  TData mData;
  guiLayout mNotificationLayout;
  guiLayout mSynchLayout;
  guiControl mNotificationControl;
  guiControl mFullScreenControl;
  guiControl mSynchWaiting;
  guiControl mSynchOk;
  guiControl mSynchError;
  dtl::svector<TNotification> mBanners;
  dtl::svector<TNotification> mIndicators;
  float mRestX = 0.0f, mRestY = 0.0f;
  float mFullRestX = 0.0f, mFullRestY = 0.0f;
  s32 mPendingRentingAlerts = -1;
  s32 mPendingRentalTime = -1;
  s32 mPendingNotificationsConfig = -1;
  dtl::svector<CLocatedNotification*> mLocated;
  dtl::map<qot::HashStringNS, CLocationNotifications*> mLocations;
  CLocationNotifications* mSelectedLocation = nullptr;
  CRentalAlerts mRental;
  qot::HashStringNS mCurrentState;
  float mInTime[kTypeCount] = {};
  float mVisibleTime[kTypeCount] = {};
  float mOutTime[kTypeCount] = {};
  bool mHandlers = false;
  bool mTriggers = false;
  bool mListener = false;
  bool mRegistered = false;
};

}  // namespace qoz::game
