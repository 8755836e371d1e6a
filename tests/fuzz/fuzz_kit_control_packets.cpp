// The control messages a kit peer reads from its peers: the two time-out messages (136, 145), a
// statistics request (137) as the statistics plug-in takes it and the answer (138) as a monitor
// reads it, the balance configuration answer (133), the cloud's "CloudConnCount" row, and any
// message as the traffic log names it. Each is read only when all of its bytes are there, and what
// is read writes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "com/kit/ControlMessages.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/PacketLogger.h"
#include "com/kit/RakPeer.h"
#include "com/kit/Statistics_Server.h"
#include "com/kit/Table.h"

using namespace qoz;
using namespace qoz::com::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const u32 n = u32(size);
  u8 id = 0;
  u32 first = 0, second = 0;
  if (ReadSetTimeOut(data, n, &id, &first, &second)) {
    BitStream back;
    if (!WriteSetTimeOut(id, first, second, &back) || back.GetNumberOfBytesUsed() != n || std::memcmp(back.GetData(), data, n) != 0)
      abort();
  }
  Table table;
  if (ReadStatisticsResponse(data, n, &table)) {
    if (table.GetColumnCount() > 64) abort();
    BitStream back;
    WriteStatisticsResponse(table, &back);
    Table again;
    if (!ReadStatisticsResponse(back.GetData(), back.GetNumberOfBytesUsed(), &again) || again.GetRowCount() != table.GetRowCount())
      abort();
  }
  TBalanceConfig config;
  if (ReadBalanceConfigResponse(data, n, &config)) {
    if (config.optionCount > 2) abort();
    BitStream back;
    WriteBalanceConfigResponse(config, &back);
    if (back.GetNumberOfBytesUsed() > n || std::memcmp(back.GetData(), data, back.GetNumberOfBytesUsed()) != 0) abort();
  }
  TCloudConnCount row;
  if (ReadCloudConnCount(data, n, &row)) {
    u8 back[kCloudConnCountBytes];
    WriteCloudConnCount(row, back);
    if (std::memcmp(back, data, kCloudConnCountBytes) != 0) abort();
  }

  // A request as the plug-in takes it, detached: taken without an answer.
  u8* bytes = static_cast<u8*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(bytes, data, size);
  Packet packet;
  packet.data = bytes;
  packet.length = n;
  packet.bitSize = n * 8;
  packet.systemAddress = SystemAddress("127.0.0.1", 1);
  static Statistics_Server* stats = new Statistics_Server;
  const PluginReceiveResult taken = stats->OnReceive(&packet);
  if ((taken == RR_CONTINUE_PROCESSING) == (n >= 1 && data[0] == ID_GET_STATISTICS)) abort();

  // Every message and datagram as the traffic log forms its line (the console discarded).
  static PacketLogger* log = [] {
    // Lines are formed at level 3; the file cannot be made (a folder under /dev/null), so the
    // fuzzer fills no disk.
    setenv("QOZ_SAVE_DIR", "/dev/null/kit_fuzz/", 1);
    PacketLogger* l = new PacketLogger;
    l->SetConsole(nullptr);
    l->SetLogLevel(3);
    return l;
  }();
  log->SetPrintID(n % 2 == 0);
  InternalPacket message;
  message.data = bytes;
  message.dataBitLength = n * 8;
  message.reliability = PacketReliability(n % 9);
  log->OnInternalPacket(message, n, packet.systemAddress, packet.systemAddress, 0, n % 3 == 0);
  log->OnDirectSocketReceive(bytes, n * 8, packet.systemAddress, packet.systemAddress);
  log->OnPushBackPacket(bytes, n * 8, packet.systemAddress, packet.systemAddress);
  std::free(bytes);
  return 0;
}
