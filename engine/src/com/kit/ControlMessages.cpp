#include "com/kit/ControlMessages.h"

#include "com/kit/BitStream.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/Table.h"

namespace qoz::com::kit {

bool WriteSetTimeOut(u8 id, u32 first, u32 second, BitStream* out) {
  if (!out || (id != ID_SET_TIME_OUT && id != ID_SET_TIME_OUT_FOR_ALL)) return false;
  out->Write(id);
  out->Write(first);
  out->Write(second);
  return true;
}

bool ReadSetTimeOut(const u8* data, u32 length, u8* id, u32* first, u32* second) {
  if (!data || length != kSetTimeOutBytes || (data[0] != ID_SET_TIME_OUT && data[0] != ID_SET_TIME_OUT_FOR_ALL)) return false;
  BitStream in(data, length, false);
  u8 read = 0;
  u32 a = 0, b = 0;
  if (!in.Read(read) || !in.Read(a) || !in.Read(b)) return false;
  if (id) *id = read;
  if (first) *first = a;
  if (second) *second = b;
  return true;
}

bool IsStatisticsRequest(const u8* data, u32 length) { return data && length >= 1 && data[0] == ID_GET_STATISTICS; }

void WriteStatisticsResponse(const Table& table, BitStream* out) {
  out->Write(u8(ID_RESPONSE_STATISTICS));
  Table::SerializeTable(table, out);
}

bool ReadStatisticsResponse(const u8* data, u32 length, Table* table, u32 maxColumns) {
  if (!table) return false;
  table->Clear();
  if (!data || length < 1 || data[0] != ID_RESPONSE_STATISTICS) return false;
  BitStream in(data, length, false);
  in.IgnoreBits(8);
  return Table::DeserializeTable(&in, table, maxColumns);
}

namespace {
void PutLe32(u8* out, u32 v) {
  for (u32 k = 0; k < 4; ++k) out[k] = u8(v >> (8 * k));
}
u32 GetLe32(const u8* in) { return u32(in[0]) | u32(in[1]) << 8 | u32(in[2]) << 16 | u32(in[3]) << 24; }
}  // namespace

void WriteCloudConnCount(const TCloudConnCount& row, u8 (&out)[kCloudConnCountBytes]) {
  const u32 values[5] = {row.zone, row.allowedIncoming, row.players, row.proxies, row.reserved};
  for (u32 k = 0; k < 5; ++k) PutLe32(out + 4 * k, values[k]);
}

bool ReadCloudConnCount(const u8* data, u32 length, TCloudConnCount* out) {
  if (!data || !out || length != kCloudConnCountBytes) return false;
  out->zone = GetLe32(data);
  out->allowedIncoming = GetLe32(data + 4);
  out->players = GetLe32(data + 8);
  out->proxies = GetLe32(data + 12);
  out->reserved = GetLe32(data + 16);
  return true;
}

void WriteBalanceConfigResponse(const TBalanceConfig& config, BitStream* out) {
  out->Write(u8(ID_BALANCE_CONFIG_RESPONSE));
  out->Write(config.value);
  for (u32 k = 0; k < config.optionCount && k < 2; ++k) out->Write(config.options[k]);
}

bool ReadBalanceConfigResponse(const u8* data, u32 length, TBalanceConfig* out) {
  if (!data || !out || length < 1 + 8 || data[0] != ID_BALANCE_CONFIG_RESPONSE) return false;
  BitStream in(data, length, false);
  in.IgnoreBits(8);
  TBalanceConfig read;
  if (!in.Read(read.value)) return false;
  while (read.optionCount < 2 && in.Read(read.options[read.optionCount])) ++read.optionCount;
  *out = read;
  return true;
}

}  // namespace qoz::com::kit
