#include "qot/dtl/typed_buffer.h"

namespace qoz::dtl {

typed_buffer::typed_buffer(const typed_buffer& other) { *this = other; }

typed_buffer& typed_buffer::operator=(const typed_buffer& other) {
  if (this == &other) return *this;
  free_mem();
  if (!reserve(other.byte_size(), other.size())) return *this;
  for (u32 i = 0; i < other.size(); ++i) push_back(other.mElements[i].info, other.at(i));
  return *this;
}

void typed_buffer::swap(typed_buffer& other) {
  mBytes.swap(other.mBytes);
  mElements.swap(other.mElements);
}

bool typed_buffer::rebuild(u32 capacity) {
  vector<u8> bytes;
  if (capacity && !bytes.reserve(capacity)) return false;
  bytes.resize(mBytes.size());
  for (const element& e : mElements) {
    e.info->CopyConstruct(bytes.data() + e.offset, mBytes.data() + e.offset);
    e.info->Destroy(mBytes.data() + e.offset);
  }
  mBytes.swap(bytes);
  return true;
}

bool typed_buffer::reserve(u32 bytes, u32 elements) {
  if (elements > mElements.capacity() && !mElements.reserve(elements)) return false;
  return bytes <= mBytes.capacity() || rebuild(bytes);
}

u32 typed_buffer::push_back(const TTypedInfoBase* info, const void* value) {
  if (!info) return npos;
  const u64 offset = place(mBytes.size(), info);
  const u64 end = offset + info->Size();
  if (end > 0x7FFFFFFFu) return npos;
  if (mElements.size() == mElements.capacity() && !mElements.reserve(mElements.size() < 8 ? 8 : mElements.size() * 2))
    return npos;
  if (end > mBytes.capacity()) {
    u64 grown = u64(mBytes.capacity()) * 2;
    if (grown < end) grown = end;
    if (grown < 64) grown = 64;
    if (grown > 0x7FFFFFFFu) grown = end;
    if (!rebuild(u32(grown))) return npos;
  }
  mBytes.resize(u32(end));
  u8* at = mBytes.data() + offset;
  if (value) info->CopyConstruct(at, value);
  else info->Construct(at);
  mElements.push_back(element{info, u32(offset)});
  return mElements.size() - 1;
}

void typed_buffer::shrink_to_fit() {
  mElements.shrink_to_fit();
  if (mBytes.capacity() != mBytes.size()) rebuild(mBytes.size());
}

void typed_buffer::free_mem() {
  for (const element& e : mElements) e.info->Destroy(mBytes.data() + e.offset);
  mElements.free_mem();
  mBytes.free_mem();
}

}  // namespace qoz::dtl
