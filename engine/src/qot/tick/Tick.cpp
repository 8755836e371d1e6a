#include "qot/tick/Tick.h"

#include "qot/modules/CApplication.h"
#include "qot/modules/Services.h"
#include "qot/input/Input.h"
#include "qot/net/NetUpdate.h"
#include "qot/sched/CScheduler.h"
#include "sal/clock.h"
#include "sal/platform.h"

namespace qoz::qot {
namespace {
TFrameHook gFrameHook;
qotQueueManager gTickManager;
}  // namespace

void SetFrameHook(const TFrameHook& hook) { gFrameHook = hook; }
const TFrameHook& GetFrameHook() { return gFrameHook; }

void SetTickQueueManager(const qotQueueManager& manager) { gTickManager = manager; }
const qotQueueManager& GetTickQueueManager() { return gTickManager; }

void UpdateTasks() {
  NetUpdate();
  CQueueManager::Update(gTickManager);
}

int Tick(int argument) {
  sal::FrameBeginHook(argument);
  if (!gFrameHook.is_null()) {
    const TFrameHook hook = gFrameHook;
    // A hook that installs its successor and answers false hands over rather than ending.
    if (!hook() && gFrameHook == hook) gFrameHook.reset();
  } else {
    UpdateTasks();
  }
  input::UpdateInput(sal::GetTickMs());
  if (!gFrameHook.is_null()) return 1;
  time::UpdateScheduler();
  if (CApplication* app = GetApplication()) return app->Update() ? 1 : 0;
  return 1;
}

bool InitTaskSystem() {
  qotQueueManager manager;
  if (!CreateQueueManager(manager, 10)) return false;
  SetQueueManager(manager);
  SetTickQueueManager(manager);
  if (!time::CScheduler::Exists() && !time::CScheduler::Create()) return false;
  return true;
}

void ShutdownTaskSystem() {
  SetQueueManager(qotQueueManager());
  SetTickQueueManager(qotQueueManager());
  time::CScheduler::Destroy();
}

}  // namespace qoz::qot
