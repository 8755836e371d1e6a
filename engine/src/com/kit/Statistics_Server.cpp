#include "com/kit/Statistics_Server.h"

#include <cctype>
#include <cstring>

#include "com/kit/ControlMessages.h"
#include "com/kit/MessageIdentifiers.h"
#include "sal/device.h"
#include "sal/net/interfaces.h"

namespace qoz::com::kit {
namespace {

void PutLe32(u8* out, u32 v) {
  for (u32 k = 0; k < 4; ++k) out[k] = u8(v >> (8 * k));
}

u32 FloatBits(float f) {
  u32 bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// The first 16 words of the record, little-endian, in field order.
void StatisticsBytes(const RakNetStatistics& s, u8 (&out)[Statistics_Server::kStatisticsBytes]) {
  const u32 words[16] = {s.bytesReceivedTotal,        s.bytesSentTotal,         s.userBytesSentTotal,
                         s.bytesResentTotal,          s.bytesReceivedLastSecond, s.bytesSentLastSecond,
                         s.bytesResentLastSecond,     s.maxBytesReceivedPerSecond, s.maxBytesSentPerSecond,
                         s.maxBytesResentPerSecond,   FloatBits(s.packetLossTotal), FloatBits(s.packetLossLastSecond),
                         s.messagesReceivedTotal,     s.messagesSentTotal,      s.messagesWaitingForAck,
                         s.connectionSeconds};
  for (u32 k = 0; k < 16; ++k) PutLe32(out + 4 * k, words[k]);
}

bool SameText(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

}  // namespace

Statistics_Server::Statistics_Server() { SetMonitors(kDefaultMonitors); }

u32 Statistics_Server::Column(const char* name, Table::ColumnType type) {
  const u32 index = mTable.ColumnIndex(name);
  return index != Table::kNoColumn ? index : mTable.AddColumn(name, type);
}

Table::Row* Statistics_Server::GetRow() {
  if (Table::Row* row = mTable.GetRowByID(kRowId)) return row;
  return mTable.AddRow(kRowId);
}

void Statistics_Server::OnAttach() {
  mRefresh.Start(kRefreshMs, kRefreshChecks);
  mRefreshing = true;
  char host[512] = {};
  if (!sal::GetHostName(host, s32(sizeof(host)))) host[0] = 0;
  const u32 column = Column("hostname", Table::STRING);
  Column("statistics", Table::BINARY);
  Column("memfree", Table::NUMERIC);
  Column("memtotal", Table::NUMERIC);
  GetRow();
  mTable.UpdateCell(kRowId, column, host);
}

void Statistics_Server::Refresh() {
  RakPeer* peer = GetRakPeerInterface();
  RakNetStatistics total;
  if (peer && peer->GetTotalStatistics(&total)) {
    mStatistics = total;
    u8 bytes[kStatisticsBytes];
    StatisticsBytes(total, bytes);
    sal::TMemoryStatus memory{};
    sal::GetMemoryStatus(memory);
    const u32 statistics = Column("statistics", Table::BINARY);
    const u32 memfree = Column("memfree", Table::NUMERIC);
    const u32 memtotal = Column("memtotal", Table::NUMERIC);
    GetRow();
    mTable.UpdateCell(kRowId, statistics, kStatisticsBytes, reinterpret_cast<const char*>(bytes));
    mTable.UpdateCell(kRowId, memfree, double(memory.mFree));
    mTable.UpdateCell(kRowId, memtotal, double(memory.mTotal));
  }
  mRefresh.Restart();
}

void Statistics_Server::Update() {
  if (mRefreshing && mRefresh.HasExpired()) Refresh();
}

PluginReceiveResult Statistics_Server::OnReceive(Packet* packet) {
  if (!packet || !IsStatisticsRequest(packet->data, packet->length)) return RR_CONTINUE_PROCESSING;
  RakPeer* peer = GetRakPeerInterface();
  // Only a monitor on the list hears anything; the request is taken either way.
  if (!peer || packet->wasGeneratedLocally || !IsMonitor(packet->systemAddress)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (mCloseMonitor) {
    mCloseMonitor = false;
    peer->CloseConnection(AddressOrGUID(packet->guid), false, 0, LOW_PRIORITY);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  BitStream answer;
  WriteStatisticsResponse(mTable, &answer);
  peer->Send(&answer, IMMEDIATE_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(packet->guid), false);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void Statistics_Server::OnRakPeerShutdown() { mCloseMonitor = false; }

s32 Statistics_Server::OnCommand(const char* command) {
  if (command && SameText(command, kCloseCommand)) {
    mCloseMonitor = true;
    return 1;
  }
  // Any value but 1: a comparison's difference could otherwise read as "taken".
  return -1;
}

bool Statistics_Server::SetMonitors(const char* list) {
  if (!list) return false;
  std::vector<TNet> nets;
  const char* c = list;
  for (;;) {
    while (*c == ';' || *c == ',' || *c == ' ' || *c == '\t') ++c;
    if (!*c) break;
    char entry[40];
    u32 n = 0;
    while (*c && *c != ';' && *c != ',' && *c != ' ' && *c != '\t') {
      if (n + 1 >= sizeof(entry)) return false;
      entry[n++] = *c++;
    }
    entry[n] = 0;
    u32 bits = 32;
    if (char* slash = std::strchr(entry, '/')) {
      *slash = 0;
      const char* digits = slash + 1;
      if (!*digits || std::strlen(digits) > 2) return false;
      bits = 0;
      for (const char* d = digits; *d; ++d) {
        if (*d < '0' || *d > '9') return false;
        bits = bits * 10 + u32(*d - '0');
      }
      if (bits > 32) return false;
    }
    SystemAddress address;
    if (std::strchr(entry, ':') || std::strchr(entry, '|') || !address.FromString(entry)) return false;
    const u32 mask = bits == 0 ? 0 : ~u32(0) << (32 - bits);
    nets.push_back({address.address & mask, mask});
  }
  if (nets.empty()) return false;
  mMonitors = std::move(nets);
  return true;
}

bool Statistics_Server::IsMonitor(const SystemAddress& address) const {
  for (const TNet& net : mMonitors)
    if ((address.address & net.mask) == net.address) return true;
  return false;
}

}  // namespace qoz::com::kit
