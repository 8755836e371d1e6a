#include "gut/online/StoreReceipt.h"

#include "sal/crt.h"
#include "sal/net/signature.h"

namespace qoz {

namespace {

constexpr char kReceiptTag[] = "quillbrawler-receipt/1";

s32 HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 2 * n hex digits.
bool ReadHex(const char* hex, u8* out, u32 n) {
  if (!hex) return false;
  for (u32 i = 0; i < n; ++i) {
    const s32 high = hex[2 * i] ? HexDigit(hex[2 * i]) : -1;
    const s32 low = high >= 0 && hex[2 * i + 1] ? HexDigit(hex[2 * i + 1]) : -1;
    if (low < 0) return false;
    out[i] = u8(high * 16 + low);
  }
  return hex[2 * n] == '\0';
}

// The field of the receipt between the separators; the last one runs to the end.
bool FieldIs(const char* begin, const char* end, const char* expected) {
  const u32 length = u32(end - begin);
  return sal::StrLen(expected) == length && sal::MemCmp(begin, expected, length) == 0;
}

}  // namespace

bool ReadStoreReceiptKey(const char* hex, u8 (&key)[kStoreReceiptKeySize]) {
  u8 read[kStoreReceiptKeySize];
  if (!ReadHex(hex, read, kStoreReceiptKeySize)) return false;
  for (u32 i = 0; i < kStoreReceiptKeySize; ++i) key[i] = read[i];
  return true;
}

bool VerifyStoreReceipt(const u8 (&key)[kStoreReceiptKeySize], const TStoreReceipt& receipt, const char* deviceId) {
  const dtl::string& text = receipt.mReceipt;
  if (!deviceId || !deviceId[0] || receipt.mTransaction.empty() || receipt.mProductId.empty() || text.empty() ||
      text.size() > kMaxStoreReceipt)
    return false;
  u8 signature[sal::kEd25519SignatureSize];
  if (!ReadHex(receipt.mSignature.c_str(), signature, sal::kEd25519SignatureSize)) return false;
  // Tag, device, product, transaction, time: four separators, none inside a field.
  const char* fields[6];
  u32 count = 0;
  fields[count++] = text.c_str();
  for (const char* c = text.c_str(); *c; ++c) {
    if (*c != ';') continue;
    if (count == 5) return false;
    fields[count++] = c + 1;
  }
  if (count != 5) return false;
  fields[5] = text.c_str() + text.size() + 1;
  const auto field = [&](u32 i, const char* expected) { return FieldIs(fields[i], fields[i + 1] - 1, expected); };
  if (!field(0, kReceiptTag) || !field(1, deviceId) || !field(2, receipt.mProductId.c_str()) ||
      !field(3, receipt.mTransaction.c_str()))
    return false;
  // The time is whole seconds.
  if (fields[4] == fields[5] - 1) return false;
  for (const char* c = fields[4]; c < fields[5] - 1; ++c)
    if (*c < '0' || *c > '9') return false;
  // The text must be all of the receipt: an embedded zero would let the check see less than was signed.
  if (sal::StrLen(text.c_str()) != text.size()) return false;
  return sal::VerifyEd25519(key, text.c_str(), u32(text.size()), signature);
}

}  // namespace qoz
