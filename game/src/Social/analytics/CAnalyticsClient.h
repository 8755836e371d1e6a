#pragma once
// The game's own client of an analytics service (the Flurry and Omniata adapters each drive one):
// events become JSON records in a bounded outbox, and the outbox goes out in batches as
// POST <url><kit>/events, {"api_key", "user_id", "device", "events": [...]}, to the address of the
// application configuration's "Analytics"/"Url" (quillbrawler_services' "/analytics/" plays the
// service). One post at a time; a failed post keeps its events and is tried again 5 s later. The
// service answers {"accepted": n}: only then are the first n events of the batch dropped. Without an
// address the events stay in the outbox (the oldest make room) and the client says so once.
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "qot/types.h"

namespace qoz::social::analytics {

using TText = dtl::basic_string<char>;

class CAnalyticsClient {
 public:
  static constexpr u32 kMaxPending = 1000;
  static constexpr u32 kMaxBatch = 100;
  static constexpr u32 kRetryMs = 5000;
  static constexpr u32 kTimeOutMs = 15000;
  // An answer longer than this is not the service's.
  static constexpr u32 kMaxAnswerBytes = 4096;
  // Names, keys and values longer than this are cut: nothing outside makes an event unbounded.
  static constexpr u32 kMaxText = 1024;

  explicit CAnalyticsClient(const char* kit);
  ~CAnalyticsClient();
  CAnalyticsClient(const CAnalyticsClient&) = delete;
  CAnalyticsClient& operator=(const CAnalyticsClient&) = delete;

  // The service's base address (up to and with "/analytics/"); empty: read from the application's
  // configuration at the first post. Process-wide, so that tests can point every client at one server.
  static void SetServiceUrl(const char* url);
  static const TText& GetServiceUrl();

  void Start(const char* apiKey, const char* userId, bool debug);
  void SetUserId(const char* userId);
  void SetDevice(const char* model) { mDevice = Cut(model); }
  bool IsStarted() const { return mStarted; }
  const TText& GetUserId() const { return mUserId; }

  // One event: its record is the name, the timed flag, the parameters (a JSON object's text, "{}"
  // when none) and, when given, a location.
  void LogEvent(const char* name, bool timed, const char* paramsJson, const double* location = nullptr);
  // An error record ("error" with the name and message).
  void LogError(const char* name, const char* message);

  // Starts a post when one is due. Called by LogEvent and once a frame by whoever owns the game's
  // frame (the social bridge).
  void Pump(u32 elapsedMs);

  u32 GetPendingCount() const { return mPending.size(); }
  u32 GetDroppedCount() const { return mDropped; }
  bool IsPosting() const { return mInFlight > 0; }
  // The post's body for the first count pending events.
  TText BuildBody(u32 count) const;

  // JSON text of a string, quoted, with every control character and quote escaped; cut at kMaxText.
  static void AppendJsonString(TText& out, const char* text);
  // The number of events an answer accepts; false for anything but {"accepted": n}, n whole, 0..sent.
  static bool ReadAnswer(const u8* body, u32 size, u32 sent, u32& accepted);

 private:
  static TText Cut(const char* text);
  void Push(TText record);
  void Post();
  void OnConnection(qotNetConnectionHttp& connection, qotNetConnectionHttp::EResult result, qotHttpResult* answer,
                    void* user);
  void EndPost(bool ok, u32 accepted);

  TText mKit;
  TText mApiKey;
  TText mUserId;
  TText mDevice;
  bool mStarted = false;
  bool mDebug = false;
  dtl::vector<TText> mPending;
  u32 mDropped = 0;
  // How many of the first pending events the post in flight carries; 0 when none is in flight.
  u32 mInFlight = 0;
  u32 mWaitMs = 0;
  u32 mPostMs = 0;
  bool mSaidNoUrl = false;
  qotNetConnectionHttp mConnection;
};

}  // namespace qoz::social::analytics
