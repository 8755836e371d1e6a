#pragma once
// qoz::dtl::any: a value of any type with its typed-info descriptor. Values of up to 32 bytes (and an
// alignment of at most 16) live in place; larger ones in a block of the memory API whose address is
// kept in the storage. Assigning a value of the same type uses the type's assign; of another type the
// old value is destroyed first.
#include <type_traits>

#include "qot/dtl/TTypedInfo.h"
#include "qot/types.h"

namespace qoz::dtl {

class any {
 public:
  static constexpr u32 kInlineBytes = 32;

  any() = default;
  any(const any& other) { assign(other.mInfo, other.data()); }
  any(any&& other) noexcept;
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, any>)
  any(const T& value) {
    assign(&TTypedInfo<T>::Get(), &value);
  }
  ~any() { reset(); }

  any& operator=(const any& other) {
    if (this != &other) assign(other.mInfo, other.data());
    return *this;
  }
  any& operator=(any&& other) noexcept;
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, any>)
  any& operator=(const T& value) {
    assign(&TTypedInfo<T>::Get(), &value);
    return *this;
  }

  // Holds a copy of value of the described type; a null value default-constructs one; a null
  // descriptor empties. False when a large value's block cannot be allocated (the any is then empty).
  bool assign(const TTypedInfoBase* info, const void* value);
  void reset();

  bool empty() const { return mInfo == nullptr; }
  const TTypedInfoBase* info() const { return mInfo; }
  u32 type() const { return mInfo ? mInfo->TypeIdValue() : 0; }
  void* data();
  const void* data() const { return const_cast<any*>(this)->data(); }

  template <class T>
  bool is() const {
    return mInfo && mInfo->Type() == TypeId<T>::Get();
  }
  // Null when the any does not hold a T.
  template <class T>
  T* get() {
    return is<T>() ? static_cast<T*>(data()) : nullptr;
  }
  template <class T>
  const T* get() const {
    return is<T>() ? static_cast<const T*>(data()) : nullptr;
  }
  // A default-constructed T in place of whatever was held.
  template <class T>
  T* emplace() {
    reset();
    return assign(&TTypedInfo<T>::Get(), nullptr) ? static_cast<T*>(data()) : nullptr;
  }

  bool ToStr(char* buffer, int size) const { return mInfo && mInfo->ToStr(buffer, size, data()); }

 private:
  bool is_inline() const { return mInfo && mInfo->Size() <= kInlineBytes && mInfo->Align() <= 16; }

  const TTypedInfoBase* mInfo = nullptr;
  alignas(16) unsigned char mStorage[kInlineBytes] = {};
};

// qoz::dtl::any_ptr: a typed pointer passed by value: {object, const object, TypeId}. A pointer to
// const leaves the mutable object null.
class any_ptr {
 public:
  any_ptr() = default;
  template <class T>
  any_ptr(T* p) : mConstObject(p), mType(p ? TypeId<T>::Get() : nullptr) {
    if constexpr (!std::is_const_v<T>) mObject = p;
  }

  bool empty() const { return mConstObject == nullptr; }
  void* object() const { return mObject; }
  const void* const_object() const { return mConstObject; }
  const TTypeIdInfo* type_info() const { return mType; }
  u32 type() const { return mType ? mType->mValue : 0; }
  template <class T>
  bool is() const {
    return mType && mType == TypeId<T>::Get();
  }
  // Null on a type mismatch; get of a const pointee is null too.
  template <class T>
  T* get() const {
    return is<T>() ? static_cast<T*>(mObject) : nullptr;
  }
  template <class T>
  const T* get_const() const {
    return is<T>() ? static_cast<const T*>(mConstObject) : nullptr;
  }

  bool operator==(const any_ptr& o) const { return mConstObject == o.mConstObject && mType == o.mType; }
  bool operator!=(const any_ptr& o) const { return !(*this == o); }

 private:
  void* mObject = nullptr;
  const void* mConstObject = nullptr;
  const TTypeIdInfo* mType = nullptr;
};

}  // namespace qoz::dtl
