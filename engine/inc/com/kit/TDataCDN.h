#pragma once
// The server list that servers publish on the content-delivery service and clients download: who
// published it, when, and the servers' addresses. On the service (integers little-endian unless
// said):
//   0   8      publisher GUID
//   8   4      publisher IPv4 address, its four network-order bytes each inverted
//   12  2      publisher port, big-endian
//   14  8      publish time, Unix seconds (UTC)
//   22  4      address count N
//   26  6 x N  per address: IPv4 address inverted (4 bytes), port big-endian (2 bytes)
#include "com/kit/KitTypes.h"
#include "qot/dtl/vector.h"
#include "sal/TDateTime.h"

namespace qoz::com::kit {

struct TDataCDN {
  static constexpr u32 kHeaderBytes = 26;
  static constexpr u32 kEntryBytes = 6;

  RakNetGUID mGuid;
  SystemAddress mAddress;
  sal::TDateTime mTime;
  dtl::vector<SystemAddress> mAddresses;

  TDataCDN();
  void Clear();
  bool IsEmpty() const { return !mGuid.IsAssigned() && !mAddress.IsAssigned() && mAddresses.empty(); }

  // Stamps the record with the current UTC time and writes it: the header, then the addresses in
  // order while the bytes after each stay below the capacity (the count field holds them all).
  // Answers the bytes written; 0 when the capacity cannot take the header.
  u32 Serialize(u8* buffer, u32 capacity);
  // The same with the time given (Unix seconds).
  u32 Serialize(u8* buffer, u32 capacity, u64 unixSeconds);
  // Reads a list; data shorter than the header, or ending before the N-th address, leaves the empty
  // record. Bytes after the N-th address are ignored.
  void Deserialize(const u8* data, u32 length);

  bool Contains(const SystemAddress& address) const;
  void Remove(const SystemAddress& address);
};

}  // namespace qoz::com::kit
