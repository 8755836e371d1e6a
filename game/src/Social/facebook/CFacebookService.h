#pragma once
// The request queue's Facebook service: starts each TFacebook record on the publisher (opening its
// pop-up first when it opens "WhenExecuted"), ends it on "FacebookPublish_Ok" (consumed) or
// "FacebookPublish_Error" (seen by the states too), and keeps the user-id and friends waits: past
// the publisher's limit without its id or friends action, the time-out action is raised.
#include "Social/CPriorityQueues.h"

namespace qoz::social::facebook {

class CFacebookService final : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                           const qot::HashStringNS& request) override;

  // Once a frame, with the queue's update (also while the queue waits).
  static void UpdateWaits(u32 elapsed);
  // Every action the queue sees: the id or friends action ends its wait.
  static void OnAction(const qot::HashStringNS& action);
  static bool IsWaitingForUserId();
  static bool IsWaitingForFriends();
  // The queue is going: the publisher shuts down and the waits end.
  static void Shutdown();
};

}  // namespace qoz::social::facebook
