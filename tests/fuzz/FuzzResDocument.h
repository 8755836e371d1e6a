#pragma once
// The fuzz targets of game documents read their input as a binary resource, or else as the text form.
#include <cstddef>
#include <cstdint>

#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/IOReader.h"
#include "res/ParseText.h"

namespace fuzzres {

inline bool ReadDocument(const uint8_t* data, size_t size, qoz::res::CRes& out) {
  {
    qoz::qot::CMemInputStream in(data, static_cast<qoz::u32>(size));
    qoz::res::IOReader reader;
    if (reader.Load(&in, out)) return true;
  }
  out.Clear();
  qoz::qot::CMemInputStream in(data, static_cast<qoz::u32>(size));
  qoz::res::EditRes tree;
  if (!qoz::res::ParseTextToEditRes(&in, tree)) return false;
  return qoz::res::EditRes::ToRes(tree, out);
}

}  // namespace fuzzres
