#pragma once
// The store's receipt key: an Ed25519 private key in a PEM file of the operator's choosing, made (and
// kept readable by its owner only) on first start when the file does not exist. The store signs each
// receipt it hands out with it; the game checks receipts with the public half, which its
// configuration holds as 64 hex digits ("Store" / "ReceiptKey" of GameApp.cfg).
#include <string>

struct evp_pkey_st;

namespace quill::services {

class CStoreSigner {
 public:
  CStoreSigner() = default;
  ~CStoreSigner();
  CStoreSigner(const CStoreSigner&) = delete;
  CStoreSigner& operator=(const CStoreSigner&) = delete;

  // Reads the key, or makes and writes one (owner only) when the file does not exist; false with the
  // reason, also for a key file others than its owner may read or write.
  bool Load(const std::string& path, std::string& error);
  bool IsReady() const { return mKey != nullptr; }
  // The public key as 64 lower-case hex digits; empty without a key.
  std::string PublicHex() const;
  // The signature over the text as 128 lower-case hex digits; empty without a key.
  std::string Sign(const std::string& text) const;

  // The receipt of a purchase: what the signature covers.
  static std::string ReceiptText(const std::string& device, const std::string& product, const std::string& transaction,
                                 long long seconds);

 private:
  evp_pkey_st* mKey = nullptr;
};

}  // namespace quill::services
