// Resource and property-table blocks as a peer sends them: the 20-byte header (length of the saved
// resource, its digest) and whatever follows, read back into a resource and into a table. The first
// byte picks which.
#include <cstdint>
#include <cstdlib>

#include "qot/net/qotNetData.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sHolder = CreatePropHolder();
  if (!sHolder || size < 1 || size > (1u << 20)) return 0;
  const bool table = data[0] & 1;
  const dtl::TTypeIdInfo* type = table ? dtl::TypeId<CPropTable>::Get() : dtl::TypeId<res::CRes>::Get();
  const qotNetData block = qotNetData::CreateWithData(type, qot::kNetDataVariable, data + 1, s32(size - 1));
  if (!block.IsValid()) return 0;
  if (table) {
    CPropTable out;
    block.ToPropTable(out);
  } else {
    res::CRes out;
    block.ToRes(out);
  }
  return 0;
}
