// Local service discovery reads what anyone on the LAN sends: the first byte chooses a multicast
// announcement (bit 0 clear: the rest is the document after the multicast header) or a DNS
// service discovery TXT record (bit 0 set: user data gathered from its "userdata_%d" keys). Either
// must be read within its bytes, and what it gives must merge and save.
#include <cstdint>
#include <cstdlib>

#include "com/zeroconf/CNetZeroConfDnsSd.h"
#include "com/zeroconf/CNetZeroConfServiceBrowserMCastImp.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/UtilTypesFill.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sHolder = CreatePropHolder();
  static qot::CUtilTypes* sTypes = [] {
    auto* types = new qot::CUtilTypes();
    res::FillUtilTypes(*types);
    return types;
  }();
  if (!sHolder || !sTypes || size < 1 || size > 70000) return 0;
  const u8* body = data + 1;
  const u32 length = u32(size - 1);
  CPropTable table;
  if ((data[0] & 1) == 0) {
    sal::TServiceInfo info;
    if (sal::ReadZeroConfAnnouncement(body, length, "10.0.0.9", qot::HashStringNS("_qvagamev1._tcp"), info)) {
      if (info.mHost[sizeof(info.mHost) - 1] != 0) abort();
      CPropTable::Merge(table, info.mUserData);
    }
  } else {
    char text[sal::kUserDataMaxText + 1];
    if (sal::GatherUserDataText(body, length, text, sizeof(text)) && text[sal::kUserDataMaxText] != 0 &&
        __builtin_strlen(text) > sal::kUserDataMaxText)
      abort();
    sal::ReadUserDataTxt(body, length, table);
  }
  sal::TTxtRecord txt;
  sal::BuildUserDataTxt(table, txt);
  return 0;
}
