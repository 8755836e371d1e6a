#include "res/TUtilTypeNumbers.h"

#include <cstring>
#include <type_traits>

#include "qot/dtl/TToStr.h"
#include "qot/ptable/CPropTable.h"
#include "res/AddValor_ToRes.h"
#include "res/CEditResRef.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace qoz::qot {
namespace {

enum class EGroup { kPlain, kNarrow, kWide };

template <class T>
constexpr EGroup GroupOf() {
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, unsigned int> || std::is_same_v<T, int> ||
                std::is_same_v<T, HashStringNS>)
    return EGroup::kPlain;
  else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, unsigned short> || std::is_same_v<T, unsigned char> ||
                     std::is_same_v<T, short> || std::is_same_v<T, signed char>)
    return EGroup::kNarrow;
  else
    return EGroup::kWide;
}

template <class T>
constexpr bool kIsId = std::is_same_v<T, qotNetInt64> || std::is_same_v<T, qotBindingUnicId>;

template <class T>
unsigned long long Wide(const T& v) {
  if constexpr (kIsId<T>) return v.GetValue();
  else return static_cast<unsigned long long>(v);
}

template <class T>
T FromWide(unsigned long long v) {
  return T(v);
}

// The value word of the locked cell, unchecked as the plain cells are read; 0 for no cell.
u32 ValueWord(const res::CResLock* lock) { return lock && lock->IsValid() ? lock->GetUInt() : 0u; }

// The id is the cell's only when it is an id cell: any other cell's value word is no id index.
HashStringNS IdOf(const res::CResLock* lock) { return lock ? lock->Val<HashStringNS>(HashStringNS()) : HashStringNS(); }

}  // namespace

void AddInt64_ToRes(res::CEditResRef& dict, unsigned long long value) {
  dict.AddPair(HashStringNS("L"), static_cast<u32>(value));
  dict.AddPair(HashStringNS("H"), static_cast<u32>(value >> 32));
}

unsigned long long GetInt64_FromRes(const res::CResLock& lock) {
  u32 low = 0xFFFFFFFFu;
  u32 high = 0xFFFFFFFFu;
  if (lock.IsValid() && lock.IsDict()) {
    const HashStringNS l("L");
    const HashStringNS h("H");
    for (u32 i = 0; i < lock.GetSize(); ++i) {
      const res::CResLock key = lock.DictKey(i);
      const HashStringNS id = key.Val<HashStringNS>(HashStringNS());
      if (id != l && id != h) continue;
      const u32 half = lock.DictVal(i).GetResLock().AsUInt(0);
      (id == l ? low : high) = half;
    }
  }
  return (static_cast<unsigned long long>(high) << 32) | low;
}

template <class T>
void TUtilTypeNumber<T>::WriteRes(const dtl::TTypeIdInfo*, const HashStringNS& typeName, const void* value,
                                  res::CEditResRef* parent, const HashStringNS& key, bool plain) const {
  if (!parent || !parent->GetRes()) return;
  const T& v = *static_cast<const T*>(value);
  if constexpr (GroupOf<T>() == EGroup::kPlain) {
    // Never typed: the loader knows these by the cell's kind.
    using TCell = std::conditional_t<std::is_same_v<T, unsigned int>, u32,
                                     std::conditional_t<std::is_same_v<T, int>, s32, T>>;
    if (key.GetLength() != 0) parent->AddPair(key, static_cast<const TCell&>(v));
    else parent->Add(static_cast<const TCell&>(v));
  } else if constexpr (GroupOf<T>() == EGroup::kNarrow) {
    if constexpr (std::is_signed_v<T>) {
      const int widened = v;
      AddValor_ToRes<int>(widened, plain, key, typeName, parent);
    } else {
      // A bool goes by its byte, which is 0 or 1 for every bool the program made itself.
      unsigned int widened;
      if constexpr (std::is_same_v<T, bool>) widened = *reinterpret_cast<const unsigned char*>(&v) != 0 ? 1u : 0u;
      else widened = v;
      AddValor_ToRes<unsigned int>(widened, plain, key, typeName, parent);
    }
  } else {
    res::CEditResRef dict = parent->GetRes()->NewCell(res::TYPE_DICT);
    if (dict.IsEmpty()) return;
    AddInt64_ToRes(dict, Wide(v));
    AddValor_ToRes<res::CEditResRef>(dict, plain, key, typeName, parent);
  }
}

template <class T>
void TUtilTypeNumber<T>::ReadRes(const dtl::TTypeIdInfo*, const res::CResLock* lock, void* value) const {
  T& out = *static_cast<T*>(value);
  if constexpr (std::is_same_v<T, HashStringNS>) {
    out = IdOf(lock);
  } else if constexpr (std::is_same_v<T, float>) {
    const u32 word = ValueWord(lock);
    std::memcpy(&out, &word, sizeof(out));
  } else if constexpr (std::is_same_v<T, bool>) {
    out = ValueWord(lock) != 0;
  } else if constexpr (GroupOf<T>() != EGroup::kWide) {
    out = static_cast<T>(ValueWord(lock));
  } else {
    out = FromWide<T>(lock ? GetInt64_FromRes(*lock) : ~0ull);
  }
}

template <class T>
void TUtilTypeNumber<T>::ReadToTable(const dtl::TTypeIdInfo* typeId, const HashStringNS&, const res::CResLock* lock,
                                     CPropTable* table, const HashStringNS& name) const {
  if constexpr (GroupOf<T>() == EGroup::kPlain) {
    (void)typeId;
    (void)lock;
    (void)table;
    (void)name;
  } else {
    T value{};
    ReadRes(typeId, lock, &value);
    if (table) table->AddUnique<T>(name, value, true);
  }
}

template <class T>
void TUtilTypeNumber<T>::ToStr(char* buffer, int size, const void* value) const {
  dtl::TToStr<T>::ToStr(buffer, size, *static_cast<const T*>(value));
}

template <class T>
u32 TUtilTypeNumber<T>::Hash(s32* counter, const void* value) const {
  const T& v = *static_cast<const T*>(value);
  if constexpr (std::is_same_v<T, HashStringNS>) {
    // The item, not the text: equal names hash alike within one run.
    const void* item = v.GetItem();
    return UtilTypeHashBytes(counter, &item, sizeof(item));
  } else if constexpr (kIsId<T>) {
    const u32 words[2] = {v.mLow, v.mHigh};
    return UtilTypeHashBytes(counter, words, sizeof(words));
  } else {
    return UtilTypeHashBytes(counter, &v, sizeof(v));
  }
}

template <class T>
bool TUtilTypeNumber<T>::AssignIfDifferent(const dtl::TTypeIdInfo*, void* destination, const void* source) const {
  T& d = *static_cast<T*>(destination);
  const T& s = *static_cast<const T*>(source);
  if constexpr (std::is_same_v<T, bool>) {
    // By the stored byte: a byte read from outside may hold any value.
    if (std::memcmp(&d, &s, 1) == 0) return false;
    std::memcpy(&d, &s, 1);
  } else {
    if (d == s) return false;
    d = s;
  }
  return true;
}

template class TUtilTypeNumber<float>;
template class TUtilTypeNumber<unsigned int>;
template class TUtilTypeNumber<int>;
template class TUtilTypeNumber<HashStringNS>;
template class TUtilTypeNumber<bool>;
template class TUtilTypeNumber<unsigned short>;
template class TUtilTypeNumber<unsigned char>;
template class TUtilTypeNumber<short>;
template class TUtilTypeNumber<signed char>;
template class TUtilTypeNumber<unsigned long long>;
template class TUtilTypeNumber<long long>;
template class TUtilTypeNumber<qotNetInt64>;
template class TUtilTypeNumber<qotBindingUnicId>;

}  // namespace qoz::qot
