#pragma once
// Value-type descriptors of property tables. Every value type T has one builder holding two
// descriptors: by value (the T lives in the table's slot) and by reference (the slot holds a T* to a
// value that lives elsewhere). Both point back to the builder, so two descriptors describe the same
// value type exactly when their builders are equal.
//
// What a descriptor does with a T comes from TPropTraits<T>; a value type that constructs, copies or
// prints differently specialises the traits and plugs into the same descriptor template.
#include <new>
#include <type_traits>

#include "qot/dtl/TToStr.h"
#include "qot/dtl/TypeId.h"
#include "qot/types.h"

namespace qoz {

template <class T>
struct GVec2;
template <class T>
struct GVec3;
template <class T>
struct GVec4;
template <class T>
struct GMat3x3;
template <class T>
struct GMat3x4;
template <class T>
struct GMat4x4;
template <class T>
struct GColor;
template <class T>
struct GPosQuat;
namespace numeric {
template <class T>
struct TQuaternion;
}  // namespace numeric

class CPropTypeBuilderBase {};

class CPropType {
 public:
  // Slots are sized to keep every value aligned for any type a table holds on this build.
  static constexpr u32 kSlotAlign = 8;
  static constexpr u32 StorageSizeFor(u32 size) { return (size + kSlotAlign - 1) & ~(kSlotAlign - 1); }

  virtual ~CPropType() = default;
  // Every operation takes the address of the value slot; a null slot is left alone.
  virtual void Construct(void* slot) const = 0;
  virtual void CopyConstruct(void* slot, const void* source) const = 0;
  virtual void Destroy(void* slot) const = 0;
  virtual void Assign(void* slot, const void* source) const = 0;
  // Writes the text form of the value (not of the slot: a by-reference descriptor formats the T its
  // pointer designates) and answers what dtl::TToStr<T> answers: the buffer, or null for a ready text
  // that did not fit. A null value writes nothing and answers null.
  virtual char* ToStr(char* buffer, int size, const void* value) const = 0;
  // 1 for the arithmetic scalars (bool, 8- to 64-bit integers, float, double), 0 for every other
  // value type, in both forms. Some callers know this slot as IsArithmetic.
  virtual u32 QueryExtra() const = 0;

  u32 GetSize() const { return mSize; }
  u32 GetStorageSize() const { return mStorageSize; }
  const dtl::TTypeIdInfo* GetTypeId() const { return mTypeId; }
  u32 GetTypeIdValue() const { return dtl::TypeIdValue(mTypeId); }
  const CPropTypeBuilderBase* GetBuilder() const { return mBuilder; }
  bool IsByRef() const { return mIsRef != 0; }
  bool SameValueType(const CPropType* other) const { return other && other->mBuilder == mBuilder; }

  // Read directly by tables and typed look-ups; a descriptor never changes once built.
  // By value: the size of T and that size rounded up to the slot alignment. By reference: the
  // pointer the slot holds, for both.
  u32 mSize;
  u32 mStorageSize;
  const dtl::TTypeIdInfo* mTypeId;
  const CPropTypeBuilderBase* mBuilder;
  u32 mIsRef;

 protected:
  CPropType(u32 size, u32 storageSize, const dtl::TTypeIdInfo* typeId, const CPropTypeBuilderBase* builder,
            u32 isRef)
      : mSize(size), mStorageSize(storageSize), mTypeId(typeId), mBuilder(builder), mIsRef(isRef) {}
};

// The scalars whose descriptors answer QueryExtra with 1. long and unsigned long are the 64-bit
// integers of this build as much as long long is, so they answer the same.
template <class T>
inline constexpr bool kPropScalar =
    std::is_same_v<T, bool> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char> ||
    std::is_same_v<T, short> || std::is_same_v<T, unsigned short> || std::is_same_v<T, int> ||
    std::is_same_v<T, unsigned int> || std::is_same_v<T, long> || std::is_same_v<T, unsigned long> ||
    std::is_same_v<T, long long> || std::is_same_v<T, unsigned long long> || std::is_same_v<T, float> ||
    std::is_same_v<T, double>;

// What a descriptor does with a T: by default T's own constructors, assignment and destructor and the
// engine's text form. Scalars and pointers start as 0 and null. A kind of value that differs
// specialises TPropTraits, usually by deriving from TPropTraitsDefault and replacing what differs.
template <class T>
struct TPropTraitsDefault {
  static constexpr u32 kScalar = kPropScalar<T> ? 1u : 0u;
  static void Construct(T* p) {
    if constexpr (std::is_scalar_v<T>) ::new (static_cast<void*>(p)) T();
    else ::new (static_cast<void*>(p)) T;
  }
  static void CopyConstruct(T* p, const T& source) { ::new (static_cast<void*>(p)) T(source); }
  static void Destroy(T* p) { p->~T(); }
  static void Assign(T* p, const T& source) { *p = source; }
  static char* ToStr(char* buffer, int size, const T& value) { return dtl::TToStr<T>::ToStr(buffer, size, value); }
};

template <class T>
struct TPropTraits : TPropTraitsDefault<T> {};

// Math values are plain bytes: a new one writes nothing (the slot keeps what it held until its owner
// sets it, as a merge does right after), copies move the bytes.
template <class T>
struct TPropTraitsMath : TPropTraitsDefault<T> {
  static void Construct(T*) {}
};
template <class T>
struct TPropTraits<GVec2<T>> : TPropTraitsMath<GVec2<T>> {};
template <class T>
struct TPropTraits<GVec3<T>> : TPropTraitsMath<GVec3<T>> {};
template <class T>
struct TPropTraits<GVec4<T>> : TPropTraitsMath<GVec4<T>> {};
template <class T>
struct TPropTraits<GMat3x3<T>> : TPropTraitsMath<GMat3x3<T>> {};
template <class T>
struct TPropTraits<GMat3x4<T>> : TPropTraitsMath<GMat3x4<T>> {};
template <class T>
struct TPropTraits<GMat4x4<T>> : TPropTraitsMath<GMat4x4<T>> {};
template <class T>
struct TPropTraits<GColor<T>> : TPropTraitsMath<GColor<T>> {};
template <class T>
struct TPropTraits<GPosQuat<T>> : TPropTraitsMath<GPosQuat<T>> {};
template <class T>
struct TPropTraits<numeric::TQuaternion<T>> : TPropTraitsMath<numeric::TQuaternion<T>> {};

template <class T, class Traits = TPropTraits<T>>
class CPropTypeValue final : public CPropType {
 public:
  static_assert(alignof(T) <= kSlotAlign, "a property value needs a stronger alignment than a table slot gives");
  static_assert(sizeof(T) <= 0xFFFFFFFFu);

  explicit CPropTypeValue(const CPropTypeBuilderBase* builder)
      : CPropType(sizeof(T), StorageSizeFor(sizeof(T)), dtl::TypeId<T>::Get(), builder, 0) {}

  void Construct(void* slot) const override {
    if (slot) Traits::Construct(static_cast<T*>(slot));
  }
  void CopyConstruct(void* slot, const void* source) const override {
    if (slot && source) Traits::CopyConstruct(static_cast<T*>(slot), *static_cast<const T*>(source));
  }
  void Destroy(void* slot) const override {
    if (slot) Traits::Destroy(static_cast<T*>(slot));
  }
  void Assign(void* slot, const void* source) const override {
    if (slot && source && slot != source) Traits::Assign(static_cast<T*>(slot), *static_cast<const T*>(source));
  }
  char* ToStr(char* buffer, int size, const void* value) const override {
    return value ? Traits::ToStr(buffer, size, *static_cast<const T*>(value)) : nullptr;
  }
  u32 QueryExtra() const override { return Traits::kScalar; }
};

// The slot holds a T*; the T is not owned.
template <class T, class Traits = TPropTraits<T>>
class CPropTypeRef final : public CPropType {
 public:
  explicit CPropTypeRef(const CPropTypeBuilderBase* builder)
      : CPropType(sizeof(T*), StorageSizeFor(sizeof(T*)), dtl::TypeId<T>::Get(), builder, 1) {}

  void Construct(void* slot) const override {
    if (slot) ::new (slot) T*(nullptr);
  }
  void CopyConstruct(void* slot, const void* source) const override {
    if (slot && source) ::new (slot) T*(*static_cast<T* const*>(source));
  }
  void Destroy(void*) const override {}
  void Assign(void* slot, const void* source) const override {
    if (slot && source) *static_cast<T**>(slot) = *static_cast<T* const*>(source);
  }
  char* ToStr(char* buffer, int size, const void* value) const override {
    return value ? Traits::ToStr(buffer, size, *static_cast<const T*>(value)) : nullptr;
  }
  u32 QueryExtra() const override { return Traits::kScalar; }
};

// One per value type, filled on first use under the guard of a function-local static and never
// destroyed, so static objects of any unit find it filled whatever the order of initialisation, and
// tables that outlive static destruction still find their descriptors. The record refers to itself
// (both pointers point into it, both descriptors point back at it), so it never moves.
template <class T>
class CPropTypeBuilder final : public CPropTypeBuilderBase {
 public:
  static_assert(!std::is_reference_v<T> && !std::is_const_v<T> && !std::is_volatile_v<T>,
                "property value types are plain object types");

  static const CPropTypeBuilder& Get() {
    alignas(CPropTypeBuilder) static unsigned char sStorage[sizeof(CPropTypeBuilder)];
    static const CPropTypeBuilder* sInstance = ::new (static_cast<void*>(sStorage)) CPropTypeBuilder();
    return *sInstance;
  }
  // The descriptor every adding operation takes.
  static const CPropType* Value() { return Get().mValue; }
  static const CPropType* Ref() { return Get().mRef; }
  static const CPropTypeBuilderBase* Builder() { return &Get(); }
  // Either form of T matches.
  static bool Is(const CPropType* type) { return type && type->GetBuilder() == Builder(); }

  CPropTypeBuilder(const CPropTypeBuilder&) = delete;
  CPropTypeBuilder& operator=(const CPropTypeBuilder&) = delete;

  const CPropType* const mValue;  // &mValueType
  const CPropType* const mRef;    // &mRefType
  const CPropTypeRef<T> mRefType;
  const CPropTypeValue<T> mValueType;

 private:
  CPropTypeBuilder() : mValue(&mValueType), mRef(&mRefType), mRefType(this), mValueType(this) {}
};

// Fills the descriptors of every listed type; a unit that must have them ready before its own
// static objects run calls it from a static initialiser. Filling twice changes nothing.
template <class... T>
void BuildPropTypes() {
  (CPropTypeBuilder<T>::Get(), ...);
}

}  // namespace qoz
