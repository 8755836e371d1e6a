#include "Social/tapjoy/COfferWallClient.h"

#include <cstdio>

#include "Social/ads/CAdView.h"
#include "qot/strings/HashString.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/StrData.h"

namespace qoz::social::tapjoy {

namespace {

using NS = qot::HashStringNS;

void AddText(res::CEditResRef& dict, const char* key, const dtl::string& text) {
  dict.AddPair(NS(key), res::StrData(text.c_str()));
}

}  // namespace

COfferWallClient::COfferWallClient() : CServiceClient("OfferWallClient") {}

COfferWallClient::~COfferWallClient() { ads::CAdView::Close(this); }

bool COfferWallClient::Send(const char* path, s32 tag, u32 amount) {
  const TServiceEndpoint& endpoint = GetEndpoint();
  if (endpoint.mAppId.size() >= kMaxIdBytes || endpoint.mUser.size() >= kMaxIdBytes ||
      endpoint.mSecret.size() >= kMaxIdBytes)
    return false;
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  root.SetType(res::TYPE_DICT);
  AddText(root, "app_id", endpoint.mAppId);
  AddText(root, "secret_key", endpoint.mSecret);
  AddText(root, "user", endpoint.mUser);
  if (tag == kSpend) root.AddPair(NS("amount"), s32(amount));
  if (tag == kOffers) root.AddPair(NS("transition"), mTransition);
  return Post(path, root, kTimeOutMs, tag, THandler(this, &COfferWallClient::OnAnswer));
}

bool COfferWallClient::Connect() { return Send("/connect", kConnect, 0); }
bool COfferWallClient::RequestBalance() { return Send("/points", kBalance, 0); }

bool COfferWallClient::Spend(u32 amount) {
  if (amount == 0 || amount > kMaxAmount) return false;
  return Send("/spend", kSpend, amount);
}

bool COfferWallClient::ShowOffers() { return !mViewUp && Send("/offers", kOffers, 0); }
bool COfferWallClient::RequestFullScreenAd() { return Send("/fullscreen", kFullScreenAd, 0); }

bool COfferWallClient::ShowFullScreenAd() {
  if (!mAdReady || mViewUp) return false;
  mAdReady = false;
  // The ad was fetched whole with its ready answer: showing it only tells the service it was seen.
  Send("/fullscreen/shown", kShowAd, 0);
  OpenView(IOfferWallObserver::kFullScreenAd, mAdShowMs);
  return true;
}

bool COfferWallClient::ReadBalance(const res::CEditResRef& answer, u32& points, u32& earned) {
  u32 p = 0, e = 0;
  if (!ReadWhole(answer, "points", kMaxAmount, p)) return false;
  if (!answer.Find("earned").IsEmpty() && !ReadWhole(answer, "earned", kMaxAmount, e)) return false;
  points = p;
  earned = e;
  return true;
}

bool COfferWallClient::ReadSpend(const res::CEditResRef& answer, bool& confirmed, u32& spent) {
  u32 s = 0;
  const bool ok = ReadFlag(answer, "success");
  if (ok && !ReadWhole(answer, "spent", kMaxAmount, s)) return false;
  confirmed = ok;
  spent = s;
  return true;
}

bool COfferWallClient::ReadView(const res::CEditResRef& answer, u32& showMs) {
  return ReadWhole(answer, "show_ms", kMaxViewMs, showMs);
}

bool COfferWallClient::ReadFullScreenAd(const res::CEditResRef& answer, bool& available, u32& showMs) {
  u32 ms = 0;
  const bool ready = ReadFlag(answer, "available");
  if (ready && !ReadView(answer, ms)) return false;
  available = ready;
  showMs = ms;
  return true;
}

void COfferWallClient::OnAnswer(res::CEditResRef& answer, bool error, s32 tag) {
  switch (tag) {
    case kConnect:
      mConnected = !error && ReadFlag(answer, "connected");
      if (!mConnected) std::printf("offer wall: the service did not take the connection\n");
      return;
    case kBalance: {
      u32 points = 0, earned = 0;
      if (error || !ReadBalance(answer, points, earned)) {
        std::printf("offer wall: no tap-point balance in the service's answer\n");
        return;
      }
      if (!mObserver) return;
      if (earned) mObserver->OnTapPointsEarned(earned);
      mObserver->OnTapPoints(points);
      return;
    }
    case kSpend: {
      bool confirmed = false;
      u32 spent = 0;
      if (error || !ReadSpend(answer, confirmed, spent)) confirmed = false, spent = 0;
      if (mObserver) mObserver->OnSpendAnswer(confirmed, spent);
      return;
    }
    case kOffers: {
      u32 ms = 0;
      if (error || !ReadView(answer, ms)) {
        std::printf("offer wall: the offer wall could not be opened\n");
        if (mObserver) mObserver->OnOfferWallFailed();
        return;
      }
      OpenView(IOfferWallObserver::kOfferWall, ms);
      return;
    }
    case kFullScreenAd: {
      bool available = false;
      u32 ms = 0;
      if (error || !ReadFullScreenAd(answer, available, ms)) available = false;
      mAdReady = available;
      mAdShowMs = ms;
      if (!mObserver) return;
      if (available) mObserver->OnFullScreenAdReady();
      else mObserver->OnNoFullScreenAd();
      return;
    }
    default:
      return;
  }
}

void COfferWallClient::OpenView(u32 kind, u32 showMs) {
  mViewUp = true;
  mViewKind = kind;
  mViewLeft = showMs;
  ads::CAdView::Open([](void* client) { static_cast<COfferWallClient*>(client)->CloseView(); }, this);
  if (!mObserver) return;
  mObserver->OnViewEvent(IOfferWallObserver::kWillAppear, kind);
  mObserver->OnViewEvent(IOfferWallObserver::kDidAppear, kind);
}

void COfferWallClient::CloseView() {
  if (!mViewUp) return;
  mViewUp = false;
  mViewLeft = 0;
  ads::CAdView::Close(this);
  if (!mObserver) return;
  if (mViewKind == IOfferWallObserver::kOfferWall) mObserver->OnOfferWallClosed();
  mObserver->OnViewEvent(IOfferWallObserver::kWillDisappear, mViewKind);
  mObserver->OnViewEvent(IOfferWallObserver::kDidDisappear, mViewKind);
}

void COfferWallClient::OnTick(u32 ms) {
  if (!mViewUp) return;
  if (ms < mViewLeft) {
    mViewLeft -= ms;
    return;
  }
  CloseView();
}

}  // namespace qoz::social::tapjoy
