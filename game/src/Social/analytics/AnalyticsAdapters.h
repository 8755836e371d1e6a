#pragma once
// The analytics adapters the metrics flush hands each metric to, chosen by the community document's
// "Statistics"/"Libraries": Flurry and Omniata (each over the game's own analytics client, posting to
// the analytics service), Apsalar (does nothing) and Disk (a text log in the save folder). The
// queue's configuration reader starts them; its shutdown destroys Flurry and Apsalar and shuts
// Omniata down; the disk log's instance stays.
#include "Social/analytics/CAnalyticsClient.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "sal/Handle.h"

namespace qoz::res {
class EditRes;
}

namespace qoz::social {

using TAnalyticsTexts = dtl::vector<dtl::basic_string<char>>;

namespace flurry {

class CLibFlurry {
 public:
  static CLibFlurry* GetInstance();
  static bool Exists();
  static void DestroyInstance();

  void Init(const char* apiKey, bool logDevice, bool trackLocation, bool sendOnClose, bool sendOnPause);
  // The texts are key, value, key, value...; a last text without a partner is left out.
  void LogEvent(bool timed, bool withLocation, const char* name, const TAnalyticsTexts& texts);
  void SetUserId(const char* userId);

  const dtl::basic_string<char>& GetUserId() const { return mUserId; }
  bool IsTrackingLocation() const { return mLocationManager; }
  analytics::CAnalyticsClient& GetClient() { return mClient; }

  CLibFlurry() : mClient("flurry") {}
  ~CLibFlurry();

 private:
  dtl::basic_string<char> mUserId;
  // This platform fixes no location: a manager that exists answers latitude and longitude 0.
  bool mLocationManager = false;
  bool mSendOnClose = true;
  bool mSendOnPause = false;
  analytics::CAnalyticsClient mClient;
};

}  // namespace flurry

class COmniata {
 public:
  // The singleton repository's instance (CSingleton<COmniata>), created on first use.
  static COmniata* GetInstance();
  static bool Exists();

  COmniata() : mClient("omniata") {}

  // Without an API key nothing starts.
  void Init(const char* apiKey, bool debug);
  void SetUserId(const char* userId);
  // The dictionary's unsigned, signed, float and text values go out by their type; other values are
  // left out.
  void TrackEvent(const char* name, res::EditRes* parameters);
  void Shutdown() {}

  analytics::CAnalyticsClient& GetClient() { return mClient; }
  // The JSON object the dictionary's pairs make; false without a root dictionary.
  static bool ParametersJson(res::EditRes* parameters, dtl::basic_string<char>& out);

 private:
  analytics::CAnalyticsClient mClient;
};

namespace apsalar {

class CLibApsalar {
 public:
  static CLibApsalar* GetInstance();
  static void DestroyInstance();
  void Init() {}
  void LogEvent() {}
};

}  // namespace apsalar

namespace disk {

class CLibDisk {
 public:
  static CLibDisk* GetInstance();
  static void DestroyInstance();

  // The name is a plain file name of the save folder; any other leaves the log without a file.
  void Init(const char* fileName, bool logDevice);
  void LogEvent(bool timed, bool withLocation, const char* name, const TAnalyticsTexts& texts,
                const dtl::vector<float>& values);
  const dtl::basic_string<char>& GetFileName() const { return mFileName; }

  // Between the two the log, once opened, stays open: a flush of hundreds of records writes the same
  // bytes as one open-append-close per record, without reopening the file for each.
  static void BeginBatch();
  static void EndBatch();

  // The record as the log holds it.
  static dtl::basic_string<char> FormatRecord(bool timed, bool withLocation, const char* name,
                                              const TAnalyticsTexts& texts, const dtl::vector<float>& values);

  CLibDisk() = default;
  ~CLibDisk();
  CLibDisk(const CLibDisk&) = delete;
  CLibDisk& operator=(const CLibDisk&) = delete;

 private:
  void Close();

  dtl::basic_string<char> mFileName;
  salHandle mFile;
  bool mOpen = false;
};

}  // namespace disk

// The metric as the queue's flush hands it over: Flurry takes those with texts, Omniata those with
// a non-empty dictionary, Apsalar and Disk every one (each only when the document enabled it).
struct TAnalyticsSelection {
  bool mFlurry = false, mOmniata = false, mApsalar = false, mDisk = false;
};
void HandMetricToAdapters(const TAnalyticsSelection& enabled, const char* name, bool timed, bool withLocation,
                          const TAnalyticsTexts& texts, const dtl::vector<float>& values, res::EditRes* parameters);
// The analytics clients' posts, once a frame.
void PumpAnalytics(u32 elapsedMs);

}  // namespace qoz::social
