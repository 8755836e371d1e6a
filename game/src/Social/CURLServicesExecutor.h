#pragma once
// The executors and completion events of the URL services (HTTPGet, HTTPCheck, URLExpander,
// URLShortener) and of the NTP time client. Each writes the first record's parameters into the
// settings and starts the service module the queue's set-up made; the services answer with
// "URL_Service_OK" or "URL_Service_Error", the NTP request with "NTP_Done" at once (the time
// follows as the client's own action). A download or expansion that fails is retried under the
// queue's rules instead of waiting out the request time-out; a check or shortening that fails
// ends its request and the game states see the error.
#include "Social/CPriorityQueues.h"

namespace qoz::social {

class CURLServicesExecutor final : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                           const qot::HashStringNS& request) override;
  // The services this executor serves.
  static bool Serves(u32 service);
};

}  // namespace qoz::social
