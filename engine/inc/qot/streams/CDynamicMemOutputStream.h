#pragma once
// Appends into a growing block from the memory API. Users read mData and mSize directly and set
// mSize back to 0 to reuse the block.
#include "qot/streams/IOutputStream.h"

namespace qoz::qot {

class CDynamicMemOutputStream : public IOutputStream {
 public:
  explicit CDynamicMemOutputStream(u32 initialCapacity = 0);
  ~CDynamicMemOutputStream() override;
  CDynamicMemOutputStream(const CDynamicMemOutputStream&) = delete;
  CDynamicMemOutputStream& operator=(const CDynamicMemOutputStream&) = delete;

  // All n bytes, or 0 when the block cannot grow (it stays as it was).
  u32 Write(const void* data, u32 n) override;

  u8* mData = nullptr;
  u32 mCapacity = 0;
  u32 mSize = 0;
};

}  // namespace qoz::qot
