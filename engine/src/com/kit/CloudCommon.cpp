#include "com/kit/CloudCommon.h"

#include "com/kit/MessageIdentifiers.h"

namespace qoz::com::kit {

void CloudKey::Serialize(BitStream* bs) const {
  const u32 n = u32(primaryKey.size()) < cloud::kMaxKeyChars ? u32(primaryKey.size()) : cloud::kMaxKeyChars;
  bs->Write(u16(n));
  bs->Write(primaryKey.data(), n);
  bs->Write(secondaryKey);
}

bool CloudKey::Deserialize(BitStream* bs) {
  u16 n = 0;
  if (!bs->Read(n) || n > cloud::kMaxKeyChars || u32(n) * 8 > bs->GetNumberOfUnreadBits()) return false;
  char text[cloud::kMaxKeyChars];
  if (n && !bs->Read(text, n)) return false;
  primaryKey.assign(text, n);
  return bs->Read(secondaryKey);
}

void CloudQuery::Serialize(BitStream* bs) const {
  const u32 n = u32(keys.size()) < cloud::kMaxKeysPerRequest ? u32(keys.size()) : cloud::kMaxKeysPerRequest;
  bs->Write(u16(n));
  for (u32 i = 0; i < n; ++i) keys[i].Serialize(bs);
  bs->Write(maxRowsToReturn);
}

bool CloudQuery::Deserialize(BitStream* bs) {
  keys.clear();
  u16 n = 0;
  if (!bs->Read(n) || n > cloud::kMaxKeysPerRequest) return false;
  keys.resize(n);
  for (CloudKey& k : keys)
    if (!k.Deserialize(bs)) return false;
  return bs->Read(maxRowsToReturn);
}

namespace cloud {

bool ReadBalanceConfig(const u8* data, u32 length, TBalanceConfig& out) {
  out = TBalanceConfig();
  if (!data || length < 1) return false;
  BitStream bs(data + 1, length - 1, false);
  if (!bs.Read(out.minFill)) return false;
  if (!bs.Read(out.first)) out.first = kAnswerDefaultFirst;
  if (!bs.Read(out.second)) out.second = kAnswerDefaultSecond;
  return true;
}

bool ReadGetResponse(const u8* data, u32 length, CloudQueryResult& out) {
  out = CloudQueryResult();
  if (!data || length < 1 || data[0] != ID_CLOUD_GET_RESPONSE) return false;
  BitStream bs(data + 1, length - 1, false);
  u32 rows = 0;
  // The smallest row: a key of an empty text, two GUIDs, two addresses and a length.
  constexpr u32 kMinRowBits = (2 + 4) * 8 + 2 * 64 + 2 * BitStream::kSystemAddressBits + 32;
  if (!out.cloudQuery.Deserialize(&bs) || !bs.Read(rows) || rows > kMaxRows ||
      u64(rows) * kMinRowBits > bs.GetNumberOfUnreadBits()) {
    out = CloudQueryResult();
    return false;
  }
  out.rowsReturned.resize(rows);
  for (CloudQueryRow& row : out.rowsReturned) {
    u32 bytes = 0;
    if (!row.key.Deserialize(&bs) || !bs.Read(row.clientGUID) || !bs.Read(row.clientSystemAddress) ||
        !bs.Read(row.serverGUID) || !bs.Read(row.serverSystemAddress) || !bs.Read(bytes) || bytes > kMaxRowBytes ||
        u64(bytes) * 8 > bs.GetNumberOfUnreadBits()) {
      out = CloudQueryResult();
      return false;
    }
    row.data.resize(bytes);
    if (bytes && !bs.Read(reinterpret_cast<char*>(row.data.data()), bytes)) {
      out = CloudQueryResult();
      return false;
    }
  }
  return true;
}

}  // namespace cloud

}  // namespace qoz::com::kit
