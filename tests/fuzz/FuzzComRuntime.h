#pragma once
// What the online layer's fuzz targets need of the runtime, made once: interned names, the property
// holder, task queues and the type catalogue that reads property tables and resources.
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/UtilTypesFill.h"

inline bool ComFuzzReady() {
  static const bool ready = [] {
    qoz::qot::CHStrMgr::Init();
    qoz::CreatePropHolder();
    static qoz::qotQueueManager queues;
    qoz::qot::CreateQueueManager(queues, 1);
    qoz::qot::SetQueueManager(queues);
    auto* types = new qoz::qot::CUtilTypes();
    qoz::res::FillUtilTypes(*types);
    return true;
  }();
  return ready;
}
