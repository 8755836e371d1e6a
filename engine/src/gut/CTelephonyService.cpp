#include "gut/CTelephonyService.h"

#include "gut/CGameApp.h"
#include "qot/sched/CScheduler.h"

namespace qoz {

CTelephonyService::CTelephonyService() {
  mProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CTelephonyService::OnProcess),
                                   qot::time::EProcessKind_Aligned, 0, int(kPriority));
  gut::AddConnectionListener(this);
}

CTelephonyService::~CTelephonyService() {
  gut::RemoveConnectionListener(this);
  if (mProcess >= 0) qot::time::RemoveProcess(mProcess);
  mProcess = -1;
}

qot::HashStringNS CTelephonyService::GetName() { return qot::HashStringNS("TelephonyService"); }

void CTelephonyService::AddEventHandler(sal::EEvent event, const THandler& handler) {
  mHandlers.push_back(dtl::pair<sal::EEvent, THandler>(event, handler));
}

void CTelephonyService::RemoveEventHandler(sal::EEvent event, const THandler& handler) {
  for (u32 i = mHandlers.size(); i-- > 0;)
    if (mHandlers[i].first == event && mHandlers[i].second == handler) mHandlers.erase(mHandlers.begin() + i);
}

void CTelephonyService::AddConnectionListener(const TConnectionListener& listener) {
  if (listener) mConnectionListeners.push_back(listener);
}

void CTelephonyService::RemoveConnectionListener(const TConnectionListener& listener) {
  for (u32 i = mConnectionListeners.size(); i-- > 0;)
    if (mConnectionListeners[i] == listener) mConnectionListeners.erase(mConnectionListeners.begin() + i);
}

void CTelephonyService::OnConnectionChanged(EConnectionType type) {
  // Listeners present when the change arrives, each while it is still registered; a handler that
  // adds one makes it wait for the next change.
  const dtl::vector<TConnectionListener> snapshot = mConnectionListeners;
  for (u32 i = 0; i < snapshot.size(); ++i) {
    bool present = false;
    for (u32 j = 0; j < mConnectionListeners.size() && !present; ++j) present = mConnectionListeners[j] == snapshot[i];
    if (present) snapshot[i](type);
  }
  gut::ResetNetworkCaches();
}

void CTelephonyService::CallHandlers(sal::EEvent event) {
  // Handlers registered when the event's turn comes; one added by a handler waits for the next event.
  const dtl::vector<dtl::pair<sal::EEvent, THandler>> snapshot = mHandlers;
  for (u32 i = 0; i < snapshot.size(); ++i) {
    if (snapshot[i].first != event) continue;
    bool present = false;
    for (u32 j = 0; j < mHandlers.size() && !present; ++j)
      present = mHandlers[j].first == event && mHandlers[j].second == snapshot[i].second;
    if (present) snapshot[i].second();
  }
}

void CTelephonyService::Update() {
  CGameApp* app = CGameApp::GetInstance();
  CEngine* engine = app ? app->GetEngine() : nullptr;
  if (!engine) return;
  const sal::TOsEvent* events = nullptr;
  const u32 count = sal::TakeEvents(events);
  for (u32 i = 0; i < count; ++i) {
    const sal::TOsEvent& event = events[i];
    switch (event.mCode) {
      case sal::EEvent_ResolutionChanged: {
        s32 x = 0, y = 0;
        event.mTable.GetValue<s32>(qot::HashStringNS(sal::kOsEventResX), x);
        event.mTable.GetValue<s32>(qot::HashStringNS(sal::kOsEventResY), y);
        engine->SetSurfaceSize(x, y);
        CallHandlers(event.mCode);
        break;
      }
      case sal::EEvent_FocusChanged: {
        bool focus = false;
        event.mTable.GetValue<bool>(qot::HashStringNS(sal::kOsEventAppHasFocus), focus);
        mHasFocus = focus;
        if (focus) {
          engine->ResumeSound();
          CallHandlers(event.mCode);
        } else {
          CallHandlers(event.mCode);
          engine->PauseSound();
        }
        break;
      }
      case sal::EEvent_EnterBackground:
        CallHandlers(event.mCode);
        qot::NotifyModulesEnterBackground();
        break;
      case sal::EEvent_EnterForeground:
        qot::NotifyModulesEnterForeground();
        CallHandlers(event.mCode);
        break;
      default:
        break;
    }
  }
  sal::ClearEvents(false);
}

void CTelephonyService::ProcessEvents() {
  CGameApp* app = CGameApp::GetInstance();
  if (CTelephonyService* service = app ? app->GetService<CTelephonyService>() : nullptr) service->Update();
}

}  // namespace qoz
