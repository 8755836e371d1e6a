#pragma once
// What the store vouches for when a purchase completes or is restored: the transaction's id and a
// receipt the store signed. The receipt is the text
//   quillbrawler-receipt/1;<device>;<product id>;<transaction id>;<Unix seconds>
// and its signature the store's Ed25519 signature over those bytes, as 128 hex digits. A receipt is
// good only for the device, product and transaction it names, and only with the store's public key.
#include "qot/dtl/string.h"
#include "qot/types.h"

namespace qoz {

struct TStoreReceipt {
  dtl::string mProductId;
  dtl::string mTransaction;
  dtl::string mReceipt;
  dtl::string mSignature;
};

// Longer receipts and signatures are no receipts of this store.
constexpr u32 kMaxStoreReceipt = 1024;
constexpr u32 kStoreReceiptKeySize = 32;

// 64 hex digits (either case) into the key; false, the key untouched, for anything else.
bool ReadStoreReceiptKey(const char* hex, u8 (&key)[kStoreReceiptKeySize]);

// True when the signature is the key's over the receipt, and the receipt names this device, the
// receipt's product and its transaction (a non-empty one).
bool VerifyStoreReceipt(const u8 (&key)[kStoreReceiptKeySize], const TStoreReceipt& receipt, const char* deviceId);

}  // namespace qoz
