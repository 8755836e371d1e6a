// XML text parsed, converted to an editable resource, written back as XML and that text parsed and
// converted again. Whatever converts must write back, and the text written must convert and write
// back again: the reader and the writer agree on what a document may be (depth included). The texts
// need not be equal: elements named "Value" or "Attributes" fold into their parent's text and
// attributes on the way. The first conversion builds each element's contents at once; converted
// node by node through the catalogue, the same text must give the same tree, cell for cell.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "../support/EditResSame.h"

namespace {
using namespace qoz;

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
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The catalogue constructed last is the current one: this file's own converters, then the same
  // converters behind forwarding ones (which convert node by node).
  qot::CUtilTypes own;
  qot::FillFormatConverters(own);
  res::EditRes first;
  if (!Convert(input, first)) return 0;
  const std::string text = Write(first);
  res::EditRes second;
  if (!Convert(text, second)) __builtin_trap();
  Write(second);
  test::CForwardingXMLConverters forwarding(own);
  res::EditRes nodeByNode;
  if (!Convert(input, nodeByNode) || !test::EditResDifference(first, nodeByNode).empty()) __builtin_trap();
  return 0;
}
