#include "sal/net/signature.h"

#include <openssl/evp.h>

namespace qoz::sal {

bool VerifyEd25519(const u8* publicKey, const void* message, u32 length, const u8* signature) {
  if (!publicKey || (!message && length) || !signature) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, kEd25519KeySize);
  if (!key) return false;
  bool ok = false;
  if (EVP_MD_CTX* context = EVP_MD_CTX_new()) {
    // Ed25519 signs the message itself: no digest is named.
    ok = EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
         EVP_DigestVerify(context, signature, kEd25519SignatureSize, static_cast<const unsigned char*>(message),
                          length) == 1;
    EVP_MD_CTX_free(context);
  }
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace qoz::sal
