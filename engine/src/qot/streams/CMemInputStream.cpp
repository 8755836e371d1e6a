#include "qot/streams/CMemInputStream.h"

#include <cstring>

namespace qoz::qot {

u32 CMemInputStream::Read(void* buffer, u32 n) {
  const u32 left = mPosition < mSize ? mSize - mPosition : 0;
  if (n > left) n = left;
  if (n) {
    std::memcpy(buffer, mData + mPosition, n);
    mPosition += n;
  }
  return n;
}

}  // namespace qoz::qot
