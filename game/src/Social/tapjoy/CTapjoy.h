#pragma once
// The offer-wall adapter. The player completes offers of other apps on the offer-wall service and
// earns its tap points, which the game turns into Premium coins: the balance is asked, the whole
// balance spent, and once the service confirms the spend the same amount is credited to the
// profile (TMsgAddCoins, coin source "Tapjoy"). The adapter also opens the service's offer wall and
// full-screen ads; while one is up the game's sound is muted, and when it has gone the sound comes
// back and "TAPJOY_VIEW_CLOSED" is raised; an offer wall that will not open raises
// "OfferWallFailed" instead, so that no screen waits for it.
//
// CTapjoy is the facade the social queue drives (configuration, connection, the views, the
// balance, the pop-up); CTJPublisherAppDelegate turns the service's notifications and view events
// into game messages. Both are process-wide: the facade from first use, the delegate from the first
// connection, both until Shutdown. The accumulated points belong to the social bridge, which reads
// them, credits an increase and sets them back to 0; nothing here changes them.
#include "Social/ads/CServiceClient.h"
#include "Social/tapjoy/COfferWallClient.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {
class resLock;
}

namespace qoz::social::tapjoy {

// The transitions the configuration names, in index order; 8 is none.
enum ETransition : s32 {
  kBottomToTop = 0,
  kTopToBottom,
  kLeftToRight,
  kRightToLeft,
  kFadeEffect,
  kExpand,
  kFlip,
  kPageCurl,
  kNoTransition,
  kTransitionCount
};
// How the device is held when the offer wall opens (the transitions follow it).
enum EDeviceOrientation : s32 { kPortrait = 0, kPortraitUpsideDown, kLandscapeLeft, kLandscapeRight };

// The code the service's transition setting takes for a transition index (-1: none, also for an
// index outside the table).
s32 TransitionCode(s32 index, s32 orientation);
// The device's orientation now. The game's display does not turn on this platform: landscape
// left, unless a test sets another.
s32 GetDeviceOrientation();
void SetDeviceOrientation(s32 orientation);

class CTapjoy {
 public:
  static constexpr const char* kDismissedAction = "TapjoyDismissed";
  // Raised (at the application channel's next flush) when the offer wall was asked for and will not
  // open: no connection, no address for the service, a refused or unanswered request.
  static constexpr const char* kShowFailedAction = "OfferWallFailed";
  static void NotifyShowFailed();
  static constexpr const char* kConfiguration = "TapjoyConfiguration";

  static CTapjoy* GetInstance();
  static bool Exists();
  // Stops the delegate's observing and forgets it, then destroys the instance.
  static void Shutdown();
  // Where the service is: the application's reader of its online settings, asked at each connection.
  static void SetEndpointSource(TServiceEndpointSource source);

  CTapjoy();
  CTapjoy(const CTapjoy&) = delete;
  CTapjoy& operator=(const CTapjoy&) = delete;

  // Reads "TapjoyConfiguration" of "data/qzb/<file>"; nothing changes when the file cannot be
  // loaded or has no such dictionary.
  void LoadConfiguration(const char* fileName);
  // The same from a loaded document's root.
  void LoadConfiguration(const resLock& root);
  // Creates the delegate on the first call, asks the service to connect, and is connected.
  void Connect();
  void ShowOffers();
  void ShowFullScreenAd();
  // Asks the balance unless a balance request is pending.
  void RequestTapPoints();
  // Raises "TapjoyDismissed" at once; the raise's answer.
  int NotifyDismissed();
  void OpenPopUp();
  void ClosePopUp();

  s32 GetTransition() const { return mTransition; }
  const u32* GetViewColor() const { return mViewColor; }
  u32 GetAccumulatedPoints() const { return mAccumulatedPoints; }
  void SetAccumulatedPoints(u32 points) { mAccumulatedPoints = points; }
  bool IsPointsRequestPending() const { return mPointsRequestPending; }
  void SetPointsRequestPending(bool pending) { mPointsRequestPending = pending; }
  bool IsPopUpOpen() const { return mPopUpOpen; }
  bool IsConnected() const { return mConnected; }
  const qot::HashStringNS& GetPopUpLayout() const { return mPopUpLayout; }
  s32 GetPopUpTiming() const { return mPopUpTiming; }

  // The service's client (created with the delegate; null before the first connection).
  static COfferWallClient* GetClient();

 private:
  s32 mTransition = kNoTransition;
  u32 mViewColor[3] = {};
  u32 mAccumulatedPoints = 0;
  bool mPointsRequestPending = false;
  bool mPopUpOpen = false;
  bool mConnected = false;
  qot::HashStringNS mPopUpLayout;
  s32 mPopUpTiming = 0;
};

// The program's observer of the offer-wall service: the tap points it converts, the sound while
// the service's view is up, and the view's end.
class CTJPublisherAppDelegate final : public IOfferWallObserver {
 public:
  static constexpr const char* kViewClosedAction = "TAPJOY_VIEW_CLOSED";
  static constexpr s32 kCoinSourceTapjoy = 20;

  static CTJPublisherAppDelegate* Get();

  explicit CTJPublisherAppDelegate(COfferWallClient& client) : mClient(client) {}
  void AddObservers();
  void RemoveObservers();

  // The service's notifications.
  void OnTapPoints(u32 points) override;
  void OnSpendAnswer(bool confirmed, u32 spent) override;
  void OnTapPointsEarned(u32 points) override;
  void OnOfferWallClosed() override;
  void OnFullScreenAdReady() override;
  void OnNoFullScreenAd() override;
  void OnViewEvent(u32 event, u32 kind) override;
  void OnOfferWallFailed() override;

  u32 GetMoneyToAdd() const { return mMoneyToAdd; }

 private:
  COfferWallClient& mClient;
  u32 mMoneyToAdd = 0;
};

}  // namespace qoz::social::tapjoy
