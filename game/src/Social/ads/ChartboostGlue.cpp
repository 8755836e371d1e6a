#include "Social/ads/ChartboostGlue.h"

#include <cstdio>

#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::social::ads {

namespace {

ChartboostDelegateQoz* gDelegate = nullptr;
CAdNetworkClient* gClient = nullptr;
TServiceEndpointSource gSource = nullptr;

bool IsLocation(const char* location) {
  return location && sal::StrLen(location) < CAdNetworkClient::kMaxLocation;
}

}  // namespace

void ChartboostDelegateQoz::SetStatus(const char* location, const char* status) {
  if (IsLocation(location)) mLocationStatus[dtl::string(location)] = status;
}

const char* ChartboostDelegateQoz::GetStatus(const char* location) const {
  if (!IsLocation(location)) return nullptr;
  const auto it = mLocationStatus.find(dtl::string(location));
  return it == mLocationStatus.end() ? nullptr : it->second;
}

void ChartboostDelegateQoz::StartCachingInterstitial(const char* location) { SetStatus(location, kCaching); }

bool ChartboostDelegateQoz::HasCachedInterstitial(const char* location) const { return GetStatus(location) == kOK; }

bool ChartboostDelegateQoz::HasCacheFailed(const char* location) const {
  const char* status = GetStatus(location);
  return !status || status == kFailed;
}

bool ChartboostDelegateQoz::IsDismissed(const char* location) const { return GetStatus(location) == kDismissed; }

void ChartboostDelegateQoz::OnInterstitialFetched(const char* location) {
  std::printf("ad network: interstitial fetched for \"%s\"\n", location);
  SetStatus(location, kOK);
}

void ChartboostDelegateQoz::OnInterstitialFetchFailed(const char* location) {
  std::printf("ad network: no interstitial for \"%s\"\n", location);
  SetStatus(location, kFailed);
}

void ChartboostDelegateQoz::OnInterstitialDismissed(const char* location) { SetStatus(location, kDismissed); }

void ChartboostSetEndpointSource(TServiceEndpointSource source) { gSource = source; }

void ChartboostCreateDelegate() {
  if (!gDelegate) gDelegate = cfg::CreateObject<ChartboostDelegateQoz>(0);
  if (!gClient) gClient = cfg::CreateObject<CAdNetworkClient>(0);
  if (gClient) gClient->SetReports(gDelegate);
}

void ChartboostStart() {
  if (gClient && !gClient->Start(gSource)) std::printf("ad network: not started\n");
}

void ChartboostEnd() {
  // The client goes first: no report may reach a delegate that is gone.
  if (gClient) cfg::DestroyObject(0, gClient);
  gClient = nullptr;
  if (gDelegate) {
    gDelegate->End();
    cfg::DestroyObject(0, gDelegate);
  }
  gDelegate = nullptr;
}

void ChartboostCache(const char* location) {
  if (!gDelegate || !IsLocation(location)) return;
  // The request goes first: a report it brings at once is overwritten by "Caching" until the next.
  if (gClient) gClient->Fetch(location);
  gDelegate->StartCachingInterstitial(location);
}

void ChartboostShow(const char* location) {
  if (gClient && IsLocation(location)) gClient->Show(location);
}

bool ChartboostIsCached(const char* location) { return gDelegate && gDelegate->HasCachedInterstitial(location); }

bool ChartboostHasFailed(const char* location) { return !gDelegate || gDelegate->HasCacheFailed(location); }

bool ChartboostIsDismissed(const char* location) { return gDelegate && gDelegate->IsDismissed(location); }

ChartboostDelegateQoz* ChartboostGetDelegate() { return gDelegate; }
CAdNetworkClient* ChartboostGetClient() { return gClient; }

}  // namespace qoz::social::ads
