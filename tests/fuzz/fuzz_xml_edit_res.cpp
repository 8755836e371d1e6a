// XML text parsed, converted to an editable resource, written back as XML and that text parsed and
// converted again.
#include <cstddef>
#include <cstdint>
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

void Convert(std::string text, res::EditRes& edit) {
  qot::TXMLDocument* doc = qot::CreateXMLDocument();
  if (doc && qot::ParseXML(text.data(), doc) == 1) qot::XMLToEditRes(&edit, doc);
  qot::DestroyXMLDocument(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Types();
  res::EditRes first;
  Convert(std::string(reinterpret_cast<const char*>(data), size), first);
  qot::CDynamicMemOutputStream out;
  if (qot::EditResToXML(&out, first.GetRoot()) != 1) return 0;
  res::EditRes second;
  Convert(std::string(reinterpret_cast<const char*>(out.mData)), second);
  return 0;
}
