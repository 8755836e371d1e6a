#pragma once
// Full-screen interstitial ads at the points of the game flow the states files choose. The states
// call "TARVOCK_ChartboostCacheInterstitial" to have an ad for a location fetched in advance and
// "TARVOCK_ChartboostShowInterstitial" to show it (waiting while it is still on its way); the module
// tells them how that ended with "Chartboost_Skip", "Chartboost_Dismiss", "Chartboost_CacheFail" or,
// repeated while the wait goes on, "Chartboost_TimeOut".
//
// Every location goes to the ad network as "<location>_<campaign>", so that groups of players can
// see different ads; the campaign comes from the player's online profile (TMsgSetChartboostCampaign),
// is "Default" until then and is kept in the save data. No ad is shown before the fifth launch.
// The ad network runs from the module's construction (application start), enabled or not; the
// script functions exist only while the module is enabled.
#include "Game/WeakPtr.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

struct TMsgSetChartboostCampaign;
struct TMsgOnAppToForeground;

class CChartboostModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "ChartboostModule";
  static constexpr u32 kMinLaunchCount = 5;
  static constexpr u32 kWaitLimitMs = 10000;
  static constexpr const char* kDefaultCampaign = "Default";
  static constexpr u32 kTextSize = 256;

  enum EState : s32 { kIdle = 0, kWaiting = 1, kShown = 2 };

  // The module's ad state, which is also its saved data (the campaign) under "ChartboostModule".
  struct TData final : public gui::IGameDataProvider {
    TData();
    qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
    bool Load(const resLock& dictionary) override;
    void Save(res::CEditResRef& dictionary) override;
    bool IsPersistent() override { return true; }

    s32 mState = kIdle;
    u32 mWaited = 0;
    char mLocationKey[kTextSize] = {};
    char mCampaign[kTextSize] = {};
  };

  CChartboostModule();
  ~CChartboostModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent&) override { return 0; }
  int OnTouch(const qot::input::TInputEvent&) override { return 0; }
  int OnAccelerometer(const qot::input::TInputEvent&) override { return 0; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CChartboostModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  virtual TTypeKey GetModuleTypeId() { return GetTypeId(); }

  // The script functions.
  void OnCacheInterstitial(const CPropTable& arguments);
  void OnShowInterstitial(const CPropTable& arguments);
  // The messages on "Application".
  void OnSetCampaign(const TMsgSetChartboostCampaign* msg);
  void OnAppToForeground(const TMsgOnAppToForeground* msg);

  const TData& GetData() const { return *mData; }

 private:
  // location "_" campaign into the key, cut to 255 characters.
  void BuildLocationKey(const CPropTable& arguments);

  TData* mData = nullptr;
};

}  // namespace qoz::game
