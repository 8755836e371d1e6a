#pragma once
// The game's and servers' control messages on the kit, read and written in one place. Every reader
// checks the length before it reads a field.
//   ID_SET_TIME_OUT (136), ID_SET_TIME_OUT_FOR_ALL (145)  [u8 id][u32 value][u32 value], network order
//   ID_GET_STATISTICS (137)                               [u8 137], anything after it is ignored
//   ID_RESPONSE_STATISTICS (138)                          [u8 138][table as Table::SerializeTable writes it]
//   ID_BALANCE_CONFIG_RESPONSE (133)                      [u8 133][u64][optional u32][optional u32], network order
//   the cloud row "CloudConnCount"                        five u32, little-endian (20 bytes): zone, allowed
//                                                         incoming connections, players, UDP proxy servers, 0
#include "com/kit/KitTypes.h"

namespace qoz::com::kit {

class BitStream;
class Table;

constexpr u32 kSetTimeOutBytes = 1 + 4 + 4;
constexpr u32 kCloudConnCountBytes = 20;
constexpr const char* kCloudConnCountKey = "CloudConnCount";

// The message of 136 or 145; false for another id.
bool WriteSetTimeOut(u8 id, u32 first, u32 second, BitStream* out);
// Only a message of 136 or 145 at its exact size; the id goes to *id.
bool ReadSetTimeOut(const u8* data, u32 length, u8* id, u32* first, u32* second);

bool IsStatisticsRequest(const u8* data, u32 length);
void WriteStatisticsResponse(const Table& table, BitStream* out);
// False (the table left empty) when the bytes are not a whole response of at most maxColumns columns.
bool ReadStatisticsResponse(const u8* data, u32 length, Table* table, u32 maxColumns = 64);

struct TCloudConnCount {
  u32 zone = 0;
  u32 allowedIncoming = 0;
  u32 players = 0;
  u32 proxies = 0;
  u32 reserved = 0;
};
void WriteCloudConnCount(const TCloudConnCount& row, u8 (&out)[kCloudConnCountBytes]);
// Only a block of exactly 20 bytes.
bool ReadCloudConnCount(const u8* data, u32 length, TCloudConnCount* out);

struct TBalanceConfig {
  u64 value = 0;
  u32 optionCount = 0;  // 0, 1 or 2 of the optional values present
  u32 options[2] = {};
};
void WriteBalanceConfigResponse(const TBalanceConfig& config, BitStream* out);
// [u8 133][u64] and up to two u32 after it, each only when all of its bytes are there.
bool ReadBalanceConfigResponse(const u8* data, u32 length, TBalanceConfig* out);

}  // namespace qoz::com::kit
