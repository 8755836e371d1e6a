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

}  // namespace qoz::sal
