#include "Social/CNotificationsService.h"

#include <cstdio>

#include "Social/CBrowser.h"
#include "Social/CLocalNotificationsModule.h"
#include "Social/notifications/CPushNotificationsServerModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"

namespace qoz::social {

namespace {

const qot::HashStringConst kBrowseOk("URLBrowse_Ok");
const qot::HashStringConst kBrowseKo("URLBrowse_Ko");

notifications::CLocalNotificationsModule* LocalNotifications() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  return modules ? modules->FindModule<notifications::CLocalNotificationsModule>() : nullptr;
}

}  // namespace

void CNotificationsService::Run(queue::TObject& object) {
  using namespace queue;
  const TName type = object.GetType();
  if (type == TLocalNotification::TypeName()) {
    auto& record = static_cast<TLocalNotification&>(object);
    if (notifications::CLocalNotificationsModule* module = LocalNotifications()) {
      module->ScheduleNotification(record.mKey.c_str(), record.mTexts[0].c_str(), record.mTexts[1].c_str(),
                                   record.mTexts[2].c_str(), record.mTexts[3].c_str(), record.mTexts[4].c_str(),
                                   record.mNumber, record.mDate[0], record.mDate[1], record.mDate[2], record.mDate[3],
                                   record.mDate[4], record.mDate[5], record.mLists[0], record.mLists[1]);
    } else {
      std::fprintf(stderr, "social queue: the local notifications module is not there: \"%s\" is not scheduled\n",
                   record.mKey.c_str());
    }
    record.mKey.clear();
    for (TText& text : record.mTexts) text.clear();
    for (TTexts& list : record.mLists) list.clear();
  } else if (type == TPushNotification::TypeName()) {
    notifications::CPushNotificationsServerModule::SendRequest(static_cast<TPushNotification&>(object));
  }
}

void CNotificationsService::Execute(CPriorityQueues& queue, u32 service) {
  const CPriorityQueues::TList& list = queue.GetList(service);
  if (list.empty()) return;
  const qot::HashStringNS type = list.front()->GetType();
  // A record of another kind stays first and the state idle: the service is tried again later.
  if (type != queue::TLocalNotification::TypeName() && type != queue::TPushNotification::TypeName()) return;
  queue::TObject* record = queue.BeginRequest(service);
  Run(*record);
  queue.FinishRequest();
}

IRequestService::ECompletion CNotificationsService::OnCompletion(CPriorityQueues&, const qot::HashStringNS&,
                                                                 const qot::HashStringNS&) {
  return kNoMatch;
}

void CNotificationsService::ExecuteNow(CPriorityQueues&, queue::TObject& record) { Run(record); }

void CBrowseURLService::Execute(CPriorityQueues& queue, u32 service) {
  const CPriorityQueues::TList& list = queue.GetList(service);
  if (list.empty() || list.front()->GetType() != queue::TBrowseURL::TypeName()) return;
  auto& record = static_cast<queue::TBrowseURL&>(*queue.BeginRequest(service));
  url::CBrowser* browser = url::CBrowser::GetInstance();
  if (browser->GetWhenToCallPopUp() == url::CBrowser::kPopUpWhenExecuted) browser->OpenPopUp();
  url::CURLBrowser::GetInstance()->Browse(record.mAddress.c_str(), record.mPrefixBlockList, record.mFullBlockList,
                                          record.mOpenBlockedInSystemBrowser);
}

IRequestService::ECompletion CBrowseURLService::OnCompletion(CPriorityQueues&, const qot::HashStringNS& action,
                                                             const qot::HashStringNS& request) {
  if (request != queue::TBrowseURL::TypeName()) return kNoMatch;
  if (action != kBrowseOk.Get() && action != kBrowseKo.Get()) return kNoMatch;
  if (url::CBrowser::Exists()) url::CBrowser::GetInstance()->ClosePopUp();
  return kConsumed;
}

}  // namespace qoz::social
