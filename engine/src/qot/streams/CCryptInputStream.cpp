#include "qot/streams/CCryptInputStream.h"

#include "ScrambleKey.h"

namespace qoz::qot {

CCryptInputStream::CCryptInputStream(IInputStream* inner, const char* key, const char* prefixKey)
    : mInner(inner), mKey(key), mPrefixKey(prefixKey) {}

CCryptInputStream::~CCryptInputStream() = default;

u32 CCryptInputStream::Read(void* buffer, u32 n) {
  if (!mInner || !buffer) return 0;
  const u32 got = mInner->Read(buffer, n);
  streams::Scramble(static_cast<u8*>(buffer), got, mPosition, mKey.data(), mKey.size(), mPrefixKey.data(),
                    mPrefixKey.size());
  mPosition += got;
  return got;
}

}  // namespace qoz::qot
