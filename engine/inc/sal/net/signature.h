#pragma once
// Ed25519 signatures checked against a public key (OpenSSL): how the game tells a document a
// service signed from one anybody could have written.
#include "sal/types.h"

namespace qoz::sal {

constexpr u32 kEd25519KeySize = 32;
constexpr u32 kEd25519SignatureSize = 64;

// True when the signature is the key's over the message bytes. False for a null argument and for a
// key OpenSSL does not take.
bool VerifyEd25519(const u8* publicKey, const void* message, u32 length, const u8* signature);

constexpr u32 kHmacSha256Size = 32;
// HMAC-SHA256 of the message under the key into out (32 bytes); false when OpenSSL refuses.
bool HmacSha256(const void* key, u32 keyLength, const void* message, u32 length, u8* out);
// Bytes from the system's cryptographic generator; false when it has none to give.
bool RandomBytes(void* out, u32 count);
// Compares two byte runs in a time that does not depend on where they differ.
bool SameBytes(const void* a, const void* b, u32 count);

}  // namespace qoz::sal
