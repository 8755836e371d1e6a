#include "Social/notifications/CNotificationsService.h"

#include <cstdio>

#include "Social/notifications/CPushNotificationsServerModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"

namespace qoz::social::notifications {

void CNotificationsService::Execute(CPriorityQueues& queue, u32 service) {
  queue::TObject* record = queue.BeginRequest(service);
  if (!record) return;
  if (record->GetType() == queue::TPushNotification::TypeName()) {
    auto* push = static_cast<queue::TPushNotification*>(record);
    CGameApp* app = CGameApp::GetInstance();
    CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
    CPushNotificationsServerModule* server = modules ? modules->FindModule<CPushNotificationsServerModule>() : nullptr;
    if (server) {
      server->SendPushNotification(push->mTexts[0].c_str(), push->mTexts[1].c_str(), push->mTexts[2].c_str(),
                                   push->mTexts[3].c_str(), push->mTexts[4].c_str(), push->mTexts[5].c_str(),
                                   push->mNumber);
    } else {
      std::printf("social queue: a push notification found no push server module; not sent\n");
      std::fflush(stdout);
    }
    for (queue::TText& text : push->mTexts) text.clear();
  } else if (!mLocalReported) {
    std::printf("social queue: the local notifications module is not available yet; the notification is not scheduled\n");
    std::fflush(stdout);
    mLocalReported = true;
  }
  queue.FinishRequest();
}

}  // namespace qoz::social::notifications
