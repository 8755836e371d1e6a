#include "Social/ads/CAdNetworkClient.h"

#include <cstdio>

#include "Social/ads/CAdView.h"
#include "qot/strings/HashString.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/StrData.h"
#include "sal/crt.h"

namespace qoz::social::ads {

namespace {

using NS = qot::HashStringNS;

}  // namespace

CAdNetworkClient::CAdNetworkClient() : CServiceClient("AdNetworkClient") {}

CAdNetworkClient::~CAdNetworkClient() { CAdView::Close(this); }

bool CAdNetworkClient::Send(const char* path, s32 tag, const char* location, s32 timeOut) {
  const TServiceEndpoint& endpoint = GetEndpoint();
  if (endpoint.mAppId.size() >= kMaxIdBytes || endpoint.mSecret.size() >= kMaxIdBytes) return false;
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  root.SetType(res::TYPE_DICT);
  root.AddPair(NS("app_id"), res::StrData(endpoint.mAppId.c_str()));
  root.AddPair(NS("signature"), res::StrData(endpoint.mSecret.c_str()));
  if (location) root.AddPair(NS("location"), res::StrData(location));
  return Post(path, root, timeOut, tag, THandler(this, &CAdNetworkClient::OnAnswer));
}

bool CAdNetworkClient::Start(TServiceEndpointSource source) {
  mSource = source;
  return ReadEndpoint(source, "ad network") && Send("/start", kStart, nullptr, kTimeOutMs);
}

bool CAdNetworkClient::Fetch(const char* location) {
  if (!location || sal::StrLen(location) >= kMaxLocation) return false;
  const dtl::string key(location);
  if (!mFetched.contains(key) && mFetched.size() >= kMaxLocations) {
    std::printf("ad network: more than %u locations: \"%s\" is not fetched\n", kMaxLocations, location);
    if (mFailed.size() < kMaxLocations) mFailed.push_back(key);
    return false;
  }
  // Started before the online settings could be read (the first start-up stage): read them now.
  if (!HasEndpoint() && mSource) Start(mSource);
  const s32 tag = mNextTag;
  // Past the last tag the count starts again; a fetch still in flight that long ago is long gone.
  mNextTag = mNextTag == 0x7FFFFFFF ? 0 : mNextTag + 1;
  if (!Send("/fetch", tag, location, kFetchTimeOutMs)) {
    // Nothing went out: the failure is reported at the next step, as a refused fetch would be, so
    // that the caller's own "Caching" does not outlive it.
    if (mFailed.size() < kMaxLocations) mFailed.push_back(key);
    return false;
  }
  mInFlight[tag] = key;
  return true;
}

bool CAdNetworkClient::IsFetched(const char* location) const {
  const auto it = mFetched.find(dtl::string(location ? location : ""));
  return it != mFetched.end() && it->second.mReady;
}

bool CAdNetworkClient::Show(const char* location) {
  if (mShowing || !location) return false;
  const auto it = mFetched.find(dtl::string(location));
  if (it == mFetched.end() || !it->second.mReady) return false;
  // An interstitial is shown once; the next one for the location is fetched anew.
  it->second.mReady = false;
  mShowing = true;
  mShownLocation = location;
  mShowLeft = it->second.mShowMs;
  CAdView::Open([](void* client) { static_cast<CAdNetworkClient*>(client)->Close(); }, this);
  Send("/show", kShow, location, kTimeOutMs);
  std::printf("ad network: interstitial \"%s\" shown\n", location);
  return true;
}

void CAdNetworkClient::Close() {
  if (!mShowing) return;
  mShowing = false;
  mShowLeft = 0;
  CAdView::Close(this);
  const dtl::string location = mShownLocation;
  mShownLocation.clear();
  if (mReports) mReports->OnInterstitialDismissed(location.c_str());
}

bool CAdNetworkClient::ReadFetch(const res::CEditResRef& answer, bool& served, u32& showMs) {
  const char* status = ReadText(answer, "status", 16);
  if (!status) return false;
  if (sal::StrCmp(status, "failed") == 0) {
    served = false;
    showMs = 0;
    return true;
  }
  u32 ms = 0;
  if (sal::StrCmp(status, "ok") != 0 || !ReadWhole(answer, "show_ms", kMaxShowMs, ms)) return false;
  served = true;
  showMs = ms;
  return true;
}

void CAdNetworkClient::OnAnswer(res::CEditResRef& answer, bool error, s32 tag) {
  if (tag < 0) {
    if (error && tag == kStart) std::printf("ad network: the service did not take the start\n");
    return;
  }
  const auto it = mInFlight.find(tag);
  if (it == mInFlight.end()) return;
  // The location is the one this fetch asked for, whatever the answer names.
  const dtl::string location = it->second;
  mInFlight.erase(it);
  bool served = false;
  u32 showMs = 0;
  if (error || !ReadFetch(answer, served, showMs)) served = false;
  TFetched& fetched = mFetched[location];
  fetched.mReady = served;
  fetched.mShowMs = showMs;
  if (!mReports) return;
  if (served) mReports->OnInterstitialFetched(location.c_str());
  else mReports->OnInterstitialFetchFailed(location.c_str());
}

void CAdNetworkClient::OnTick(u32 ms) {
  if (!mFailed.empty()) {
    dtl::vector<dtl::string> failed;
    failed.swap(mFailed);
    for (const dtl::string& location : failed) {
      mFetched[location].mReady = false;
      if (mReports) mReports->OnInterstitialFetchFailed(location.c_str());
    }
  }
  if (!mShowing) return;
  if (ms < mShowLeft) {
    mShowLeft -= ms;
    return;
  }
  Close();
}

}  // namespace qoz::social::ads
