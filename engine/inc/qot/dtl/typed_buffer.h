#pragma once
// qoz::dtl::typed_buffer: values of mixed types in one byte vector, each known through its typed-info
// descriptor and addressed by element index. Values are appended one after another, each at the next
// offset its alignment allows, and are constructed, copied and destroyed through their descriptors:
// when the bytes move to a larger or smaller block every value is copy-constructed at its offset there
// and the old one destroyed, so values that must not be moved as bytes stay sound.
#include "qot/dtl/TTypedInfo.h"
#include "qot/dtl/vector.h"

namespace qoz::dtl {

class typed_buffer {
 public:
  static constexpr u32 npos = 0xFFFFFFFFu;

  struct element {
    const TTypedInfoBase* info;
    u32 offset;  // byte offset of the value in the byte vector
  };

  typed_buffer() = default;
  typed_buffer(const typed_buffer& other);
  typed_buffer(typed_buffer&& other) noexcept { swap(other); }
  typed_buffer& operator=(const typed_buffer& other);
  typed_buffer& operator=(typed_buffer&& other) noexcept {
    if (this != &other) {
      free_mem();
      swap(other);
    }
    return *this;
  }
  ~typed_buffer() { free_mem(); }

  u32 size() const { return mElements.size(); }
  bool empty() const { return mElements.empty(); }
  u32 byte_size() const { return mBytes.size(); }
  u32 byte_capacity() const { return mBytes.capacity(); }
  const element* elements() const { return mElements.data(); }
  const u8* bytes() const { return mBytes.data(); }
  const element& get_element(u32 i) const { return mElements[i]; }
  // Value i; null when i is not below size().
  void* at(u32 i) { return i < size() ? mBytes.data() + mElements[i].offset : nullptr; }
  const void* at(u32 i) const { return const_cast<typed_buffer*>(this)->at(i); }

  // The offset a value of this descriptor takes after bytes already used.
  static u64 place(u64 used, const TTypedInfoBase* info) {
    const u64 align = info->Align() ? info->Align() : 1;
    return (used + align - 1) / align * align;
  }

  // Room for the bytes and elements given, so that appending that much moves nothing.
  bool reserve(u32 bytes, u32 elements);
  // Appends a copy of the value (a null value default-constructs one); its index, or npos when the
  // storage could not grow (nothing changed).
  u32 push_back(const TTypedInfoBase* info, const void* value);
  // Both vectors down to their sizes.
  void shrink_to_fit();
  // Every value destroyed through its descriptor, both vectors freed.
  void free_mem();
  void swap(typed_buffer& other);

 private:
  // Moves the values into a byte block of exactly this capacity.
  bool rebuild(u32 capacity);

  vector<u8> mBytes;
  vector<element> mElements;
};

}  // namespace qoz::dtl
