#include "qot/streams/CDynamicMemOutputStream.h"

#include <cstring>

#include "qot/mem/memory.h"

namespace qoz::qot {

CDynamicMemOutputStream::CDynamicMemOutputStream(u32 initialCapacity) {
  if (initialCapacity) {
    mData = static_cast<u8*>(mem::Alloc(initialCapacity, 0, nullptr));
    if (mData) mCapacity = initialCapacity;
  }
}

CDynamicMemOutputStream::~CDynamicMemOutputStream() { mem::Free(mData, nullptr); }

u32 CDynamicMemOutputStream::Write(const void* data, u32 n) {
  if (!n) return 0;
  if (mCapacity - mSize < n) {
    const u64 needed = u64(mSize) + n;
    if (needed > 0xFFFFFFFFu) return 0;
    u64 capacity = mCapacity ? mCapacity : n;
    while (capacity < needed) capacity *= 2;
    if (capacity > 0xFFFFFFFFu) capacity = 0xFFFFFFFFu;
    void* grown = mem::Realloc(mData, u32(capacity), 0, nullptr);
    if (!grown) return 0;
    mData = static_cast<u8*>(grown);
    mCapacity = u32(capacity);
  }
  std::memcpy(mData + mSize, data, n);
  mSize += n;
  return n;
}

}  // namespace qoz::qot
