// "IPsBackup.dat" is outside data on disk: whatever it holds (a binary resource or its text form),
// only a version 1.1 backup with all six continents is read, only into servers the configuration
// names, each keeping at most its bound of dotted IPv4 addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzGameDocument.h"
#include "Social/ntp/CNTP.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "sal/net/socket.h"

using namespace qoz;
using social::ntp::CNTP;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes backup;
  if (!fuzzres::ReadGameDocument(data, size, backup)) return 0;
  static const std::string kConfig =
      "{ .NTPServersByContinent { .Africa [ ] .Asia [ a1 host ] .Europe [ eu1 \"127.0.0.1\" eu2 host ] "
      ".NAmerica [ ] .Oceania [ ] .SAmerica [ ] } }";
  res::CRes config;
  qot::CMemInputStream in(kConfig.data(), u32(kConfig.size()));
  if (!res::ParseTextToRes(&in, config)) std::abort();
  // A client of its own, destroyed without writing a backup: the target never touches the disk.
  CNTP own;
  CNTP* client = &own;
  client->LoadConfiguration(resLock(&config));
  client->MergeBackup(resLock(&backup));
  for (u32 c = 0; c < CNTP::kContinentCount; ++c) {
    if (client->GetServers(c).size() > CNTP::kMaxServers) std::abort();
    for (const auto& server : client->GetServers(c)) {
      if (server.mAddresses.size() > CNTP::kMaxAddresses) std::abort();
      for (const auto& address : server.mAddresses)
        if (!sal::ParseIPv4(address.c_str(), nullptr)) std::abort();
    }
  }
  return 0;
}
