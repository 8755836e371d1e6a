#pragma once
// The engine's growable vector. svector_base is the type-erased header with the element operations
// written once for every type: an object family that goes through the element descriptor (copy-construct
// and destroy) and a plain-data family that copies bytes. svector<T> puts a typed face on it: the element
// operations follow the element type (bytes for trivially copyable types, the descriptor otherwise), the
// capacity rules follow the container: svector<T> is the plain-data variant, while vector<T>
// (ObjectRules) grows by the object family's rules whatever its elements are.
#include <initializer_list>
#include <new>
#include <type_traits>

#include "qot/dtl/manipulator.h"
#include "qot/types.h"

namespace qoz::dtl {

// One per element type, static, built on first use and never freed.
struct TElemInfo {
  void (*destroy)(void* p);
  void (*createcopy)(void* dst, const void* src);
  u32 fixed;     // non-zero: storage not owned; never reallocated, freed or grown
  u32 elemSize;  // bytes per element
};

class svector_base {
 public:
  static constexpr u32 npos = 0xFFFFFFFFu;

  const TElemInfo* mInfo;
  u32 mCapacity;
  u32 mSize;
  void* mData;
  u32 mElemSize;

  bool is_fixed() const { return mInfo && mInfo->fixed; }
  char* elem(u32 i) const { return static_cast<char*>(mData) + static_cast<u64>(i) * mElemSize; }
  u32 index_of(const void* p) const;  // npos when p is not an element boundary in [data, data + size]

  // Capacity for size + n under the growth rule: max(8, capacity), then up by half until it fits.
  // 0 when it would not fit in 32 bits.
  static u32 grown_capacity(u32 capacity, u64 need);

  // ---- object family (descriptor's destroy and createcopy) ----
  // Positions are element addresses; an address outside [data, data + size] makes the call fail.
  void ctor_obj(const TElemInfo* info);
  void copy_obj(const svector_base& src);    // on a freshly constructed header
  void assign_obj(const svector_base& src);  // destroys own elements first
  void free_obj();
  void clear_obj();
  bool reserve_obj(u32 n);
  void shrink_obj();
  void* push_back_obj(const void* value);
  void* insert_obj(void* pos, const void* value);
  // exact: grow to exactly size + n (the plain-data rule) instead of by the growth rule.
  void* insert_n_obj(void* pos, u32 n, const void* value, bool exact = false);
  void* insert_range_obj(void* pos, u32 n, const void* src, bool exact = false);
  // The tail moves up; the gap is left unconstructed for the caller to fill.
  void* open_gap_obj(void* pos, u32 n);
  void* erase_obj(void* pos);
  void* erase_range_obj(void* first, void* last);
  void erase_unordered_obj(void* pos);
  void pop_back_obj();
  // plain: grow to exactly max(8, n) (the plain-data rule) instead of the growth sequence.
  bool resize_obj(u32 n, const void* fill, bool plain = false);

  // ---- plain-data family (bytes) ----
  void ctor_pod(const TElemInfo* info);
  void copy_pod(const svector_base& src);
  void assign_pod(const svector_base& src);
  void free_pod();
  void clear_pod() { mSize = 0; }
  bool reserve_pod(u32 n);
  void shrink_pod();
  void* push_back_pod(const void* value);
  void* insert_pod(void* pos, const void* value);
  // exact: grow to exactly size + n (the plain-data rule); otherwise by the growth rule.
  void* insert_n_pod(void* pos, u32 n, const void* value, bool exact = true);
  void* insert_range_pod(void* pos, u32 n, const void* src, bool exact = true);
  void* open_gap_pod(void* pos, u32 n);
  void* erase_pod(void* pos);
  void* erase_range_pod(void* first, void* last);
  void erase_unordered_pod(void* pos);
  void pop_back_pod() {
    if (mSize) --mSize;
  }
  // plain: grow to exactly max(8, n); otherwise by the object family's resize sequence.
  bool resize_pod(u32 n, const void* fill, bool plain = true);

  // Takes the other's storage when neither side is fixed (the other is left empty); false otherwise.
  bool steal(svector_base& other);
  // Exchanges storage when neither side is fixed; false otherwise.
  bool swap_storage(svector_base& other);

 private:
  void* insert_impl_obj(u32 pos, u32 n, const void* src, bool range, bool exact);
  void* insert_impl_pod(u32 pos, u32 n, const void* src, bool range, bool exact);
  bool realloc_obj(u32 capacity, u32 gapPos, u32 gapN, const void* src, bool range);
  bool overlaps(const void* p, u64 bytes) const;
};

template <class T, bool ObjectRules = false>
class svector : public svector_base {
  static constexpr bool kExact = !ObjectRules;

 public:
  using value_type = T;
  using size_type = u32;
  using difference_type = long;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  // Plain data is copied as bytes; everything else goes through the descriptor.
  static constexpr bool is_pod() { return std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>; }

  static const TElemInfo* __Init() {
    static constexpr TElemInfo gInfo{&manipulator<T>::destroy, &manipulator<T>::createcopy, 0, sizeof(T)};
    return &gInfo;
  }

  svector() { ctor(__Init()); }
  svector(const svector& other) {
    ctor(__Init());
    copy_from(other);
  }
  svector(svector&& other) noexcept {
    ctor(__Init());
    move_from(other);
  }
  svector(std::initializer_list<T> il) {
    ctor(__Init());
    insert(end(), il.begin(), il.end());
  }
  explicit svector(u32 n) {
    ctor(__Init());
    resize(n);
  }
  svector(u32 n, const T& value) {
    ctor(__Init());
    resize(n, value);
  }
  svector(const T* first, const T* last) {
    ctor(__Init());
    insert(end(), first, last);
  }
  ~svector() { free_mem(); }

  svector& operator=(const svector& other) {
    if (this != &other) {
      if constexpr (is_pod()) assign_pod(other); else assign_obj(other);
    }
    return *this;
  }
  svector& operator=(svector&& other) noexcept {
    if (this != &other) move_from(other);
    return *this;
  }
  svector& operator=(std::initializer_list<T> il) {
    clear();
    insert(end(), il.begin(), il.end());
    return *this;
  }
  void assign(const T* first, const T* last) {
    clear();
    insert(end(), first, last);
  }

  u32 size() const { return mSize; }
  u32 capacity() const { return mCapacity; }
  bool empty() const { return mSize == 0; }
  T* data() { return static_cast<T*>(mData); }
  const T* data() const { return static_cast<const T*>(mData); }
  T* begin() { return data(); }
  T* end() { return data() + mSize; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + mSize; }
  const T* cbegin() const { return data(); }
  const T* cend() const { return data() + mSize; }
  T& operator[](u32 i) { return data()[i]; }
  const T& operator[](u32 i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[mSize - 1]; }
  const T& back() const { return data()[mSize - 1]; }

  // Every growing operation answers the new element (or the first of them), null when the storage
  // could not grow (allocation failure or a full fixed vector); the vector is then unchanged.
  T* push_back(const T& value) {
    if constexpr (is_pod()) {
      if (mSize < mCapacity) {
        T* p = data() + mSize;
        ::new (static_cast<void*>(p)) T(value);
        ++mSize;
        return p;
      }
      return push_back_grow(value);
    } else {
      return static_cast<T*>(push_back_obj(&value));
    }
  }
  template <class... Args>
  T* emplace_back(Args&&... args) {
    T* p;
    if constexpr (is_pod()) {
      if (mSize < mCapacity) {
        p = data() + mSize++;
        return ::new (static_cast<void*>(p)) T(static_cast<Args&&>(args)...);
      }
      p = static_cast<T*>(open_gap_pod(end(), 1));
    } else {
      p = static_cast<T*>(open_gap_obj(end(), 1));
    }
    return p ? ::new (static_cast<void*>(p)) T(static_cast<Args&&>(args)...) : nullptr;
  }
  void pop_back() {
    if constexpr (is_pod()) pop_back_pod(); else pop_back_obj();
  }
  T* insert(const T* pos, const T& value) {
    if constexpr (is_pod()) return static_cast<T*>(insert_pod(const_cast<T*>(pos), &value));
    else return static_cast<T*>(insert_obj(const_cast<T*>(pos), &value));
  }
  T* insert(const T* pos, u32 n, const T& value) {
    if constexpr (is_pod()) return static_cast<T*>(insert_n_pod(const_cast<T*>(pos), n, &value, kExact));
    else return static_cast<T*>(insert_n_obj(const_cast<T*>(pos), n, &value, kExact));
  }
  T* insert(const T* pos, const T* first, const T* last) {
    const u32 n = static_cast<u32>(last - first);
    if constexpr (is_pod()) return static_cast<T*>(insert_range_pod(const_cast<T*>(pos), n, first, kExact));
    else return static_cast<T*>(insert_range_obj(const_cast<T*>(pos), n, first, kExact));
  }
  template <class... Args>
  T* emplace(const T* pos, Args&&... args) {
    void* p;
    if constexpr (is_pod()) p = open_gap_pod(const_cast<T*>(pos), 1);
    else p = open_gap_obj(const_cast<T*>(pos), 1);
    return p ? ::new (p) T(static_cast<Args&&>(args)...) : nullptr;
  }
  // Answers the position after the erased element (null for a bad position).
  T* erase(const T* pos) {
    if constexpr (is_pod()) return static_cast<T*>(erase_pod(const_cast<T*>(pos)));
    else return static_cast<T*>(erase_obj(const_cast<T*>(pos)));
  }
  T* erase(const T* first, const T* last) {
    if constexpr (is_pod()) return static_cast<T*>(erase_range_pod(const_cast<T*>(first), const_cast<T*>(last)));
    else return static_cast<T*>(erase_range_obj(const_cast<T*>(first), const_cast<T*>(last)));
  }
  // The last element moves into the hole; order is not kept.
  void erase_unordered(const T* pos) {
    if constexpr (is_pod()) erase_unordered_pod(const_cast<T*>(pos));
    else erase_unordered_obj(const_cast<T*>(pos));
  }
  bool resize(u32 n) {
    if (n <= mSize) {
      if constexpr (is_pod()) return resize_pod(n, nullptr);
      else return resize_obj(n, nullptr);
    }
    const T fill{};
    return resize(n, fill);
  }
  bool resize(u32 n, const T& fill) {
    if constexpr (is_pod()) return resize_pod(n, &fill, kExact);
    else return resize_obj(n, &fill, kExact);
  }
  bool reserve(u32 n) {
    if constexpr (is_pod()) return reserve_pod(n);
    else return reserve_obj(n);
  }
  void shrink_to_fit() {
    if constexpr (is_pod()) shrink_pod(); else shrink_obj();
  }
  // Destroys the elements; the storage stays.
  void clear() {
    if constexpr (is_pod()) clear_pod(); else clear_obj();
  }
  // Destroys the elements and releases the storage.
  void free_mem() {
    if constexpr (is_pod()) free_pod(); else free_obj();
  }
  void swap(svector& other) {
    if (this == &other || swap_storage(other)) return;
    svector tmp(other);
    other = *this;
    *this = tmp;
  }

  T* find(const T& value) {
    for (T* p = begin(); p != end(); ++p)
      if (*p == value) return p;
    return end();
  }
  const T* find(const T& value) const { return const_cast<svector*>(this)->find(value); }
  bool contains(const T& value) const { return find(value) != end(); }
  // Erases the first element equal to value, keeping the order.
  bool remove(const T& value) {
    T* p = find(value);
    if (p == end()) return false;
    erase(p);
    return true;
  }

  bool operator==(const svector& o) const {
    if (mSize != o.mSize) return false;
    for (u32 i = 0; i < mSize; ++i)
      if (!(data()[i] == o.data()[i])) return false;
    return true;
  }
  bool operator!=(const svector& o) const { return !(*this == o); }

 protected:
  // Header for a fixed-capacity vector over storage owned by a derived class.
  struct fixed_tag {};
  svector(fixed_tag, const TElemInfo* info, void* storage, u32 capacity) {
    ctor(info);
    mData = storage;
    mCapacity = capacity;
  }

 private:
  // Out of line and by value: the caller's value never has its address taken on the fast path (so it
  // can stay in registers), and the copy stays valid while the storage moves.
  [[gnu::noinline]] T* push_back_grow(T value) { return static_cast<T*>(push_back_pod(&value)); }

  void ctor(const TElemInfo* info) {
    if constexpr (is_pod()) ctor_pod(info); else ctor_obj(info);
  }
  void copy_from(const svector& other) {
    if constexpr (is_pod()) copy_pod(other); else copy_obj(other);
  }
  void move_from(svector& other) {
    if (!is_fixed() && !other.is_fixed()) {
      free_mem();
      steal(other);
      return;
    }
    *this = static_cast<const svector&>(other);
    other.clear();
  }
};

}  // namespace qoz::dtl
