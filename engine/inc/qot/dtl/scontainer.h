#pragma once
// qoz::dtl::scontainer<Pod>: a vector whose element type is known only through the element descriptor
// given at run time (for example the keys of a compiled switch). Pod picks the byte-copying family.
#include "qot/dtl/svector.h"

namespace qoz::dtl {

template <bool Pod>
class scontainer : public svector_base {
 public:
  explicit scontainer(const TElemInfo* info = nullptr) { ctor_obj(info); }
  scontainer(const scontainer& o) {
    ctor_obj(o.mInfo);
    if constexpr (Pod) copy_pod(o); else copy_obj(o);
  }
  scontainer& operator=(const scontainer& o) {
    if (this != &o) {
      free_mem();
      ctor_obj(o.mInfo);
      if constexpr (Pod) copy_pod(o); else copy_obj(o);
    }
    return *this;
  }
  ~scontainer() { free_mem(); }

  // Replaces the descriptor; the elements are released first.
  void set_info(const TElemInfo* info) {
    free_mem();
    ctor_obj(info);
  }
  const TElemInfo* info() const { return mInfo; }
  u32 size() const { return mSize; }
  u32 capacity() const { return mCapacity; }
  bool empty() const { return mSize == 0; }
  u32 elem_size() const { return mElemSize; }
  void* at(u32 i) { return i < mSize ? elem(i) : nullptr; }
  const void* at(u32 i) const { return i < mSize ? elem(i) : nullptr; }
  void* data() { return mData; }

  void* push_back(const void* value) {
    if (!mInfo) return nullptr;
    if constexpr (Pod) return push_back_pod(value); else return push_back_obj(value);
  }
  void* insert(u32 i, const void* value) {
    if (!mInfo || i > mSize) return nullptr;
    if constexpr (Pod) return insert_pod(elem(i), value); else return insert_obj(elem(i), value);
  }
  bool erase(u32 i) {
    if (i >= mSize) return false;
    if constexpr (Pod) erase_pod(elem(i)); else erase_obj(elem(i));
    return true;
  }
  bool reserve(u32 n) {
    if (!mInfo) return false;
    if constexpr (Pod) return reserve_pod(n); else return reserve_obj(n);
  }
  void shrink_to_fit() {
    if constexpr (Pod) shrink_pod(); else shrink_obj();
  }
  void clear() {
    if constexpr (Pod) clear_pod(); else clear_obj();
  }
  void free_mem() {
    if constexpr (Pod) free_pod(); else free_obj();
  }
};

}  // namespace qoz::dtl
