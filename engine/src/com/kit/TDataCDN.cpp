#include "com/kit/TDataCDN.h"

#include "sal/clock.h"

namespace qoz::com::kit {

namespace {

void PutLE(u8* p, u64 v, u32 bytes) {
  for (u32 i = 0; i < bytes; ++i) p[i] = u8(v >> (8 * i));
}

u64 GetLE(const u8* p, u32 bytes) {
  u64 v = 0;
  for (u32 i = 0; i < bytes; ++i) v |= u64(p[i]) << (8 * i);
  return v;
}

// The address's four network-order bytes, each inverted, then the port big-endian.
void PutAddress(u8* p, const SystemAddress& a) {
  p[0] = u8(~(a.address >> 24)), p[1] = u8(~(a.address >> 16)), p[2] = u8(~(a.address >> 8)), p[3] = u8(~a.address);
  p[4] = u8(a.port >> 8), p[5] = u8(a.port);
}

SystemAddress GetAddress(const u8* p) {
  const u32 address = u32(u8(~p[0])) << 24 | u32(u8(~p[1])) << 16 | u32(u8(~p[2])) << 8 | u32(u8(~p[3]));
  return SystemAddress(address, u16(u16(p[4]) << 8 | p[5]));
}

}  // namespace

TDataCDN::TDataCDN() { Clear(); }

void TDataCDN::Clear() {
  mGuid = UNASSIGNED_RAKNET_GUID;
  mAddress = UNASSIGNED_SYSTEM_ADDRESS;
  mTime = sal::TDateTime();
  mAddresses.clear();
}

u32 TDataCDN::Serialize(u8* buffer, u32 capacity) {
  sal::TDateTime now;
  sal::GetUtcDateTime(now);
  return Serialize(buffer, capacity, now.ToSeconds());
}

u32 TDataCDN::Serialize(u8* buffer, u32 capacity, u64 unixSeconds) {
  mTime.FromSeconds(unixSeconds);
  if (!buffer || capacity < kHeaderBytes) return 0;
  PutLE(buffer, mGuid.g, 8);
  PutAddress(buffer + 8, mAddress);
  PutLE(buffer + 14, unixSeconds, 8);
  PutLE(buffer + 22, mAddresses.size(), 4);
  u32 at = kHeaderBytes;
  for (const SystemAddress& a : mAddresses) {
    if (at + kEntryBytes >= capacity) break;
    PutAddress(buffer + at, a);
    at += kEntryBytes;
  }
  return at;
}

void TDataCDN::Deserialize(const u8* data, u32 length) {
  Clear();
  if (!data || length < kHeaderBytes) return;
  mGuid = RakNetGUID(GetLE(data, 8));
  mAddress = GetAddress(data + 8);
  mTime.FromSeconds(GetLE(data + 14, 8));
  const u32 count = u32(GetLE(data + 22, 4));
  // The count is checked against the bytes there before anything is taken for it.
  if (count > (length - kHeaderBytes) / kEntryBytes) {
    Clear();
    return;
  }
  mAddresses.reserve(count);
  for (u32 i = 0; i < count; ++i) mAddresses.push_back(GetAddress(data + kHeaderBytes + i * kEntryBytes));
}

bool TDataCDN::Contains(const SystemAddress& address) const {
  for (const SystemAddress& a : mAddresses)
    if (a == address) return true;
  return false;
}

void TDataCDN::Remove(const SystemAddress& address) {
  for (u32 i = 0; i < mAddresses.size();)
    if (mAddresses[i] == address) mAddresses.erase(mAddresses.begin() + i);
    else ++i;
}

}  // namespace qoz::com::kit
