#pragma once
// Reads a block of memory it does not own.
#include "qot/streams/IInputStream.h"

namespace qoz::qot {

class CMemInputStream : public IInputStream {
 public:
  CMemInputStream() = default;
  CMemInputStream(const void* data, u32 size) : mData(static_cast<const u8*>(data)), mSize(size) {}

  void Set(const void* data, u32 size) {
    mData = static_cast<const u8*>(data);
    mSize = size;
    mPosition = 0;
  }
  u32 Read(void* buffer, u32 n) override;

  const u8* mData = nullptr;
  u32 mSize = 0;
  u32 mPosition = 0;
};

}  // namespace qoz::qot
