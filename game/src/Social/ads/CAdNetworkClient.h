#pragma once
// The ad network's client: the game's own small client of the interstitial service (under "/ads"
// of the online settings' "AdNetworkSettings"). It starts with the application id and signature,
// fetches an interstitial for a location text and shows it; the fetch result and the player's
// closing of a shown interstitial reach its reports on the main thread, from its per-frame task.
// A shown interstitial is the full-screen ad view (CAdView) over the game; it stays up for the time
// its fetch answer carried, then the player has closed it (or sooner: the view's close button, Close).
//
// The service is outside the game: an answer is a bounded JSON object, a location is a text of
// fewer than 256 bytes, a showing time at most a minute. A fetch that gets no readable answer, or
// none within its time-out, failed.
#include "Social/ads/CServiceClient.h"
#include "qot/dtl/map.h"

namespace qoz::social::ads {

// What the ad network reports about a location's interstitial.
class IAdNetworkReports {
 public:
  virtual ~IAdNetworkReports() = default;
  virtual void OnInterstitialFetched(const char* location) = 0;
  virtual void OnInterstitialFetchFailed(const char* location) = 0;
  virtual void OnInterstitialDismissed(const char* location) = 0;
};

class CAdNetworkClient final : public CServiceClient {
 public:
  static constexpr u32 kMaxLocation = 256;
  static constexpr u32 kMaxShowMs = 60000;
  static constexpr s32 kFetchTimeOutMs = 30000;
  static constexpr s32 kTimeOutMs = 15000;
  static constexpr u32 kMaxIdBytes = 128;
  // Locations the client remembers an interstitial for.
  static constexpr u32 kMaxLocations = 256;

  CAdNetworkClient();
  ~CAdNetworkClient() override;

  void SetReports(IAdNetworkReports* reports) { mReports = reports; }
  // Reads the endpoint from the source and tells the service the application started; allowed
  // again (every return to the foreground). False when nothing could be sent.
  bool Start(TServiceEndpointSource source);
  bool Fetch(const char* location);
  // Shows the fetched interstitial of the location; false when none is fetched or one is up.
  bool Show(const char* location);
  // The player closes the interstitial that is up.
  void Close();

  bool IsShowing() const { return mShowing; }
  const dtl::string& GetShownLocation() const { return mShownLocation; }
  u32 GetShowLeftMs() const { return mShowLeft; }
  bool IsFetched(const char* location) const;

  // The fetch answer: whether it served an interstitial, and for how long it stays up; false for an
  // answer that is not one.
  static bool ReadFetch(const res::CEditResRef& answer, bool& served, u32& showMs);

 protected:
  void OnTick(u32 ms) override;

 private:
  enum ETag : s32 { kStart = -1, kShow = -2 };
  struct TFetched {
    bool mReady = false;
    u32 mShowMs = 0;
  };
  bool Send(const char* path, s32 tag, const char* location, s32 timeOut);
  void OnAnswer(res::CEditResRef& answer, bool error, s32 tag);

  IAdNetworkReports* mReports = nullptr;
  TServiceEndpointSource mSource = nullptr;
  // Fetches in flight by tag (tags count up from 0), and the interstitials fetched by location.
  dtl::map<s32, dtl::string> mInFlight;
  dtl::map<dtl::string, TFetched> mFetched;
  // Fetches that could not be sent, reported at the next step.
  dtl::vector<dtl::string> mFailed;
  s32 mNextTag = 0;
  bool mShowing = false;
  dtl::string mShownLocation;
  u32 mShowLeft = 0;
};

}  // namespace qoz::social::ads
