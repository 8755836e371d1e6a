#include "Social/notifications/CNotificationsService.h"

#include <cstdio>

#include "Social/notifications/CPushNotificationsServerModule.h"

namespace qoz::social::notifications {

void CNotificationsService::Execute(CPriorityQueues& queue, u32 service) {
  queue::TObject* record = queue.BeginRequest(service);
  if (!record) return;
  if (record->GetType() == queue::TPushNotification::TypeName()) {
    CPushNotificationsServerModule::SendRequest(*static_cast<queue::TPushNotification*>(record));
  } else if (!mLocalReported) {
    std::printf("social queue: the local notifications module is not available yet; the notification is not scheduled\n");
    std::fflush(stdout);
    mLocalReported = true;
  }
  queue.FinishRequest();
}

}  // namespace qoz::social::notifications
