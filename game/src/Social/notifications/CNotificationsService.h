#pragma once
// The Notifications service's executor: a push notification request goes to the push server
// module, which sends it; the request is done at once (the send reports on its own). Local
// notifications go to the local notifications module, which is not in this build: such a request
// ends, said once, without scheduling anything.
#include "Social/CPriorityQueues.h"

namespace qoz::social::notifications {

class CNotificationsService final : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues&, const qot::HashStringNS&, const qot::HashStringNS&) override {
    return kNoMatch;
  }

 private:
  bool mLocalReported = false;
};

}  // namespace qoz::social::notifications
