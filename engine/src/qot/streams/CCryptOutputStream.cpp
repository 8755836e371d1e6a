#include "qot/streams/CCryptOutputStream.h"

#include <cstring>

#include "ScrambleKey.h"
#include "qot/mem/memory.h"

namespace qoz::qot {

CCryptOutputStream::CCryptOutputStream(IOutputStream* inner, const char* key, const char* prefixKey)
    : mInner(inner), mKey(key), mPrefixKey(prefixKey) {}

CCryptOutputStream::~CCryptOutputStream() = default;

u32 CCryptOutputStream::Write(const void* data, u32 n) {
  if (!mInner || !data || !n) return 0;
  u8 local[256];
  u8* copy = n <= sizeof(local) ? local : static_cast<u8*>(mem::Alloc(n, 0, nullptr));
  if (!copy) return 0;
  std::memcpy(copy, data, n);
  streams::Scramble(copy, n, mPosition, mKey.data(), mKey.size(), mPrefixKey.data(), mPrefixKey.size());
  const u32 accepted = mInner->Write(copy, n);
  // Counting only what the inner stream took keeps a retried remainder in step with the reader.
  mPosition += accepted < n ? accepted : n;
  if (copy != local) mem::Free(copy, nullptr);
  return accepted;
}

}  // namespace qoz::qot
