#pragma once
// The glue between the interstitial-ad module and the ad network: plain functions over the ad
// network's client and one delegate that remembers, for every location text the network was asked
// about, what last happened to its interstitial ("Caching", "OK", "Failed", "Dismissed"). A status
// changes only when the game asks for an interstitial or the network reports on one; showing
// changes nothing. The interstitial-ad module is the only user: it starts and ends the network,
// asks for interstitials by location text and polls the status of the location it follows.
//
// One delegate per process, made by ChartboostCreateDelegate and released by ChartboostEnd; a
// location of 256 bytes or more is no location the network knows (it reads as never asked).
#include "Social/ads/CAdNetworkClient.h"
#include "qot/dtl/map.h"
#include "qot/dtl/string.h"

namespace qoz::social::ads {

class ChartboostDelegateQoz final : public IAdNetworkReports {
 public:
  static constexpr const char* kCaching = "Caching";
  static constexpr const char* kOK = "OK";
  static constexpr const char* kFailed = "Failed";
  static constexpr const char* kDismissed = "Dismissed";

  ChartboostDelegateQoz() = default;
  void End() { mLocationStatus.clear(); }
  void StartCachingInterstitial(const char* location);
  bool HasCachedInterstitial(const char* location) const;
  // True for a location without a status too: nothing is on its way for it.
  bool HasCacheFailed(const char* location) const;
  bool IsDismissed(const char* location) const;
  // The location's status, null when it has none.
  const char* GetStatus(const char* location) const;

  // The network's reports.
  void OnInterstitialFetched(const char* location) override;
  void OnInterstitialFetchFailed(const char* location) override;
  void OnInterstitialDismissed(const char* location) override;

 private:
  void SetStatus(const char* location, const char* status);

  dtl::map<dtl::string, const char*> mLocationStatus;
};

// Where the ad network is: the application's reader of its online settings, asked at every start.
void ChartboostSetEndpointSource(TServiceEndpointSource source);

void ChartboostCreateDelegate();
void ChartboostStart();
void ChartboostEnd();
void ChartboostCache(const char* location);
void ChartboostShow(const char* location);
bool ChartboostIsCached(const char* location);
bool ChartboostHasFailed(const char* location);
bool ChartboostIsDismissed(const char* location);

// The process's delegate and the network's client (null before ChartboostCreateDelegate and after
// ChartboostEnd).
ChartboostDelegateQoz* ChartboostGetDelegate();
CAdNetworkClient* ChartboostGetClient();

}  // namespace qoz::social::ads
