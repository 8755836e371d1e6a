#pragma once
// For fuzz targets of the rooms records: interned strings, the property holder and the value-type
// catalogue, made once for the whole run.
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "res/UtilTypesFill.h"

namespace qoz::test {

inline bool RoomsFuzzReady() {
  static const bool ready = [] {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    auto* types = new qot::CUtilTypes();
    res::FillUtilTypes(*types);
    return true;
  }();
  return ready;
}

}  // namespace qoz::test
