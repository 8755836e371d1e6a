#pragma once
// Typed-info descriptors: one static record per value type with its operations, size, alignment and
// TypeId, so that type-erased holders (any, typed buffers, property values) can construct, copy,
// destroy, assign and print values. Operation order after the two destructor slots: construct,
// copy-construct, destroy, assign, to-text, numeric flag.
#include <new>
#include <type_traits>

#include "qot/dtl/TToStr.h"
#include "qot/dtl/TypeId.h"
#include "qot/types.h"

namespace qoz::dtl {

class TTypedInfoBase {
 public:
  virtual ~TTypedInfoBase() = default;
  virtual void Construct(void* p) const = 0;
  virtual void CopyConstruct(void* dst, const void* src) const = 0;
  virtual void Destroy(void* p) const = 0;
  virtual void Assign(void* dst, const void* src) const = 0;
  // False only when a ready text did not fit (TToStr answered null).
  virtual bool ToStr(char* buffer, int size, const void* value) const = 0;
  // 1 for plain numbers (int, unsigned int, float, ...), 0 otherwise.
  virtual u32 IsNumeric() const = 0;

  u32 Size() const { return mSize; }
  u32 Align() const { return mAlign; }
  const TTypeIdInfo* Type() const { return mType; }
  u32 TypeIdValue() const { return mType ? mType->mValue : 0; }

 protected:
  TTypedInfoBase(u32 size, u32 align, const TTypeIdInfo* type) : mSize(size), mAlign(align), mType(type) {}

  u32 mSize;
  u32 mAlign;
  const TTypeIdInfo* mType;
};

// Numeric is the value of the last operation; specialise the whole template for types that construct,
// copy or print differently.
template <class T, bool Numeric = std::is_arithmetic_v<T>>
class TTypedInfo final : public TTypedInfoBase {
 public:
  static const TTypedInfo& Get() {
    static const TTypedInfo sInstance;
    return sInstance;
  }

  void Construct(void* p) const override { ::new (p) T(); }
  void CopyConstruct(void* dst, const void* src) const override { ::new (dst) T(*static_cast<const T*>(src)); }
  void Destroy(void* p) const override { static_cast<T*>(p)->~T(); }
  void Assign(void* dst, const void* src) const override { *static_cast<T*>(dst) = *static_cast<const T*>(src); }
  bool ToStr(char* buffer, int size, const void* value) const override {
    return TToStr<T>::ToStr(buffer, size, *static_cast<const T*>(value)) != nullptr;
  }
  u32 IsNumeric() const override { return Numeric ? 1u : 0u; }

 private:
  TTypedInfo() : TTypedInfoBase(sizeof(T), alignof(T), TypeId<T>::Get()) {}
};

template <class T>
const TTypedInfoBase* TypedInfoOf() {
  return &TTypedInfo<T>::Get();
}

}  // namespace qoz::dtl
