#pragma once
// The executors of the Notifications and BrowseURL services of the request queue.
//
// Notifications: a TLocalNotification goes to the local notifications module (ScheduleNotification,
// its key, five texts, number, six date offsets and two lists in that order); a TPushNotification
// would go to the push notifications server module, which comes with its own system: until then it
// is said and dropped. Either finishes at once. ExecuteNow runs a record outside the dispatch (the
// queue's "schedule now"), leaving the request in flight alone.
//
// BrowseURL: opens the in-game browser's pop-up when it is wanted at execution, hands the address
// and block lists to the URL browser and waits for "URLBrowse_Ok" or "URLBrowse_Ko", which close the
// pop-up and end the request.
#include "Social/CPriorityQueues.h"

namespace qoz::social {

class CNotificationsService final : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                           const qot::HashStringNS& request) override;
  void ExecuteNow(CPriorityQueues& queue, queue::TObject& record) override;

 private:
  static void Run(queue::TObject& record);
};

class CBrowseURLService final : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                           const qot::HashStringNS& request) override;
};

}  // namespace qoz::social
