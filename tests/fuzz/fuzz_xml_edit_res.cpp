// XML text parsed, converted to an editable resource, written back as XML and that text parsed and
// converted again. Whatever converts must write back, and the text written must convert and write
// back again: the reader and the writer agree on what a document may be (depth included). The texts
// need not be equal: elements named "Value" or "Attributes" fold into their parent's text and
// attributes on the way.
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

bool Convert(std::string text, res::EditRes& edit) {
  qot::TXMLDocument* doc = qot::CreateXMLDocument();
  const bool ok = doc && qot::ParseXML(text.data(), doc) == 1 && qot::XMLToEditRes(&edit, doc) == 1;
  qot::DestroyXMLDocument(doc);
  return ok;
}

std::string Write(res::EditRes& edit) {
  qot::CDynamicMemOutputStream out;
  if (qot::EditResToXML(&out, edit.GetRoot()) != 1 || !out.mData) __builtin_trap();
  return std::string(reinterpret_cast<const char*>(out.mData));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Types();
  res::EditRes first;
  if (!Convert(std::string(reinterpret_cast<const char*>(data), size), first)) return 0;
  const std::string text = Write(first);
  res::EditRes second;
  if (!Convert(text, second)) __builtin_trap();
  Write(second);
  return 0;
}
