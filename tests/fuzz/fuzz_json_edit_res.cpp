// JSON text to an editable resource, back to JSON, and that text converted again: every text the
// writer prints must parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

namespace {
using namespace qoz;

qot::CUtilTypes* Types() {
  static qot::CUtilTypes* types = [] {
    auto* t = new qot::CUtilTypes();
    qot::FillFormatConverters(*t);
    return t;
  }();
  return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Types();
  const std::string text(reinterpret_cast<const char*>(data), size);
  res::EditRes first;
  if (qot::JSONToEditRes(&first, text.c_str()) != 1) return 0;
  qot::CDynamicMemOutputStream out;
  if (qot::EditResToJSON(&out, first.GetRoot(), (size & 1) != 0) != 1) abort();
  res::EditRes second;
  if (qot::JSONToEditRes(&second, reinterpret_cast<const char*>(out.mData)) != 1) abort();
  qot::CDynamicMemOutputStream again;
  qot::EditResToJSON(&again, second.GetRoot(), false);
  return 0;
}
