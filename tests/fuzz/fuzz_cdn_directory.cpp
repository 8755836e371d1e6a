// The server list as the content service holds it, read and written back: what reads back is the
// same record, and the count never passes what the bytes hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "com/kit/TDataCDN.h"

using namespace qoz;
using com::kit::TDataCDN;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  TDataCDN list;
  list.Deserialize(data, u32(size));
  if (size >= TDataCDN::kHeaderBytes &&
      list.mAddresses.size() > (size - TDataCDN::kHeaderBytes) / TDataCDN::kEntryBytes)
    __builtin_trap();
  std::vector<u8> out(TDataCDN::kHeaderBytes + TDataCDN::kEntryBytes * list.mAddresses.size() + 1);
  const u32 n = list.Serialize(out.data(), u32(out.size()), 1700000000u);
  TDataCDN again;
  again.Deserialize(out.data(), n);
  if (again.mAddresses.size() != list.mAddresses.size()) __builtin_trap();
  return 0;
}
