#pragma once
// For fuzz targets of the rooms records: interned strings, the property holder and the value-type
// catalogue, made once for the whole run.
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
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

// The input parsed as a document in the resource text syntax, into out; false when it does not parse.
inline bool ParseFuzzDocument(const uint8_t* data, size_t size, res::CRes& out) {
  qot::CMemInputStream in(data, u32(size));
  res::EditRes edit;
  return res::ParseTextToEditRes(&in, edit) && res::EditRes::ToRes(edit, out);
}

}  // namespace qoz::test
