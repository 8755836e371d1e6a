#pragma once
// The offer wall's client: the game's own small client of the offer-wall service (under "/offerwall"
// of the online settings' "OfferWallSettings"). It connects with the application id and secret key,
// asks the player's tap-point balance, spends tap points, opens the offer wall and full-screen ads,
// and posts what the service answers to its observer from its per-frame task, on the main thread.
// The service's view (the wall or an ad) is the full-screen ad view (ads::CAdView) over the game,
// up from the answer that opens it for the time that answer carries, then the player has closed it
// (or sooner: the view's close button, CloseView).
//
// The service is outside the game: every answer is a bounded JSON object, amounts are 0..10^6, a
// view's time at most ten minutes; anything else is a failed request.
#include "Social/ads/CServiceClient.h"

namespace qoz::social::tapjoy {

// What the service tells the game, as the offer-wall kit's notifications and view events.
class IOfferWallObserver {
 public:
  enum EViewEvent : u32 { kWillAppear = 0, kDidAppear = 1, kWillDisappear = 2, kDidDisappear = 3 };
  enum EViewKind : u32 { kOfferWall = 0, kFullScreenAd = 1 };
  virtual ~IOfferWallObserver() = default;
  // The balance answer.
  virtual void OnTapPoints(u32 points) = 0;
  // The spend answer: whether the service confirmed it, and what it says it spent.
  virtual void OnSpendAnswer(bool confirmed, u32 spent) = 0;
  virtual void OnTapPointsEarned(u32 points) = 0;
  virtual void OnOfferWallClosed() = 0;
  virtual void OnFullScreenAdReady() = 0;
  virtual void OnNoFullScreenAd() = 0;
  virtual void OnViewEvent(u32 event, u32 kind) = 0;
  // The offer wall was asked for and will not open (the service refused or did not answer).
  virtual void OnOfferWallFailed() {}
};

class COfferWallClient final : public CServiceClient {
 public:
  static constexpr u32 kMaxAmount = 1000000;
  static constexpr u32 kMaxViewMs = 600000;
  static constexpr s32 kTimeOutMs = 15000;
  // Longer user and id texts are not sent.
  static constexpr u32 kMaxIdBytes = 128;

  COfferWallClient();
  ~COfferWallClient() override;

  void SetObserver(IOfferWallObserver* observer) { mObserver = observer; }
  // Connects as the endpoint's application and user; false when nothing could be sent.
  bool Connect();
  bool RequestBalance();
  bool Spend(u32 amount);
  void SetTransitionEffect(s32 code) { mTransition = code; }
  s32 GetTransitionEffect() const { return mTransition; }
  bool ShowOffers();
  bool RequestFullScreenAd();
  // Opens the full-screen ad the last ready notification announced; false without one.
  bool ShowFullScreenAd();

  bool IsConnected() const { return mConnected; }
  bool IsViewUp() const { return mViewUp; }
  u32 GetViewLeftMs() const { return mViewLeft; }
  // The player closes the view now (a window's close button).
  void CloseView();

  // The readers of the service's answers; false for an answer that is not one.
  static bool ReadBalance(const res::CEditResRef& answer, u32& points, u32& earned);
  static bool ReadSpend(const res::CEditResRef& answer, bool& confirmed, u32& spent);
  static bool ReadView(const res::CEditResRef& answer, u32& showMs);
  static bool ReadFullScreenAd(const res::CEditResRef& answer, bool& available, u32& showMs);

 protected:
  void OnTick(u32 ms) override;

 private:
  enum ETag : s32 { kConnect = 0, kBalance, kSpend, kOffers, kFullScreenAd, kShowAd };
  bool Send(const char* path, s32 tag, u32 amount);
  void OnAnswer(res::CEditResRef& answer, bool error, s32 tag);
  void OpenView(u32 kind, u32 showMs);

  IOfferWallObserver* mObserver = nullptr;
  bool mConnected = false;
  s32 mTransition = -1;
  bool mViewUp = false;
  u32 mViewKind = 0;
  u32 mViewLeft = 0;
  bool mAdReady = false;
  u32 mAdShowMs = 0;
};

}  // namespace qoz::social::tapjoy
