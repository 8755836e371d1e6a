#pragma once
// The small HTTP client under the ad network and the offer wall: JSON requests POSTed to one
// service's base address, answered to a handler from the client's own per-frame task (so the
// answers reach their observers on the main thread whether or not a game module runs). The base
// address, the application's ids and its secret come from the application's online settings
// through a source function; the code holds none of them and never logs them. An answer is a small
// JSON object: a bigger or deeper one is a failed request.
#include "gut/online/CRestApi.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/tasks/CTask.h"
#include "qot/types.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::social {

// Where an outside service is and who the game is there. "Url" is "http(s)://host[/base path]",
// already checked by the source (plain HTTP only to this machine): an empty one is no service.
struct TServiceEndpoint {
  dtl::string mUrl;
  u16 mPort = 0;
  dtl::string mAppId;
  // The application signature (ad network) or secret key (offer wall).
  dtl::string mSecret;
  // The player the service keeps a balance for (offer wall).
  dtl::string mUser;
};
using TServiceEndpointSource = void (*)(TServiceEndpoint& out);

class CServiceClient {
 public:
  using THandler = dtl::delegate<void(res::CEditResRef& answer, bool error, s32 tag)>;
  static constexpr u32 kMaxAnswerBytes = 16u * 1024u;
  // Requests in flight at once; a further one is refused (the service is not answering).
  static constexpr u32 kMaxRequests = 64;

  explicit CServiceClient(const char* taskName);
  virtual ~CServiceClient();
  CServiceClient(const CServiceClient&) = delete;
  CServiceClient& operator=(const CServiceClient&) = delete;

  // Asks the source for the endpoint again (settings mounted later count); false, with a line
  // naming what it is for, without one.
  bool ReadEndpoint(TServiceEndpointSource source, const char* what);
  void SetEndpoint(const TServiceEndpoint& endpoint) { mEndpoint = endpoint; }
  const TServiceEndpoint& GetEndpoint() const { return mEndpoint; }
  bool HasEndpoint() const { return !mEndpoint.mUrl.empty(); }

  // POSTs the body to <base>/<path>; false (the handler never called) without an endpoint or with
  // too many requests in flight.
  bool Post(const char* path, const res::CEditResRef& body, s32 timeOut, s32 tag, const THandler& handler);
  // One step: the requests, then the derived client's own timers. The task calls it with the
  // milliseconds since its last step.
  void Update(u32 ms);
  u32 GetPendingCount() const { return mRequests.size() + mAdded.size(); }

  // The whole number of the answer's member, when it is one from 0 to max (an integer, or a float
  // holding one); false, out untouched, for a missing member, another kind, a fraction, a negative,
  // a non-finite number or one above max.
  static bool ReadWhole(const res::CEditResRef& answer, const char* member, u32 max, u32& out);
  // The answer's member as a flag (true, 1); false when missing or of another kind.
  static bool ReadFlag(const res::CEditResRef& answer, const char* member);
  // The member's text, when the answer holds it as a string of fewer than max bytes.
  static const char* ReadText(const res::CEditResRef& answer, const char* member, u32 max);

 protected:
  virtual void OnTick(u32 ms) { (void)ms; }

 private:
  int RunTask(int run, qotTask task, dtl::any_ptr& parameter);

  TServiceEndpoint mEndpoint;
  dtl::vector<CRestApi*> mRequests;
  dtl::vector<CRestApi*> mAdded;
  bool mUpdating = false;
  qotTask mTask;
  u64 mLastStep = 0;
};

}  // namespace qoz::social
