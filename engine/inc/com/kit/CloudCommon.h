#pragma once
// What the kit's cloud server and cloud client share: rows of bytes posted under a key (a text and
// a number) by a client to a server, and read back by key. On the wire (bit stream):
//   key            [RakString primary key][u32 secondary key]
//   post 113       [u8][key][u32 bytes][bytes]
//   release 114    [u8][u16 keys][keys]
//   get 115        [u8][u16 keys][keys][u32 most rows, 0 for all]
//   get answer 116 [u8][u16 keys][keys][u32 most rows][u32 rows][per row: key, client GUID, client
//                  address, server GUID, server address, u32 bytes, bytes]
//   balance request 132 [u8]; answer 133 [u8][u64 minimum fill][u32 servers per zone][u32 pings per
//                  server], or 141 [u8] while the server does not balance
//   get not ready 142 [u8]
// Readers check every count against the bits left, and take at most the bounds below.
#include <string>
#include <vector>

#include "com/kit/BitStream.h"

namespace qoz::com::kit {

struct CloudKey {
  std::string primaryKey;
  u32 secondaryKey = 0;

  bool operator==(const CloudKey& o) const { return secondaryKey == o.secondaryKey && primaryKey == o.primaryKey; }
  bool operator<(const CloudKey& o) const {
    return primaryKey != o.primaryKey ? primaryKey < o.primaryKey : secondaryKey < o.secondaryKey;
  }
  void Serialize(BitStream* bs) const;
  bool Deserialize(BitStream* bs);
};

struct CloudQuery {
  std::vector<CloudKey> keys;
  u32 maxRowsToReturn = 0;

  void Serialize(BitStream* bs) const;
  bool Deserialize(BitStream* bs);
};

struct CloudQueryRow {
  CloudKey key;
  std::vector<u8> data;
  RakNetGUID clientGUID;
  SystemAddress clientSystemAddress;
  RakNetGUID serverGUID;
  SystemAddress serverSystemAddress;
};

struct CloudQueryResult {
  CloudQuery cloudQuery;
  std::vector<CloudQueryRow> rowsReturned;
};

namespace cloud {
// Bounds of what a peer may make a server hold, and of what a reader takes.
constexpr u32 kMaxKeyChars = 255;
constexpr u32 kMaxKeysPerRequest = 64;
constexpr u32 kMaxRowBytes = 4096;
constexpr u32 kMaxRowsPerClient = 64;
constexpr u32 kMaxRows = 8192;
// The balance configuration a server sends unless told otherwise, and what a client takes for the
// values an answer leaves out.
constexpr u64 kDefaultMinFill = 128;
constexpr u32 kDefaultServersPerZone = 3;
constexpr u32 kDefaultPingsPerServer = 10;
constexpr u32 kAnswerDefaultFirst = 1;
constexpr u32 kAnswerDefaultSecond = 10;

struct TBalanceConfig {
  u64 minFill = 0;
  u32 first = kAnswerDefaultFirst;
  u32 second = kAnswerDefaultSecond;
};
// The body of 133 after its id: the 64-bit value, then each 32-bit value when 32 more bits are
// there. False when even the 64-bit value is missing.
bool ReadBalanceConfig(const u8* data, u32 length, TBalanceConfig& out);
// A get answer (116, id included); false, and the result empty, for anything malformed.
bool ReadGetResponse(const u8* data, u32 length, CloudQueryResult& out);
}  // namespace cloud

}  // namespace qoz::com::kit
