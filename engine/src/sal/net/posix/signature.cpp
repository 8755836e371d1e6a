#include "sal/net/signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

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

bool HmacSha256(const void* key, u32 keyLength, const void* message, u32 length, u8* out) {
  if (!out || (!key && keyLength) || (!message && length)) return false;
  static const u8 kNothing = 0;
  unsigned int size = 0;
  return HMAC(EVP_sha256(), key ? key : &kNothing, int(keyLength), message ? static_cast<const u8*>(message) : &kNothing,
              length, out, &size) != nullptr &&
         size == kHmacSha256Size;
}

bool RandomBytes(void* out, u32 count) { return out && RAND_bytes(static_cast<unsigned char*>(out), int(count)) == 1; }

bool SameBytes(const void* a, const void* b, u32 count) { return a && b && CRYPTO_memcmp(a, b, count) == 0; }

}  // namespace qoz::sal
