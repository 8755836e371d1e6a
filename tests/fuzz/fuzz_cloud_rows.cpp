// What a cloud server sends a client: the first byte picks the reader (even: a get answer as the
// discovery plug-in reports it, odd: a balance configuration), the rest is the packet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "com/kit/CDNCloudClientPlugin.h"
#include "com/kit/MessageIdentifiers.h"

using namespace qoz;
using namespace qoz::com::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  std::vector<u8> packet(data + 1, data + size);
  if (data[0] & 1) {
    cloud::TBalanceConfig config;
    cloud::ReadBalanceConfig(packet.data(), u32(packet.size()), config);
    return 0;
  }
  if (!packet.empty()) packet[0] = ID_CLOUD_GET_RESPONSE;
  std::vector<TCloudConnResult> rows;
  CDNCloudClientPlugin::ReadRows(packet.data(), u32(packet.size()), (data[0] & 2) != 0, (data[0] & 4) != 0, rows);
  if (rows.size() > CDNCloudClientPlugin::kMaxReportedRows) __builtin_trap();
  return 0;
}
