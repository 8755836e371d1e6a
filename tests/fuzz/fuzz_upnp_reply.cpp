// Device descriptions and SOAP replies as a gateway sends them: the XML read into an editable
// resource, then the description's services and the reply's fields taken from it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "com/upnp/UPnPText.h"
#include "qot/ptable/CUtilTypes.h"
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
  std::string text(reinterpret_cast<const char*>(data), size);
  res::EditRes edit;
  qot::TXMLDocument* doc = qot::CreateXMLDocument();
  if (doc && qot::ParseXML(text.data(), doc) == 1) qot::XMLToEditRes(&edit, doc);
  qot::DestroyXMLDocument(doc);
  qot::TUPnPDescription description;
  qot::ReadDeviceDescription(edit.GetRoot(), 8, description);
  if (description.mServices.size() > 8 || strnlen(description.mUrlBase, 128) == 128) abort();
  for (const qot::TUPnPService& s : description.mServices)
    if (strnlen(s.mControlUrl, 128) == 128 || strnlen(s.mServiceType, 128) == 128) abort();
  qot::TUPnPReply reply;
  qot::ReadSoapReply(edit.GetRoot(), reply);
  if (strnlen(reply.mInternalClient, 64) == 64 || strnlen(reply.mConnectionStatus, 64) == 64) abort();
  return 0;
}
